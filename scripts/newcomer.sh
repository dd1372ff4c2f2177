#!/usr/bin/env bash
# A newcomer's first steps, scripted: a fresh clone of the repository (this
# one, or the one given), scripts/run.sh in it (dependencies, build, the demo
# render), then the README's "Writing an instrument" example copied verbatim,
# which must render the pitches of its note list, then the first command of
# examples/README.md as written and the examples' checks.
#
#   scripts/newcomer.sh [REPO]                     builds a whole tree from nothing
#   scripts/newcomer.sh --prebuilt BUILD [REPO]    uses BUILD's programs (CI's normal build)
#
# JOBS sets the build jobs, as for scripts/run.sh. With --prebuilt the clone's
# build/bin is a link to BUILD/bin and scripts/run.sh skips its build step;
# every other step is the same.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prebuilt=""
if [ "${1:-}" = "--prebuilt" ]; then
  prebuilt=$(cd "$2" && pwd)
  shift 2
fi
repo=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$repo" "$work/corvane"
cd "$work/corvane"
if [ -n "$prebuilt" ]; then
  test -x "$prebuilt/bin/corv-render"
  # A run.sh that would build would build into BUILD through the link.
  grep -q CORVANE_PREBUILT scripts/run.sh || { echo "newcomer.sh: this clone's run.sh always builds" >&2; exit 1; }
  mkdir build
  ln -s "$prebuilt/bin" build/bin
  CORVANE_PREBUILT=1 scripts/run.sh
else
  scripts/run.sh
fi
test -s build/demo.wav
python3 tests/tools/readme_example.py README.md build/bin

# examples/README.md's command, as written, from the top of the tree.
command=$(sed -n '/^```sh$/,/^```$/p' examples/README.md | grep '^build/bin/corv-render' | head -n 1)
test -n "$command"
eval "$command"
out=$(printf '%s\n' "$command" | sed -n 's/.*--out \([^ ]*\).*/\1/p')
test -s "$out"
python3 - "$out" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1]) as w:
    data = w.readframes(w.getnframes())
peak = max(abs(v) for v in struct.unpack("<%dh" % (len(data) // 2), data)) / 32768.0
if peak < 0.01:
    sys.exit("%s is silent" % sys.argv[1])
print("%s: peak %.3f" % (sys.argv[1], peak))
PY
python3 tests/tools/examples_check.py examples build/bin
echo "newcomer path: clone, scripts/run.sh, the README example and the examples all work"
