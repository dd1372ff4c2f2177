#!/bin/sh
# The manual's pictures are the current program's: scripts/manual_screenshots.sh
# takes them again from build/bin/corvane under Xvfb, and each must match the
# picture the PDF holds by size and by a hash of its pixels, outside the
# rectangles of read-outs that move by themselves (listed in shots.txt).
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   manual_pictures_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
for tool in pdfimages convert identify; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
set -u
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out" || exit 1
sh "$src/scripts/manual_screenshots.sh" "$bin" "$out/shots" >"$out/shots.log" 2>&1
rc=$?
[ $rc = 77 ] && { cat "$out/shots.log"; exit 77; }
[ $rc = 0 ] || fail "the screenshot script: $(grep -v '^ ' "$out/shots.log" | tail -5)"
cd "$out" || exit 1
manual_dir="$src/docs/manual"
for chapter in "$manual_dir"/[0-9][0-9]-*.md; do
  grep -o '](images/[^)]*\.png)' "$chapter" | sed 's/](images\///; s/)$//'
done >pictures.txt
mkdir -p extracted && pdfimages -png "$bin/resources/Corvane Manual.pdf" extracted/img || fail "pdfimages"
[ -s pictures.txt ] || fail "the manual shows no picture"
i=0
while read -r picture; do
  i=$((i + 1))
  line=$(grep "^$picture\( \|\$\)" shots/shots.txt) || fail "the script does not take $picture"
  set -- $line
  shift
  shot="shots/$picture"
  pdf=$(ls extracted/img-*.png | sed -n "${i}p")
  [ -n "$pdf" ] || fail "the PDF lacks picture $i ($picture)"
  [ "$(identify -format '%wx%h' "$shot")" = "$(identify -format '%wx%h' "$pdf")" ] ||
    fail "$picture is $(identify -format '%wx%h' "$shot") now, $(identify -format '%wx%h' "$pdf") in the PDF"
  draws=""
  for m in "$@"; do draws="$draws -draw \"rectangle ${m%%:*} ${m##*:}\""; done
  hash() { eval convert "\"$1\"" -alpha off -fill black $draws -depth 8 rgb:- | sha256sum | cut -c1-64; }
  [ "$(hash "$shot")" = "$(hash "$pdf")" ] || {
    eval convert "\"$shot\"" -fill black $draws "masked-now-$picture"
    eval convert "\"$pdf\"" -fill black $draws "masked-pdf-$picture"
    fail "$picture differs from the PDF's (masked-now-$picture, masked-pdf-$picture); renew the pictures with scripts/manual_screenshots.sh build/bin docs/manual/images and look at each"
  }
done <pictures.txt
echo "$i pictures match the program"
