#!/bin/sh
# A vco panel as a person meets it: corv-ui-demo --present --fixture panels
# on a virtual X server under openbox, its Coarse knob dragged up with
# xdotool. The presented session sends the synth the same positions and
# records the same undo entry as the headless run of the same drag, and shows
# the same picture (compare -metric AE: 0). Exit 77 (skipped) when a tool is
# missing or no X server can start.
#   panel_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool openbox xprop import compare
x11_enter "$@"
set -u
x11_home "$out"

# The Coarse knob's centre (60 x 66 at 17,22 with a 4-pixel LED strip), 40 up in ten steps.
x=47 y=57
cat >reference.script <<SCRIPT
drag $x $y $x $((y - 40)) 10
shot reference.png
SCRIPT
"$bin/corv-ui-demo" --fixture panels --types vco=osc --script reference.script --log reference.log \
  >reference.out 2>&1 || fail "headless run: $(cat reference.out)"

start_openbox
"$bin/corv-ui-demo" --fixture panels --types vco=osc --present --log present.log >present.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no window: $(cat present.out)"
sleep 0.3
xdotool mousemove --window "$wid" $x $y mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.05
  xdotool mousemove --window "$wid" $x $((y - 4 * step))
done
sleep 0.1
xdotool mouseup 1
final=$(grep '^set 2 1 ' reference.log | tail -1)
[ -n "$final" ] || fail "the headless drag sent nothing"
n=0
until grep -qx "$final" present.log 2>/dev/null; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "the presented drag did not reach \"$final\""
  sleep 0.1
done
sleep 0.3
import -window "$wid" present.png || fail "screenshot"
kill "$demo"
wait "$demo" 2>/dev/null
demo=""
kill "$wm"
wait "$wm" 2>/dev/null
wm=""

grep -E '^(set|undo entry) ' reference.log >reference.changes
grep -E '^(set|undo entry) ' present.log >present.changes
[ -s reference.changes ] || fail "the headless drag changed nothing"
diff reference.changes present.changes || fail "the presented drag differs from the headless one"
tail -1 reference.changes | grep -q '^set 2 1 ' || fail "the last change is not the Coarse knob's"
differing=$(compare -metric AE present.png reference.png null: 2>&1)
[ "$differing" = "0" ] || fail "the picture differs in $differing pixels"
echo "the presented drag matches the headless one"
