#!/bin/sh
# The main window as a person meets it: corv-ui-demo --present --fixture
# main-window on a virtual X server under openbox, driven by xdotool. The
# window shows the menu strip, the toolbar, the browser with the factory
# folders and the synth pane as the reviewed picture does (outside the
# processor figure); a click on "Edit" opens its menu with the items the
# status pass enabled, a click on a disabled item sends nothing and Escape
# closes it; F10, the arrows and Return hide the browser ("VSplitter" stored
# negative); Control+N makes a new document; "Quit Corvane" chosen with the
# mouse ends the program with the window's keys stored, and Control+Q ends a
# second run. Exit 77 (skipped) when a tool is missing or no X server can start.
#   main_window_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import compare convert xmllint
x11_enter "$@"
set -u
x11_home "$out"
reference="$src/tests/app/main_window"
log=x.log
start_openbox

# Starts the demo presenting; $demo, $wid, and the strip's titles from the log.
present() {
  "$bin/corv-ui-demo" --fixture main-window --present --log $log >x.out 2>&1 &
  demo=$!
  wid=$(window "Corvane 4")
  [ -n "$wid" ] || fail "no main window"
  logged '^strip Help '
  sleep 0.5
}
# The middle of a strip title in the window: "X Y".
title() {
  set -- $(grep "^strip $1 " $log)
  echo $(($3 + $4 / 2)) 11
}
# The id of the open menu (waits up to 5 s), or empty.
menu() { timeout 5 xdotool search --sync --onlyvisible --name "Corvane menu" 2>/dev/null | head -1; }

present

# The window against the reviewed picture, the processor figure (the
# toolbar's right end) blacked out in both.
import -window "$wid" main.png || fail "screenshot"
mask() { convert "$1" -fill black -draw "rectangle 690,22 819,51" "$2"; }
mask main.png main-masked.png && mask "$reference/main.png" reference-masked.png || fail "masking"
differ=$(compare -metric AE -fuzz 2% main-masked.png reference-masked.png diff.png 2>&1)
[ "$differ" = 0 ] || fail "the window differs from the reviewed picture in $differ pixels (diff.png)"

# With the instrument "Pluck Chord" selected in the browser, "Edit" opens its
# menu with the items the status table enables for one instrument: Copy, New
# Folder, Rename and Get Info (its text "Instrument Info..."); Undo, Redo, Cut
# (no text edit), Paste (nothing copied), Select All and Set as Default (not a
# performance) are disabled. Delete is left out: it follows the library's rules.
xdotool mousemove --window "$wid" 86 124 click 1
sleep 0.3
set -- $(title Edit)
xdotool mousemove --window "$wid" "$1" "$2" click 1
m=$(menu)
[ -n "$m" ] || fail "no Edit menu"
eval "$(xdotool getwindowgeometry --shell "$m")"
# An item's text is black when enabled, grey when not: the darkest pixel of
# its row (rows of 20 pixels from 4 below the top, separators of 9). The
# picture is taken again until it shows them (a menu just mapped may not be
# drawn yet), for 5 s at most.
expected=" Undo=off Redo=off Cut=off Copy=on Paste=off SelectAll=off NewFolder=on Rename=on GetInfo=on SetAsDefault=off"
tries=0
while :; do
  import -window "$m" edit-menu.png || fail "menu screenshot"
  row=4 states=""
  for item in Undo Redo - Cut Copy Paste Delete SelectAll - NewFolder Rename GetInfo SetAsDefault; do
    if [ "$item" = - ]; then row=$((row + 9)); continue; fi
    dark=$(convert edit-menu.png -crop "$((WIDTH - 30))x16+18+$((row + 2))" -colorspace gray -format '%[fx:minima]' info:)
    [ "$item" = Delete ] || states="$states $item=$(awk -v d="$dark" 'BEGIN { print (d < 0.25 ? "on" : "off") }')"
    row=$((row + 20))
  done
  [ "$states" = "$expected" ] && break
  tries=$((tries + 1)); [ $tries -gt 25 ] && fail "the Edit menu shows$states, not$expected (edit-menu.png)"
  sleep 0.2
done
# Undo, Redo, separator, then Cut: items are 20 pixels, separators 9, from 4 below the top.
xdotool mousemove $((X + 30)) $((Y + 4 + 20 + 20 + 9 + 10)) click 1
sleep 0.5
grep -q "^command 'cut '" $log && fail "a disabled item sent its command"
[ -n "$(menu)" ] || fail "a click on a disabled item closed the menu"
xdotool key Escape
gone "Corvane menu" "Escape left the menu open"

# A press on "Edit" slid onto "MIDI" switches to its menu; the release on its
# first item, "MIDI Program Changes...", chooses it.
set -- $(title Edit)
xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
[ -n "$(menu)" ] || fail "the press on Edit opened no menu"
set -- $(title MIDI)
midi=$1
xdotool mousemove --window "$wid" $((midi - 5)) "$2" sleep 0.1 mousemove --window "$wid" "$midi" "$2"
# The menu shown is MIDI's once its left edge lies under that title (5 s at most).
left=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^X=//p')
tries=0
while :; do
  m=$(menu)
  [ -n "$m" ] && eval "$(xdotool getwindowgeometry --shell "$m")" &&
    [ $((X - left)) -gt $((midi - 60)) ] && [ $((X - left)) -lt "$midi" ] && break
  tries=$((tries + 1)); [ $tries -gt 25 ] && fail "no MIDI menu after the slide"
  sleep 0.2
done
xdotool mousemove $((X + 30)) $((Y + 4 + 10)) sleep 0.1 mouseup 1
logged "^command 'EdPC'"
logged "^dialog program changes 16"
gone "Corvane menu" "the menu stayed after the release"

# F10 opens the first menu; Right five times reaches View; Down and Return choose "Hide Browser".
xdotool windowactivate --sync "$wid" 2>/dev/null; xdotool mousemove --window "$wid" 600 300
xdotool key F10
[ -n "$(menu)" ] || fail "F10 opened no menu"
for step in 1 2 3 4 5; do
  xdotool key Right
  sleep 0.2
done
xdotool key Down Return
logged "^command 'ShBr'"
gone "Corvane menu" "the menu stayed after Return"

# Control+N: a new document.
xdotool key ctrl+n
logged "^command 'new '"
# Control+S: 'save', which the document interface disables, sends nothing.
xdotool key ctrl+s
sleep 0.5
grep -q "^command 'save'" $log && fail "Control+S sent a disabled command"

# "Corvane", then "Quit Corvane" (About, separator, Preferences, separator,
# Restore Factory Library, separator, Quit).
set -- $(title Corvane)
xdotool mousemove --window "$wid" "$1" "$2" click 1
m=$(menu)
[ -n "$m" ] || fail "no Corvane menu"
eval "$(xdotool getwindowgeometry --shell "$m")"
xdotool mousemove $((X + 30)) $((Y + 4 + 20 + 9 + 20 + 9 + 20 + 9 + 10)) click 1
logged "^command 'quit'"
finish "$demo" "the demo after Quit"
grep -q "^command 'save'" $log && fail "Control+S sent a disabled command"
prefs=$(ls config/*.plist | head -1)
for key in WindowX WindowY WindowWidth WindowHeight; do
  xmllint --xpath "//key[.='$key']/following-sibling::*[1]" "$prefs" >/dev/null 2>&1 || fail "no $key stored"
done
splitter=$(xmllint --xpath "string(//key[.='VSplitter']/following-sibling::integer[1])" "$prefs")
[ "${splitter:-0}" -lt 0 ] || fail "VSplitter is \"$splitter\", not negative"

# A second run (its own log) ends with Control+Q.
log=x2.log
present
xdotool windowactivate --sync "$wid" 2>/dev/null; xdotool mousemove --window "$wid" 600 300
xdotool key ctrl+q
finish "$demo" "the demo after Control+Q"
kill "$wm"
echo "main window x11: passed"
