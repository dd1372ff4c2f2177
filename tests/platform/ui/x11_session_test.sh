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
. "$(dirname "$0")/../../support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox xclip python3 cmp
x11_enter "$@"
set -u
x11_home "$out"

# The clipboard in from another program (xclip, in the foreground): 5 MB of
# UTF-8 arrive whole (an incremental transfer); a STRING-only owner's Latin-1
# arrives as UTF-8; 20 MB are refused with a message, and the owner is taken
# to the end of its transfer (it goes when the next owner comes).
log=clipboard.log
"$bin/corv-ui-demo" --fixture clipboard --present --log $log >clipboard.out 2>&1 &
demo=$!
main=$(window "Corvane 4")
[ -n "$main" ] || fail "no clipboard window"
sleep 0.3
# Pastes what $1 (a file) offers as target $2; waits for the log's next clipboard line.
# The owner before goes when the new one takes the selection (an owner stuck
# mid-transfer would not).
paste() {
  before=${owner:-}
  xclip -quiet -i -selection clipboard -t "$2" "$1" >/dev/null 2>&1 &
  owner=$!
  n=0
  while [ -n "$before" ] && kill -0 "$before" 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "the owner before $1 is stuck"
    sleep 0.1
  done
  until xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$2"; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "xclip does not offer $1"
    sleep 0.1
  done
  seen=$(grep -c '^clipboard' $log)
  xdotool mousemove --window "$main" 400 100 click 1
  n=0
  until [ "$(grep -c '^clipboard' $log)" -gt "$seen" ]; do
    n=$((n + 1)); [ $n -gt 150 ] && fail "no paste of $1"
    sleep 0.1
  done
}
python3 -c "import sys; sys.stdout.write('Café € ' * 500000)" >big.txt  # 5,000,000 bytes
paste big.txt UTF8_STRING
tail -1 $log | grep -qx "clipboard TEXT=($(stat -c %s big.txt) bytes in clipboard-TEXT.bin) furl=- CvDB=-" ||
  fail "the 5 MB paste: $(tail -1 $log)"
cmp big.txt clipboard-TEXT.bin || fail "the 5 MB paste differs"
printf 'caf\351 \253ol\351\273' >latin1.txt
paste latin1.txt STRING
tail -1 $log | grep -qx 'clipboard TEXT=café «olé» furl=- CvDB=-' || fail "the Latin-1 paste: $(tail -1 $log)"
head -c 20971520 /dev/zero | tr '\0' 'a' >huge.txt
paste huge.txt UTF8_STRING
tail -1 $log | grep -qx 'clipboard TEXT=- furl=- CvDB=-' || fail "20 MB were taken: $(tail -1 $log)"
grep -q 'more than 16 MiB' clipboard.out || fail "no message for the 20 MB clipboard"
printf 'after' >small.txt
paste small.txt UTF8_STRING
tail -1 $log | grep -qx 'clipboard TEXT=after furl=- CvDB=-' || fail "the paste after the refusal: $(tail -1 $log)"
kill $owner 2>/dev/null
kill "$demo" 2>/dev/null
wait "$demo" 2>/dev/null
# Gone from the server too (the next client may be given the same window ids).
n=0
while xdotool search --name "^Corvane 4\$" >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "the main window stays after its program ended"
  sleep 0.1
done

start_openbox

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

# Sized by the window manager, the fixture lays itself out again.
xdotool windowsize "$main" 700 300
logged '^resized 700 300$'

xdotool key --window "$main" ctrl+q
logged "^command 'quit'"
kill "$demo" 2>/dev/null
wait "$demo" 2>/dev/null
kill "$wm"
echo "x11 session: passed"
