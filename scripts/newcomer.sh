#!/usr/bin/env bash
# A newcomer's first steps, scripted: a fresh clone of the repository (this
# one, or the one given), scripts/run.sh in it (dependencies, build, the demo
# render), then the README's "Writing an instrument" example copied verbatim,
# which must render the pitches of its note list. Builds a whole tree from
# nothing: JOBS sets the build jobs, as for scripts/run.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$repo" "$work/corvane"
cd "$work/corvane"
scripts/run.sh
test -s build/demo.wav
python3 tests/tools/readme_example.py README.md build/bin
echo "newcomer path: clone, scripts/run.sh and the README example all work"
