#!/usr/bin/env bash
# Builds Corvane and runs every test: the whole suite of the normal build, the
# sanitizer builds (address + undefined for the unit tests and the fuzzers'
# smoke runs, thread for the queue tests).
# CORVANE_FUZZ_SECONDS sets each fuzzer's smoke run (5 s by default).
# JOBS sets the number of build and test jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=${JOBS:-$(nproc)}

# JACK registers each server in shared memory and reclaims a dead server's
# place only for a server of the same name: servers of earlier runs that were
# killed (our tests name theirs after their process) keep their places, and
# after eight no JACK server starts on this machine. With no server of ours
# running, what JACK left in /dev/shm is stale.
if ! pgrep -u "$(id -u)" -x jackd >/dev/null 2>&1; then
  find /dev/shm -maxdepth 1 -user "$(id -u)" -name 'jack*' -delete 2>/dev/null || true
fi
# Every sanitizer finding ends the program that meets it, in the tests as in
# the fuzzers' runs: a report that only prints would pass unseen.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
configure() {  # build-dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The unit tests run once, in the sanitizer tree below: the normal tree leaves
# out the programs that hold nothing else (see CORVANE_UNIT_TEST_PROGRAMS).
configure build -DCORVANE_UNIT_TEST_PROGRAMS=OFF
cmake --build build -j "$jobs"

# The normal tree's tests run beside the sanitizer tree's compile, which runs
# at the lowest priority and so yields the cores to them: they spend much of
# their time waiting (on windows, on JACK's cycles, on the programs they
# start), and the compile takes what they leave. First the X tests, alone
# among the tests, since they drive real windows with xdotool and wait on
# what the programs do, so no other test's load may slow the programs under
# them (a run that still loses an event is tried once more); then the rest.
# Their report is printed when the compile is done.
echo "== the normal tree's tests, beside the sanitizer build (report below)"
normal_report=$(mktemp)
(
  echo "== windows on a virtual X server"
  ctest --test-dir build -L x11 --output-on-failure --repeat until-pass:2
  echo "== all tests"
  ctest --test-dir build -LE x11 --output-on-failure -j "$jobs"
) >"$normal_report" 2>&1 &
normal_tests=$!
# A failed stage ends the script: the tests beside it go with it.
trap '{ pkill -P "$normal_tests"; kill "$normal_tests"; } 2>/dev/null || true; rm -f "$normal_report"' EXIT

# One clang tree holds both sanitizer runs of address + undefined behaviour:
# the unit tests and the fuzzers' smoke runs share its compiled libraries.
# Each test executable runs once, whole (its start-up is slow under the
# sanitizers); the end-to-end programs and the golden tables are left to the
# normal build's run.
echo "== address + undefined sanitizers: build"
# Line tables are all the sanitizers' reports use, and they
# compile and link in less time than full debug information.
CC=clang CXX=clang++ configure build/sanitize -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON \
  -DCORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WHOLE_TEST_EXECUTABLES=ON \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DCORVANE_E2E_TESTS=OFF -DCORVANE_FUZZ_SECONDS="${CORVANE_FUZZ_SECONDS:-5}"
nice -n 19 cmake --build build/sanitize -j "$jobs"
# The sanitized tests load the cores: the normal tree's finish first.
normal_status=0
wait "$normal_tests" || normal_status=$?
cat "$normal_report"
[ "$normal_status" = 0 ] || exit "$normal_status"
echo "== address + undefined sanitizers: unit tests"
ctest --test-dir build/sanitize -L 'unit|sanitize' -LE golden --output-on-failure -j "$jobs" --no-tests=ignore

echo "== thread sanitizer: queue tests"
configure build/tsan -DCORVANE_TSAN=ON -DCORVANE_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target queue_tests
ctest --test-dir build/tsan -R '^Queue' --output-on-failure -j "$jobs" --no-tests=ignore

echo "== fuzzers: smoke runs"
ctest --test-dir build/sanitize -L fuzz-smoke --output-on-failure -j "$jobs"
