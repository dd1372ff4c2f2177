#!/bin/sh
# The instrument document's interface in corv-ui-demo's "document" fixture.
# Headless: the mode scenario with its compiles counted (an edited bench
# compiles once at the switch to the player, a switch back and forth without
# an edit compiles nothing, a voice count set in the builder waits for the
# next switch). Under a window manager on a virtual X server: clicks on the
# mode button show the player, then the builder, with one compile between,
# and each view is captured. Exit 77 (skipped) when a tool is missing or no
# X server can start.
#   document_ui_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox import
x11_enter "$@"
set -u
x11_home "$out"
mkdir -p headless present || exit 1

# The log's document lines, without the menu bar and notifications.
lines() { grep -E '^(compile|mode|voices|document)' "$1"; }

# Headless: the scenario and its expected log, written from the rules.
cd headless || exit 1
cat >mode.script <<'SCRIPT'
do edit
do mode
do mode
do mode
do edit
do mode
do voices 2
do mode
do mode
close
SCRIPT
"$bin/corv-ui-demo" --fixture document --script mode.script --log session.log >session.out 2>&1 ||
  fail "headless run: $(cat session.out)"
cat >expected.log <<'LOG'
compile 1
document mode 0 compiles 1
compile 2
mode 1 compiles 2 panels 3 title Show Builder
mode 0 compiles 2 panels 3 title Show Player
mode 1 compiles 2 panels 3 title Show Builder
mode 0 compiles 2 panels 3 title Show Player
voices 2 pending 1 compiles 2
compile 3
mode 1 compiles 3 panels 3 title Show Builder
mode 0 compiles 3 panels 3 title Show Player
LOG
lines session.log >actual.log
cmp -s expected.log actual.log || { diff expected.log actual.log; fail "the headless scenario"; }
cd .. || exit 1

# Presented: the mode button clicked twice after one edit.
start_openbox
cd present || exit 1
printf 'do edit\n' >edit.script
"$bin/corv-ui-demo" --fixture document --script edit.script --present --log session.log >session.out 2>&1 &
demo=$!
wid=$(window "Corvane 4")
[ -n "$wid" ] || fail "no window for the document: $(cat session.out)"
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 0.5
# Waits (up to 10 s) for a line in the log.
await() {
  n=0
  until grep -qx "$1" session.log; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "no \"$1\" in the log"
    sleep 0.1
  done
}
xdotool mousemove --window "$wid" 40 12 click 1
await "mode 1 compiles 2 panels 3 title Show Builder"
xdotool mousemove --window "$wid" 600 460
sleep 0.5
import -window "$wid" player.png || fail "screenshot player.png"
xdotool mousemove --window "$wid" 40 12 click 1
await "mode 0 compiles 2 panels 3 title Show Player"
xdotool mousemove --window "$wid" 600 460
sleep 0.5
import -window "$wid" builder.png || fail "screenshot builder.png"
"$bin/x11_helper" close "$wid" || fail "close the document window"
finish "$demo" "the presented session"
[ "$(grep -c '^compile ' session.log)" = 2 ] || fail "compiles: $(grep '^compile ' session.log | tr '\n' ' ')"
kill $wm 2>/dev/null
echo "document interface: headless scenario and presented switches passed"
