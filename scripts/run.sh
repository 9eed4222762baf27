#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Corvan and starts it. The program keeps database.ini and autore.ini
# in the folder it is started from: this script starts it in the folder you
# call it from.
set -euo pipefail
here="$(pwd)"
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
cmake --build "$top/build"
cd "$here"
exec "$top/build/src/corvan" "$@"
