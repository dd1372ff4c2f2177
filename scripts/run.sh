#!/usr/bin/env bash
# Builds Corvane and starts it: the standalone program on the X display when
# there is one; without a display it renders the demo instrument offline with
# corv-render into build/demo.wav instead. JOBS sets the number of build jobs
# (all cores by default).
# CORVANE_PREBUILT=1 skips the build and uses the programs already in
# build/bin (scripts/newcomer.sh --prebuilt links them there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ -z "${CORVANE_PREBUILT:-}" ]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "${JOBS:-$(nproc)}"
fi

if [ -x build/bin/corvane ] && [ -n "${DISPLAY:-}" ]; then
  exec build/bin/corvane "$@"
elif [ -x build/bin/corv-render ] && [ -f resources/demo/demo.mom ]; then
  build/bin/corv-render resources/demo/demo.mom --seconds 4 --out build/demo.wav "$@"
  echo "Rendered the demo instrument to build/demo.wav"
else
  echo "Built so far (build/bin):"
  ls -1 build/bin 2>/dev/null | sed 's/^/  /'
  echo "Libraries:"
  find build -maxdepth 2 -name 'libcorv_*.a' -printf '  %f\n' | sort
fi
