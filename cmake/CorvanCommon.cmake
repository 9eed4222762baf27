# SPDX-License-Identifier: GPL-3.0-or-later
# One interface target carries the language standard, the warnings and the
# strict Qt macros for every target of the project.
# Standard C++20, without the compiler's own extensions (-std=c++20, not gnu++20);
# what the standard does not allow is an error.
set(CMAKE_CXX_EXTENSIONS OFF)
add_library(corvan_common INTERFACE)
target_compile_features(corvan_common INTERFACE cxx_std_20)
# No C-style casts: a cast says which one it is (static_cast, reinterpret_cast...).
# A class with virtual functions has a virtual destructor.
target_compile_options(corvan_common INTERFACE
  -Wall -Wextra -pedantic-errors -Wold-style-cast -Wnon-virtual-dtor)
if(CORVAN_WERROR)
  target_compile_options(corvan_common INTERFACE -Werror)
endif()
# No implicit conversion between text and bytes: a literal is a QStringLiteral,
# u"..."_s or QLatin1StringView, bytes become text through QString::fromUtf8 (or
# whatever their encoding is); string concatenation goes through QStringBuilder.
target_compile_definitions(corvan_common INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_USE_QSTRINGBUILDER
  QT_STRICT_ITERATORS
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
