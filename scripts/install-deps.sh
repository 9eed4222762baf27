#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Corvan needs to build, test and run on Debian. Safe to run again:
# it only calls apt-get when a package is missing, and stays quiet otherwise.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format
  qt6-base-dev
  qt6-qpa-plugins qt6-translations-l10n libqt6opengl6-dev libgl-dev libsqlite3-dev fonts-dejavu-core
  mdbtools-dev
  libpq-dev postgresql
  desktop-file-utils appstream dpkg-dev lintian man-db
  shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin
  sqlite3
  baresip-core
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
