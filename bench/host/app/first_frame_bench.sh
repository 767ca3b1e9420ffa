#!/usr/bin/env bash
# Launch to the first frame in the splash colour, beside the first frame of a
# minimal GTK 3 + WebKitGTK program (one window, one web view, one tiny page
# in the same colour). Both are watched from outside through the X server:
# the probe samples the window's pixels every half millisecond from the
# launch on. For the application: when the whole window first shows the
# splash colour, and which other colours it showed before. For the
# reference: its first frame (the toolkit's window) and the frame in which
# its page's colour shows. Runs alternate after one warm-up of each; for a
# fresh device and for a device that keeps a dark sign-in theme of another
# colour. Prints the medians and the median of the pairwise ratios.
#
# usage: first_frame_bench.sh <tessolane-screenwriting> <minimal_webview>
#                             <first_frame_probe> <first-frame table> [runs]
set -uo pipefail

exe=$1
reference=$2
probe=$3
table=$4
runs=${5:-7}
work=$(mktemp -d /tmp/tsl-first-frame-bench.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$work"

# The splash colours, and a device whose application store keeps a dark
# sign-in theme of another colour.
table_tool="$(cd "$(dirname "$0")/../../.." && pwd)/tests/smoke/first_frame_table.mjs"
mkdir -p "$work/seed-fresh"
node "$table_tool" seed "$table" "$work/seed-blue/tessolane-screenwriting" blue

# One launch under the probe: prints "<first frame> <colour> <colours before it>"
# in ms after the launch.
one_run() {
  local seed=$1 colour=$2 first shown before
  shift 2
  rm -rf "$work/data" "$work/runtime"
  cp -a "$work/seed-$seed" "$work/data"
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$probe" --colour "$colour" --for 60000 -- "$@" >"$work/probe" 2>/dev/null
  first=$(sed -n 's/^first frame //p' "$work/probe")
  shown=$(sed -n 's/^colour //p' "$work/probe")
  before=$(sed -n 's/^before colour: //p' "$work/probe")
  # The window is gone before the next launch's probe looks at the screen.
  sleep 0.3
  [ -n "$first" ] && [ -n "$shown" ] || { echo "no frame in $colour"; return 1; }
  echo "$first $shown ${before// /,}"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

for seed in fresh blue; do
  if [ "$seed" = fresh ]; then colour=$(node "$table_tool" colour "$table"); else colour=$(node "$table_tool" colour "$table" blue); fi
  one_run "$seed" "$colour" "$exe" >/dev/null
  one_run "$seed" "$colour" "$reference" "$colour" >/dev/null
  ours=() strays=() refs=() ref_pages=() ratios=()
  for i in $(seq "$runs"); do
    a=($(one_run "$seed" "$colour" "$exe")) || { echo "$seed run $i (application): ${a[*]}"; continue; }
    b=($(one_run "$seed" "$colour" "$reference" "$colour")) || { echo "$seed run $i (reference): ${b[*]}"; continue; }
    ours+=("${a[1]}") strays+=("${a[2]}") refs+=("${b[0]}") ref_pages+=("${b[1]}")
    ratios+=("$(awk -v a="${a[1]}" -v b="${b[0]}" 'BEGIN { printf "%.2f", a / b }')")
  done
  [ ${#ours[@]} -gt 0 ] || { echo "$seed: no runs finished"; continue; }
  if [ "$seed" = fresh ]; then
    echo "fresh device (default theme, splash $colour):"
  else
    echo "device keeping a dark sign-in theme (blue, splash $colour):"
  fi
  echo "  application, launch to the whole window in the splash colour (ms): ${ours[*]}"
  echo "  application, colours the window showed before it, per run: ${strays[*]}"
  echo "  reference, launch to its first frame (ms):   ${refs[*]}"
  echo "  reference, launch to its page's colour (ms): ${ref_pages[*]}"
  echo "  medians: application $(median "${ours[@]}") ms, reference first frame $(median "${refs[@]}") ms" \
    "(its page $(median "${ref_pages[@]}") ms); ratio application/reference $(median "${ratios[@]}")" \
    "(median of ${#ratios[@]} pairs; goal: within 1.1)"
done
