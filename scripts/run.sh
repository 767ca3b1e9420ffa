#!/usr/bin/env bash
# make run: builds the application against a stand-in of the web service on
# 127.0.0.1 and runs it; the stand-in stops when the application ends. Its
# accounts are kept in $XDG_DATA_HOME/tessolane-screenwriting-service/.
# With TSL_SERVICE_URL set, the build uses that service and no stand-in starts.
# usage: scripts/run.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${JOBS:-$(nproc)}
exe="$build/tessolane-screenwriting"
state="${XDG_DATA_HOME:-$HOME/.local/share}/tessolane-screenwriting-service/service.json"

work=$(mktemp -d /tmp/tsl-run.XXXXXX)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "run: $*"; }

if [ -z "${TSL_SERVICE_URL:-}" ]; then
  say "building and starting a stand-in of the web service on 127.0.0.1"
  node_modules/.bin/vite build --config tests/service/vite.config.ts --outDir "$build/service" >/dev/null
  node "$build/service/serve.mjs" --state "$state" --url-file "$work/url" &
  service_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/url" ] && break
    kill -0 "$service_pid" 2>/dev/null || { echo "run: the service stand-in did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$work/url" ] || { echo "run: the service stand-in did not answer" >&2; exit 1; }
  TSL_SERVICE_URL=$(head -n1 "$work/url")
fi
export TSL_SERVICE_URL

say "building the frontend against $TSL_SERVICE_URL"
npm run --silent build
# Only the application and what it is made from: the test programs are
# make test's (a first build takes a few minutes, a later one seconds).
say "building the application (the first build takes a few minutes)"
# shellcheck disable=SC2086 # CMAKE_FLAGS is a list of flags
cmake -S . -B "$build" ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$jobs" --target tessolane-screenwriting
say "starting $exe"

status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$exe" || status=$?
else
  xvfb-run -a "$exe" || status=$?
fi
exit "$status"
