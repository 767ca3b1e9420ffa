#!/usr/bin/env bash
# The editor in the real web view with a feature-length script: time to the
# paginated first paint and keystroke commit times at the top of page 1.
# Figures only, never a pass or a fail.
#
# usage: bench/e2e/run.sh <tessolane-screenwriting>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tests/e2e/run.sh" "$1" bench/e2e/vitest.config.ts
