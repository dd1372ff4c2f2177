#!/bin/sh
# Starts of corvane that must fail: a resources copy whose main NIB lacks the
# main window, a data folder the program cannot write, and no X display. Each
# ends with status 1 (no signal, no sanitizer report), shows no window, and
# leaves an existing library byte for byte as it was. Exit 77 (skipped) when
# a tool is missing or no X server can start.
#   startup_failure_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool sha256sum
x11_enter "$@"
set -u
x11_home "$out"
# No JACK server of our own: the program falls back on the silent output.
export JACK_DEFAULT_SERVER="corvane-startup-none-$$" JACK_NO_AUDIO_RESERVATION=1

# Runs corvane (with the environment given before it), expecting a failed start.
refused() { # WHAT
  "$bin/corvane" >"run-$1.out" 2>&1 &
  app=$!
  ! timeout 3 xdotool search --sync --onlyvisible --name '^Corvane$' >/dev/null 2>&1 ||
    fail "$1: a main window appeared"
  # The reasons come as alerts ("Error", "Warning"): each is answered with Return.
  n=0
  while kill -0 $app 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && { kill $app; fail "$1: corvane did not end"; }
    alert=$(xdotool search --onlyvisible --name '^(Error|Warning)$' 2>/dev/null | head -1)
    if [ -n "$alert" ]; then
      import -window "$alert" "alert-$1-$n.png" 2>/dev/null
      xdotool key --window "$alert" Return
    fi
    sleep 0.1
  done
  wait $app
  status=$?
  [ $status = 1 ] || fail "$1: exit status $status, not 1: $(cat "run-$1.out")"
  ! grep -qE "Sanitizer|[0-9]: runtime error:" "run-$1.out" || fail "$1: $(grep -m1 -E "Sanitizer|[0-9]: runtime error:" "run-$1.out")"
}

cp -r "$bin/resources" resources-copy
nib="resources-copy/Corvane4Common.bundle/main.nib"
sed 's/name="MainWindow"/name="NoMainWindow"/' "$nib" >nib.tmp && mv nib.tmp "$nib"
! grep -q 'name="MainWindow"' "$nib" || fail "the NIB copy still holds MainWindow"

# The first start makes the library from the factory one and brings it up
# to date (that start fails too); from then on a failed start changes nothing.
library="$XDG_DATA_HOME/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"
CORVANE_RESOURCES="$PWD/resources-copy" refused first
[ -f "$library" ] || fail "the first start made no library"
before=$(sha256sum "$library" | cut -d' ' -f1)

# 1. The main NIB without "MainWindow".
CORVANE_RESOURCES="$PWD/resources-copy" refused nib
[ "$(sha256sum "$library" | cut -d' ' -f1)" = "$before" ] || fail "nib: the library changed"

# 2. A data folder the program cannot write: its path names a file (a mode
# would not stop a test run as root).
printf 'not a folder\n' >data-file
XDG_DATA_HOME="$PWD/data-file" refused data
[ "$(cat data-file)" = "not a folder" ] || fail "data: the file in the data folder's place changed"
[ "$(sha256sum "$library" | cut -d' ' -f1)" = "$before" ] || fail "data: the library changed"

# 3. No display.
env -u DISPLAY "$bin/corvane" >run-display.out 2>&1
status=$?
[ $status = 1 ] || fail "no display: exit status $status"
grep -qx "Cannot open the display." run-display.out || fail "no display: $(cat run-display.out)"
[ "$(sha256sum "$library" | cut -d' ' -f1)" = "$before" ] || fail "no display: the library changed"

echo "corvane start-up failures: NIB, data folder and display refused with 1"
