#!/usr/bin/env bash
# Process start to the page's load event, on a virtual display of its own,
# and where that time goes: the host stamps its start-up milestones (wall
# clock, microseconds) in debug lines. One warm-up run, then RUNS counted
# runs; prints each total and the median of every phase.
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

# The milestones in order; a phase runs from one to the next.
milestones=("entry" "context built" "services set up" "main window shown" "page loaded")
phases=("launch to entry (loader, system libraries)" "context (identity, icon, assets, permissions)"
  "GTK start and service setups" "web context, view and window" "window to load event (web engine, page)")

# One run: prints the stamps of the launch and of each milestone.
one_run() {
  rm -rf "$work/data" "$work/runtime" && mkdir -p "$work/data" "$work/runtime"
  chmod 700 "$work/runtime"
  local start line stamps=()
  start=$(date +%s%6N)
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" G_MESSAGES_DEBUG=tessolane \
    "$exe" >"$work/out" 2>&1 &
  app_pid=$!
  for _ in $(seq 1500); do
    grep -q "page loaded:" "$work/out" && break
    sleep 0.02
  done
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  for m in "${milestones[@]}"; do
    line=$(grep -m1 "$m.* at [0-9]* us" "$work/out")
    [[ "$line" =~ at\ ([0-9]+)\ us ]] || { echo "no \"$m\" line"; return 1; }
    stamps+=("${BASH_REMATCH[1]}")
  done
  echo "$start ${stamps[*]}"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

one_run >/dev/null
totals=()
declare -A phase_ms
for i in $(seq "$runs"); do
  stamps=($(one_run)) || { echo "run $i: ${stamps[*]}"; continue; }
  totals+=($(( (stamps[-1] - stamps[0]) / 1000 )))
  for p in "${!phases[@]}"; do
    phase_ms[$p]+="$(( (stamps[p + 1] - stamps[p]) / 1000 )) "
  done
done
[ ${#totals[@]} -gt 0 ] || { echo "no runs finished"; exit 0; }
sorted=($(printf '%s\n' "${totals[@]}" | sort -n))
echo "runs (ms): ${totals[*]}"
echo "start to load event: median $(median "${totals[@]}") ms," \
  "min ${sorted[0]} ms, max ${sorted[-1]} ms (${#totals[@]} runs)"
for p in "${!phases[@]}"; do
  printf '  %-48s median %5s ms\n' "${phases[$p]}" "$(median ${phase_ms[$p]})"
done
