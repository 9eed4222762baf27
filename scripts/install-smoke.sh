#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built tree under a temporary prefix that is not the configured one
# (staged with DESTDIR as a package build does) and checks what was installed:
# every file in its place, the desktop entry and the metainfo through their
# validators, the manual page through man's own checks, the ledger's file type
# as xdg-mime tells it with the installed tree's MIME database (an SQLite
# ledger named .mdb is application/x-corvan-ledger, a Jet .mdb is not),
# `corvan --version` with no display, the program's own lookups from the
# installed bin folder (corvan-installcheck: a list printed to PDF, the manual
# opened) and the installed program starting offscreen.
#
#   bash scripts/install-smoke.sh [BUILD_FOLDER]     (default: build)
#
# Run by ctest as install_smoke; needs desktop-file-utils, appstream, man-db,
# shared-mime-info, xdg-utils, libfile-mimeinfo-perl, libglib2.0-bin and
# sqlite3 (scripts/install-deps.sh).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
sources="$(cd "$(dirname "$0")/.." && pwd)"
id=io.github.corvan.Corvan

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
configured="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
prefix=/opt/corvan-smoke
[ "$prefix" != "$configured" ] || prefix=/opt/corvan-smoke-2
DESTDIR="$tmp/stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$tmp/stage$prefix"

fail() { echo "install smoke: $*" >&2; exit 1; }

for f in bin/corvan share/corvan/reports/Cli1.rpt share/corvan/reports/mov_en.rpt \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/mime/packages/corvan.xml \
  share/man/man1/corvan.1.gz share/doc/corvan/copyright share/doc/corvan/changelog.gz; do
  [ -f "$root/$f" ] || fail "$f was not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$root/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "no ${size}px icon"
done
[ -x "$root/bin/corvan" ] || fail "bin/corvan is not executable"
reports="$(cd "$sources/resources/reports" && ls -A)"
[ "$(cd "$root/share/corvan/reports" && ls -A)" = "$(grep '\.rpt$' <<<"$reports")" ] ||
  fail "share/corvan/reports does not hold exactly the report definitions"

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$tmp/appstream.log" 2>&1 ||
  { cat "$tmp/appstream.log" >&2; fail "metainfo refused"; }
grep -q "^Icon=$id$" "$root/share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -q '^Exec=corvan %f$' "$root/share/applications/$id.desktop" || fail "desktop entry runs something else"
grep -q '^MimeType=application/x-corvan-ledger;$' "$root/share/applications/$id.desktop" ||
  fail "desktop entry does not take the ledger's file type"

# --version and --help need no display at all.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/bin/corvan" --version)" ||
  fail "corvan --version failed"
[[ "$version" =~ ^Corvan\ [0-9]+\.[0-9][0-9]$ ]] || fail "corvan --version said: $version"
grep -q "<release version=\"${version#Corvan }\"" "$root/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
usage="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/bin/corvan" --help)" ||
  fail "corvan --help failed"
[[ "$usage" == "Usage: corvan "* ]] || fail "corvan --help said: $usage"

# The manual page, changelog and copyright, as Debian wants them.
for f in share/man/man1/corvan.1.gz share/doc/corvan/changelog.gz; do
  gzip -t "$root/$f" || fail "$f is not gzip"
  # gzip -9n: no name (flags 0) and no time (bytes 4-7 zero), best compression (2).
  [ "$(od -An -tx1 -j3 -N6 "$root/$f" | tr -d ' ')" = 000000000002 ] ||
    fail "$f was not compressed with gzip -9n"
done
man_warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$root/share/man/man1/corvan.1.gz" 2>&1 >/dev/null)" ||
  fail "man cannot format corvan.1: $man_warnings"
[ -z "$man_warnings" ] || fail "corvan.1 formats with warnings: $man_warnings"
page="$(MANWIDTH=80 man -l "$root/share/man/man1/corvan.1.gz" 2>/dev/null)"
for option in --help --version FILE; do
  grep -q -- "$option" <<<"$page" || fail "the manual page does not name $option"
done
first="$(zcat "$root/share/doc/corvan/changelog.gz" | head -n 1)"
[ "$first" = "corvan (${version#Corvan }) unstable; urgency=medium" ] ||
  fail "the changelog starts with: $first"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$root/share/doc/corvan/copyright" || fail "the copyright file is not in Debian's format"
grep -q '/usr/share/common-licenses/GPL-3' "$root/share/doc/corvan/copyright" ||
  fail "the copyright file does not point to the GPL's text"

# The ledger's file type, in one MIME database made of the system's type
# definitions and the installed tree's (as an installed package has it), as
# xdg-mime tells it outside a desktop (File::MimeInfo) and in GNOME (GIO, what
# file managers use). A Jet ledger stays Access's, another SQLite database
# stays SQLite's.
mkdir -p "$tmp/files" "$tmp/mimedb/mime/packages" "$tmp/nohome"
sqlite3 "$tmp/files/ledger.mdb" 'CREATE TABLE Customers (Indice INTEGER PRIMARY KEY)'
sqlite3 "$tmp/files/other.sqlite" 'CREATE TABLE Places (Id INTEGER PRIMARY KEY)'
cp "$sources/tests/data/jet/ledger-jet4.mdb" "$tmp/files/jet.mdb"
cp /usr/share/mime/packages/*.xml "$root/share/mime/packages/corvan.xml" "$tmp/mimedb/mime/packages/"
update-mime-database "$tmp/mimedb/mime" || fail "update-mime-database refused corvan.xml"
for desktop in X-Generic GNOME; do
  for pair in ledger.mdb:application/x-corvan-ledger jet.mdb:application/vnd.ms-access \
    other.sqlite:application/vnd.sqlite3; do
    file="${pair%%:*}"
    want="${pair#*:}"
    got="$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_CURRENT_DESKTOP=$desktop HOME="$tmp/nohome" \
      XDG_DATA_HOME="$tmp/nohome" XDG_DATA_DIRS="$tmp/mimedb" \
      xdg-mime query filetype "$tmp/files/$file" 2>/dev/null)" || true
    [ "$got" = "$want" ] || fail "xdg-mime ($desktop) says $file is '$got', not $want"
  done
done

# The program's own code, run from the installed bin folder.
cp "$build/tests/corvan-installcheck" "$root/bin/"
mkdir "$tmp/work"
(cd "$tmp/work" && QT_QPA_PLATFORM=offscreen "$root/bin/corvan-installcheck") ||
  fail "corvan-installcheck failed"
rm "$root/bin/corvan-installcheck"

# The installed program itself starts (offscreen, in a home of its own) and
# keeps running until it is stopped.
mkdir -p "$tmp/home"
set +e
(cd "$tmp/home" && HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" QT_QPA_PLATFORM=offscreen \
  timeout 3 "$root/bin/corvan" >"$tmp/run.log" 2>&1)
rc=$?
set -e
[ "$rc" -eq 124 ] || { cat "$tmp/run.log" >&2; fail "the installed program ended by itself ($rc)"; }

echo "install smoke: $version installed under $prefix (DESTDIR $tmp/stage) works"
