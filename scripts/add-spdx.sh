#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Gives every source file of the project its licence line, once:
#   // SPDX-License-Identifier: GPL-3.0-or-later   first line of each .cpp/.h
#                                                  under src, tests and bench
#   # SPDX-License-Identifier: GPL-3.0-or-later    after the shebang of each
#                                                  shell script (*.sh, .ci/run),
#                                                  first line of each CMake file
# A file that has it already is left alone, so running it again changes
# nothing. scripts/check-spdx.sh lists the files still without it.
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: GPL-3.0-or-later'
changed=0

# Git's files (tracked, or new and not ignored), so build folders stay out.
files() { git ls-files --cached --others --exclude-standard -- "$@" | sort -u; }

# Puts `line` at `number` (1: first line; 2: after the first) unless it is there.
put_line() {
  local file="$1" number="$2" line="$3"
  [ "$(sed -n "${number}p" "$file")" = "$line" ] && return 0
  if [ ! -s "$file" ]; then
    printf '%s\n' "$line" >"$file"
  elif [ "$number" -eq 1 ]; then
    sed -i "1i\\$line" "$file"
  else
    sed -i "1a\\$line" "$file"
  fi
  changed=$((changed + 1))
}

while IFS= read -r f; do
  [ -f "$f" ] && put_line "$f" 1 "// $tag"
done < <(files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

while IFS= read -r f; do
  [ -f "$f" ] || continue
  if head -n 1 "$f" | grep -q '^#!'; then
    put_line "$f" 2 "# $tag"
  else
    put_line "$f" 1 "# $tag"
  fi
done < <(files '*.sh' .ci/run)

while IFS= read -r f; do
  [ -f "$f" ] && put_line "$f" 1 "# $tag"
done < <(files '*CMakeLists.txt' '*.cmake')

echo "spdx: licence line added to $changed files"
