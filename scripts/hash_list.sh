#!/usr/bin/env bash
# Prints a list of hashes of what the engine and its modules produce: every
# golden table and expected-output fixture, the demo instrument's WAV, every
# WAV the corv-render tests write, and per module type its catalogue entry,
# state texts, interface reports and samples (corv-type-hashes). A rework
# that must not change any of them is checked by running this before and
# after and comparing the two lists:
#
#   scripts/hash_list.sh [BUILD_DIR] > after.txt && diff tests/fixtures/hash_list.txt after.txt
#
# The build tree must be built (tests included).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# The corv-render test programs hold unit tests only: a tree configured
# without them (scripts/test.sh's) still builds them on request.
cmake --build "$build" --target tools_tests tools_e2e_tests corv-type-hashes >/dev/null
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "# golden tables and expected outputs"
find tests -type f \( -name '*.inc' -o -name '*.dump' -o -name '*.tree' -o -name '*.run' -o -name '*.real' \
  -o -name '*.errors' \) | LC_ALL=C sort | xargs sha256sum

echo "# the demo instrument"
"$bin/corv-render" resources/demo/demo.mom --dry --seconds 4 --out "$work/demo.wav" >/dev/null
(cd "$work" && sha256sum demo.wav)

echo "# WAV files the corv-render tests write"
mkdir -p "$work/renders"
for t in "$bin/tools_tests" "$bin/tools_e2e_tests"; do
  (cd "$build" && CORVANE_KEEP_RENDERS="$work/renders" "$t" --gtest_brief=1 >/dev/null 2>&1) || {
    echo "$t failed" >&2
    exit 1
  }
done
(cd "$work/renders" && ls | LC_ALL=C sort | xargs sha256sum)

echo "# module types"
"$bin/corv-type-hashes"
