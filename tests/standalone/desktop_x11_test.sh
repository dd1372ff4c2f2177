#!/bin/sh
# corvane on a desktop as a new user meets it: three starts in a row under
# openbox on a 1280x800 virtual screen, without JACK (the first start asks
# for the audio device). The first start's frame is wholly on the screen and
# every start puts the frame and the window at the same place; the window
# carries _NET_WM_PID (the program's id) and WM_CLIENT_MACHINE; SIGTERM with
# the Audio Settings dialog up ends the program with 0 within 2 s, the
# preferences written (a second SIGTERM ends it while a modified instrument
# asks to be saved). Control+, opens Preferences; in the builder,
# Control+X cuts the selected modules, Control+Z brings them back and
# Control+Shift+Z cuts them again, as Control+Y does. Each start names the
# audio and MIDI systems it found in one line and prints nothing of theirs;
# the log holds no compiler trace. Exit 77 (skipped) when a tool is missing
# or no X server can start.
#   desktop_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop xwininfo openbox import compare convert xmllint
x11_enter "$@"
set -u
x11_home "$out"
export JACK_DEFAULT_SERVER="corvane-desktop-none-$$" JACK_NO_AUDIO_RESERVATION=1
plist="$XDG_CONFIG_HOME/com.kytmark.corvane4.plist"
start_openbox

# Starts corvane: $app, $wid, and $place: the window's root x and y, then its
# frame's (once the window manager has framed it), then the frame's size.
start() { # RUN
  "$bin/corvane" >"corvane$1.out" 2>&1 &
  app=$!
  wid=$(window Corvane)
  [ -n "$wid" ] || fail "run $1: no main window: $(cat "corvane$1.out")"
  n=0
  until xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | grep -q =; do
    n=$((n + 1)); [ $n -gt 50 ] && fail "run $1: the window was not framed"
    sleep 0.1
  done
  sleep 0.5
  set -- $(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
  left=$1 right=$2 top=$3 bottom=$4
  eval "$(xwininfo -id "$wid" | awk -F: '{ gsub(/ /, "", $2) } /Absolute upper-left X/ {print "x=" $2}
    /Absolute upper-left Y/ {print "y=" $2} /^ *Width/ {print "w=" $2} /^ *Height/ {print "h=" $2}')"
  place="$x $y $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
# Ends the program by SIGTERM: status 0 within 2 s. With AGAIN, a second
# SIGTERM follows after 1 s (the first may leave a "save?" question up).
term() { # RUN [AGAIN]
  kill -TERM $app
  [ -n "${2:-}" ] && { sleep 1; kill -TERM $app 2>/dev/null; }
  n=0
  while kill -0 $app 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 20 ] && { kill $app; fail "run $1: SIGTERM did not end corvane within 2 s"; }
    sleep 0.1
  done
  wait $app || fail "run $1: SIGTERM ended corvane with status $?"
}
# Dismisses the Audio Settings dialog when it is up.
no_audio_dialog() {
  audio=$(xdotool search --onlyvisible --name '^Audio Settings$' 2>/dev/null | head -1)
  [ -z "$audio" ] && return
  xdotool windowactivate --sync "$audio" key Escape
  n=0
  while xdotool search --onlyvisible --name '^Audio Settings$' >/dev/null 2>&1; do
    n=$((n + 1)); [ $n -gt 50 ] && fail "Escape leaves the Audio Settings dialog"
    sleep 0.1
  done
}
# The bench's modules, as pixels of the builder's bench area: BENCH.png.
bench() { sleep 0.8; import -window "$wid" -crop 600x300+280+170 +repage "$1.png" || fail "screenshot $1"; }
differ() { compare -metric AE "$1.png" "$2.png" null: 2>&1 | sed 's/ .*//'; }

# 1. The first start: asks for the audio device; the frame is on the screen.
start 1
first=$place
set -- $place
[ "$3" -ge 0 ] && [ "$4" -ge 0 ] && [ $(($3 + $5)) -le 1280 ] && [ $(($4 + $6)) -le 800 ] ||
  fail "the first start's frame ($3,$4 size $5x$6) is not wholly on the 1280x800 screen"
[ "$(xprop -id "$wid" _NET_WM_PID | sed 's/.*= *//')" = "$app" ] || fail "_NET_WM_PID is not $app: $(xprop -id "$wid" _NET_WM_PID)"
[ "$(xprop -id "$wid" WM_CLIENT_MACHINE | sed 's/.*= *//')" = "\"$(hostname)\"" ] ||
  fail "WM_CLIENT_MACHINE is not this host: $(xprop -id "$wid" WM_CLIENT_MACHINE)"
[ -n "$(window "Audio Settings")" ] || fail "the first start did not ask for the audio device"
term 1
xmllint --xpath "/plist/dict/key[text()='WindowY']" "$plist" >/dev/null 2>&1 ||
  fail "SIGTERM with the Audio Settings dialog up did not write the preferences"

# 2. The second start: the same place; the keys.
start 2
[ "$place" = "$first" ] || fail "the second start's window stands at $place, the first's at $first (x y, frame x y w h)"
no_audio_dialog
xdotool windowactivate --sync "$wid" key ctrl+comma
prefs=$(window Preferences)
[ -n "$prefs" ] || fail "Control+, did not open Preferences"
xdotool windowactivate --sync "$prefs" key Escape
gone '^Preferences$' "Escape leaves Preferences open"
xdotool windowactivate --sync "$wid" key Tab
sleep 1
xdotool mousemove --window "$wid" 900 600 click 1
bench before
xdotool key ctrl+a ctrl+x
bench cut
[ "$(differ before cut)" -gt 1000 ] || fail "Control+X did not cut the modules (before.png, cut.png)"
xdotool key ctrl+z
bench undone
[ "$(differ cut undone)" -gt 1000 ] || fail "Control+Z did not bring the modules back (undone.png)"
xdotool key ctrl+shift+z
bench redone
[ "$(differ cut redone)" = 0 ] || fail "Control+Shift+Z did not cut them again (redone.png)"
# The instrument is modified now: the first SIGTERM asks whether to save it,
# a second one ends the program without asking.
term 2 again

# 3. The third start: the same place again.
start 3
[ "$place" = "$first" ] || fail "the third start's window stands at $place, the first's at $first"
term 3

# 4. Quiet: each start said once, plainly, which audio and MIDI systems it
# found, and nothing of ALSA's or RtMidi's own; the log holds no compiler
# trace (asked for with CORVANE_LOG_TRACES only).
for run in 1 2 3; do
  [ "$(grep -c '^corvane: audio: .*; MIDI: ' "corvane$run.out")" = 1 ] ||
    fail "run $run did not name the audio and MIDI systems once: $(cat "corvane$run.out")"
  ! grep -qE 'ALSA lib|MidiIn(Alsa|Jack)' "corvane$run.out" || fail "run $run printed the systems' noise: $(head -3 "corvane$run.out")"
done
logfile="$XDG_STATE_HOME/Kytmark Systems/Logs/Corvane.txt"
[ -f "$logfile" ] || fail "no log"
! grep -q 'duriri_header' "$logfile" || fail "the compiler's trace is in the log"

kill $wm 2>/dev/null
wait 2>/dev/null
echo "corvane on the desktop: placement over three starts, owner hints, SIGTERM over a dialog, keys passed"
