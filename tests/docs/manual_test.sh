#!/bin/sh
# The built manual and quick reference as a reader gets them: both PDFs open
# with pdftotext and hold every chapter's and section's title; the quick
# reference is one or two pages; every code block that includes a file names
# one that exists, and every MOM example of the manual compiles with momc
# --check and renders with corv-render (the tone example at 440 Hz, then
# 659 Hz, its pitches from the note numbers); the synced delay's steps echo
# as late as the manual and the module reference say; every picture the chapters show
# is in the PDF at its size, pixel for pixel (hash of the RGB pixels).
#   manual_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
for tool in pdftotext pdfinfo pdfimages convert sox /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
set -u
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out" && cd "$out" || exit 1
manual_dir="$src/docs/manual"
manual="$bin/resources/Corvane Manual.pdf"
quick="$bin/resources/Corvane - Quick Reference.pdf"

# 1. Both open, and hold their titles.
for pdf in "$manual" "$quick"; do
  [ -s "$pdf" ] || fail "no $pdf"
done
pdftotext -layout "$manual" manual.txt || fail "pdftotext cannot read the manual"
pdftotext -layout "$quick" quick.txt || fail "pdftotext cannot read the quick reference"
# Titles as the reader sees them: pdftotext keeps their words, possibly split
# over lines, so spaces are squeezed out on both sides.
has() { tr -d ' \n' <"$2" | grep -qF -- "$(printf '%s' "$1" | tr -d ' ')"; }
n=0
for chapter in "$manual_dir"/[0-9][0-9]-*.md; do
  title=$(sed -n 's/^# //p' "$chapter" | head -1)
  [ -n "$title" ] || fail "$chapter has no title"
  has "$title" manual.txt || fail "the manual lacks the chapter \"$title\""
  n=$((n + 1))
done
[ $n -ge 14 ] || fail "only $n chapters"
for section in Keys "On the bench" "On the panels" Menus; do
  has "$section" quick.txt || fail "the quick reference lacks \"$section\""
done
pages=$(pdfinfo "$quick" | awk '/^Pages:/ {print $2}')
[ "$pages" -ge 1 ] && [ "$pages" -le 2 ] || fail "the quick reference has $pages pages"
has "Corvane - Quick Reference" quick.txt || fail "the quick reference has no title"

# 2. The included files exist and the examples work.
grep -ho 'include="[^"]*"' "$manual_dir"/*.md | sed 's/include="//; s/"$//' | sort -u >included.txt
[ -s included.txt ] || fail "the manual includes no example"
while read -r f; do
  [ -f "$src/$f" ] || fail "the manual includes the missing $f"
  # The PDF shows the file itself: its longest line is in the text.
  longest=$(awk 'length > length(l) { l = $0 } END { print l }' "$src/$f")
  has "$longest" manual.txt || fail "the manual does not show $f (\"$longest\")"
done <included.txt
for mom in "$manual_dir"/examples/*.mom; do
  name=$(basename "$mom" .mom)
  grep -qx "docs/manual/examples/$name.mom" included.txt || fail "$name.mom is not shown in the manual"
  "$bin/momc" --check "$mom" >"$name.check" 2>&1 || fail "momc --check $name.mom: $(cat "$name.check")"
  state="$manual_dir/examples/$name-state.txt"
  set -- "$mom" --notes "$manual_dir/examples/tone-notes.txt" --dry --out "$name.wav"
  [ -f "$state" ] && set -- "$@" --state "$state"
  "$bin/corv-render" "$@" >"$name.render" 2>&1 || fail "corv-render $name.mom: $(cat "$name.render")"
  peak=$(sox "$name.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
  awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p < 1.0) }' || fail "$name.wav peaks at $peak"
done
/usr/bin/python3 - tone.wav <<'PY' || fail "tone.wav's pitches"
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
rate = w.getframerate()
x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, w.getnchannels())[:, 0] / 32768.0
for start, note in ((0.1, 69), (0.7, 76)):
    part = x[int(start * rate):int((start + 0.3) * rate)]
    spectrum = np.abs(np.fft.rfft(part * np.hanning(len(part)), 8 * len(part)))
    peak = np.fft.rfftfreq(8 * len(part), 1.0 / rate)[np.argmax(spectrum)]
    want = 440.0 * 2 ** ((note - 69) / 12.0)
    print("note %d: %.1f Hz (want %.1f)" % (note, peak, want))
    if abs(peak - want) > 0.01 * want:
        sys.exit(1)
PY

# The steps of the synced delays, as the manual and the module reference
# give them: at 120 BPM step 2 is a sixteenth note (0.125 s), step 3 a third
# of a beat (1/6 s), step 7 a beat (0.5 s). A click through the master
# chain's ping-pong delay, synced to the transport, the reverb bypassed: its
# first echo comes that late.
printf '0.0 69 100 0.03\n' >click.txt
"$bin/corv-render" "$manual_dir/examples/tone.mom" --notes click.txt --write-bus-state bus.txt --seconds 0.1 \
  --out bus.wav >bus.out 2>&1 || fail "corv-render --write-bus-state: $(cat bus.out)"
# With the sync switch off, the steps do not count: the free delay of 22050
# samples (0.5 s) holds.
for case in "2 0.125 1" "3 0.16667 1" "7 0.5 1" "3 0.5 0"; do
  set -- $case
  sed -e "s/^\( *steps_param *\)[0-9]*/\1$1/" -e "s/^\( *sync  *\)0$/\1$3/" \
    -e '/reverberator/,/}/s/^\( *bypass *\)0/\11/' bus.txt >"bus-$1-$3.txt"
  grep -q "steps_param *$1\$" "bus-$1-$3.txt" || fail "no steps_param line in the bus state"
  "$bin/corv-render" "$manual_dir/examples/tone.mom" --state "$manual_dir/examples/tone-state.txt" --notes click.txt \
    --bus-state "bus-$1-$3.txt" --seconds 1 --out "echo-$1-$3.wav" >"echo-$1-$3.out" 2>&1 ||
    fail "corv-render with steps $1: $(cat "echo-$1-$3.out")"
  /usr/bin/python3 - "echo-$1-$3.wav" "$2" <<'PY' || fail "step $1 (sync $3) does not echo after $2 s"
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
rate = w.getframerate()
x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).reshape(-1, w.getnchannels()).astype(float)
level = np.abs(x).sum(axis=1)
loud = np.where(level > 0.1 * level.max())[0]
onsets = [loud[0]] + [loud[i] for i in range(1, len(loud)) if loud[i] - loud[i - 1] > 0.05 * rate]
lag = (onsets[1] - onsets[0]) / rate if len(onsets) > 1 else None
print("echo after %s s (want %s)" % (lag, sys.argv[2]))
sys.exit(0 if lag is not None and abs(lag - float(sys.argv[2])) < 0.005 else 1)
PY
done

# 3. The pictures: in the PDF in the chapters' order, each at its size and
# with its pixels.
for chapter in "$manual_dir"/[0-9][0-9]-*.md; do
  grep -o '](images/[^)]*\.png)' "$chapter" | sed 's/](//; s/)$//'
done >pictures.txt
pdfimages -list "$manual" | awk 'NR > 2 {print $4 "x" $5}' >pdf-sizes.txt
mkdir -p extracted && pdfimages -png "$manual" extracted/img || fail "pdfimages"
[ "$(wc -l <pictures.txt)" = "$(wc -l <pdf-sizes.txt)" ] ||
  fail "the chapters show $(wc -l <pictures.txt) pictures, the PDF holds $(wc -l <pdf-sizes.txt)"
pixels() { convert "$1" -alpha off -depth 8 rgb:- | sha256sum | cut -c1-64; }
i=0
while read -r picture; do
  extracted=$(ls extracted/img-*.png | sed -n "$((i + 1))p")
  size=$(identify -format '%wx%h' "$manual_dir/$picture")
  [ "$size" = "$(sed -n "$((i + 1))p" pdf-sizes.txt)" ] || fail "$picture is $size, the PDF's picture $i is not"
  [ "$(pixels "$manual_dir/$picture")" = "$(pixels "$extracted")" ] || fail "the PDF's picture $i is not $picture"
  i=$((i + 1))
done <pictures.txt
echo "manual: $n chapters, $(wc -l <included.txt) included files, $i pictures"
