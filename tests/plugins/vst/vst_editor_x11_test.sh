#!/bin/sh
# Our Synth's editor in vst-test-host's window on a virtual X server under
# openbox, driven by xdotool:
# - a host of version 2300 gets 300 x 225 from effEditGetRect and is asked to
#   size its window to the editor (the plug-in window size preference, 75 %
#   of the 1280 x 800 display: 960 x 600); 2400 gets 960 x 600 at once;
# - effEditOpen embeds the main window (toolbar with the menu button at
#   (9, 9), browser, player) in the host's window; idled, it draws
#   (editor.png); the host's window grown, the editor fills it (resized.png);
# - the plug-in menu's About item shows the About box (about.png); its
#   "Edit Program Changes" item shows the MIDI Program Changes window, then
#   the warning about reloading the plug-in over it (warning.png);
# - closed, opened again in the same window and closed: the host is left
#   with its own thread only;
# - --separate-window: the placeholder in the host's window, the plug-in
#   window beside it (separate.png); a click on the placeholder raises it
#   over the host's window (raised.png), effEditTop (the host's SIGUSR1) sends it behind;
#   closed by its close box, it comes back at a click on the placeholder.
# The AAX Synth build's GUI in an X11 container: our editor (aax.png).
# Then MVerb's and Nekobi's editors in the same host code (mverb.png,
# nekobi.png). Exit 77 (skipped) when a tool is missing or no X server can start.
#   vst_editor_x11_test.sh BIN-DIR OUT-DIR
bin=$(cd "$1" && pwd) out=$2
. "$(cd "$(dirname "$0")/../.." && pwd)/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import xwininfo
x11_enter "$@"
set -u
x11_home "$out"
start_openbox
synth="$bin/Corvane 4 VST Synth.so"
host="$bin/vst-test-host"

# The size a host of each version is told.
"$host" "$synth" --editor --secs 0.3 --host-version 2300 >v2300.out 2>v2300.err || fail "2300: $(cat v2300.err)"
grep -qx 'editor_rect=300 225' v2300.out || fail "2300: $(grep editor_rect v2300.out)"
grep -qx 'size_window=960 600' v2300.out || fail "2300: no size request: $(cat v2300.out)"
grep -qx 'editor_open=1' v2300.out || fail "2300: the editor did not open"

"$host" "$synth" --editor --secs 8 --reopen >x.out 2>x.err &
host_pid=$!
logged '^editor_open=1$' x.out
grep -qx 'editor_rect=960 600' x.out || fail "2400: $(grep editor_rect x.out)"
grep -q '^size_window=' x.out && fail "2400: the embedded editor asked for a size"
wid=$(window "vst-test-host editor")
[ -n "$wid" ] || fail "no host window"
sleep 2   # some 60 idle calls
import -window "$wid" editor.png || fail "screenshot"
# The host's window grown (as maximised): the editor fills it, no black
# beyond its first size (resized.png).
xdotool windowsize "$wid" 1200 740
n=0
until import -window "$wid" resized.png 2>/dev/null &&
  [ "$(convert resized.png -format '%[fx:p{1150,700}.r+p{1150,700}.g+p{1150,700}.b > 0 ? 1 : 0]' info:)" = 1 ]; do
  n=$((n + 1)); [ $n -gt 20 ] && fail "the editor did not follow the host's window to 1200 x 740"
  sleep 0.1
done
xdotool windowsize "$wid" 960 600

# The plug-in menu below the button at (9, 9), 52 x 20.
xdotool mousemove --window "$wid" 35 19 click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no plug-in menu"
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + 30)) $((Y + 4 + 10)) click 1   # About Corvane...
about=$(timeout 5 xdotool search --sync --name "^About Corvane$" | head -1)
[ -n "$about" ] || fail "no About box"
sleep 0.5
import -window root about.png || fail "screenshot"
xdotool key Return
sleep 0.5
xdotool mousemove --window "$wid" 35 19 click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no plug-in menu the second time"
eval "$(xdotool getwindowgeometry --shell "$menu")"
# Edit Program Changes: below About, Preferences and a separator.
xdotool mousemove $((X + 30)) $((Y + 4 + 2 * 20 + 9 + 10)) click 1
warning=$(timeout 5 xdotool search --sync --name "^Warning$" | head -1)
[ -n "$warning" ] || fail "no warning after Edit Program Changes"
# The dialog came first: the warning is shown once it is up.
programs=$(window "MIDI Program Changes")
[ -n "$programs" ] || fail "no MIDI Program Changes window after Edit Program Changes"
sleep 0.5
import -window root warning.png || fail "screenshot"
xdotool key Return
# The second round, opened in the same window, runs its seconds too.
n=0
while kill -0 "$host_pid" 2>/dev/null; do
  n=$((n + 1)); [ $n -gt 300 ] && fail "the host did not end"
  sleep 0.1
done
wait "$host_pid" || fail "the host failed: $(tail -3 x.err)"
[ "$(grep -c '^editor_open=1$' x.out)" = 2 ] || fail "the editor did not open twice"
grep -qx 'threads_after_close=1' x.out || fail "threads left: $(grep threads_after_close x.out)"
# The warning's text in the plug-in's log (the next host starts a new one).
grep -q "^Warning <.*> Note that the modifications made in the Program Changes dialog won't take effect until the plug-in is removed and reloaded\.\$" \
  "$XDG_STATE_HOME/Kytmark Systems/Logs/Corvane.txt" || fail "the warning was not logged"

# The separate window: the placeholder in the host's window, the plug-in window apart.
"$host" "$synth" --editor --secs 5 --separate-window >s.out 2>s.err &
host_pid=$!
logged '^editor_open=1$' s.out
grep -qx 'size_window=300 225' s.out || fail "separate: the placeholder's size: $(cat s.out)"
wid=$(window "vst-test-host editor")
plugin=$(window "Corvane 4.1")
[ -n "$wid" ] && [ -n "$plugin" ] || fail "separate: the windows $wid $plugin"
sleep 1
import -window root separate.png || fail "screenshot"
# The window manager's stacking, bottom first: is $1 above $2?
above() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk -v a="$(printf '0x%x' "$1")" -v b="$(printf '0x%x' "$2")" \
    '{ for (i = 1; i <= NF; i++) { if ($i == a) pa = i; if ($i == b) pb = i } } END { exit !(pa && pb && pa > pb) }'
}
stacked() {   # waits (5 s) until $1 is above $2
  n=0
  until above "$1" "$2"; do
    n=$((n + 1)); [ $n -gt 50 ] && return 1
    sleep 0.1
  done
}
# A click on the placeholder brings the plug-in window over the host's;
# effEditTop (the host's window came to the top) sends it behind, still shown.
xdotool mousemove --window "$wid" 150 110 click 1
stacked "$plugin" "$wid" || fail "separate: a click left the plug-in window behind the host's"
import -window root raised.png || fail "screenshot"
kill -USR1 "$host_pid"
logged '^edit_top$' s.out
stacked "$wid" "$plugin" || fail "separate: top left the plug-in window over the host's"
[ -n "$(window "Corvane 4.1")" ] || fail "separate: top hid the plug-in window"
# Closed by its close box, the plug-in window comes back at a click on the placeholder.
"$bin/x11_helper" close "$plugin" || fail "separate: close the plug-in window"
n=0
while xdotool search --onlyvisible --name "^Corvane 4.1\$" >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "separate: the close box left the plug-in window"
  sleep 0.1
done
xdotool mousemove --window "$wid" 150 110 click 1
[ -n "$(window "Corvane 4.1")" ] || fail "separate: a click did not bring the plug-in window back"
finish "$host_pid" "the separate-window host"

# The AAX build over our Synth: its GUI in an X11 container shows our editor
# (the wrapper answers host version 1, so the view starts at the 300 x 225 of
# a VST 1 host and grows to the editor's 960 x 600 when the editor asks).
KYT_LOAD_FROM_BUILD_DIRECTORY=1 "$bin/aax-test-host" "$bin/Corvbridge Synth AAX.so" --editor 4 >aax.out 2>aax.err &
host_pid=$!
logged '^editor_window=' aax.out
grep -qx 'view_size=300 225' aax.out || fail "AAX: the view size: $(cat aax.out)"
logged '^view_resized=960 600$' aax.out
wid=$(window "aax-test-host editor")
[ -n "$wid" ] || fail "AAX: no host window"
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH x $HEIGHT" = "960 x 600" ] || fail "AAX: the host's window is $WIDTH x $HEIGHT, not the editor's 960 x 600"
import -window "$wid" aax.png || fail "screenshot"
finish "$host_pid" "the AAX host"
grep -qx 'editor_closed' aax.out || fail "AAX: the editor did not close"

# The same host code with other editors.
for p in MVerb Nekobi; do
  so=/usr/lib/vst/$p-vst.so
  [ -e "$so" ] || continue
  "$host" "$so" --editor --secs 3 >"$p.out" 2>"$p.err" &
  host_pid=$!
  logged '^editor_open=' "$p.out"
  wid=$(window "vst-test-host editor")
  [ -n "$wid" ] || fail "$p: no host window"
  sleep 1.5
  import -window "$wid" "$(echo "$p" | tr A-Z a-z).png" || fail "screenshot"
  finish "$host_pid" "$p's host"
done
kill "$wm"
echo "vst editor x11: passed"
