#!/bin/sh
# Registers the installed program as the handler of tessolane-auth links:
# writes its desktop entry under <prefix>/share/applications, naming the
# icon that the install put in the hicolor theme, and refreshes the desktop
# database and an icon cache that is there when the tools are. The program
# itself never registers the scheme.
# Usage: install-desktop-entry.sh <prefix>
set -eu

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <prefix>" >&2
  exit 2
fi

prefix=$1
case $prefix in
  *'
'*) echo "$0: the prefix must not hold a line break" >&2; exit 2 ;;
esac
case $prefix in
  /*) ;;
  *) prefix=$(cd "$prefix" && pwd) ;;
esac

binary="$prefix/bin/tessolane-screenwriting"
apps="$prefix/share/applications"
entry="$apps/tessolane-screenwriting.desktop"

# Desktop entry quoting: the path goes in double quotes, with ", `, $ and \
# escaped by a backslash (and each backslash doubled once more for the
# string value itself).
quoted=$(printf '%s' "$binary" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g')

mkdir -p "$apps"
tmp="$entry.tmp.$$"
cat > "$tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=Tessolane Screenwriting
Comment=Screenwriting Software
Exec="$quoted" %u
Icon=tessolane-screenwriting
Terminal=false
Categories=Office;
MimeType=x-scheme-handler/tessolane-auth;
ENTRY
mv -f "$tmp" "$entry"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" || true
fi
# A theme folder with a cache is read from the cache alone: a new icon
# shows only once it is in there. Without a cache the folder is read as is.
icons="$prefix/share/icons/hicolor"
if [ -f "$icons/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache --force --quiet "$icons" || true
fi
printf 'registered tessolane-auth links for %s in %s\n' "$binary" "$entry"
