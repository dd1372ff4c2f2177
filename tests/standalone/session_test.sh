#!/bin/sh
# The standalone program as a person uses it: build/bin/corvane on a virtual
# X server under openbox, a private JACK server on the dummy driver, driven by
# xdotool. The first start asks for the audio device (OK takes JACK); the
# main window shows the menu strip, the toolbar, the library browser with the
# factory folders and the player view with its effect row, and matches the
# reviewed picture outside the processor figure and the MIDI light. A double
# click in the browser loads an instrument (the toolbar names it, and an
# untitled performance in place of the start's);
# jack_midiseq, chosen in the MIDI Settings dialog, plays A4 into it and
# jack_rec records its two ports: loud enough, at 440 Hz, silent again once
# the sequencer has gone; the audio and the MIDI side are the JACK clients
# "Corvane" and "Corvane MIDI", the same names again in the second run. The
# Builder button switches the mode and back.
# File > Import... takes two exchange files chosen in the file dialog into
# two new folders, then a hand-written MOM text, which opens, shows on the
# bench and plays A3 from JACK MIDI.
# Quit from the menu strip ends it with 0, the preferences written, the
# library whole and no error logged; a second run ends by SIGTERM the same
# way. Exit 77 (skipped) when a tool is missing or no X server can start.
#   session_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import compare convert jackd jack_wait jack_midiseq jack_rec jack_lsp \
  sox xmllint sqlite3 /usr/bin/python3
x11_enter "$@"
set -u
x11_home "$out"
export XDG_DESKTOP_DIR="$PWD/desktop"  # where the Import dialog starts
# The window's size as the reviewed picture and the clicks below have it (a
# first start with nothing stored sizes it to the screen instead).
mkdir -p "$XDG_CONFIG_HOME"
cat >"$XDG_CONFIG_HOME/com.kytmark.corvane4.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
<key>WindowWidth</key><integer>640</integer>
<key>WindowHeight</key><integer>480</integer>
</dict>
</plist>
EOF
reference="$src/tests/standalone/golden/corvane_start.png"

trap stop_jack EXIT
trap 'exit 1' INT TERM HUP
start_jack corvane-session "$PWD"
start_openbox

# The menu strip's titles: Corvane 16..64, MIDI 240..272 (content coordinates).
menu() { # TITLE-X ITEM-Y: opens a strip menu and chooses the item at that height
  xdotool mousemove --window "$wid" "$1" 10 click 1
  sleep 0.4
  xdotool mousemove --window "$wid" $(($1 + 40)) "$2" click 1
}
# A crop of a picture: PICTURE GEOMETRY OUT.
crop() { convert "$1" -crop "$2" +repage "$3" || fail "crop $1"; }
# The pixels that differ between two pictures, outside the processor figure,
# the MIDI light and Simple Lead's vibrato lfo's lights and rate figure (the
# read-outs that move by themselves: the lfo's blink and count at its rate;
# the osc panel's frequency figure is a fixed function of its knobs and stays
# in).
differ() {
  for f in "$1" "$2"; do
    convert "$f" -fill black -draw "rectangle 500,50 550,70" -draw "rectangle 600,26 624,48" \
      -draw "rectangle 388,274 440,338" "masked-$(basename "$f")" ||
      fail "mask $f"
  done
  compare -metric AE "masked-$(basename "$1")" "masked-$(basename "$2")" null: 2>&1 | sed 's/ .*//'
}
shot() { sleep 0.5; import -window "$wid" "$1" || fail "screenshot $1"; }
# RMS of the left channel of a WAV file.
rms() { sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }

# 1-3. The first start: the audio device asked for, then the main window.
start_corvane
xdotool mousemove --window "$wid" 630 495
shot start.png
if [ -n "${CORVANE_SESSION_NEW_REFERENCE:-}" ]; then
  cp start.png reference-candidate.png  # looked at before it replaces the reference
else
  [ -f "$reference" ] || fail "no reference picture $reference (start.png is the candidate)"
  d=$(differ start.png "$reference")
  [ "$d" = 0 ] || fail "start.png differs from the reference in $d pixels"
fi

# 4. A double click on an instrument loads it: the toolbar's instrument row
# names it, and its performance row no longer names the start's performance
# (Simple Lead) but an untitled one, which stays when another instrument
# comes. The list is in name order: the first two are Bowed String and Chorus
# Strings (which then plays the sequencer's A4).
crop start.png 170x22+0+26 name-start.png
crop start.png 170x22+0+50 performance-start.png
xdotool mousemove --window "$wid" 86 152 click --repeat 2 --delay 80 1   # Bowed String
shot bowed.png
crop bowed.png 170x22+0+26 name-bowed.png
crop bowed.png 170x22+0+50 performance-bowed.png
[ "$(differ name-bowed.png name-start.png)" != 0 ] || fail "the toolbar did not name Bowed String"
[ "$(differ performance-bowed.png performance-start.png)" != 0 ] ||
  fail "the toolbar still names the performance of Simple Lead"
xdotool mousemove --window "$wid" 88 170 click --repeat 2 --delay 80 1   # Chorus Strings
shot chorus.png
crop chorus.png 170x22+0+26 name-chorus.png
crop chorus.png 170x22+0+50 performance-chorus.png
[ "$(differ name-chorus.png name-bowed.png)" != 0 ] || fail "the toolbar did not name Chorus Strings"
[ "$(differ name-chorus.png name-start.png)" != 0 ] || fail "the toolbar named Simple Lead again"
[ "$(differ performance-chorus.png performance-bowed.png)" = 0 ] || fail "the untitled performance did not stay"

# 5. The sequencer chosen in the MIDI Settings dialog, its notes recorded.
start_midiseq Seq 0 69 12000
sleep 1  # the MIDI system's watch finds the new source
menu 256 125
midi=$(window "MIDI Settings")
[ -n "$midi" ] || fail "no MIDI Settings dialog"
sleep 0.3
xdotool mousemove --window "$midi" 50 65 click 1   # "Seq - out", the only source
sleep 0.3
import -window "$midi" midi-settings.png || fail "screenshot midi-settings.png"
xdotool mousemove --window "$midi" 360 269 click 1   # OK
sleep 1
ports=$(jack_lsp | grep '^Corvane:outport [01]$' | tr '\n' ' ')
[ -n "$ports" ] || fail "corvane has no JACK output ports"
# The audio and the MIDI side each under a JACK client name of its own, the
# same at every start (one name for both once swapped between runs).
clients() { jack_lsp | sed -n 's/^\(Corvane[^:]*\):.*/\1/p' | sort -u | tr '\n' ','; }
clients1=$(clients)
[ "$clients1" = "Corvane,Corvane MIDI," ] || fail "corvane's JACK clients: $clients1"
jack_rec -f cap.wav -d 4 -b 16 "Corvane:outport 0" "Corvane:outport 1" >rec.log 2>&1 || fail "jack_rec: $(cat rec.log)"

# 6. Loud enough, at A4, and silent once the sequencer and the tails are gone.
level=$(rms cap.wav)
awk -v r="$level" 'BEGIN { exit !(r > 0.01) }' || fail "the capture's RMS is $level"
/usr/bin/python3 - cap.wav <<'PY' || fail "the capture's pitch"
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, w.getnchannels())
left = data[:, 0] / 32768.0
spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))
freqs = np.fft.rfftfreq(len(left), 1.0 / w.getframerate())
peak = freqs[1 + np.argmax(spectrum[1:])]
print("peak %.1f Hz" % peak)
sys.exit(0 if abs(peak - 440.0) <= 0.02 * 440.0 else 1)
PY
kill $seq
wait $seq 2>/dev/null
sleep 4  # the release, the delay and the reverb die away
jack_rec -f tail.wav -d 1 -b 16 "Corvane:outport 0" "Corvane:outport 1" >rec-tail.log 2>&1 || fail "jack_rec (tail)"
level=$(rms tail.wav)
awk -v r="$level" 'BEGIN { exit !(r < 0.0001) }' || fail "the capture after the sequencer stopped has RMS $level"
xdotool mousemove --window "$wid" 630 495
shot played.png

# 7. Builder and back to Player.
xdotool mousemove --window "$wid" 589 60 click 1
xdotool mousemove --window "$wid" 630 495
shot builder.png
[ "$(differ builder.png played.png)" != 0 ] || fail "the Builder button changed nothing"
xdotool mousemove --window "$wid" 589 60 click 1
sleep 0.5
logfile="$XDG_STATE_HOME/Kytmark Systems/Logs/Corvane.txt"
# The bench holds the loaded instrument, so the way back is not refused.
if grep -a -q "Cannot switch to the Player when patch is empty" "$logfile"; then
  warning=$(window Warning)
  [ -n "$warning" ] && import -window "$warning" refused.png
  fail "the switch back to the Player was refused: the bench is empty after loading an instrument"
fi
xdotool mousemove --window "$wid" 630 495
shot player.png
d=$(differ player.png played.png)
[ "$d" = 0 ] || fail "back in the player the window differs in $d pixels from before the switch"

# 7b. File > Import... (the browser's command): two exchange files chosen in
# the file dialog become two folders under Imports, revealed in the browser.
# Presses are placed relative to the dialog itself: under openbox `xdotool
# getwindowgeometry` reports the content 20 pixels lower than it is, which put
# the first press on Pluck.cxf.
mkdir -p desktop
node() { sqlite3 "$bin/resources/OriginalDatabase.cvl" "SELECT id FROM Arbre WHERE type = 7 AND nom = '$1'"; }
"$bin/corv-libtool" "$bin/resources/OriginalDatabase.cvl" export desktop/Lead.cxf "$(node 'Simple Lead')" \
    >export.out 2>&1 &&
  "$bin/corv-libtool" "$bin/resources/OriginalDatabase.cvl" export desktop/Pluck.cxf "$(node 'Pluck Chord')" \
    >>export.out 2>&1 ||
  fail "corv-libtool export: $(cat export.out)"
menu 92 274
import_dialog=$(window Import)
[ -n "$import_dialog" ] || fail "no Import dialog"
sleep 1  # the list's first click is not taken with the menu's as a double click
# The pointer moves there and rests before each press.
press() { # X Y in the dialog's content
  xdotool mousemove --window "$import_dialog" "$1" "$2"
  sleep 0.3
  xdotool click 1
}
press 48 102                                   # Lead.cxf
sleep 1                                        # not a double click
xdotool keydown shift
press 49 120                                   # and Pluck.cxf
xdotool keyup shift
sleep 0.3
import -window "$import_dialog" import-dialog.png || fail "screenshot import-dialog.png"
press 395 336                                  # Open
n=0
while xdotool search --onlyvisible --name '^Import$' >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "the Import dialog stays"
  sleep 0.1
done
xdotool mousemove --window "$wid" 630 495
shot imported.png

# 7c. File > Import... of a hand-written MOM text, which has no builder
# layout: it becomes the instrument Voice in a folder Voice under Imports;
# opened, it plays; the Builder shows its modules laid out, and the way back
# to the Player is open; a note through JACK MIDI sounds at its pitch.
cp "$src/tests/standalone/fixtures/Voice.mom" desktop/Voice.mom || fail "copy Voice.mom"
menu 92 274
import_dialog=$(window Import)
[ -n "$import_dialog" ] || fail "no Import dialog for the MOM text"
sleep 1
press 48 138                                   # Voice.mom, under the two exchange files
sleep 0.3
import -window "$import_dialog" import-mom-dialog.png || fail "screenshot import-mom-dialog.png"
press 395 336                                  # Open
n=0
while xdotool search --onlyvisible --name '^Import$' >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "the Import dialog stays (MOM text)"
  sleep 0.1
done
xdotool mousemove --window "$wid" 95 224 click --repeat 2 --delay 80 1   # Imports > Voice > Voice
xdotool mousemove --window "$wid" 630 495
shot voice-player.png
xdotool mousemove --window "$wid" 589 60 click 1                         # Builder
xdotool mousemove --window "$wid" 630 495
shot voice-builder.png
[ "$(differ voice-builder.png voice-player.png)" != 0 ] || fail "the Builder button changed nothing for Voice"
xdotool mousemove --window "$wid" 589 60 click 1                         # and the Player
sleep 0.5
if grep -a -q "Cannot switch to the Player" "$logfile" || xdotool search --onlyvisible --name '^Warning$' >/dev/null 2>&1; then
  warning=$(window Warning)
  [ -n "$warning" ] && import -window "$warning" voice-refused.png
  fail "the imported MOM text did not go from the Builder back to the Player"
fi
xdotool mousemove --window "$wid" 630 495
shot voice-back.png
jack_midiseq Seq 48000 0 57 12000 >midiseq-voice.log 2>&1 &
seq=$!
n=0
until jack_lsp 2>/dev/null | grep -q '^Seq:'; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "jack_midiseq did not start again"
  sleep 0.1
done
# The source chosen in the MIDI Settings dialog, then a capture; again, up
# to three captures, while the capture is silent (the MIDI system's watch may
# not have listed the new source when the dialog opened).
voice_capture() {
  sleep 1
  menu 256 125
  midi=$(window "MIDI Settings")
  [ -n "$midi" ] || fail "no MIDI Settings dialog for Voice"
  sleep 0.3
  xdotool mousemove --window "$midi" 50 65 click 1
  sleep 0.3
  import -window "$midi" midi-settings-voice.png || fail "screenshot midi-settings-voice.png"
  xdotool mousemove --window "$midi" 360 269 click 1
  sleep 1
  jack_rec -f voice.wav -d 2 -b 16 "Corvane:outport 0" "Corvane:outport 1" >rec-voice.log 2>&1 ||
    fail "jack_rec (Voice): $(cat rec-voice.log)"
}
for try in 1 2 3; do
  voice_capture
  awk -v r="$(rms voice.wav)" 'BEGIN { exit !(r > 0.01) }' && break
  cp voice.wav "voice-silent-$try.wav"
  cp midi-settings-voice.png "midi-settings-voice-silent-$try.png"
done
kill $seq
wait $seq 2>/dev/null
level=$(rms voice.wav)
awk -v r="$level" 'BEGIN { exit !(r > 0.01) }' || fail "the imported Voice's RMS is $level"
/usr/bin/python3 - voice.wav <<'PY' || fail "the imported Voice's pitch"
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, w.getnchannels())
left = data[:, 0] / 32768.0
spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))
freqs = np.fft.rfftfreq(len(left), 1.0 / w.getframerate())
peak = freqs[1 + np.argmax(spectrum[1:])]
print("Voice: peak %.1f Hz" % peak)
sys.exit(0 if abs(peak - 220.0) <= 0.02 * 220.0 else 1)
PY

# 8. Quit from the menu strip.
menu 40 123
finish $app "corvane (Quit)"
plist="$XDG_CONFIG_HOME/com.kytmark.corvane4.plist"
xmllint --noout "$plist" || fail "the preferences are not XML"
for key in WindowX WindowY WindowWidth WindowHeight; do
  xmllint --xpath "/plist/dict/key[text()='$key']" "$plist" >/dev/null 2>&1 || fail "no $key in the preferences"
done
library="$XDG_DATA_HOME/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"
[ "$(sqlite3 "$library" 'PRAGMA integrity_check')" = ok ] || fail "the library is damaged"
folders=$(sqlite3 "$library" "SELECT f.nom || '/' || c.nom FROM Arbre f JOIN Arbre c ON c.parent = f.id
  WHERE f.parent = 5 ORDER BY f.nom, c.nom" | tr '\n' ' ')
[ "$folders" = "Lead/Simple Lead Pluck/Pluck Chord Voice/Voice " ] || fail "the imported folders hold \"$folders\""
[ -f "$logfile" ] || fail "no log"
! grep -a -q Error "$logfile" || fail "the log holds errors: $(grep -a Error "$logfile" | head -3)"

# 9. A second run ended by SIGTERM.
# The window's width taken out, so only this run can have written it.
/usr/bin/python3 -c 'import plistlib, sys
p = sys.argv[1]
d = plistlib.load(open(p, "rb"))
del d["WindowWidth"]
plistlib.dump(d, open(p, "wb"))' "$plist" || fail "cannot edit the preferences"
jack_midiseq Seq 48000 0 69 12000 >midiseq2.log 2>&1 &
seq=$!
until jack_lsp 2>/dev/null | grep -q '^Seq:'; do sleep 0.1; done
"$bin/corvane" >corvane2.out 2>&1 &
app=$!
wid=$(window Corvane)
[ -n "$wid" ] || fail "no main window in the second run"
# The sequencer chosen again, as in the first run (the choice of a source
# that went away is not kept).
sleep 1
menu 256 125
midi=$(window "MIDI Settings")
[ -n "$midi" ] || fail "no MIDI Settings dialog in the second run"
sleep 0.3
xdotool mousemove --window "$midi" 50 65 click 1
sleep 0.3
xdotool mousemove --window "$midi" 360 269 click 1
n=0
until [ "$(clients)" = "$clients1" ]; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "the second start's JACK clients: $(clients), the first's: $clients1"
  sleep 0.1
done
kill $seq
wait $seq 2>/dev/null
! xdotool search --onlyvisible --name '^Audio Settings$' >/dev/null 2>&1 || fail "the second start asked for the audio device"
kill -TERM $app
finish $app "corvane (SIGTERM)"
xmllint --xpath "/plist/dict/key[text()='WindowWidth']" "$plist" >/dev/null 2>&1 ||
  fail "SIGTERM did not write the preferences"

kill $wm $jack 2>/dev/null
wait 2>/dev/null
echo "corvane session: start, load, MIDI to audio at 440 Hz, mode switch, Quit and SIGTERM passed"
