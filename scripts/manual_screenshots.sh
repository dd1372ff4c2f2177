#!/bin/sh
# The manual's pictures, taken from the real program: build/bin/corvane on a
# virtual X server under openbox, with a JACK server of its own on the dummy
# driver, driven by xdotool as a person would. Each picture is written to
# OUT-DIR under the name the manual's chapters use; shots.txt beside them
# lists each picture with the rectangles whose read-outs move by themselves
# (the processor figure, the MIDI light, an engine's last report), which the
# manual test leaves out when it compares pictures.
#   scripts/manual_screenshots.sh BIN-DIR OUT-DIR
# To renew the manual's pictures after the program's look has changed:
#   scripts/manual_screenshots.sh build/bin docs/manual/images
# and look at every picture before committing it.
# Exit 77 when a tool is missing or no X server can start.
bin=$(cd "$1" && pwd) || exit 2
case $2 in /*) dest=$2 ;; *) dest=$PWD/$2 ;; esac
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool openbox import convert jackd jack_wait
x11_enter "$@"
set -u
mkdir -p "$dest" || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-shots.XXXXXX") || exit 1
x11_home "$work"

trap 'stop_jack; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
start_jack corvane-shots "$dest"
start_openbox

: >"$dest/shots.txt.new"
# shot WINDOW NAME [MASK...]: a picture of the window; each MASK is a
# rectangle "X0,Y0:X1,Y1" of moving read-outs.
shot() {
  w=$1 name=$2
  shift 2
  sleep 0.5
  import -window "$w" "$dest/$name" || fail "screenshot $name"
  echo "$name${*:+ }$*" >>"$dest/shots.txt.new"
}
# The main window's read-outs: the processor figure and the MIDI light.
toolbar_masks="812,50:852,70 920,26:944,48"
# A strip menu's item: TITLE-X ITEM-Y in the main window.
menu() {
  xdotool mousemove --window "$wid" "$1" 10 click 1
  sleep 0.4
  xdotool mousemove --window "$wid" $(($1 + 40)) "$2" click 1
}
rest() { xdotool mousemove --window "$wid" 630 495; }

# A roomier window than the first start's, the browser narrower.
mkdir -p "$XDG_CONFIG_HOME"
/usr/bin/python3 -c 'import plistlib, sys
plistlib.dump({"WindowX": 0, "WindowY": 0, "WindowWidth": 960, "WindowHeight": 600, "VSplitter": 190},
              open(sys.argv[1], "wb"))' "$XDG_CONFIG_HOME/com.kytmark.corvane4.plist" || fail "preferences"

# The first start asks for the audio device.
"$bin/corvane" >corvane.out 2>&1 &
app=$!
wid=$(window Corvane)
[ -n "$wid" ] || fail "no main window: $(cat corvane.out)"
audio=$(window "Audio Settings")
[ -n "$audio" ] || fail "the first start did not ask for the audio device"
xdotool mousemove --window "$audio" 200 60 click 1   # JACK
shot "$audio" audio-settings.png
xdotool key --window "$audio" Return
xdotool keyup Return 2>/dev/null
gone "^Audio Settings$" "the Audio Settings dialog stays"
xdotool windowactivate --sync "$wid" 2>/dev/null
rest
# The vibrato's two lights blink with its phase.
shot "$wid" main-window.png $toolbar_masks 390,298:446,314 388,272:424,293

# The MIDI Settings dialog, a sequencer's port among its sources (chosen,
# then cancelled, so it plays nothing).
start_midiseq Keyboard 0 60 100
sleep 1  # the MIDI system's watch finds the new source
menu 256 125
midi=$(window "MIDI Settings")
[ -n "$midi" ] || fail "no MIDI Settings dialog"
sleep 0.3
xdotool mousemove --window "$midi" 50 65 click 1
shot "$midi" midi-settings.png
xdotool key --window "$midi" Escape
gone "^MIDI Settings$" "the MIDI Settings dialog stays"
kill $seq

# The Preferences dialog, opened with Control+, and left with Cancel (nothing
# changed, so nothing is stored). The sound file folder is under the session's
# own temporary home, another on each run: masked.
xdotool windowactivate --sync "$wid" key ctrl+comma
prefs=$(window Preferences)
[ -n "$prefs" ] || fail "Control+, did not open Preferences"
shot "$prefs" preferences.png 28,251:330,274
xdotool mousemove --window "$prefs" 309 297 click 1
gone "^Preferences$" "Cancel leaves Preferences open"
xdotool windowactivate --sync "$wid" 2>/dev/null

# The builder: the instrument's modules on the bench, the Modules folder open,
# the oscillator pressed so that the help pane shows what it does.
xdotool mousemove --window "$wid" 908 60 click 1
xdotool mousemove --window "$wid" 12 188 click 1
xdotool mousemove --window "$wid" 385 237 click 1
rest
shot "$wid" builder.png $toolbar_masks

kill $app
finish $app "corvane"
kill $wm 2>/dev/null
mv "$dest/shots.txt.new" "$dest/shots.txt"
echo "manual pictures written to $dest"
