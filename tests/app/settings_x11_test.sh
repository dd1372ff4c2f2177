#!/bin/sh
# The Audio and MIDI Settings dialogs as a person meets them: corv-ui-demo
# --present --fixture settings on a virtual X server with openbox, driven by
# xdotool. HDMI chosen and OK opens it; in the MIDI dialog, Pads chosen alone
# and OK closes Keys and opens Pads. Screenshots of both dialogs are kept in
# OUT-DIR. Exit 77 (skipped) when a tool is missing or no X server can start.
#   settings_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool openbox import
x11_enter "$@"
set -u
x11_home "$out"

start_openbox
"$bin/corv-ui-demo" --fixture settings --present --log x.log >x.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no main window: $(cat x.out)"
sleep 0.3

# Audio: rows from y 65, 18 apart (HDMI the third); OK at (360, 270).
xdotool mousemove --window "$wid" 90 31 click 1
audio=$(window "Audio Settings")
[ -n "$audio" ] || fail "no Audio Settings dialog"
sleep 0.3
import -window "$audio" audio.png || fail "screenshot"
xdotool mousemove --window "$audio" 100 101 click 1
sleep 0.2
xdotool mousemove --window "$audio" 360 270 click 1
logged '^audio settings: 1, device 2$'

xdotool mousemove --window "$wid" 250 31 click 1
midi=$(window "MIDI Settings")
[ -n "$midi" ] || fail "no MIDI Settings dialog"
sleep 0.3
import -window "$midi" midi.png || fail "screenshot"
xdotool mousemove --window "$midi" 100 101 click 1
sleep 0.2
xdotool mousemove --window "$midi" 360 270 click 1
logged '^midi settings: 1, open \[Pads\]$'

"$bin/x11_helper" close "$wid" || fail "close the main window"
finish "$demo" "the demo"
kill "$wm"
echo "settings x11: passed"
