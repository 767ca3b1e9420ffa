#!/usr/bin/env bash
# Process start to the page's load event, on a virtual display of its own.
# One warm-up run, then RUNS counted runs; prints each figure and the median.
#
# usage: startup_bench.sh <tessolane-screenwriting> [runs]
set -uo pipefail

exe=$1
runs=${2:-9}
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

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# One run: prints milliseconds from the launch to the load event, which the
# host stamps (wall clock, microseconds) in its debug line.
one_run() {
  rm -rf "$work/data" "$work/runtime" && mkdir -p "$work/data" "$work/runtime"
  chmod 700 "$work/runtime"
  local start line
  start=$(date +%s%6N)
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" G_MESSAGES_DEBUG=tessolane \
    "$exe" >"$work/out" 2>&1 &
  app_pid=$!
  for _ in $(seq 1500); do
    line=$(grep -m1 "page loaded:" "$work/out") && break
    sleep 0.02
  done
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  [[ "$line" =~ at\ ([0-9]+)\ us ]] || { echo "no load event"; return 1; }
  echo $(( (BASH_REMATCH[1] - start) / 1000 ))
}

one_run >/dev/null
figures=()
for i in $(seq "$runs"); do
  ms=$(one_run) || { echo "run $i: $ms"; continue; }
  figures+=("$ms")
done
[ ${#figures[@]} -gt 0 ] || { echo "no runs finished"; exit 0; }
sorted=($(printf '%s\n' "${figures[@]}" | sort -n))
echo "runs (ms): ${figures[*]}"
echo "start to load event: median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms," \
  "min ${sorted[0]} ms, max ${sorted[-1]} ms (${#sorted[@]} runs)"
