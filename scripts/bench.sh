#!/usr/bin/env bash
# The benchmarks: figures only, never a pass or a fail.
# usage: scripts/bench.sh [build dir]
# Add a section at the end for each new benchmark.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

section() { printf '\n== %s\n' "$1"; }

section "embedded assets: one request each (lookup, decompression, content type)"
"$BUILD/bench/host/assets/asset_bench"

section "launch to the first view painted, against a minimal GTK + WebKitGTK program (Xvfb)"
bench/host/app/startup_bench.sh "$BUILD/tessolane-screenwriting" "$BUILD/bench/host/app/minimal_webview"

section "launch to the first frame in the splash colour, against a minimal GTK + WebKitGTK program's first frame (Xvfb)"
bench/host/app/first_frame_bench.sh "$BUILD/tessolane-screenwriting" "$BUILD/bench/host/app/minimal_webview" \
  "$BUILD/tests/host/app/first_frame_probe" dist/first-frame.json

section "stores: save and load of 1,000 entries of 200 bytes"
"$BUILD/bench/host/stores/store_bench"

section "command bridge round trips in a real web view (Xvfb)"
bench/host/bridge/roundtrip.sh "$BUILD"

section "formats: PDF, Fountain and Final Draft import and export of the 120-page script (Node)"
npx vitest bench --run bench/frontend/formats 2>&1 | grep -vE '^\s*$'

section "editor with the 120-page script in the real web view (Xvfb)"
E2E_ONLY=feature-script bench/e2e/run.sh "$BUILD/tessolane-screenwriting"

section "page flow: the 120-page script on load, cascading and plain keystrokes (Node)"
npx vitest bench --run bench/frontend/layout 2>&1 | grep -vE '^\s*$'

section "save: the 120-page script through the fake host, beside its serialisation (Node)"
npx vitest bench --run bench/frontend/storage 2>&1 | grep -vE '^\s*$'

section "library of 300 screenplays: first paint and scrolling in the real web view (Xvfb)"
E2E_ONLY=library bench/e2e/run.sh "$BUILD/tessolane-screenwriting"

section "find and replace, suggestions: the 120-page script (Node)"
npx vitest bench --run bench/frontend/widgets 2>&1 | grep -vE '^\s*$'

section "Fountain and page flow at 1× and 8×: many emphasis runs, long lines, PDF of a long line; import by file size, 25k to 200k lines (Node)"
npx vitest bench --run bench/frontend/scaling 2>&1 | grep -vE '^\s*$'

section "import through the widget: the 120-page script, a file just under the limit, one far past it (Xvfb)"
E2E_ONLY=import bench/e2e/run.sh "$BUILD/tessolane-screenwriting"

section "beside the peers: Fountain parse against fountain-js 1.2.4, PDF against afterwriting 1.17.3 (Node)"
# Benchmark peers only, never dependencies: installed under the build folder
# without their install scripts, and only ever run whole.
PEERS="$BUILD/bench-peers"
if [ ! -x "$PEERS/node_modules/.bin/afterwriting" ] || [ ! -d "$PEERS/node_modules/fountain-js" ]; then
  mkdir -p "$PEERS"
  npm install --prefix "$PEERS" --no-save --no-audit --no-fund --ignore-scripts afterwriting@1.17.3 fountain-js@1.2.4 >/dev/null 2>&1 ||
    echo "the peers could not be installed"
fi
BENCH_PEERS="$PEERS/node_modules" npx vitest bench --run bench/frontend/peers 2>&1 | grep -vE '^\s*$'

section "a writer on the 120-page script in the real web view: memory per key over a burst; a 30-minute session of real key events (xdotool; TSL_SESSION_MINUTES), then the whole history undone and redone (Xvfb)"
E2E_ONLY=writing-session bench/e2e/run.sh "$BUILD/tessolane-screenwriting"

section "PDF export beside afterwriting 1.17.3: warm and cold, the 120-page script and four real-script shapes, peak memory (Node)"
bench/frontend/peers/pdf-peers.sh "$BUILD"

section "synchronising 3,000 screenplays and 10,000 folders from the service stand-in (Xvfb)"
# Needs a build that talks to a loopback stand-in, as make test makes:
# TSL_SERVICE_URL=http://127.0.0.1:41789 make bench
if [[ "${TSL_SERVICE_URL:-}" == http://127.0.0.1:* ]]; then
  E2E_ONLY=cloud-sync bench/e2e/run.sh "$BUILD/tessolane-screenwriting"
else
  echo "skipped: build with TSL_SERVICE_URL=http://127.0.0.1:<port> to run it"
fi

section "spelling on the 120-page script: checking the opened script, keystroke to frame with checking on and off (Xvfb)"
E2E_ONLY=spelling bench/e2e/run.sh "$BUILD/tessolane-screenwriting"

section "undo steps: memory of a typed burst's step on a short script and the 120-page script, beside the editor framework's own history (Node)"
npx vitest bench --run bench/frontend/history 2>&1 | grep -vE '^\s*$'
