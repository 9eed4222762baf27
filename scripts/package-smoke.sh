#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), installs it with dpkg as a
# user would, checks the installed program and its menu entry, removes it
# again (purge) and checks that nothing of it is left. Needs root; refuses to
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
for f in /usr/share/corvan/reports/Cli1.rpt /usr/share/icons/hicolor/48x48/apps/$id.png; do
  [ -f "$f" ] || fail "$f was not installed"
done

dpkg --purge corvan >/dev/null || fail "dpkg --purge failed"
trap - EXIT
left=()
while IFS= read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
done <<<"$files"
if [ -d /usr/share/corvan ]; then left+=(/usr/share/corvan); fi
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "package smoke: $(basename "$deb") installed, ran ($version) and was removed cleanly"
