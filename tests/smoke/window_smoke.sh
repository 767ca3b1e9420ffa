#!/usr/bin/env bash
# Starts the real executable on its own virtual display and checks what a user
# would see: the frameless 1400x800 window titled "Tessolane Screenwriting"
# showing the embedded page; closing it ends the process with code 0. Also
# checks that a start without any display fails with 101 and a report, and
# that from its first frame the window shows nothing but the splash's colour
# (the default theme's, and a device's stored dark theme's).
#
# usage: window_smoke.sh <tessolane-screenwriting> <x11-close-window>
#                        <first_frame_probe> <first-frame table of the build>
set -uo pipefail

exe=$1
close_window=$2
probe=$3
table=$4
work=$(mktemp -d /tmp/tsl-smoke.XXXXXX)
xvfb_pid=""
app_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/stderr" ]; then
    echo "--- application output:" >&2
    cat "$work/stderr" >&2
  fi
  exit 1
}

fresh_dirs() {
  rm -rf "$work/data" "$work/runtime"
  mkdir -p "$work/data" "$work/runtime"
  chmod 700 "$work/runtime"
}

# 1. No display at all: start-up fails with 101 and names the failed step.
fresh_dirs
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
  "$exe" 2>"$work/stderr"
rc=$?
[ "$rc" -eq 101 ] || fail "start without a display exited with $rc, expected 101"
grep -q "error while running application" "$work/stderr" ||
  fail "no start-up failure report on stderr"

# 2. A virtual display of our own, on whichever display number is free.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

fresh_dirs
XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" G_MESSAGES_DEBUG=tessolane \
  "$exe" >"$work/stderr" 2>&1 &
app_pid=$!

# The web view reports the finished load at debug level (GLib prints it on stdout).
loaded=""
for _ in $(seq 600); do
  loaded=$(grep -m1 "page loaded:" "$work/stderr")
  [ -n "$loaded" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the application ended before the page loaded"
  sleep 0.1
done
[ -n "$loaded" ] || fail "the page did not finish loading"
# Only the embedded table answers this origin; its page shell carries the title.
case "$loaded" in
  *'page loaded: tessolane://localhost/index.html title="Tessolane Screenwriting"'*) ;;
  *) fail "unexpected load: $loaded" ;;
esac

window=$(xdotool search --onlyvisible --name '^Tessolane Screenwriting$' | head -n1)
[ -n "$window" ] || fail "no visible window titled \"Tessolane Screenwriting\""

geometry=$(xwininfo -id "$window")
grep -q "Width: 1400$" <<<"$geometry" || fail "window width is not 1400: $geometry"
grep -q "Height: 800$" <<<"$geometry" || fail "window height is not 800: $geometry"

# Motif hints: flags bit 2 (decorations given) set and decorations 0.
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
[[ "$hints" =~ =\ 0x([0-9a-f]+),\ 0x[0-9a-f]+,\ 0x0, ]] || fail "window is decorated: $hints"
(( (0x${BASH_REMATCH[1]} & 2) != 0 )) || fail "no decoration hint: $hints"
xprop -id "$window" WM_NORMAL_HINTS | grep -q "minimum size: 800 by 500" ||
  fail "minimum size is not 800 by 500"

# 3. Close it as a window manager would; the process ends with 0.
"$close_window" "$window" || fail "could not send the close request"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "closing the window exited with $rc, expected 0"

# 4. The first frames, watched through the X server until the splash colour
# fills the window: no toolkit grey, no blank page, no other colour first.
# The colour is the table's splash colour of the theme (the build's own).
table_tool="$(dirname "$0")/first_frame_table.mjs"
for theme in "" blue; do
  fresh_dirs
  [ -n "$theme" ] && node "$table_tool" seed "$table" "$work/data/tessolane-screenwriting" "$theme"
  colour=$(node "$table_tool" colour "$table" "$theme")
  [[ "$colour" =~ ^#[0-9A-Fa-f]{6}$ ]] || fail "no splash colour for '${theme:-default}' in $table"
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$probe" --colour "$colour" --for 60000 -- "$exe" >"$work/probe" 2>"$work/stderr"
  probe_rc=$?
  [ "$probe_rc" -eq 0 ] || fail "the window never showed ${theme:-the default theme}'s splash colour $colour: $(tr '\n' ' ' <"$work/probe")"
  grep -qx "before colour: none" "$work/probe" ||
    fail "before ${theme:-the default theme}'s splash colour $colour the window showed: $(tr '\n' ' ' <"$work/probe")"
done

echo "window smoke: ok"
