#!/bin/sh
# Round trips through the command bridge in a real web view under a virtual
# display: a small JSON command, a 1 MiB byte body each way; medians of
# batches in milliseconds per call. Prints figures.
# Usage: bench/host/bridge/roundtrip.sh [build dir]
set -eu
build="${1:-build}"
harness="$build/tests/host/bridge/bridge_webview_harness"
if [ ! -x "$harness" ]; then
  echo "bridge round trip: $harness is not built" >&2
  exit 1
fi
xvfb-run -a "$harness" --bench 2>/dev/null
