# Sourced by the start-up benchmarks: a virtual display of their own, on
# whichever display number is free. Sets DISPLAY and xvfb_pid (the caller
# ends it).
# usage: start_virtual_display <work folder>
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$1/display")"
  unset WAYLAND_DISPLAY
}
