#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file includes a header by a relative path that climbs
# out of its folder ("../x.h"). Headers are named by their layer or area
# ("data/LedgerFiles.h", "reports/ReportTestSupport.h"), so that the layer an
# include reaches into is read in the line itself, and the build's include
# folders decide what each target may see. Lists the lines that do.
set -euo pipefail
cd "$(dirname "$0")/.."

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./'
hits=$(grep -rnE "$pattern" src tests bench \
  --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' || true)
if [ -n "$hits" ]; then
  echo "Include headers by their layer path, never with '../':" >&2
  echo "$hits" >&2
  exit 1
fi
echo "includes: no header is included with '../'"
