#!/usr/bin/env bash
# Launch to the first view painted (the second animation frame after the
# sign-in view, the library or the editor is in the page, under the splash or
# not), side by side with a minimal GTK 3 + WebKitGTK program that paints a
# tiny page from a custom scheme and reports the same point. Both log the
# moment as "first view painted at <wall clock> us". Runs alternate, the
# application then the reference, after one warm-up of each; for a fresh
# device and for a returning writer with the generated 120-page script open.
# Prints the medians and the median of the pairwise ratios.
#
# usage: startup_bench.sh <tessolane-screenwriting> <minimal_webview> [runs]
set -uo pipefail

exe=$1
reference=$2
runs=${3:-7}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/tsl-startup-bench.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$work"

mkdir -p "$work/seed-fresh" "$work/seed-returning/tessolane-screenwriting"
if ! (cd "$root" && SEED_DIR="$work/seed-returning/tessolane-screenwriting" \
  node_modules/.bin/vitest run --config bench/host/app/vitest.config.ts >"$work/seed.log" 2>&1); then
  echo "could not write the returning writer's data:"; cat "$work/seed.log"; exit 0
fi

# One launch: prints "<first view painted> <load event>" in ms after the
# launch (the load event is "-" for the reference, which does not log it).
one_run() {
  local program=$1 seed=$2 start line painted loaded="-"
  rm -rf "$work/data" "$work/runtime"
  cp -a "$work/seed-$seed" "$work/data"
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  start=$(date +%s%6N)
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" G_MESSAGES_DEBUG=tessolane \
    "$program" >"$work/out" 2>&1 &
  app_pid=$!
  for _ in $(seq 3000); do
    grep -q "first view painted at" "$work/out" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.01
  done
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  [ "$program" = "$exe" ] && cp "$work/out" "$work/out-app"
  line=$(grep -m1 "first view painted at [0-9]* us" "$work/out")
  [[ "$line" =~ at\ ([0-9]+)\ us ]] || { echo "no first view painted"; return 1; }
  painted=$(( (BASH_REMATCH[1] - start) / 1000 ))
  line=$(grep -m1 "page loaded:.* at [0-9]* us" "$work/out")
  [[ "$line" =~ at\ ([0-9]+)\ us ]] && loaded=$(( (BASH_REMATCH[1] - start) / 1000 ))
  echo "$painted $loaded"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

for seed in fresh returning; do
  one_run "$exe" "$seed" >/dev/null
  one_run "$reference" "$seed" >/dev/null
  ours=() loads=() refs=() ratios=()
  for i in $(seq "$runs"); do
    a=($(one_run "$exe" "$seed")) || { echo "$seed run $i (application): ${a[*]}"; continue; }
    b=($(one_run "$reference" "$seed")) || { echo "$seed run $i (reference): ${b[*]}"; continue; }
    ours+=("${a[0]}") loads+=("${a[1]}") refs+=("${b[0]}")
    ratios+=("$(awk -v a="${a[0]}" -v b="${b[0]}" 'BEGIN { printf "%.2f", a / b }')")
  done
  [ ${#ours[@]} -gt 0 ] || { echo "$seed: no runs finished"; continue; }
  if [ "$seed" = fresh ]; then echo "fresh device (sign-in view):"; else echo "returning writer (editor, 120-page script):"; fi
  echo "  application, launch to first view painted (ms): ${ours[*]}"
  echo "  reference, launch to first view painted (ms):   ${refs[*]}"
  echo "  medians: application $(median "${ours[@]}") ms (its load event $(median "${loads[@]}") ms)," \
    "reference $(median "${refs[@]}") ms; ratio application/reference $(median "${ratios[@]}") (median of ${#ratios[@]} pairs)"
done
policy=$(grep -m1 -o "hardware acceleration policy: .*" "$work/out-app" 2>/dev/null)
echo "rendering (application and reference alike): ${policy:-not reported}"
