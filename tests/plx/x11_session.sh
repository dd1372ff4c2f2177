# Shared by the plx tests presented on a virtual X server (sourced, in the
# test's output folder): fail, logged and the window manager's start.

# Reports, ends the demo and the window manager this shell started, exits 1.
fail() {
  echo "FAIL: $*"
  for p in ${demo:-} ${wm:-}; do
    [ "$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null)" = "$$" ] && kill "$p"
  done
  exit 1
}

# Waits (up to 10 s) until x.log has a line matching a pattern.
logged() {
  n=0
  until grep -q -- "$1" x.log 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "not logged: $1"
    sleep 0.1
  done
}

# Starts openbox (its process id in wm) and waits until it manages the screen.
start_openbox() {
  openbox --sm-disable >openbox.out 2>&1 &
  wm=$!
  n=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "openbox did not start"
    sleep 0.1
  done
}
