#!/bin/sh
# The toolbar as a person meets it: corv-ui-demo --present --fixture toolbar
# on a virtual X server under openbox, driven by xdotool. "8" is chosen in
# the voices pop-up (the log shows the polyphony message 8) and "Save As..."
# in the instrument icon's save menu (the window's command 'svas'). The
# window then shows what the headless run of the same choices shows
# (compare -metric AE: 0). Pictures of the save menu and of the toolbar stay
# in OUT-DIR. Exit 77 (skipped) when a tool is missing or no X server can
# start.
#   toolbar_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import compare
x11_enter "$@"
set -u
x11_home "$out"

# The voices pop-up (80 x 22 at 486,5 in the 760-pixel toolbar) and the
# instrument icon (14 x 14 at 9,9): their centres.
voices_x=526 voices_y=16 icon_x=16 icon_y=16

# Headless: the same choices; the MIDI light has gone out before the shot.
cat >reference.script <<SCRIPT
click $voices_x $voices_y
choose 7
press $icon_x $icon_y
choose 2
release $icon_x $icon_y
tick 100
shot reference.png
SCRIPT
"$bin/corv-ui-demo" --fixture toolbar --script reference.script --log reference.log >reference.out 2>&1 ||
  fail "headless run: $(cat reference.out)"
grep -qx 'voices 8' reference.log || fail "the headless choice sent no polyphony 8"
grep -qx "command 'svas'" reference.log || fail "the headless save menu sent no 'svas'"

start_openbox
"$bin/corv-ui-demo" --fixture toolbar --present --log x.log >demo.out 2>&1 &
demo=$!
main=$(window "Corvane 4")
[ -n "$main" ] || fail "no main window"
sleep 0.3
xdotool mousemove --window "$main" $voices_x $voices_y click 1
choose_open 7 voices_menu.png
logged '^voices 8$'
xdotool mousemove --window "$main" $icon_x $icon_y click 1
choose_open 2 save_menu.png
logged "^command 'svas'\$"
xdotool mousemove --window "$main" 300 70
sleep 1.5   # the MIDI light goes out
import -window "$main" present.png || fail "screenshot"
kill "$demo"
wait "$demo" 2>/dev/null
[ "$(grep -c '^voices ' x.log)" = 1 ] || fail "more than one polyphony message: $(grep '^voices ' x.log)"
differing=$(compare -metric AE present.png reference.png null: 2>&1)
[ "$differing" = "0" ] || fail "the picture differs from the headless one in $differing pixels"
echo "the toolbar's choices under X match the headless run"
