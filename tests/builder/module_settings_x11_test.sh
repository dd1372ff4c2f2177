#!/bin/sh
# The module settings dialog on the presented bench, under openbox on a
# virtual X server, driven by xdotool: a double click on the keyboard opens
# 'Keyboard "kbd" Settings'; values out of the ranges the catalogue gives
# (Pitch Wheel Range -2..2, MIDI Channel 0..16) bring one warning with both
# sentences and the dialog stays; corrected values and OK make one undoable
# step. Exit 77 (skipped) when a tool is missing or no X server can start.
#   module_settings_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import
x11_enter "$@"
set -u
x11_home "$out"

start_openbox
printf 'do clip %s\nmenu past\ndo autodump\n' "$src/tests/builder/fixtures/bench/four_modules.layout" >paste.script
"$bin/corv-ui-demo" --fixture bench --script paste.script --present --log session.log >session.out 2>&1 &
demo=$!
bench=$(window "Corvane 4")
[ -n "$bench" ] || fail "no bench window"
xdotool windowactivate --sync "$bench" 2>/dev/null
sleep 0.5
xdotool mousemove --window "$bench" 40 40 click 1
sleep 0.6
xdotool mousemove --window "$bench" 40 40 click --repeat 2 --delay 80 1
dialog=$(window 'Keyboard "kbd" Settings')
[ -n "$dialog" ] || fail "no settings dialog"
sleep 0.3
# The NIB's first and second argument fields, and OK.
field 295 110 5
field 295 140 40
import -window "$dialog" refused.png || fail "screenshot"
xdotool mousemove --window "$dialog" 340 180 click 1
warning=$(window "Warning")
[ -n "$warning" ] || fail "no warning"
sleep 0.5
import -window "$warning" warning.png || fail "screenshot warning.png"
# Its OK button, at the bottom right of the 440-pixel-wide alert.
xdotool mousemove --window "$warning" 380 109 click 1
gone "^Warning$" "the warning stays"
grep -qxF 'alert Warning: The value for Pitch Wheel Range must be between -2 and 2.\n\nThe value for MIDI Channel must be between 0 and 16.' session.log ||
  fail "the refusal: $(grep '^alert' session.log)"
[ "$(grep -c '^alert Warning' session.log)" = 1 ] || fail "more than one warning"
xdotool search --onlyvisible --name 'Keyboard "kbd" Settings' >/dev/null || fail "the dialog closed after the refusal"
field 295 110 1.5
field 295 140 3
xdotool mousemove --window "$dialog" 340 180 click 1
sleep 1
xdotool search --onlyvisible --name 'Keyboard "kbd" Settings' >/dev/null && fail "the dialog stays after OK"
"$bin/x11_helper" close "$bench" || fail "close the bench window"
finish "$demo" "the session"
kill $wm 2>/dev/null
# The closing dump: one step after the paste, the keyboard's new values.
grep -q '^bench undo 2 redo 0$' session.log || fail "undo counts: $(grep '^bench undo' session.log)"
grep -q '^bench Undo Module Settings$' session.log || fail "the last step: $(grep '^bench Undo' session.log)"
grep -q '^bench args=44100,1,1.500000,3$' session.log || fail "the values: $(grep '^bench args' session.log)"
echo "module settings dialog: refusal and commit passed"
