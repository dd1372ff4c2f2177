#!/usr/bin/env bash
# Builds Corvane and runs every test: the sanitizer builds (address + undefined
# for the unit tests, thread for the queue tests), the fuzzers' smoke runs, and
# then the whole suite of the normal build, whose summary is printed last.
# JOBS sets the number of build and test jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=${JOBS:-$(nproc)}
# Every sanitizer finding ends the program that meets it, in the tests as in
# the fuzzers' runs: a report that only prints would pass unseen.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
configure() {  # build-dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

configure build
cmake --build build -j "$jobs"

echo "== address + undefined sanitizers: unit tests"
# Each test executable runs once, whole (its start-up is slow under the
# sanitizers); the golden tables are checked by the normal build's run.
configure build/asan -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCORVANE_WHOLE_TEST_EXECUTABLES=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -L 'unit|sanitize' -LE golden --output-on-failure -j "$jobs" --no-tests=ignore

echo "== thread sanitizer: queue tests"
configure build/tsan -DCORVANE_TSAN=ON -DCORVANE_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target queue_tests
ctest --test-dir build/tsan -R '^Queue' --output-on-failure -j "$jobs" --no-tests=ignore

if compgen -G "fuzz/*/CMakeLists.txt" >/dev/null; then
  echo "== fuzzers: smoke runs"
  CC=clang CXX=clang++ configure build/fuzz -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF
  cmake --build build/fuzz -j "$jobs" --target fuzzers
  ctest --test-dir build/fuzz -L fuzz-smoke --output-on-failure -j "$jobs"
fi

echo "== all tests"
ctest --test-dir build --output-on-failure -j "$jobs"
