#!/usr/bin/env bash
# WebKitWebDriver starts this in place of the application (it is the session's
# "binary"): it runs the real executable with the driver's arguments and keeps
# what the driver would otherwise lose, the output and the exit code, in the
# scenario's folder. The driver kills this script when a session ends; the
# death signal then ends the application too.
dir=${E2E_TEST_DIR:?}
setpriv --pdeathsig TERM -- "${E2E_APP:?}" "$@" >>"$dir/stdout" 2>>"$dir/stderr" &
app=$!
echo "$app" >"$dir/app.pid"
[ -n "${E2E_PIDS:-}" ] && echo "$app" >"$E2E_PIDS/app-$app"
wait "$app"
code=$?
echo "$code" >"$dir/exit-code.tmp" && mv "$dir/exit-code.tmp" "$dir/exit-code"
exit "$code"
