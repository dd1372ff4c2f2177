# Shell functions of the tests that drive corv-ui-demo on a virtual X server
# with openbox and xdotool; sourced by them after they changed into their
# output folder. The test keeps the demo's and the window manager's process
# ids in $demo and $wm and has corv-ui-demo log to x.log.

# Ends the test with a message, taking down the demo and the window manager
# (only children of this shell).
fail() {
  echo "FAIL: $*"
  for p in ${demo:-} ${wm:-}; do
    [ "$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null)" = "$$" ] && kill "$p"
  done
  exit 1
}

# Waits (up to 10 s) until the log has a line matching a pattern.
logged() {
  n=0
  until grep -q -- "$1" x.log 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "not logged: $1"
    sleep 0.1
  done
}

# The id of the visible window titled exactly $1 (waits up to 10 s).
window() {
  n=0
  while [ $n -lt 100 ]; do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$found" ] && { echo "$found"; return; }
    n=$((n + 1))
    sleep 0.1
  done
}

# Starts openbox ($wm) and waits until it manages the screen.
start_openbox() {
  openbox --sm-disable >openbox.out 2>&1 &
  wm=$!
  n=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "openbox did not start"
    sleep 0.1
  done
}
