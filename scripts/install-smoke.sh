#!/usr/bin/env bash
# Installs a built tree under a temporary prefix that is not the configured one
# (staged with DESTDIR as a package build does) and checks what was installed:
# every file in its place, the desktop entry and the metainfo through their
# validators, `corvan --version` with no display, the program's own lookups
# from the installed bin folder (corvan-installcheck: a list printed to PDF,
# the manual opened) and the installed program starting offscreen.
#
#   bash scripts/install-smoke.sh [BUILD_FOLDER]     (default: build)
#
# Run by ctest as install_smoke; needs desktop-file-utils and appstream.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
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
  share/icons/hicolor/scalable/apps/$id.svg; do
  [ -f "$root/$f" ] || fail "$f was not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$root/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || fail "no ${size}px icon"
done
[ -x "$root/bin/corvan" ] || fail "bin/corvan is not executable"
sources="$(cd "$(dirname "$0")/../resources/reports" && ls -A)"
[ "$(cd "$root/share/corvan/reports" && ls -A)" = "$(grep '\.rpt$' <<<"$sources")" ] ||
  fail "share/corvan/reports does not hold exactly the report definitions"

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop entry refused"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$tmp/appstream.log" 2>&1 ||
  { cat "$tmp/appstream.log" >&2; fail "metainfo refused"; }
grep -q "^Icon=$id$" "$root/share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -q '^Exec=corvan$' "$root/share/applications/$id.desktop" || fail "desktop entry runs something else"

# --version and --help need no display at all.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/bin/corvan" --version)" ||
  fail "corvan --version failed"
[[ "$version" =~ ^Corvan\ [0-9]+\.[0-9][0-9]$ ]] || fail "corvan --version said: $version"
grep -q "<release version=\"${version#Corvan }\"" "$root/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
usage="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/bin/corvan" --help)" ||
  fail "corvan --help failed"
[[ "$usage" == "Usage: corvan "* ]] || fail "corvan --help said: $usage"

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
