#!/bin/sh
# The standalone program as a user meets it, under Xvfb with openbox and a
# dummy JACK server (256 frames at 48 kHz: 187.5 periods a second):
#  - start-up: the time from exec to the main window "Corvane" being mapped,
#    on later starts (the first start, which makes the library and asks for
#    the audio device, is run once before); median of RUNS starts;
#  - idle: wake-ups per second of each of the program's threads (voluntary
#    and involuntary context switches from /proc/PID/task/*/status over
#    SECONDS seconds), once the program has settled, nothing played: with
#    the start-up instrument (its lfo's lights blink ten times a second: the
#    window wakes for them) and with a blank document (nothing changes).
# With a second folder (BEFORE: a corvane and its resources), both are
# measured in one run, alternately, so the figures compare on a busy machine.
#
#   sh bench/standalone/idle_startup.sh BIN [BEFORE]     (BIN: build/bin)
#   RUNS=5 SECONDS_IDLE=5 ...
# Targets: start-up to a mapped window <= 150 ms; idle: the audio thread at
# most one wake-up per JACK period, every other thread none.
bin=$(cd "$1" && pwd)
before=${2:+$(cd "$2" && pwd)}
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run openbox xdotool jackd jack_wait
x11_enter "$@"
runs=${RUNS:-5}
secs=${SECONDS_IDLE:-5}
top=$(mktemp -d /tmp/corv_idle_startup.XXXXXX)
trap 'stop_jack; [ -n "${KEEP:-}" ] || rm -rf "$top"' EXIT

x11_home "$top/home"
start_openbox
start_jack corv-idle-bench "$top"

# Each program gets a home of its own, made by a first start.
for which in after ${before:+before}; do
  dir=$bin; [ "$which" = before ] && dir=$before
  mkdir -p "$top/$which" && cd "$top/$which" || exit 1
  export HOME="$PWD" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_STATE_HOME="$PWD/state"
  export XDG_CACHE_HOME="$PWD/cache" CORVANE_RESOURCES="$dir/resources"
  save=$bin; bin=$dir; start_corvane; bin=$save
  kill -TERM "$app"; finish "$app" "the first start of $which"
done

# Threads' switch counts: "TID NAME COUNT" per line.
switches() {
  for t in /proc/$1/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" \
      "$(awk '/ctxt_switches/ {n += $2} END {print n}' "$t/status" 2>/dev/null)"
  done
}

idle_report() {  # PID WHICH
  sleep 2
  switches "$1" >"$top/s0"
  sleep "$secs"
  switches "$1" >"$top/s1"
  echo "idle wake-ups per second, $2 (target: audio <= 187.5, every other thread 0):"
  join "$top/s0" "$top/s1" | awk -v s="$secs" -v pid="$1" \
    '{printf "  %-18s %8.1f\n", $1 == pid ? "main (UI)" : $2, ($5 - $3) / s}'
}

for i in $(seq "$runs"); do
  for which in ${before:+before} after; do
    dir=$bin; [ "$which" = before ] && dir=$before
    cd "$top/$which" || exit 1
    export HOME="$PWD" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_STATE_HOME="$PWD/state"
    export XDG_CACHE_HOME="$PWD/cache" CORVANE_RESOURCES="$dir/resources"
    set -- $("$bin/bench_map_time" Corvane "$dir/corvane" 2>>corvane.out)
    [ "${2:-}" != "" ] && [ "$2" != -1 ] || fail "$which: no main window"
    echo "$2" >>"$top/$which.ms"
    [ "$i" = "$runs" ] && idle_report "$1" "$which, start-up instrument"
    kill -TERM "$1"
    n=0; while kill -0 "$1" 2>/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.1; done
  done
done

# A blank document at start: no default instrument.
for which in ${before:+before} after; do
  dir=$bin; [ "$which" = before ] && dir=$before
  cd "$top/$which" || exit 1
  export HOME="$PWD" XDG_CONFIG_HOME="$PWD/config" XDG_DATA_HOME="$PWD/data" XDG_STATE_HOME="$PWD/state"
  export XDG_CACHE_HOME="$PWD/cache" CORVANE_RESOURCES="$dir/resources"
  sed -i '/<key>Default_Instrument<\/key>/{n;s/<integer>[0-9]*</<integer>0</}' config/com.kytmark.corvane4.plist
  set -- $("$bin/bench_map_time" Corvane "$dir/corvane" 2>>corvane.out)
  [ "${2:-}" != "" ] && [ "$2" != -1 ] || fail "$which: no main window"
  idle_report "$1" "$which, blank document"
  kill -TERM "$1"
  n=0; while kill -0 "$1" 2>/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.1; done
done

for which in ${before:+before} after; do
  printf 'start-up to a mapped window, %s: median %s ms of %s (%s) (target <= 150 ms)\n' "$which" \
    "$(sort -n "$top/$which.ms" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')" "$runs" \
    "$(tr '\n' ' ' <"$top/$which.ms" | sed 's/ $//')"
done
