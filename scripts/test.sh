#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Corvan and runs every test (offscreen, no display needed).
#
#   bash scripts/test.sh             in build/
#   bash scripts/test.sh --sanitize  in build-sanitize/, with AddressSanitizer,
#                                    LeakSanitizer and UndefinedBehaviorSanitizer;
#                                    any report they make fails its test
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=()
case "${1-}" in
  "") ;;
  --sanitize)
    build=build-sanitize
    options=(-DCORVAN_SANITIZE=ON)
    # A report ends the test with a failing exit code. The only leaks let
    # through are those inside system libraries (see scripts/lsan.supp).
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    ;;
  *)
    echo "usage: bash scripts/test.sh [--sanitize]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCORVAN_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
