#!/bin/sh
# The library browser as a person meets it: corv-ui-demo --present --fixture
# browser on a virtual X server with a window manager (openbox), driven by
# xdotool over the library of browser/build_library.sh. A copy reaches the
# X clipboard as the item list; a preset dragged onto another instrument
# moves there in the file; "Show Imports" chosen in the pop-up lists the
# imports root alone. Exit 77 (skipped) when a tool is missing or no X
# server can start.
#   browser_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox xclip import sqlite3
x11_enter "$@"
set -u
x11_home "$out"
log=x.log

# Waits (up to 10 s) until a query of the library answers $2.
stored() {
  n=0
  until [ "$(sqlite3 lib.cvl "$1" 2>/dev/null)" = "$2" ]; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "$3: $(sqlite3 lib.cvl "$1")"
    sleep 0.1
  done
}

sh "$src/tests/app/browser/build_library.sh" "$bin/corv-libtool" lib.cvl || fail "the library"
start_openbox

# Soft and Hard copied; Soft alone selected; where Soft and Lead stand.
cat >setup.script <<'SCRIPT'
do reveal Instruments/Bass/Soft
do select Instruments/Bass/Soft;Instruments/Bass/Hard
do copy
do select Instruments/Bass/Soft
do where Instruments/Bass/Soft
do where Instruments/Lead
SCRIPT
"$bin/corv-ui-demo" --fixture browser --library lib.cvl --script setup.script --present --log x.log >x.out 2>&1 &
demo=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^Corvane 4\$" | head -1)
[ -n "$wid" ] || fail "no browser window"
logged '^where Instruments/Lead '
sleep 0.3

# The clipboard holds the copied node ids in the tree's order (by name),
# each followed by one blank.
sqlite3 lib.cvl "SELECT id FROM Arbre WHERE parent = 20 AND nom IN ('Hard', 'Soft') ORDER BY nom" |
  tr '\n' ' ' >expected.list
xclip -o -selection clipboard -t application/x-corvane-cvdb >clipboard.list || fail "no library items on the clipboard"
cmp expected.list clipboard.list || fail "the clipboard holds \"$(cat clipboard.list)\", not \"$(cat expected.list)\""

import -window "$wid" browser.png || fail "screenshot"

# Soft dragged onto Lead: the drop moves it there.
set -- $(grep '^where Instruments/Bass/Soft ' x.log)
sx=$3 sy=$4
set -- $(grep '^where Instruments/Lead ' x.log)
lx=$3 ly=$4
drag() {
  xdotool mousemove --window "$wid" "$sx" "$sy" mousedown 1
  for step in 1 2 3 4 5 6; do
    sleep 0.1
    xdotool mousemove --window "$wid" "$sx" $((sy + (ly - sy) * step / 6))
  done
  sleep 0.3
  xdotool mouseup 1
}
drag
# A loaded server can drop the press; the gesture is made once more then.
n=0
until [ "$(sqlite3 lib.cvl "SELECT parent FROM Arbre WHERE nom = 'Soft'")" = 24 ] || [ $n -ge 30 ]; do
  n=$((n + 1)); sleep 0.1
done
[ $n -lt 30 ] || drag
stored "SELECT parent FROM Arbre WHERE nom = 'Soft'" 24 "Soft's parent after the drag onto Lead"

# "Show Imports", the seventh item (items are 20 pixels from 4 below the menu's top).
xdotool mousemove --window "$wid" 100 10 click 1
menu=$(timeout 5 xdotool search --sync --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no filter menu"
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + 30)) $((Y + 4 + 6 * 20 + 10)) click 1
logged '^filter 6$'
sleep 0.3
import -window "$wid" imports.png || fail "screenshot"
"$bin/x11_helper" close "$wid" || fail "close the browser window"
n=0
while kill -0 "$demo" 2>/dev/null; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "the demo did not end"
  sleep 0.1
done
sed -n '/^filter 6$/,$p' x.log | grep '^row' >imports.rows
printf '%s\n' 'row 0 0 Imports' | diff - imports.rows || fail "Show Imports lists more than the imports root"
kill "$wm"
echo "browser x11: passed"
