#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a file of the program opens files itself somewhere new.
#
# While a desk holds a ledger, closing any other handle of that file (or of
# its -wal or -shm) would drop the engine's locks on it (see
# src/data/LedgerFiles.h). Files are therefore opened only in the places
# listed below, each for files that are never a ledger or only after the
# ledger rules have been checked. A file is replaced only through
# src/data/AtomicFile; a new place that reads must go through LedgerFiles
# (readStart, checkTarget) and then be added here with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed=(
  src/data/LedgerFiles.cpp        # the rules themselves: connections, readStart, cleaning
  src/data/AtomicFile.cpp         # every file the program replaces, after checkTarget
  src/data/AtomicFile.h           # (its temporary file)
  src/core/ConfigFile.cpp         # database.ini and autore.ini
  src/core/StringTable.cpp        # the compiled-in string table
  src/calldesk/CallJournal.cpp    # the crash journal and its lock
  src/shell/HelpWindow.cpp        # the compiled-in manuals
  src/reports/ReportDefinition.cpp # report definitions (*.rpt)
  src/export/ArchiveExport.cpp    # may the export file be overwritten in place? (after checkTarget)
  src/import/JetReader.cpp        # libmdb, once readStart found a Jet file
)

pattern='\bQFile[[:space:]]+[A-Za-z_]+[[:space:]]*[({;]|\bQSaveFile[[:space:]]+[A-Za-z_]|QTemporaryFile|make_unique<QLockFile>|\bQLockFile[[:space:]]+[A-Za-z_]+[[:space:]]*[({]|\bfopen[[:space:]]*\(|std::[io]?fstream|(^|[^:A-Za-z_])::open[[:space:]]*\(|\bmdb_open[[:space:]]*\(|\bsqlite3_open|QFile::copy|\bopen[[:space:]]*\([[:space:]]*QFile::encodeName'

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  ok=0
  for a in "${allowed[@]}"; do
    [ "$file" = "$a" ] && ok=1
  done
  if [ $ok -eq 0 ]; then
    echo "opens a file outside the ledger rules: $hit" >&2
    status=1
  fi
done < <(grep -rnE "$pattern" src --include='*.cpp' --include='*.h' \
  | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)

if [ $status -ne 0 ]; then
  echo "Go through LedgerFiles (readStart, checkTarget) and list the file in $0." >&2
fi
exit $status
