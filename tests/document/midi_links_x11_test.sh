#!/bin/sh
# The MIDI-link dialogs as a person meets them: corv-ui-demo --present
# --fixture midilinks on a virtual X server with a window manager (openbox),
# driven by xdotool. A row is chosen with the mouse, Edit... opens the Edit
# MIDI Link dialog, the pitch wheel and channel 3 are chosen in its pop-ups,
# OK and OK: the synth then holds the moved link and channel 3's reference.
# Pictures of both dialogs stay in OUT-DIR. Exit 77 (skipped) when a tool is
# missing or no X server can start.
#   midi_links_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import
x11_enter "$@"
set -u
x11_home "$out"

# Chooses item $2 (1-based) of the pop-up menu that a click at $3,$4 in
# window $1 opens.
choose() {
  xdotool mousemove --window "$1" "$3" "$4" click 1
  choose_open "$2"
}

start_openbox

"$bin/corv-ui-demo" --fixture midilinks --present --log x.log >demo.out 2>&1 &
demo=$!
main=$(window "Corvane 4")
[ -n "$main" ] || fail "no main window"
sleep 0.3
logged '^refs ch3 0 ch5 1 default 2$'

xdotool mousemove --window "$main" 70 30 click 1
links=$(window "MIDI Links")
[ -n "$links" ] || fail "no MIDI Links dialog"
sleep 0.3
xdotool mousemove --window "$links" 100 43 click 1     # the amp row, sorted first
sleep 0.3
xdotool mousemove --window "$links" 60 258 click 1     # Edit...
edit=$(window "Edit MIDI Link")
[ -n "$edit" ] || fail "no Edit MIDI Link dialog"
sleep 0.3
import -window "$edit" edit_before.png || fail "screenshot"
choose "$edit" 1 200 54                                 # Pitch Wheel
choose "$edit" 4 200 84                                 # channel 3
sleep 0.3
import -window "$edit" edit_chosen.png || fail "screenshot"
xdotool mousemove --window "$edit" 340 206 click 1     # OK
gone "^Edit MIDI Link\$" "the Edit MIDI Link dialog stays"
sleep 0.3
import -window "$links" links_edited.png || fail "screenshot"
xdotool mousemove --window "$links" 420 294 click 1    # OK
logged '^link amp 3 129 0 1$'
logged '^refs ch3 1 ch5 1 default 1$'
grep -q '^link other 5 7 0.5 1$' x.log || fail "the other link changed"
"$bin/x11_helper" close "$main" || fail "close the main window"
n=0
while kill -0 "$demo" 2>/dev/null; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "the demo did not end"
  sleep 0.1
done
kill "$wm"
echo "midi links x11: passed"
