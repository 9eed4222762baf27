#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Corvan (in build/, as scripts/run.sh does) and its Debian package,
# build/corvan_VERSION_ARCH.deb, whose dependencies dpkg-shlibdeps computes
# from the program. Install it with `sudo apt install ./build/corvan_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
rm -f build/corvan_*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/corvan_*.deb
