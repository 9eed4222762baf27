#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file lacks its licence line (scripts/add-spdx.sh puts it
# there): "// SPDX-License-Identifier: GPL-3.0-or-later" as the first line of
# each .cpp/.h under src, tests and bench; "# SPDX-..." after the shebang of
# each shell script (*.sh, .ci/run) and as the first line of each CMake file.
# Lists the files without it.
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: GPL-3.0-or-later'
files() { git ls-files --cached --others --exclude-standard -- "$@" | sort -u; }
missing=()
total=0
check() { # file, line number, expected line
  total=$((total + 1))
  [ "$(sed -n "$2p" "$1")" = "$3" ] || missing+=("$1")
}

while IFS= read -r f; do
  [ -f "$f" ] && check "$f" 1 "// $tag"
done < <(files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if head -n 1 "$f" | grep -q '^#!'; then check "$f" 2 "# $tag"; else check "$f" 1 "# $tag"; fi
done < <(files '*.sh' .ci/run)
while IFS= read -r f; do
  [ -f "$f" ] && check "$f" 1 "# $tag"
done < <(files '*CMakeLists.txt' '*.cmake')

if [ ${#missing[@]} -gt 0 ]; then
  echo "These files lack the line '$tag' (run: bash scripts/add-spdx.sh):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "spdx: all $total source files carry '$tag'"
