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
