#!/bin/sh
# The bench's exchanges with the user and with other programs, under openbox
# on a virtual X server, driven by xdotool:
#   1. a help tag over a module shows in its own "Corvane help tag" window,
#      drawn (not a black box);
#   2. a right click on a module pops up the eleven context commands in order;
#      "Module Settings" chosen there opens the beam's dialog with four rows
#      made at run time and the buttons four pitches lower; two values out of
#      range bring one warning with both sentences, the corrected ones one
#      "Module Settings" step, which Control+Z undoes;
#   3. modules copied in one corv-ui-demo are pasted three times in another
#      through the CLIPBOARD, 16, 32 and 48 units on; the builder item read
#      with xclip holds its length (the text's + 4) and the text without NUL,
#      and no inlet;
#   4. module types exported by corv-libtool (the exchange writer) and dropped
#      from another program (xdnd_peer, "application/x-corvane-txml") land at
#      the drop point and 16 on; an instrument, a folder, a preset and a MIDI
#      link are refused.
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   bench_exchange_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox xclip import convert python3 sqlite3
x11_enter "$@"
set -u
x11_home "$out"
start_openbox

# Starts corv-ui-demo presenting the bench with SCRIPT, logging to LOG; $demo,
# and $wid its window (a visible "Corvane 4" other than OTHER-WINDOW).
#   present SCRIPT LOG [OTHER-WINDOW]
present() {
  "$bin/corv-ui-demo" --fixture bench --script "$1" --present --log "$2" >"$2.out" 2>&1 &
  demo=$!
  wid=
  n=0
  while [ -z "$wid" ]; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "no bench window for $1"
    for w in $(xdotool search --onlyvisible --name '^Corvane 4$' 2>/dev/null); do
      [ "$w" != "${3:-}" ] && wid=$w
    done
    sleep 0.1
  done
  xdotool windowactivate --sync "$wid" 2>/dev/null
  sleep 0.5
}
key() { xdotool key --window "$wid" "$1"; sleep 0.2; }
# Waits (10 s) for a visible window whose title matches NAME; $found, its id.
popup() {
  found=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1)
  [ -n "$found" ] || fail "no window \"$1\""
}
# The "[Node]" positions of a layout or dump file, "x y" a line.
positions() { sed -n 's/^pos=(\([0-9-]*\), \([0-9-]*\))$/\1 \2/p' "$1"; }

cat >beam.layout <<'EOF'
[Node]
name=b
id_number=0
pos=(10, 10)
type=beam

EOF
printf 'do clip %s\nmenu past\nclick 400 400\n' "$PWD/beam.layout" >beam.script

# ---- 1 and 2: help tag, context menu, settings, undo
present beam.script one.log
# The beam was pasted at (26, 26); its body's middle.
xdotool mousemove --window "$wid" 40 40 sleep 0.2 mousemove --window "$wid" 42 42
popup "^Corvane help tag$"; tag=$found
sleep 0.5
import -window "$tag" tag.png || fail "screenshot tag.png"
logged '^tag Beam' one.log
# Drawn: the tag's pale yellow, not black.
mean=$(convert tag.png -colorspace Gray -format '%[fx:mean]' info:)
python3 -c "import sys; sys.exit(0 if float('$mean') > 0.6 else 1)" || fail "the help tag is dark ($mean)"

xdotool mousemove --window "$wid" 40 40 click 3
popup "^Corvane menu$"; menu=$found
sleep 0.5
import -window "$menu" menu.png || fail "screenshot menu.png"
logged '^popup ' one.log
items=$(sed -n 's/^popup //p' one.log | tail -1)
# "MoSe", "open", "Loca", a separator, "undo", "redo", "cut ", "copy",
# "past", "clea", "sall": a built-in module opens nothing, nothing is undone yet.
[ "$items" = "Module Settings|(Open)|Locate in Library|-|Undo Paste|(Can't Redo)|Cut|Copy|Paste|Delete|Select All" ] ||
  fail "the context menu: $items"
# Items are 20 pixels high from 4 below the menu's top: the first.
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + 30)) $((Y + 4 + 10)) click 1
popup '^Beam "b" Settings$'; dialog=$found
sleep 0.5
import -window "$dialog" rows.png || fail "screenshot rows.png"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# The NIB's dialog is 204 high with its buttons at 170; six shown arguments
# make four more rows of 30.
[ "$HEIGHT" = $((204 + 4 * 30)) ] || fail "the dialog is $HEIGHT high"
ok() { xdotool mousemove --window "$dialog" 340 $((180 + 4 * 30)) click 1; }
# Length (m) takes 0.01 to 1000, Frequency (Hz) 1 to 10000.
field 295 110 5000
field 295 140 20000
ok
popup "^Warning$"; warning=$found
sleep 0.3
xdotool key --window "$warning" Return
gone "^Warning$" "the warning stays"
grep -qxF 'alert Warning: The value for Length (m) must be between 0.01 and 1000.\n\nThe value for Frequency (Hz) must be between 1 and 10000.' one.log ||
  fail "the refusal: $(grep '^alert' one.log)"
[ "$(grep -c '^alert Warning' one.log)" = 1 ] || fail "more than one warning"
xdotool search --onlyvisible --name '^Beam "b" Settings$' >/dev/null || fail "the dialog closed after the refusal"
field 295 110 2.5
field 295 140 440
ok
gone '^Beam "b" Settings$' "the dialog stays after OK"
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 0.3
key ctrl+z
"$bin/x11_helper" close "$wid" || fail "close the bench window"
finish $demo "the settings session"
grep -q '^bench undo 1 redo 1$' one.log || fail "undo counts: $(grep '^bench undo' one.log)"
grep -q '^bench Redo Module Settings$' one.log || fail "the undone step: $(grep '^bench Redo' one.log)"
grep -q '^bench Undo Paste$' one.log || fail "the step before: $(grep '^bench Undo' one.log)"

# ---- 3: copy in one program, paste three times in another
cat >mixed.layout <<'EOF'
[Node]
name=kbd
id_number=0
pos=(10, 10)
type=keyboard

[Node]
name=osc
id_number=1
pos=(70, 10)
type=vco

[Node]
name=in
id_number=2
pos=(130, 10)
type=inlet_1

[Connection]
in_node=0
out_node=1

[Connection]
in_node=2
out_node=1
in_slot=0
out_slot=1

EOF
printf 'do clip %s\nmenu past\nmenu sall\nmenu copy\n' "$PWD/mixed.layout" >copy.script
present copy.script copy.log
first=$wid
copier=$demo
logged '^menu copy' copy.log
sleep 0.5
xclip -o -selection clipboard -t application/x-corvane-bldr >copied.bldr || fail "no builder item on the clipboard"
python3 - copied.bldr copied.layout <<'EOF' || fail "the builder item"
import struct, sys
data = open(sys.argv[1], "rb").read()
(length,) = struct.unpack("=I", data[:4])
text = data[4:]
assert length == len(text) + 4, (length, len(text))
assert b"\0" not in text, "a NUL in the text"
assert b"type=inlet" not in text, "an inlet was copied"
assert text.count(b"[Node]") == 2, text
open(sys.argv[2], "wb").write(text)
EOF
printf 'do autodump\n' >paste.script
present paste.script paste.log "$first"
key ctrl+v
key ctrl+v
key ctrl+v
"$bin/x11_helper" close "$wid" || fail "close the pasting bench"
finish $demo "the pasting session"
"$bin/x11_helper" close "$first" || fail "close the copying bench"
finish $copier "the copying session"
positions copied.layout >copied.pos
last=$(ls event-*.dump | tail -1)
positions "$last" >pasted.pos
# The three pastes hold the copied modules 16, 32 and 48 units down and right.
python3 - copied.pos pasted.pos <<'EOF' || fail "the pasted places"
import sys
copied = [tuple(map(int, l.split())) for l in open(sys.argv[1])]
pasted = [tuple(map(int, l.split())) for l in open(sys.argv[2])]
expected = [(x + step, y + step) for step in (16, 32, 48) for x, y in copied]
assert sorted(pasted) == sorted(expected), (copied, pasted)
EOF
rm -f event-*.dump

# ---- 4: module types dropped from another program
L="$bin/corv-libtool"
"$L" lib.cvl init >/dev/null && "$L" lib.cvl upgrade >/dev/null || fail "the library"
"$L" lib.cvl module-create 3 VCO vco Sources >/dev/null || fail "the vco type"
"$L" lib.cvl module-create 3 VCA vca Amps >/dev/null || fail "the vca type"
"$L" lib.cvl patch-create 2 Bass --source=b >/dev/null || fail "the instrument"
node() { sqlite3 lib.cvl "SELECT id FROM Arbre WHERE nom = '$1' AND type = $2"; }
vco=$(node VCO 8) vca=$(node VCA 8) inst=$(node Bass 7)
[ -n "$vco" ] && [ -n "$vca" ] && [ -n "$inst" ] || fail "the library items: $vco $vca $inst"
bass=$(sqlite3 lib.cvl "SELECT item FROM Arbre WHERE id = $inst")
"$L" lib.cvl add 2 13 0 Folder >/dev/null || fail "the folder"
"$L" lib.cvl preset-create "$inst" Soft "$bass" --source=p >/dev/null || fail "the preset"
"$L" lib.cvl midilink-create "$inst" Map "$bass" --source=m >/dev/null || fail "the links"
folder=$(node Folder 13) preset=$(node Soft 9) links=$(node Map 12)
"$L" lib.cvl export types.txml --raw "$vco" "$vca" || fail "export the types"
for item in instrument:$inst folder:$folder preset:$preset links:$links; do
  "$L" lib.cvl export "${item%%:*}.txml" --raw --no-sub-items "${item#*:}" || fail "export the $item"
done
present paste.script drop.log
# The root point of the bench's (200, 150).
xdotool mousemove --window "$wid" 200 150
eval "$(xdotool getmouselocation --shell)"
# Only module types and sub-patches are taken.
for refused in instrument folder preset links; do
  "$bin/xdnd_peer" drop "$wid" "$X" "$Y" - --offer-file application/x-corvane-txml $refused.txml \
    >$refused.out || fail "the $refused drop"
  grep -qx 'status accept=0' $refused.out || fail "the $refused: $(cat $refused.out)"
done
"$bin/xdnd_peer" drop "$wid" "$X" "$Y" - --offer-file application/x-corvane-txml types.txml \
  >types.out || fail "the types drop"
grep -qx 'status accept=1' types.out || fail "the types: $(cat types.out)"
grep -qx 'finished 1' types.out || fail "the types' drop: $(cat types.out)"
sleep 0.5
"$bin/x11_helper" close "$wid" || fail "close the dropping bench"
finish $demo "the dropping session"
sed -n 's/^bench //p' drop.log >dropped.layout
# Each box's centre at the drop point, then 16 on (boxes of 48: corner at -23).
[ "$(grep -c '^type=' dropped.layout)" = 2 ] || fail "dropped: $(grep '^type=' dropped.layout)"
positions dropped.layout | sort -n >dropped.pos
printf '%s\n' '177 127' '193 143' | diff - dropped.pos || fail "the dropped places"
grep -q '^bench Undo Drop$' drop.log || fail "the drop step: $(grep '^bench Undo' drop.log)"
kill $wm 2>/dev/null
echo "bench exchanges under X: help tag, context menu, settings and undo, clipboard between programs, drops passed"
