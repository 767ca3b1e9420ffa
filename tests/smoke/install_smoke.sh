#!/usr/bin/env bash
# `make install` into a temporary prefix: the executable, the application's
# 512 by 512 icon in the hicolor theme, and a desktop entry that names that
# icon and handles tessolane-auth links.
#
# usage: install_smoke.sh <build dir> <source dir>
set -uo pipefail

build=$1
source=$2
prefix=$(mktemp -d /tmp/tsl-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

out=$(cmake --install "$build" --prefix "$prefix" 2>&1) || fail "cmake --install failed: $out"
"$source/scripts/install-desktop-entry.sh" "$prefix" >/dev/null || fail "the desktop entry was not written"

[ -x "$prefix/bin/tessolane-screenwriting" ] || fail "no executable in $prefix/bin"

icon="$prefix/share/icons/hicolor/512x512/apps/tessolane-screenwriting.png"
[ -f "$icon" ] || fail "no icon at $icon"
# PNG signature, then the IHDR chunk: width, height, bit depth 8, colour type 6 (RGBA).
header=$(od -An -tx1 -N26 "$icon" | tr -d ' \n')
[ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the icon is not a PNG file"
[ "${header:24:8}" = 49484452 ] || fail "the icon has no IHDR chunk first"
[ "${header:32:16}" = 0000020000000200 ] || fail "the icon is not 512 by 512 (IHDR ${header:32:16})"
[ "${header:48:4}" = 0806 ] || fail "the icon is not 8-bit RGBA"

entry="$prefix/share/applications/tessolane-screenwriting.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
icon_lines=$(grep -c '^Icon=' "$entry")
[ "$icon_lines" -eq 1 ] || fail "the desktop entry has $icon_lines Icon= lines"
grep -qx 'Icon=tessolane-screenwriting' "$entry" || fail "the desktop entry does not name the icon: $(grep '^Icon=' "$entry")"
grep -qx "Exec=\"$prefix/bin/tessolane-screenwriting\" %u" "$entry" || fail "unexpected Exec line: $(grep '^Exec=' "$entry")"
grep -qx 'MimeType=x-scheme-handler/tessolane-auth;' "$entry" || fail "the entry does not handle tessolane-auth links"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi
echo "installed: executable, 512x512 icon, desktop entry naming it"
