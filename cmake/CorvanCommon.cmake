# SPDX-License-Identifier: GPL-3.0-or-later
# One interface target carries the language standard, the warnings and the
# strict Qt macros for every target of the project.
add_library(corvan_common INTERFACE)
target_compile_features(corvan_common INTERFACE cxx_std_20)
target_compile_options(corvan_common INTERFACE -Wall -Wextra)
if(CORVAN_WERROR)
  target_compile_options(corvan_common INTERFACE -Werror)
endif()
target_compile_definitions(corvan_common INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060000)

# CORVAN_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test.sh --sanitize). Undefined behaviour
# aborts instead of printing and going on, so a report fails the test.
if(CORVAN_SANITIZE)
  set(CORVAN_SANITIZE_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(corvan_common INTERFACE ${CORVAN_SANITIZE_FLAGS})
  target_link_options(corvan_common INTERFACE ${CORVAN_SANITIZE_FLAGS})
endif()
