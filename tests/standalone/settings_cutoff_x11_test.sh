#!/bin/sh
# A module setting changed in the builder's Settings dialog is what plays:
# build/bin/corvane on a virtual X server under openbox with a private JACK
# server on the dummy driver, driven by xdotool. Pluck Chord (which plays by
# itself) is opened from the browser and recorded with jack_rec; in the
# Builder a double click on its "tone" lowpass2 opens its Settings dialog,
# the cutoff goes from 1400 to 4000 Hz, OK, back to the Player, recorded
# again: each capture's spectral centroid (numpy) is within 15 % of the same
# instrument text rendered offline (corv-render, a path without the dialog)
# at 1400 and at 4000 Hz, and the second rose by at least half of what the
# offline renders rose.
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   settings_cutoff_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import jackd jack_wait jack_rec jack_lsp sqlite3 /usr/bin/python3
x11_enter "$@"
set -u
x11_home "$out"
mkdir -p "$XDG_CONFIG_HOME"
cat >"$XDG_CONFIG_HOME/com.kytmark.corvane4.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
<key>WindowWidth</key><integer>900</integer>
<key>WindowHeight</key><integer>600</integer>
</dict>
</plist>
PLIST
trap stop_jack EXIT
trap 'exit 1' INT TERM HUP
start_jack corvane-cutoff "$PWD"
start_openbox
shot() { sleep 0.5; import -window "$wid" "$1" || fail "screenshot $1"; }

start_corvane
shot start.png

# Pluck Chord opened and recorded.
xdotool mousemove --window "$wid" 86 422 click --repeat 2 --delay 80 1
sleep 1
jack_rec -f before.wav -d 1.5 -b 16 "Corvane:outport 0" "Corvane:outport 1" >rec.log 2>&1 || fail "jack_rec: $(cat rec.log)"
xdotool mousemove --window "$wid" 848 60 click 1   # Builder
xdotool mousemove --window "$wid" 890 600
shot builder.png
# The lowpass2 "tone", at the right of the first row of the bench.
xdotool mousemove --window "$wid" 862 327 click 1
sleep 0.6
xdotool mousemove --window "$wid" 862 327 click --repeat 2 --delay 80 1
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '"tone" Settings$' | head -1)
[ -n "$dialog" ] || fail "no Settings dialog of tone"
sleep 0.3
import -window "$dialog" dialog.png || fail "screenshot"
field 295 110 4000   # Cutoff Frequency (Hz)
xdotool mousemove --window "$dialog" 340 180 click 1   # OK
gone '"tone" Settings$' "the Settings dialog stays"
xdotool mousemove --window "$wid" 848 60 click 1   # Player
sleep 1
shot player.png
jack_rec -f after.wav -d 1.5 -b 16 "Corvane:outport 0" "Corvane:outport 1" >rec2.log 2>&1 || fail "jack_rec: $(cat rec2.log)"

# The same instrument text rendered offline at both cutoffs.
library="$XDG_DATA_HOME/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"
sqlite3 "$library" "SELECT source FROM Patch p JOIN Arbre a ON a.item = p.id_patch AND a.type = 7 WHERE a.nom = 'Pluck Chord'" >pluck.mom
grep -q 'tone(1)(44100, 1024, 1400.0, 4.0)' pluck.mom || fail "Pluck Chord's tone is not at 1400 Hz"
sed 's/tone(1)(44100, 1024, 1400.0, 4.0)/tone(1)(44100, 1024, 4000.0, 4.0)/' pluck.mom >pluck4000.mom
"$bin/corv-render" pluck.mom --rate 48000 --seconds 3 --out ref1400.wav >render.log 2>&1 || fail "corv-render: $(cat render.log)"
"$bin/corv-render" pluck4000.mom --rate 48000 --seconds 3 --out ref4000.wav >>render.log 2>&1 || fail "corv-render: $(cat render.log)"
/usr/bin/python3 - before.wav after.wav ref1400.wav ref4000.wav <<'PY' || fail "the centroid did not follow the dialog's cutoff"
import sys, wave
import numpy as np
def centroid(path):
    w = wave.open(path)
    data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, w.getnchannels())
    left = data[:, 0] / 32768.0
    power = np.abs(np.fft.rfft(left * np.hanning(len(left)))) ** 2
    hz = np.fft.rfftfreq(len(left), 1.0 / w.getframerate())
    return float(np.sum(hz * power) / max(np.sum(power), 1e-30)), float(np.sqrt(np.mean(left ** 2)))
(b, rb), (a, ra), (r1, _), (r4, _) = (centroid(p) for p in sys.argv[1:5])
print("centroid: before %.0f Hz (offline %.0f), after %.0f Hz (offline %.0f); RMS %.3f %.3f" % (b, r1, a, r4, rb, ra))
ok = rb > 0.01 and ra > 0.01 and abs(b - r1) <= 0.15 * r1 and abs(a - r4) <= 0.15 * r4 and a - b > 0.5 * (r4 - r1)
sys.exit(0 if ok else 1)
PY

# The program ends before the server (a server that loses a client while it
# stops keeps its registry slot); the second signal quits without asking
# about the changed instrument.
kill -TERM $app
sleep 0.5
kill -TERM $app 2>/dev/null
finish $app "corvane (SIGTERM)"
kill $wm 2>/dev/null
echo "corvane settings dialog: the cutoff set in the dialog is what plays"
