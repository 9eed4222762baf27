#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the program's icon (resources/icons/hicolor/scalable/apps, drawn as
# SVG) into the PNG sizes of the hicolor theme beside it. The PNGs are kept in
# the repository: run this after changing the drawing (needs rsvg-convert,
# Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons/hicolor"
svg=scalable/apps/io.github.corvan.Corvan.svg
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/apps/io.github.corvan.Corvan.png"
done
