# What the X tests share, sourced by each (". SOURCE/tests/support/x11_session.sh"):
# the tools check, the move onto a virtual X server, a throw-away home, the
# window manager, waiting, and failing without leaving a program behind.
#
#   x11_require TOOL...      exit 77 (skipped) when a tool is missing
#   x11_enter "$@"           runs the calling script again under xvfb-run
#                            (1280x800x24); exit 77 when no X server can start
#   x11_home OUT             a fresh OUT as the current folder, HOME and the
#                            XDG folders inside it, CORVANE_RESOURCES from $bin
#   start_openbox            starts openbox ($wm) and waits until it manages windows
#   fail WHY                 says why, ends this script's own children, exit 1
#   logged PATTERN [LOG]     waits (10 s) until LOG (default $log, else x.log) has a matching line
#   finish PID WHAT [SECS]   waits (SECS, default 10 s) for PID to end and succeed
#   window TITLE             the id of the visible window titled exactly TITLE (waits 10 s)
#   gone PATTERN WHY         waits (5 s) until no visible window's title matches PATTERN; else fail WHY
#   choose_open ITEM [SHOT]  clicks item ITEM (1-based) of the pop-up menu open now (SHOT: a picture
#                            of it first) and waits until the menu has closed
#   field X Y TEXT           replaces the text (8 characters at the most) of the field of the window
#                            $dialog whose centre is at X Y
#   start_corvane            starts $bin/corvane ($app, output corvane.out) on a first start: waits
#                            for its main window ($wid), takes the Audio Settings dialog with Return
#   start_midiseq NAME ARGS  starts jack_midiseq NAME 48000 ARGS... ($seq) and waits for its port
#   start_jack NAME KEY      starts a JACK server on the dummy driver ($jack, log jackd.log) named
#                            NAME-<checksum of KEY> and waits until it runs; stop_jack ends it

x11_require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
  done
}

x11_enter() {
  if [ -z "${CORVANE_X11_INSIDE:-}" ]; then
    xvfb-run -a true >/dev/null 2>&1 || { echo "no X server can start: skipped"; exit 77; }
    CORVANE_X11_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
  fi
}

x11_home() {
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
  export HOME="$PWD" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_STATE_HOME="$PWD/state"
  export XDG_CACHE_HOME="$PWD/cache" CORVANE_RESOURCES="$bin/resources" LC_ALL=C.UTF-8
}

# Only this script's own children are ended, each by its id.
fail() {
  echo "FAIL: $*"
  for p in $(ps -o pid= --ppid $$ 2>/dev/null); do
    kill "$p" 2>/dev/null
  done
  exit 1
}

# Openbox names itself the window manager before it takes the windows that
# are already there, and a window mapped in between stays unmapped and
# unmanaged. What it runs at --startup runs after that: its mark is the sign.
start_openbox() {
  rm -f openbox.ready
  openbox --sm-disable --startup "touch '$PWD/openbox.ready'" >openbox.out 2>&1 &
  wm=$!
  n=0
  until [ -e openbox.ready ]; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "openbox did not start: $(cat openbox.out)"
    sleep 0.1
  done
}

logged() {
  n=0
  until grep -q -- "$1" "${2:-${log:-x.log}}" 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "not logged: $1"
    sleep 0.1
  done
}

finish() {
  n=0
  while kill -0 "$1" 2>/dev/null; do
    n=$((n + 1)); [ $n -gt $((${3:-10} * 10)) ] && { kill "$1"; fail "$2 did not end"; }
    sleep 0.1
  done
  wait "$1" || fail "$2 failed"
}

window() {
  n=0
  while [ $n -lt 100 ]; do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$found" ] && { echo "$found"; return; }
    n=$((n + 1))
    sleep 0.1
  done
}

gone() {
  n=0
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
    n=$((n + 1)); [ $n -gt 50 ] && fail "$2"
    sleep 0.1
  done
}

# The menu's items are 20 pixels tall from 4 below its top.
choose_open() {
  menu=$(timeout 5 xdotool search --sync --onlyvisible --name "Corvane menu" | head -1)
  [ -n "$menu" ] || fail "no pop-up menu (item $1)"
  sleep 0.2
  [ -n "${2:-}" ] && { import -window "$menu" "$2" || fail "screenshot of the menu"; }
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  xdotool mousemove $((X + 30)) $((Y + 4 + ($1 - 1) * 20 + 10)) click 1
  gone "Corvane menu" "the pop-up menu stays"
}

field() {
  xdotool mousemove --window "$dialog" "$1" "$2" click --repeat 3 --delay 60 1
  sleep 0.2
  xdotool key --window "$dialog" End
  for i in 1 2 3 4 5 6 7 8; do xdotool key --window "$dialog" BackSpace; done
  xdotool type --window "$dialog" "$3"
  sleep 0.2
}

# A JACK server of the script's own. Its name is the same on every run with
# the same KEY (a folder): a server that was killed leaves its entry in the
# machine's JACK registry, which holds eight, and only a server of the same
# name takes a dead entry back; stop_jack gives it five seconds to end by
# itself (and so free its entry) before SIGKILL.
start_jack() {
  export JACK_DEFAULT_SERVER="$1-$(printf '%s' "$2" | cksum | cut -d' ' -f1)" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >jackd.log 2>&1 &
  jack=$!
  n=0
  until jack_wait -w -t 2 >/dev/null 2>&1; do
    n=$((n + 1)); [ $n -gt 10 ] && fail "jackd did not start: $(cat jackd.log)"
    kill -0 $jack 2>/dev/null || fail "jackd ended: $(cat jackd.log)"
  done
}

stop_jack() {
  [ -n "${jack:-}" ] || return 0
  kill $jack 2>/dev/null
  n=0
  while kill -0 $jack 2>/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.1; done
  kill -9 $jack 2>/dev/null
  jack=
}

start_corvane() {
  "$bin/corvane" >corvane.out 2>&1 &
  app=$!
  wid=$(window Corvane)
  [ -n "$wid" ] || fail "no main window: $(cat corvane.out)"
  audio=$(window "Audio Settings")
  [ -n "$audio" ] || fail "the first start did not ask for the audio device"
  xdotool key --window "$audio" Return
  xdotool keyup Return 2>/dev/null  # never left held when the dialog went on the press
  gone '^Audio Settings$' "the Audio Settings dialog stays"
  xdotool windowactivate --sync "$wid" 2>/dev/null
}

start_midiseq() {
  name=$1
  shift
  jack_midiseq "$name" 48000 "$@" >midiseq.log 2>&1 &
  seq=$!
  n=0
  until jack_lsp 2>/dev/null | grep -q "^$name:"; do
    n=$((n + 1)); [ $n -gt 50 ] && fail "jack_midiseq did not start"
    sleep 0.1
  done
}
