# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program, laid out as GNUInstallDirs and the freedesktop
# conventions say, under any prefix (the program finds its data relative to its
# own folder: cmake/ProgramInfo.cmake):
#
#   bin/corvan
#   share/corvan/reports/*.rpt                     the report definitions
#   share/applications/<id>.desktop                the menu entry
#   share/metainfo/<id>.metainfo.xml               the software centre's description
#   share/icons/hicolor/<size>/apps/<id>.png|svg   the icon
#   share/mime/packages/corvan.xml                 the ledger's file type
#   share/man/man1/corvan.1.gz                     the manual page
#   share/doc/corvan/copyright                     the licences, Debian's form
#   share/doc/corvan/changelog.gz                  the release notes (NEWS.md)
#
# The string table and the manuals are compiled into the program; Qt's own
# texts in Italian come from Qt's translations (qt6-translations-l10n).
install(TARGETS corvan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' .comment notes,
# as Debian's own packages are stripped.
if(CMAKE_OBJCOPY)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:corvan>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/reports/
  DESTINATION ${CORVAN_INSTALL_DATADIR}/reports FILES_MATCHING PATTERN "*.rpt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${CORVAN_DESKTOP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${CORVAN_DESKTOP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${CORVAN_DESKTOP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${CORVAN_DESKTOP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/corvan.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The manual page and the changelog are made from files kept in the
# repository when the program is built (docs/corvan.1 with the version and its
# day in its .TH line; NEWS.md in the form of a Debian native package's
# changelog) and installed compressed as Debian wants them (gzip -9n: no name
# or time stamp inside).
set(CORVAN_PACKAGE_MAINTAINER "The Corvan developers <corvan@example.org>")
set(corvan_docs ${PROJECT_BINARY_DIR}/package-docs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/docs/corvan.1 ${PROJECT_SOURCE_DIR}/NEWS.md)

# "YYYY-MM-DD" as a changelog's date ("Sun, 13 Dec 2026 00:00:00 +0000").
function(corvan_changelog_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "Not a date YYYY-MM-DD: ${iso}")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  # The day of the week (0 Sunday), Sakamoto's method.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} offset)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR wd "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${wd} day)
  list(GET months ${i} month)
  set(${out} "${day}, ${CMAKE_MATCH_3} ${month} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# NEWS.md as a changelog: each "## VERSION (YYYY-MM-DD)" section becomes an
# entry, its "- " items (with their indented continuation lines) the entry's
# "  * " lines. The newest section must be this version's, on its day.
function(corvan_debian_changelog news out)
  file(READ ${news} text)
  # Characters a CMake list would read into are kept aside until the end.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<lbracket>" text "${text}")
  string(REPLACE "]" "<rbracket>" text "${text}")
  string(REPLACE "\\" "<backslash>" text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(version "")
  set(changelog "")
  set(entry "")
  set(first "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
      set(version ${CMAKE_MATCH_1})
      set(iso ${CMAKE_MATCH_2})
      if(first STREQUAL "")
        set(first "${version} ${iso}")
      endif()
      string(APPEND changelog "${entry}")
      corvan_changelog_date(${iso} date)
      string(APPEND changelog "corvan (${version}) unstable<semicolon> urgency=medium\n\n")
      set(entry "\n -- ${CORVAN_PACKAGE_MAINTAINER}  ${date}\n\n")
    elseif(line MATCHES "^#")
      set(version "")
    elseif(NOT version STREQUAL "" AND line MATCHES "^- (.+)$")
      string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
    elseif(NOT version STREQUAL "" AND line MATCHES "^  +(.+)$")
      string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
    elseif(NOT version STREQUAL "" AND NOT line STREQUAL "")
      string(APPEND changelog "  ${line}\n")
    endif()
  endforeach()
  string(APPEND changelog "${entry}")
  string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
  if(NOT first STREQUAL "${PROJECT_VERSION} ${CORVAN_RELEASE_DATE}")
    message(FATAL_ERROR "NEWS.md's newest section is \"${first}\", not this version's: "
      "write the release notes of ${PROJECT_VERSION} (${CORVAN_RELEASE_DATE}) as "
      "\"## ${PROJECT_VERSION} (${CORVAN_RELEASE_DATE})\"")
  endif()
  string(REPLACE "<semicolon>" ";" changelog "${changelog}")
  string(REPLACE "<lbracket>" "[" changelog "${changelog}")
  string(REPLACE "<rbracket>" "]" changelog "${changelog}")
  string(REPLACE "<backslash>" "\\" changelog "${changelog}")
  file(WRITE ${out}.new "${changelog}")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
endfunction()

corvan_debian_changelog(${PROJECT_SOURCE_DIR}/NEWS.md ${corvan_docs}/changelog)

file(READ ${PROJECT_SOURCE_DIR}/docs/corvan.1 manpage)
string(REGEX REPLACE "\n\\.TH [^\n]*" "\n.TH CORVAN 1 ${CORVAN_RELEASE_DATE} \"Corvan ${PROJECT_VERSION}\" \"User Commands\""
  manpage "${manpage}")
file(WRITE ${corvan_docs}/corvan.1.new "${manpage}")
file(COPY_FILE ${corvan_docs}/corvan.1.new ${corvan_docs}/corvan.1 ONLY_IF_DIFFERENT)
file(REMOVE ${corvan_docs}/corvan.1.new)

find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(name changelog corvan.1)
  add_custom_command(OUTPUT ${corvan_docs}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${corvan_docs}/${name}
    DEPENDS ${corvan_docs}/${name}
    COMMENT "Compressing ${name}" VERBATIM)
endforeach()
add_custom_target(corvan_package_docs ALL
  DEPENDS ${corvan_docs}/changelog.gz ${corvan_docs}/corvan.1.gz)
install(FILES ${corvan_docs}/corvan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${corvan_docs}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvan)

# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh).
# The libraries it needs are found by dpkg-shlibdeps from the executable; Qt's
# platform plugins are loaded at run time, not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvan)
set(CPACK_PACKAGE_VENDOR "The Corvan developers")
set(CPACK_PACKAGE_CONTACT "${CORVAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepaid token ledger of a telephone support line")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Corvan keeps the prepaid tokens of a telephone support service. Customers buy\n"
  "tokens; every support call (timed on a running clock, one token per started six\n"
  "minutes), written service report or other event uses them up. Operators keep\n"
  "customers and movements, time calls, print and preview lists, look at\n"
  "statistics and export the archive, in Italian or English.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
