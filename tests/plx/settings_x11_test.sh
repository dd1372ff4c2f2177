#!/bin/sh
# The Audio and MIDI Settings dialogs as a person meets them: corv-ui-demo
# --present --fixture settings on a virtual X server with openbox, driven by
# xdotool. HDMI chosen and OK opens it; in the MIDI dialog, Pads chosen alone
# and OK closes Keys and opens Pads. Screenshots of both dialogs are kept in
# OUT-DIR. Exit 77 (skipped) when a tool is missing or no X server can start.
#   settings_x11_test.sh BIN-DIR OUT-DIR
bin=$(cd "$1" && pwd) out=$2
for tool in xvfb-run xdotool openbox import; do
  command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
if [ -z "${SETTINGS_X11_INSIDE:-}" ]; then
  xvfb-run -a true >/dev/null 2>&1 || { echo "no X server can start: skipped"; exit 77; }
  SETTINGS_X11_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi
set -u
export CORVANE_RESOURCES="$bin/resources"
rm -rf "$out" && mkdir -p "$out" && cd "$out" || exit 1
export XDG_CONFIG_HOME="$out/config" XDG_CACHE_HOME="$out/cache" XDG_DATA_HOME="$out/data" LC_ALL=C.UTF-8

fail() {
  echo "FAIL: $*"
  for p in ${demo:-} ${wm:-}; do
    [ "$(awk '/^PPid:/ {print $2}' "/proc/$p/status" 2>/dev/null)" = "$$" ] && kill "$p"
  done
  exit 1
}

# Waits (up to 10 s) until the log has a line matching a pattern.
logged() {
  n=0
  until grep -q -- "$1" x.log 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "not logged: $1"
    sleep 0.1
  done
}

# The dialog window of that title, once shown.
dialog() {
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}

openbox --sm-disable >openbox.out 2>&1 &
wm=$!
n=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "openbox did not start"
  sleep 0.1
done

"$bin/corv-ui-demo" --fixture settings --present --log x.log >x.out 2>&1 &
demo=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^Corvane 4\$" | head -1)
[ -n "$wid" ] || fail "no main window"
sleep 0.3

# Audio: rows from y 65, 18 apart (HDMI the third); OK at (360, 270).
xdotool mousemove --window "$wid" 90 31 click 1
audio=$(dialog "Audio Settings")
[ -n "$audio" ] || fail "no Audio Settings dialog"
sleep 0.3
import -window "$audio" audio.png || fail "screenshot"
xdotool mousemove --window "$audio" 100 101 click 1
sleep 0.2
xdotool mousemove --window "$audio" 360 270 click 1
logged '^audio settings: 1, device 2$'

xdotool mousemove --window "$wid" 250 31 click 1
midi=$(dialog "MIDI Settings")
[ -n "$midi" ] || fail "no MIDI Settings dialog"
sleep 0.3
import -window "$midi" midi.png || fail "screenshot"
xdotool mousemove --window "$midi" 100 101 click 1
sleep 0.2
xdotool mousemove --window "$midi" 360 270 click 1
logged '^midi settings: 1, open \[Pads\]$'

"$bin/x11_helper" close "$wid" || fail "close the main window"
n=0
while kill -0 "$demo" 2>/dev/null; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "the demo did not end"
  sleep 0.1
done
kill "$wm"
echo "settings x11: passed"
