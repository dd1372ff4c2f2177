#!/bin/sh
# The X11 presenter on a virtual X server: corv-ui-demo --present driven by
# xdotool hears what the headless run of the same gestures hears and shows
# the same picture; embedded in a host's window it is that window's child and
# takes clicks; pop-up menus and help tags come in their own windows; files
# cross to and from another program by drag and drop. Exit 77 (skipped) when
# no X server can start.
#   x11_presenter_test.sh BIN-DIR FIXTURE-DIR OUT-DIR
bin=$(cd "$1" && pwd) fixtures=$(cd "$2" && pwd) out=$3
. "$(dirname "$0")/../../support/x11_session.sh"
x11_require xvfb-run xdotool xwininfo import compare xclip od
x11_enter "$@"
set -u
x11_home "$out"

# Waits (up to 5 s) for every window named NAME to go; fails with WHY when one stays.
#   gone NAME WHY
gone() {
  n=0
  while xdotool search --name "$1" >/dev/null 2>&1; do
    n=$((n + 1)); [ $n -gt 50 ] && fail "$2"
    sleep 0.1
  done
}

# Starts corv-ui-demo presenting (NAME.log, NAME.out) and waits for its
# main window: $demo is the process, $wid the window.
#   present NAME DEMO-ARGUMENTS...
present() {
  name=$1; shift
  "$bin/corv-ui-demo" "$@" --present --log "$name.log" >"$name.out" 2>&1 &
  demo=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name "Corvane 4" | head -1)
  [ -n "$wid" ] || fail "no window for $name"
  sleep 0.3
}

# The headless reference.
"$bin/corv-ui-demo" --fixture panes --script "$fixtures/demo_panes_x11.script" --log reference.log >reference.out 2>&1 ||
  fail "headless run"

# The same gestures on the presented window.
present present --fixture panes
xdotool mousemove --window "$wid" 280 140 mousedown 1 mousemove --window "$wid" 285 140 \
  mousemove --window "$wid" 290 140 mouseup 1
sleep 0.2
xdotool mousemove --window "$wid" 50 18 click 1
sleep 0.5
import -window "$wid" present.png || fail "screenshot"
"$bin/x11_helper" close "$wid" || fail "close"
finish $demo "the presented session"
grep '^notify' reference.log >reference.notify
grep '^notify' present.log >present.notify
[ -s reference.notify ] || fail "the reference heard nothing"
diff reference.notify present.notify || fail "the notifications differ"
differing=$(compare -metric AE -fuzz 2% present.png reference.png null: 2>&1)
[ "$differing" = "0" ] || fail "the picture differs in $differing pixels"

# Starts a host program's window (W x H) and corv-ui-demo presenting inside
# it, and waits for the child window: $host, $parent, $demo, $child.
#   embed NAME W H DEMO-ARGUMENTS...
embed() {
  name=$1 w=$2 h=$3; shift 3
  "$bin/x11_helper" host "$w" "$h" >"$name.id" &
  host=$!
  n=0
  while [ ! -s "$name.id" ]; do n=$((n + 1)); [ $n -gt 100 ] && fail "no host window"; sleep 0.1; done
  parent=$(cat "$name.id")
  "$bin/corv-ui-demo" "$@" --present --parent "$parent" --log "$name.log" >"$name.out" 2>&1 &
  demo=$!
  n=0
  child=""
  while [ -z "$child" ]; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "no child window in the host"
    sleep 0.1
    child=$(xwininfo -children -id "$parent" | awk '/"Corvane 4"/ {print $1}')
  done
  sleep 0.3
}

# Embedded in a host's window: a child of it, and clicks reach the knob.
embed embedded 600 300 --fixture sprite-controls
xdotool mousemove --window "$child" 40 52 click 1
sleep 0.3
"$bin/x11_helper" close "$child" || fail "close the embedded window"
finish $demo "the embedded session"
kill $host
grep -q '^notify panel <- rotary' embedded.log || fail "the click did not reach the knob"

# In a host's small editor a pop-up menu reaches past the editor's bottom
# edge, and its item is still chosen there.
embed small 300 130 --fixture filedlg
xdotool mousemove --window "$child" 60 119 click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no pop-up menu over the small editor"
eval "$(xdotool getwindowgeometry --shell "$parent")"
hostBottom=$((Y + HEIGHT))
eval "$(xdotool getwindowgeometry --shell "$menu")"
[ $((Y + HEIGHT)) -gt $hostBottom ] || fail "the menu ends inside the editor ($((Y + HEIGHT)) <= $hostBottom)"
xdotool mousemove $((X + 30)) $((Y + HEIGHT - 4 - 10)) click 1   # the last item, below the editor
gone "Corvane menu" "the menu over the small editor stays after a choice"
"$bin/x11_helper" close "$child" || fail "close the small editor"
finish $demo "the small editor session"
kill $host
grep -qx 'notify panel <- waves 0x300 2 0' small.log || fail "the item below the editor was not chosen"

# The CLIPBOARD selection: a copy reads back as LF text and a file URI list;
# another program's CRLF text pastes with CR line ends; library rows offered
# by another program are refused.
present clipboard --fixture clipboard
xdotool mousemove --window "$wid" 100 100 click 1
sleep 0.3
[ "$(xclip -o -selection clipboard -t UTF8_STRING | od -An -c | tr -s ' ')" = " o n e \\n t w o" ] ||
  fail "the copied text is not LF text"
[ "$(xclip -o -selection clipboard -t text/uri-list | od -An -c | tr -d ' \n')" = "file:///tmp/a%20b/\\r\\n" ] ||
  fail "the copied file is not a URI list"
printf 'x\r\ny' | xclip -i -selection clipboard -t UTF8_STRING
sleep 0.2
xdotool mousemove --window "$wid" 400 100 click 1
sleep 0.3
printf 'rows' | xclip -i -selection clipboard -t application/x-corvane-cvdb
sleep 0.2
xdotool mousemove --window "$wid" 420 100 click 1
sleep 0.3
"$bin/x11_helper" close "$wid" || fail "close the clipboard window"
finish $demo "the clipboard session"
grep '^clipboard' clipboard.log >clipboard.seen
printf '%s\n' 'clipboard TEXT=x\ry furl=- CvDB=-' 'clipboard TEXT=- furl=- CvDB=-' | diff - clipboard.seen ||
  fail "pasted clipboards differ"
# Pop-up menus in their own override-redirect window: the item chosen there
# arrives as the drop-down's choice; Escape and a press outside close it with
# nothing chosen, and so does the focus going to another program's window.
# Items are 20 pixels from 4 pixels below the menu's top.
present popup --fixture filedlg
xdotool mousemove --window "$wid" 60 119 click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no pop-up menu window"
xwininfo -id "$menu" | grep -q "Override Redirect State: yes" || fail "the menu is not override-redirect"
eval "$(xdotool getwindowgeometry --shell "$menu")"
import -window "$menu" menu.png || fail "menu screenshot"
xdotool mousemove $((X + 30)) $((Y + 4 + 2 * 20 + 10)) click 1   # Square
gone "Corvane menu" "the menu stays after a choice"
"$bin/x11_helper" host 50 50 >other.id &   # another program's window to take the focus
other=$!
n=0
while [ ! -s other.id ]; do n=$((n + 1)); [ $n -gt 100 ] && fail "no other window"; sleep 0.1; done
for close in "key Escape" "mousemove 900 700 click 1" "windowfocus $(cat other.id)"; do
  xdotool windowfocus --sync "$wid"
  sleep 0.2
  # On a loaded machine the server can deliver the press before the focus
  # change has settled; one more press then opens the menu.
  xdotool mousemove --window "$wid" 60 119 click 1
  timeout 3 xdotool search --sync --name "Corvane menu" >/dev/null ||
    { xdotool mousemove --window "$wid" 60 119 click 1
      timeout 5 xdotool search --sync --name "Corvane menu" >/dev/null; } || fail "no menu to close by $close"
  xdotool $close
  gone "Corvane menu" "$close leaves the menu open"
done
kill $other
# Files from another program: a list naming a MIDI file (its name escaped)
# dropped on the chooser arrives as that file; library rows offered beside
# it are never asked for; a web address and a drop beside the chooser are
# refused. Then the chooser's file dragged out to another program's window
# arrives there as a URI list.
eval "$(xdotool getwindowgeometry --shell "$wid")"
printf 'midi' >"demo-files/my song.mid"
"$bin/xdnd_peer" drop "$wid" $((X + 100)) $((Y + 79)) "file://$(pwd)/demo-files/my%20song.mid\r\n" \
  --offer application/x-corvane-cvdb rows >drop.out || fail "the drop"
printf '%s\n' "requested text/uri-list" "status accept=1" "finished 1" | diff - drop.out || fail "the drop differs"
"$bin/xdnd_peer" drop "$wid" $((X + 100)) $((Y + 79)) "http://example.org/a.mid\r\n" >web.out || fail "the web drop"
grep -qx "status accept=0" web.out || fail "a web address was taken"
"$bin/xdnd_peer" drop "$wid" $((X + 400)) $((Y + 200)) "file://$(pwd)/demo-files/Song.mid\r\n" >beside.out ||
  fail "the drop beside"
grep -qx "status accept=0" beside.out || fail "a drop beside the chooser was taken"
"$bin/xdnd_peer" target 700 400 200 200 >target.out &
peer=$!
n=0
while [ ! -s target.out ]; do n=$((n + 1)); [ $n -gt 100 ] && fail "no drop target"; sleep 0.1; done
xdotool mousemove --window "$wid" 212 79 mousedown 1    # the chooser's handle
for at in "230 90" "300 150" "500 300"; do sleep 0.1; xdotool mousemove --window "$wid" $at; done
for at in "750 450" "800 500"; do sleep 0.2; xdotool mousemove $at; done
sleep 0.3
xdotool mouseup 1
finish $peer "the drop target"
sed 1d target.out >target.seen
printf '%s\n' "types text/uri-list" "dropped file://$(pwd)/demo-files/my%20song.mid\\r\\n" | diff - target.seen ||
  fail "the dragged file differs"
"$bin/x11_helper" close "$wid" || fail "close the file dialogs window"
finish $demo "the pop-up and drag session"
[ "$(grep -c '^notify panel <- waves 0x300' popup.log)" = "1" ] || fail "not one choice from the pop-up menu"
grep -qx 'notify panel <- waves 0x300 2 0' popup.log || fail "the pop-up choice is not Square"
grep -qx 'chooser: demo-files/my song.mid' popup.log || fail "the dropped file did not arrive"

# A help tag in its own window by the pointer, gone when the pointer leaves.
present tag --nib main
xdotool mousemove --window "$wid" 30 100 sleep 0.2 mousemove --window "$wid" 35 105
tag=$(timeout 5 xdotool search --sync --name "Corvane help tag" | head -1)
[ -n "$tag" ] || fail "no help tag window"
import -window "$tag" tag.png || fail "tag screenshot"
xdotool mousemove --window "$wid" 500 230
gone "Corvane help tag" "the help tag stays"
"$bin/x11_helper" close "$wid" || fail "close the main window"
finish $demo "the help tag session"
echo "x11 presenter: passed"
