# SPDX-License-Identifier: GPL-3.0-or-later
# What the program knows of its own build, written into the generated header
# core/ProgramInfo.h (on corvan_core's include path, see src/CMakeLists.txt):
# the version (the project's, the one place it is written), the name the
# desktop knows the program by (its desktop entry, icon and metainfo) and where
# its data lies seen from the installed executable, so that an installed tree
# works wherever it is put.
if(NOT PROJECT_VERSION MATCHES "^([0-9]+)\\.([0-9][0-9])$")
  message(FATAL_ERROR "The version is MAJOR.HH (two digits after the point, the "
    "hundredths the About box shows), not ${PROJECT_VERSION}")
endif()
math(EXPR CORVAN_VERSION_HUNDREDTHS "${CMAKE_MATCH_1} * 100 + 1${CMAKE_MATCH_2} - 100")
if(CORVAN_VERSION_HUNDREDTHS GREATER 32767)
  message(FATAL_ERROR "The version in hundredths must fit in 16 bits: ${PROJECT_VERSION}")
endif()

# The day the project's version (CMakeLists.txt) was released, for the desktop
# metadata: change it with the version.
set(CORVAN_RELEASE_DATE 2026-12-13)

set(CORVAN_DESKTOP_ID io.github.corvan.Corvan)
# The program's own data (report definitions) under the prefix, and the same
# seen from the folder of the executable ("../share/corvan").
set(CORVAN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/corvan)
file(RELATIVE_PATH CORVAN_DATA_FROM_PROGRAM
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/corvan)

configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramInfo.h.in
  ${PROJECT_BINARY_DIR}/generated/core/ProgramInfo.h @ONLY)
