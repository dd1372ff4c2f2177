#!/bin/sh
# The bench under a window manager on a virtual X server: corv-ui-demo
# --present driven by xdotool through the gestures of bench_session.script
# (the modules pasted with Control+V from another program's clipboard) writes
# after every release, key and menu command the same dump as the headless
# run, and shows the same pictures after wiring, undo and redo. Builder items
# on the clipboard that are too short or whose length lies are not pasted.
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   bench_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox xclip import compare python3 sha256sum
x11_enter "$@"
set -u
x11_home "$out"
mkdir -p headless present clip || exit 1
fixtures="$src/tests/builder/fixtures/bench"

# FILE's layout text as another program puts it on the clipboard: a 32-bit
# length (the text's + 4, this machine's order), then the text.
#   builder_item LAYOUT-FILE OUT-FILE
builder_item() {
  python3 -c 'import struct, sys; t = open(sys.argv[1], "rb").read(); open(sys.argv[2], "wb").write(struct.pack("=I", len(t) + 4) + t)' "$1" "$2"
}

# Offers FILE's bytes as a builder item on the CLIPBOARD selection.
offer() {
  xclip -i -selection clipboard -t application/x-corvane-bldr "$1" || fail "xclip $1"
  sleep 0.3
}

# Starts corv-ui-demo presenting the bench in the current folder; $demo, $wid.
present() {
  "$bin/corv-ui-demo" --fixture bench --script "$1" --present --log session.log >session.out 2>&1 &
  demo=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name "Corvane 4" | head -1)
  [ -n "$wid" ] || fail "no window for the bench"
  xdotool windowactivate --sync "$wid" 2>/dev/null
  sleep 0.5
}

at() { xdotool mousemove --window "$wid" "$1" "$2"; }
click() { at "$1" "$2"; xdotool click 1; sleep 0.15; }
apart() { sleep 0.6; }  # two presses on one spot further apart than a double click
drag() {  # X1 Y1 X2 Y2 [MODIFIER]: four steps, as the script's drag
  [ -n "${5:-}" ] && xdotool keydown "$5"
  at "$1" "$2"; xdotool mousedown 1
  for i in 1 2 3 4; do at $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4)); sleep 0.05; done
  xdotool mouseup 1
  [ -n "${5:-}" ] && xdotool keyup "$5"
  sleep 0.15
}
key() { xdotool key --window "$wid" "$1"; sleep 0.1; }
shot() { sleep 0.5; import -window "$wid" "$1" || fail "screenshot $1"; }

# The headless reference.
cp "$fixtures"/*.layout headless/
(cd headless && "$bin/corv-ui-demo" --fixture bench --script "$src/tests/builder/bench_session.script" \
  --log session.log >session.out 2>&1) || fail "headless run"

# The same gestures on the presented bench.
start_openbox
cd present || exit 1
printf 'do autodump\n' >autodump.script
builder_item "$fixtures/four_modules.layout" four.bldr
builder_item "$fixtures/inlet_outlet.layout" inout.bldr
present autodump.script
offer four.bldr
key ctrl+v
click 400 400
drag 50 50 64 224
drag 110 50 184 224
drag 50 110 324 224
drag 110 110 464 224
click 206 224
at 230 300; sleep 0.1
click 230 300
at 260 320; sleep 0.1
click 260 320
at 301 213; sleep 0.1
click 301 213
drag 250 320 250 360
shot wiring.png
drag 100 100 50 300
drag 150 150 350 300 shift
key Right
key Right
key Down
key ctrl+z
# Past the right edge: the bench scrolls on the window's ticks to its end.
click 464 224
apart
at 464 224; xdotool mousedown 1; at 520 224; sleep 0.05; at 700 224
n=0
until grep -q '^edge scroll stopped at 1423 0$' session.log; do  # 143 ticks of 50 ms, or more on a busy machine
  n=$((n + 1)); [ $n -gt 300 ] && fail "the bench did not scroll to its end"
  sleep 0.1
done
xdotool mouseup 1
sleep 0.6
at 300 300; xdotool click --repeat 160 --delay 5 6
sleep 0.3
offer inout.bldr
key ctrl+v
click 462 340
key Escape
apart
click 462 340
click 517 340
alert=$(timeout 5 xdotool search --sync --onlyvisible --name "Warning" | head -1)
[ -n "$alert" ] || fail "no alert for an inlet wired to an outlet"
xdotool windowactivate --sync "$alert" 2>/dev/null
xdotool key --window "$alert" Return
sleep 0.5
xdotool windowactivate --sync "$wid" 2>/dev/null
key Delete
at 600 30  # off the modules, so that no help tag stands in the shots
for i in 1 2 3 4 5 6 7 8 9 10 11; do
  key ctrl+z
  [ $i = 2 ] && shot undo.png
done
for i in 1 2 3 4 5 6 7 8 9 10 11; do
  key ctrl+y
  [ $i = 8 ] && shot redo.png
done
"$bin/x11_helper" close "$wid" || fail "close the bench window"
finish $demo "the presented session"
cd .. || exit 1

# Every dump, in order, equals the headless one.
count=$(ls headless/event-*.dump 2>/dev/null | wc -l)
[ "$count" -gt 40 ] || fail "the headless run wrote only $count dumps"
[ "$(ls present/event-*.dump 2>/dev/null | wc -l)" = "$count" ] ||
  fail "$(ls present/event-*.dump | wc -l) dumps under X, $count headless"
for f in headless/event-*.dump; do
  cmp -s "$f" "present/${f#headless/}" || { diff "$f" "present/${f#headless/}" | head -20; fail "${f#headless/} differs"; }
done
grep -q '^alert Warning: It is not possible to connect an inlet to an outlet\.$' present/session.log ||
  fail "the refusal's alert is not in the log"
for shot in wiring undo redo; do
  differing=$(compare -metric AE -fuzz 2% "present/$shot.png" "headless/$shot.png" null: 2>&1)
  [ "$differing" = "0" ] || fail "$shot.png differs in $differing pixels"
done

# Builder items that hold no builder data: none pastes, and the layout stays
# as it was; the well-formed one pastes its four modules.
cd clip || exit 1
printf 'do autodump\n' >autodump.script
builder_item "$fixtures/four_modules.layout" valid.bldr
size=$(($(wc -c <"$fixtures/four_modules.layout") + 4))
python3 - "$fixtures/four_modules.layout" "$size" <<'EOF' || fail "items"
import struct, sys
text = open(sys.argv[1], "rb").read()
size = int(sys.argv[2])
items = {"empty": b"", "one": b"\x07", "three": b"\x07\x00\x00", "length3": struct.pack("=I", 3) + text,
         "past": struct.pack("=I", size + 1) + text, "all": struct.pack("=I", 0xFFFFFFFF) + text}
for name, data in items.items():
    open(name + ".bldr", "wb").write(data)
EOF
present autodump.script
# The newest dump's layout, less the modified mark that any paste command sets.
layout() { sed -e '/^state /,$d' -e '/^changed_state=/d' "$(ls event-*.dump | tail -1)" | sha256sum; }
key Escape
before=$(layout)
for item in empty one three length3 past all; do
  offer $item.bldr
  key ctrl+v
  key Escape  # a dump of its own, whatever the paste did
  [ "$(layout)" = "$before" ] || fail "the $item item pasted something"
done
offer valid.bldr
key ctrl+v
key Escape
[ "$(layout)" != "$before" ] || fail "the valid item did not paste"
grep -c '^\[Node\]' "$(ls event-*.dump | tail -1)" | grep -qx 4 || fail "the valid item did not paste four modules"
"$bin/x11_helper" close "$wid" || fail "close the bench window"
finish $demo "the clipboard session"
kill $wm 2>/dev/null
echo "bench under X: $count dumps equal, three pictures equal, bad builder items refused"
