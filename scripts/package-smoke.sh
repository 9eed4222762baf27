#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package (scripts/package.sh), installs it with dpkg as a
# user would, checks the installed program, its menu entry, manual page and
# the ledger's file type (xdg-mime with the system's MIME database, which
# dpkg's trigger updated), removes it again (purge) and checks that nothing of
# it is left and that the file type went with it. Needs root; refuses to
# run where a corvan package is already installed (it would replace it).
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "package smoke: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (it installs and removes the package)"
if dpkg-query -W -f='${Status}' corvan 2>/dev/null | grep -q 'installed'; then
  fail "a corvan package is installed here already; remove it first"
fi

deb="$(bash scripts/package.sh | tail -n 1)"
[ -f "$deb" ] || fail "no package was built"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6printsupport6 libsqlite3-0 qt6-qpa-plugins; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

trap 'dpkg --purge corvan >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >/dev/null || fail "dpkg -i refused the package"
files="$(dpkg -L corvan)"
id=io.github.corvan.Corvan
version="$(env -u DISPLAY -u WAYLAND_DISPLAY corvan --version)" || fail "corvan --version failed"
[ "$version" = "Corvan $(dpkg-deb -f "$deb" Version)" ] || fail "corvan --version said: $version"
desktop-file-validate /usr/share/applications/$id.desktop || fail "desktop entry refused"
appstreamcli validate --no-net /usr/share/metainfo/$id.metainfo.xml >/dev/null ||
  fail "metainfo refused"
for f in /usr/share/corvan/reports/Cli1.rpt /usr/share/icons/hicolor/48x48/apps/$id.png \
  /usr/share/doc/corvan/copyright /usr/share/doc/corvan/changelog.gz \
  /usr/share/mime/packages/corvan.xml; do
  [ -f "$f" ] || fail "$f was not installed"
done
[ "$(man -w corvan 2>/dev/null)" = /usr/share/man/man1/corvan.1.gz ] || fail "man does not find corvan(1)"

# The ledger's file type, as a file manager (GIO) and xdg-mime outside a
# desktop (File::MimeInfo) see it: an SQLite ledger named .mdb is Corvan's, a
# Jet one stays Access's.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"; dpkg --purge corvan >/dev/null 2>&1 || true' EXIT
sqlite3 "$tmp/ledger.mdb" 'CREATE TABLE Customers (Indice INTEGER PRIMARY KEY)'
cp tests/data/jet/ledger-jet4.mdb "$tmp/jet.mdb"
filetype() { # desktop, file
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_DATA_DIRS XDG_CURRENT_DESKTOP="$1" \
    HOME="$tmp" xdg-mime query filetype "$2" 2>/dev/null || true
}
for desktop in X-Generic GNOME; do
  got="$(filetype $desktop "$tmp/ledger.mdb")"
  [ "$got" = application/x-corvan-ledger ] || fail "xdg-mime ($desktop): an SQLite ledger is '$got'"
  got="$(filetype $desktop "$tmp/jet.mdb")"
  [ "$got" = application/vnd.ms-access ] || fail "xdg-mime ($desktop): a Jet ledger is '$got'"
done

dpkg --purge corvan >/dev/null || fail "dpkg --purge failed"
trap 'rm -rf "$tmp"' EXIT
got="$(filetype X-Generic "$tmp/ledger.mdb")"
[ "$got" != application/x-corvan-ledger ] || fail "the ledger's file type stayed after the purge"
left=()
while IFS= read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
done <<<"$files"
if [ -d /usr/share/corvan ]; then left+=(/usr/share/corvan); fi
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "package smoke: $(basename "$deb") installed, ran ($version) and was removed cleanly"
