#!/usr/bin/env bash
# End-to-end suite: the real executable on a virtual display of its own,
# driven through WebKitWebDriver. Each scenario starts its own driver and
# application with fresh data and runtime folders (tests/e2e/lib/session.ts).
#
# usage: tests/e2e/run.sh <tessolane-screenwriting> [vitest config]
# The second argument lets the benchmarks reuse this set-up; E2E_ONLY, when
# set, names scenario files to run alone (vitest filters).
# Failures keep a screenshot and the application's output under
# <folder of the executable>/e2e-failures/<scenario>/ (E2E_FAILURES overrides).
set -uo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <tessolane-screenwriting> [vitest config]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
config=${2:-tests/e2e/vitest.config.ts}

for tool in Xvfb WebKitWebDriver setpriv; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d /tmp/tsl-e2e.XXXXXX)
mkdir -p "$work/pids"
xvfb_pid=""

runner_pid=""

# Whatever a scenario left behind (a crashed run, an interrupted one) is
# listed in pids/: each file names one process this run started.
cleanup() {
  local file pid
  [ -n "$runner_pid" ] && kill -TERM "$runner_pid" 2>/dev/null && wait "$runner_pid" 2>/dev/null
  for file in "$work"/pids/*; do
    [ -f "$file" ] || continue
    pid=$(cat "$file")
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  done
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "e2e: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export E2E_APP="$app"
export E2E_LAUNCHER="$root/tests/e2e/launch-app.sh"
export E2E_WORK="$work"
export E2E_PIDS="$work/pids"
export E2E_FAILURES="${E2E_FAILURES:-$(dirname "$app")/e2e-failures}"
rm -rf "$E2E_FAILURES"

cd "$root"
# In the background so that a signal reaches the trap at once.
# shellcheck disable=SC2086 # E2E_ONLY is a list of filters
node_modules/.bin/vitest run --config "$config" ${E2E_ONLY:-} &
runner_pid=$!
wait "$runner_pid"
status=$?
runner_pid=""
[ -d "$E2E_FAILURES" ] && echo "e2e: failure records in $E2E_FAILURES" >&2
exit $status
