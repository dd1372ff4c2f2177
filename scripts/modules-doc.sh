#!/bin/sh
# Writes docs/MODULES.md, the module reference, from the built corv-render
# (build first: cmake --build build). A test fails while the file is stale.
set -eu
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
"$bin/corv-render" --list-types > docs/MODULES.md.new
mv docs/MODULES.md.new docs/MODULES.md
