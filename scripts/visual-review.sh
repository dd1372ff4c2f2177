#!/bin/sh
# The pictures to look at before a change to the skin, the panels or the
# main window lands: the program as a new user first meets it on screens of
# 800x600, 1280x800 and 1920x1080 (each a fresh home under Xvfb and openbox,
# the first-start Audio Settings dialog answered with Return), the player
# view of every instrument of the factory library, every module type's panel
# with the master stages as the player shows them, and the toolbar. The
# label check (tests/player_view/label_review.py, also run by the tests)
# reads the panel pictures; this script exits non-zero when it or a start
# fails. Open every PNG it lists.
#   scripts/visual-review.sh OUT-DIR [BUILD-DIR]   (BUILD-DIR: build)
set -u
[ $# -ge 1 ] || { echo "usage: scripts/visual-review.sh OUT-DIR [BUILD-DIR]" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1" || exit 1
out=$(cd "$1" && pwd)
bin=$(cd "${2:-$src/build}/bin" 2>/dev/null && pwd) || { echo "no $2/bin: build first" >&2; exit 2; }
for tool in xvfb-run openbox xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "visual-review: $tool is missing" >&2; exit 2; }
done
status=0

# One start of the program on a screen of $1 ($2 x $3), its pictures in $out.
if [ "${CORVANE_REVIEW_SCREEN:-}" ]; then
  size=$CORVANE_REVIEW_SCREEN
  home="$out/home-$size"
  rm -rf "$home" && mkdir -p "$home" && cd "$home" || exit 1
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state"
  export XDG_CACHE_HOME="$home/cache" CORVANE_RESOURCES="$bin/resources" LC_ALL=C.UTF-8
  openbox --sm-disable --startup "touch '$home/openbox.ready'" >openbox.out 2>&1 &
  wm=$!
  n=0
  until [ -e openbox.ready ]; do
    n=$((n + 1)); [ $n -gt 100 ] && { echo "openbox did not start"; kill $wm; exit 1; }
    sleep 0.1
  done
  find_window() {
    n=0
    while [ $n -lt 100 ]; do
      found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
      [ -n "$found" ] && { echo "$found"; return; }
      n=$((n + 1)); sleep 0.1
    done
  }
  "$bin/corvane" >corvane.out 2>&1 &
  app=$!
  failed=0
  audio=$(find_window "Audio Settings")
  if [ -n "$audio" ]; then
    sleep 0.5
    import -window root "$out/main-$size-audio-settings.png"
    xdotool key --window "$audio" Return
  fi
  wid=$(find_window Corvane)
  if [ -n "$wid" ]; then
    sleep 1.5
    import -window root "$out/main-$size.png" || failed=1
  else
    echo "main-$size: no main window: $(cat corvane.out)"
    failed=1
  fi
  kill -TERM $app 2>/dev/null
  n=0
  while kill -0 $app 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 50 ] && { kill -KILL $app; echo "main-$size: SIGTERM did not end the program"; failed=1; }
    sleep 0.1
  done
  kill $wm 2>/dev/null
  wait 2>/dev/null
  exit $failed
fi

for size in 800x600 1280x800 1920x1080; do
  CORVANE_REVIEW_SCREEN=$size xvfb-run -a -s "-screen 0 ${size}x24" sh "$0" "$out" "$(dirname "$bin")" || status=1
done
/usr/bin/python3 "$src/tests/player_view/label_review.py" "$bin" "$src" "$out" || status=1
echo "pictures to look at:"
ls "$out"/*.png
exit $status
