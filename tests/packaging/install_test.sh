#!/usr/bin/env bash
# Installs a build into a temporary prefix with `cmake --install` and checks what a desktop
# needs: the program (linked from bin), the engine beside it, a valid desktop entry naming
# the installed program and icon, and the icons in the hicolor theme.
#
#   install_test.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/rh-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
id=com.quenmarov.reelharbour.desktop
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/lib/reelharbour/reelharbour" ] || fail "the program is not installed"
[ -L "$prefix/bin/reelharbour" ] || fail "bin/reelharbour is not a link"
[ "$(readlink -f "$prefix/bin/reelharbour")" = "$(readlink -f "$prefix/lib/reelharbour/reelharbour")" ] ||
  fail "bin/reelharbour does not lead to the program"
for jar in engine.jar android-stubs.jar; do
  [ -f "$prefix/lib/reelharbour/$jar" ] || fail "$jar is not beside the program"
done

entry=$prefix/share/applications/$id.desktop
[ -f "$entry" ] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry does not validate"
else
  echo "desktop-file-validate is not installed: the entry's syntax is not checked" >&2
fi
grep -qx "Exec=$prefix/bin/reelharbour" "$entry" || fail "Exec does not name the installed program"
grep -qx "Icon=$id" "$entry" || fail "Icon does not name the installed icon"

for size in 16 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The PNG header's width and height (bytes 16-23).
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')
  [ "$dims" = " 0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ] ||
    fail "the ${size}x${size} icon is$dims"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
echo "installed and checked under $prefix"
