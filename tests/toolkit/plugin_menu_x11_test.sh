#!/bin/sh
# The plug-in menu button and the plug-in window as a person meets them:
# corv-ui-demo --present on a 1440 x 900 virtual X server under openbox,
# driven by xdotool. Fixture "plugin-menu": a click on the button pops up the
# plug-in menu of the "main" NIB below it (screenshot kept); "All Notes Off"
# chosen reaches the window as its command; the plug-in window's default
# size is 75 % of the real screen, and without a display there is none.
# Fixture "plugin-window": a key typed in the floating window reaches the
# main window, and closing it by hand deletes the hosted window once.
# Fixture "plugin-toolbar", headless and presented: the menu button in front
# of the instrument toolbar's items; presented, a click on it pops up the
# plug-in menu (screenshot kept) and "All Notes Off" reaches the window.
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   plugin_menu_x11_test.sh BIN-DIR OUT-DIR
bin=$(cd "$1" && pwd) out=$2
. "$(cd "$(dirname "$0")/.." && pwd)/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import
if [ -z "${CORVANE_X11_INSIDE:-}" ]; then
  x11_home "$out"
  # No display: no screen size, so the caller falls back on its own.
  echo 'do screen-percent 75 75' >headless.script
  env -u DISPLAY "$bin/corv-ui-demo" --fixture plugin-menu --script headless.script --log headless.log >headless.out 2>&1 ||
    { echo "FAIL: the headless run"; cat headless.out; exit 1; }
  grep -qx 'screen-percent none' headless.log || { echo "FAIL: a screen size without a display"; exit 1; }
  # Fixture "plugin-toolbar": the 52-pixel menu button at (9, 9) pushes the
  # instrument icon 18 past its right edge, and the performance icon below it.
  echo 'do plugin-toolbar' >toolbar.script
  env -u DISPLAY "$bin/corv-ui-demo" --fixture plugin-toolbar --script toolbar.script --log toolbar.log >toolbar.out 2>&1 ||
    { echo "FAIL: the plug-in toolbar"; cat toolbar.out; exit 1; }
  grep -qx 'menu-button 9 9 instrument-icon 79 9 performance-icon 79 33' toolbar.log ||
    { echo "FAIL: the plug-in toolbar's items: $(grep '^menu-button' toolbar.log)"; exit 1; }
  # The screen the percentages are taken of: 1440 x 900.
  xvfb-run -a true >/dev/null 2>&1 || { echo "no X server can start: skipped"; exit 77; }
  CORVANE_X11_INSIDE=1 exec xvfb-run -a -s "-screen 0 1440x900x24" sh "$0" "$@"
fi
set -u
x11_home "$out"
log=x.log

start_openbox

printf 'do menu-button\ndo screen-percent 75 75\n' >setup.script
"$bin/corv-ui-demo" --fixture plugin-menu --script setup.script --present --log x.log >x.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no window"
logged '^screen-percent '
grep -qx 'screen-percent 1080 675' x.log || fail "75 % of 1440 x 900: $(grep '^screen-percent' x.log)"
set -- $(grep '^menu-button ' x.log)
[ "$2 $3" = "9 9" ] || fail "the button is at $2 $3"
bx=$2 by=$3 bw=$4 bh=$5
sleep 0.3

# The button let go only once the menu has the pointer (as a slow turn of
# the event loop has it): the menu takes the release, Escape closes it, and
# the window must know the button is up: the next click opens the menu
# again rather than ending a drag the window still thought it tracked.
xdotool mousemove --window "$wid" $((bx + bw / 2)) $((by + bh / 2)) mousedown 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no plug-in menu while the button is held"
sleep 0.5
xdotool mouseup 1
sleep 0.2
xdotool key Escape
n=0
while xdotool search --onlyvisible --name "Corvane menu" >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 50 ] && fail "Escape left the plug-in menu open"
  sleep 0.1
done
sleep 0.3

# Pressed, the button shows the plug-in menu below itself: at its
# bottom-left corner, give or take the menu's one-pixel frame.
xdotool mousemove --window "$wid" "$bx" $((by + bh))
eval "$(xdotool getmouselocation --shell)"
cornerX=$X cornerY=$Y
xdotool mousemove --window "$wid" $((bx + bw / 2)) $((by + bh / 2)) click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no plug-in menu"
sleep 0.3
import -window root menu.png || fail "screenshot"
eval "$(xdotool getwindowgeometry --shell "$menu")"
dx=$((X - cornerX)) dy=$((Y - cornerY))
[ ${dx#-} -le 1 ] && [ ${dy#-} -le 1 ] || fail "the menu opens at $X $Y, not at the button's corner $cornerX $cornerY"
# "All Notes Off": the seventh command below three separators (items 20
# pixels high, separators 9, from 4 below the menu's top).
xdotool mousemove $((X + 30)) $((Y + 4 + 6 * 20 + 3 * 9 + 10)) click 1
logged "^command 'ANOf'$"

"$bin/x11_helper" close "$wid" || fail "close the window"
finish "$demo" "the demo"

# Fixture "plugin-toolbar" presented: the same positions on screen, and its
# menu button pops up the plug-in menu whose choice reaches the window.
echo 'do plugin-toolbar' >toolbar.script
"$bin/corv-ui-demo" --fixture plugin-toolbar --script toolbar.script --present --log t.log >t.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no plug-in toolbar window"
logged '^menu-button ' t.log
grep -qx 'menu-button 9 9 instrument-icon 79 9 performance-icon 79 33' t.log ||
  fail "the presented plug-in toolbar's items: $(grep '^menu-button' t.log)"
sleep 0.3
xdotool mousemove --window "$wid" 20 15 click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no plug-in menu from the plug-in toolbar"
sleep 0.3
import -window root toolbar-menu.png || fail "screenshot"
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + 30)) $((Y + 4 + 6 * 20 + 3 * 9 + 10)) click 1
logged "^command 'ANOf'$" t.log
"$bin/x11_helper" close "$wid" || fail "close the plug-in toolbar window"
finish "$demo" "the plug-in toolbar demo"

"$bin/corv-ui-demo" --fixture plugin-window --present --log y.log >y.out 2>&1 &
demo=$!
plugin=$(window "Corvane 4 Plug-in")
[ -n "$plugin" ] || fail "no plug-in window"
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no main window"
sleep 0.3
xdotool mousemove --window "$plugin" 100 100 click 1
xdotool key --window "$plugin" x
logged '^key ' y.log
import -window root plugin-window.png || fail "screenshot"
"$bin/x11_helper" close "$plugin" || fail "close the plug-in window"
logged '^hosted window deleted 1$' y.log
"$bin/x11_helper" close "$wid" || fail "close the main window"
finish "$demo" "the demo"
[ "$(grep -c '^hosted window deleted' y.log)" = 1 ] || fail "the hosted window was deleted more than once"
kill "$wm"
echo "plugin menu and window x11: passed"
