#!/bin/sh
# Runs the web view harness under a virtual display and checks that the
# answer to the call of a page that went away was dropped with a warning.
set -u
harness="$1"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
xvfb-run -a "$harness" 2>"$err"
code=$?
if [ $code -ne 0 ]; then
  cat "$err" >&2
  exit $code
fi
if ! grep -q "dropped a late answer" "$err"; then
  echo "the late answer was not dropped with a warning" >&2
  cat "$err" >&2
  exit 1
fi
echo "late answer dropped with a warning"
