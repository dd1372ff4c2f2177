#!/bin/sh
# A sound file dropped on a player's panel as a person drops it from another
# program: corv-ui-demo --present --fixture panels --types player=deck on a
# virtual X server under openbox, playing its synth on the window's timer;
# xdnd_peer (an independent XDND source) drops the file's URI on the panel,
# xdotool clicks the play button, and the log reports what was heard: the
# 441 Hz sine at 16000 / 32768 written here with Python's wave module. A
# drop of the same file on a vco's panel is refused. Exit 77 (skipped) when
# a tool is missing or no X server can start.
#   panel_drop_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import python3
[ -x "$bin/xdnd_peer" ] || { echo "no xdnd_peer: skipped"; exit 77; }
x11_enter "$@"
set -u
x11_home "$out"

python3 - <<'PY' || fail "the sound file"
import math, struct, wave
with wave.open("tone.wav", "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(2 * math.pi * 441 * i / 44100)))
                           for i in range(44100)))
PY
uri="file://$PWD/tone.wav\r\n"
echo 'do play' >play.script
start_openbox

# The vco's panel refuses the file.
"$bin/corv-ui-demo" --fixture panels --types vco=osc --present --log vco.log >vco.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no window (vco)"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$wid")"
"$bin/xdnd_peer" drop "$wid" $((X + 40)) $((Y + 40)) "$uri" >vco_drop.out || fail "the drop on the vco"
grep -qx "status accept=0" vco_drop.out || fail "the vco's panel took the file: $(cat vco_drop.out)"
kill "$demo"
wait "$demo" 2>/dev/null

# The player's panel takes it and plays it.
"$bin/corv-ui-demo" --fixture panels --types player=deck --present --script play.script --log x.log >demo.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no window"
logged '^playing$'
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$wid")"
"$bin/xdnd_peer" drop "$wid" $((X + 40)) $((Y + 40)) "$uri" >drop.out || fail "the drop"
printf '%s\n' "requested text/uri-list" "status accept=1" "finished 1" | diff - drop.out || fail "the drop differs"
sleep 0.5
# The On/Off button (22 x 16 at 55,76), its centre.
xdotool mousemove --window "$wid" 66 84 click 1
logged '^set 2 1 1$'
logged '^heard peak '
sleep 0.3
import -window "$wid" dropped.png || fail "screenshot"
kill "$demo"
wait "$demo" 2>/dev/null
heard=$(grep '^heard peak ' x.log)
set -- $heard
# 16000 / 32768 = 0.4883; 4096 frames of 441 Hz at 44.1 kHz hold 40.96 periods.
[ "$3" = "0.4883" ] || fail "peak $3, expected 0.4883"
[ "$5" -ge 40 ] && [ "$5" -le 42 ] || fail "$5 rising zero crossings, expected 40 to 42"
echo "the file dropped over XDND plays: $heard"
