#!/bin/sh
# The Audio Unit view in au-test-host's X11 window, on a 1280 x 800 virtual
# X server under openbox, driven by xdotool:
# - type 1 (no window-type file, a compositing host): the editor is a child
#   of the host's window at the pane, 75 % of the screen (screenshot kept);
#   a second view of the same unit answers 6002 with its warning, and the
#   first still shows;
# - "AuWindowType.txt" = 2: the pane is the 300 x 225 placeholder, the
#   plug-in window "Corvane" opens; closed as a window manager asks, a click on the
#   placeholder opens it again;
# - = 3: the plug-in window is transient for the host's window
#   (WM_TRANSIENT_FOR), over the pane, and follows the host when it moves;
# - the unit released while its view is open: the view closes later, cleanly.
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   au_view_x11_test.sh BIN-DIR OUT-DIR
bin=$(cd "$1" && pwd) out=$2
. "$(cd "$(dirname "$0")/../.." && pwd)/support/x11_session.sh"
x11_require xvfb-run xdotool xprop xwininfo openbox import convert
x11_enter "$@"
set -u
x11_home "$out"
start_openbox
host="$bin/au-test-host"
plugin="$bin/Corvane 4 AU.so"
types="$XDG_DATA_HOME/Kytmark Systems"
mkdir -p "$types"

# The absolute upper-left corner of a window: "X Y".
corner() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}
# The window's corner once it stands at X Y, or after 5 s where it stands
# then: a window manager under load places a new window late.
corner_at() {
  n=0
  while [ "$(corner "$1")" != "$2 $3" ] && [ $n -lt 50 ]; do
    n=$((n + 1))
    sleep 0.1
  done
  corner "$1"
}
# A pixel of a screenshot as "R,G,B".
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# ---- Type 1, and a second view refused.
"$host" "$plugin" --view --secs 6 --second-view >t1.out 2>t1.err &
pid=$!
logged '^ready' t1.out
grep -qx 'view=0 960 600' t1.out || fail "type 1 view: $(grep '^view=' t1.out)"
grep -qx 'second_view=6002' t1.out || fail "the second view: $(grep '^second_view=' t1.out)"
grep -q 'Corvane window is already open. Corvane does not support multiple views on the same Audio Unit.' t1.err ||
  fail "no warning for the second view: $(cat t1.err)"
hostid=$(sed -n 's/^host_window=//p' t1.out)
sleep 1.5
xwininfo -children -id "$hostid" | grep -q '960x600+20+20' || fail "no editor inside the host's window"
import -window "$hostid" type1.png
# The first view still draws: the pane is not one flat colour.
spread=$(convert type1.png -crop 960x600+20+20 -format '%[fx:standard_deviation]' info:)
awk "BEGIN {exit !($spread > 0.05)}" || fail "the type 1 editor is blank ($spread)"
finish $pid "the type 1 host"

# ---- Type 2: the placeholder, the plug-in window, a click opens it again.
echo 2 >"$types/AuWindowType.txt"
"$host" "$plugin" --view --secs 12 >t2.out 2>t2.err &
pid=$!
logged '^ready' t2.out
grep -qx 'view=0 300 225' t2.out || fail "type 2 view: $(grep '^view=' t2.out)"
hostid=$(sed -n 's/^host_window=//p' t2.out)
w=$(window Corvane)
[ -n "$w" ] || fail "type 2: no plug-in window"
sleep 1
xwininfo -children -id "$hostid" | grep -q '300x225+20+20' || fail "no placeholder in the host's window"
"$bin/x11_helper" close "$w" || fail "close the plug-in window"
gone '^Corvane$' "the plug-in window did not close"
xdotool windowraise "$hostid"
sleep 0.5
import -window "$hostid" type2.png
# The placeholder's dark panel, its frame's corner left alone.
set -- $(pixel type2.png 60 200 | tr ',' ' ')
[ "$1" -lt 60 ] && [ "$2" -lt 60 ] && [ "$3" -lt 80 ] || fail "no placeholder picture at the pane: $1 $2 $3"
xdotool mousemove --window "$hostid" 170 200 click 1
w=$(window Corvane)
[ -n "$w" ] || fail "a click on the placeholder opened no plug-in window"
finish $pid "the type 2 host" 20   # it runs 12 s, most of them after this point

# ---- Type 3: kept over the host's window.
echo 3 >"$types/AuWindowType.txt"
"$host" "$plugin" --view --secs 8 >t3.out 2>t3.err &
pid=$!
logged '^ready' t3.out
hostid=$(sed -n 's/^host_window=//p' t3.out)
w=$(window Corvane)
[ -n "$w" ] || fail "type 3: no plug-in window"
sleep 1
xprop -id "$w" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$hostid")" ||
  fail "not transient for the host: $(xprop -id "$w" WM_TRANSIENT_FOR)"
set -- $(corner "$hostid")
hx=$1 hy=$2
set -- $(corner_at "$w" $((hx + 20)) $((hy + 20)))
[ "$1" -eq $((hx + 20)) ] && [ "$2" -eq $((hy + 20)) ] || fail "not over the pane: $1 $2, host at $hx $hy"
xdotool windowmove "$hostid" 150 100
sleep 1
set -- $(corner "$hostid")
hx=$1 hy=$2
set -- $(corner_at "$w" $((hx + 20)) $((hy + 20)))
[ "$1" -eq $((hx + 20)) ] && [ "$2" -eq $((hy + 20)) ] || fail "did not follow the host: $1 $2, host at $hx $hy"
import -window root type3.png
finish $pid "the type 3 host"

# ---- The unit released while its view is open.
rm -f "$types/AuWindowType.txt"
"$host" "$plugin" --view --secs 3 --release-unit-first >t4.out 2>t4.err &
pid=$!
finish $pid "the host releasing its unit first"
[ "$(grep -x -e unit_closed -e view_closed t4.out | tr '\n' ' ')" = "unit_closed view_closed " ] ||
  fail "release order: $(cat t4.out)"
kill "$wm"
echo ok
