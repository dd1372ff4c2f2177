#!/bin/sh
# corv-ui-demo as a person meets it on a desktop: a virtual X server with a
# window manager (openbox), driven by xdotool and read with xprop. After the
# window manager or the user moves a window, every click still reaches the
# control under it in the window it landed in (the demo's log says which);
# an app-modal dialog carries the window manager's hints and stays above its
# main window when that is activated; Control shortcuts, Shift+Tab and text
# in any language arrive; an idle program does not wake up. Exit 77
# (skipped) when a tool is missing or no X server can start.
#   x11_session_test.sh BIN-DIR OUT-DIR
bin=$(cd "$1" && pwd) out=$2
for tool in xvfb-run xdotool xprop openbox; do
  command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
if [ -z "$X11_SESSION_INSIDE" ]; then
  xvfb-run -a true >/dev/null 2>&1 || { echo "no X server can start: skipped"; exit 77; }
  X11_SESSION_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi
set -u
export CORVANE_RESOURCES="$bin/resources"
rm -rf "$out" && mkdir -p "$out" && cd "$out" || exit 1
export XDG_CONFIG_HOME="$out" LC_ALL=C.UTF-8

fail() {
  echo "FAIL: $*"
  for p in ${demo:-} ${wm:-}; do
    [ "$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null)" = "$$" ] && kill "$p"
  done
  exit 1
}

# Waits (up to 5 s) until the log has a line matching a pattern.
logged() {
  n=0
  until grep -q -- "$1" "$log" 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 50 ] && fail "not logged: $1"
    sleep 0.1
  done
}

# The id of the visible window titled exactly $1 (waits up to 5 s).
window() {
  timeout 5 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}

openbox --sm-disable >openbox.out 2>&1 &
wm=$!
n=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "openbox did not start"
  sleep 0.1
done

log=dialogs.log
"$bin/corv-ui-demo" --fixture dialogs --present --log $log >dialogs.out 2>&1 &
demo=$!
main=$(window "Corvane 4")
[ -n "$main" ] || fail "no main window"
sleep 0.3

# Whether a window stands where its program asked (its content at $2,$3),
# or at most the window manager's frame beside it.
placed() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$X" -ge "$2" ] && [ "$X" -le $(($2 + 8)) ] && [ "$Y" -ge "$3" ] && [ "$Y" -le $(($3 + 40)) ]
}
placed "$main" 40 82 || fail "the main window stands at $X,$Y, not at 40,82"

# Rename... opens the app-modal Rename dialog with its hints.
xdotool mousemove --window "$main" 60 30 click 1
rename=$(window "Rename")
[ -n "$rename" ] || fail "no Rename dialog"
xprop -id "$rename" >rename.props
grep -q '^WM_CLASS(STRING) = "corvane", "Corvane"' rename.props || fail "no WM_CLASS"
grep -q "^WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$main")" rename.props ||
  fail "the dialog is not transient for the main window"
grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' rename.props || fail "not of the dialog type"
grep -q '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_MODAL' rename.props || fail "not modal"
grep -q 'program specified minimum size: 340 by 112' rename.props || fail "no fixed size"
grep -q 'program specified maximum size: 340 by 112' rename.props || fail "no fixed size"
grep -q '^_NET_WM_NAME(UTF8_STRING) = "Rename"' rename.props || fail "no _NET_WM_NAME"
placed "$rename" 240 200 || fail "the dialog stands at $X,$Y, not where its NIB puts it (240,200)"

# Activating the main window leaves the dialog above it.
xdotool windowactivate "$main" 2>/dev/null
sleep 0.3
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x')
below=$(echo "$stacking" | grep -n "^$(printf '0x%x' "$main")\$" | cut -d: -f1)
above=$(echo "$stacking" | grep -n "^$(printf '0x%x' "$rename")\$" | cut -d: -f1)
[ -n "$below" ] && [ -n "$above" ] && [ "$above" -gt "$below" ] || fail "the main window covers the modal dialog"

# Moved away from where the program put it, the dialog takes its own clicks
# and the main window's empty panel (where the dialog was) takes none.
xdotool windowmove "$rename" 700 450
sleep 0.3
xdotool mousemove --window "$main" 470 204 click 1
sleep 0.3
grep -q '^rename:' $log && fail "a click on the main window reached the moved dialog"
# Control+A selects the field's text, and typing replaces it in UTF-8.
xdotool windowactivate --sync "$rename" 2>/dev/null
xdotool key --window "$rename" ctrl+a
xdotool type --window "$rename" --delay 30 'Café €'
sleep 0.2
xdotool mousemove --window "$rename" 280 86 click 1   # OK
logged '^rename:'
grep -qx "rename: 'ok  ' \"Café €\" (window hidden)" $log || fail "the Rename dialog answered $(grep '^rename:' $log)"

# The main window moved by the window manager: its buttons still answer.
xdotool windowmove "$main" 300 320
sleep 0.3
xdotool mousemove --window "$main" 170 30 click 1   # About...
about=$(window "About Corvane")
[ -n "$about" ] || fail "no About box after the main window moved"
xdotool key --window "$about" Return
logged "^about: 'ok  '"

# Keys reach the main window with their modifiers (the toolkit's key codes:
# Tab 0x400000, Left 0x250000, Shift 2); Control+Q is the Quit command.
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key --window "$main" shift+Tab shift+Left
logged '^key 4194304 2$'
logged '^key 2424832 2$'

# Idle: over two seconds the program hardly runs (no polling timer).
before=$(cat /proc/$demo/task/*/schedstat | awk '{n += $3} END {print n}')
sleep 2
after=$(cat /proc/$demo/task/*/schedstat | awk '{n += $3} END {print n}')
[ $((after - before)) -lt 20 ] || fail "the idle program woke $((after - before)) times in 2 s"

xdotool key --window "$main" ctrl+q
logged "^command 'quit'"
kill "$demo" 2>/dev/null
wait "$demo" 2>/dev/null
kill "$wm"
echo "x11 session: passed"
