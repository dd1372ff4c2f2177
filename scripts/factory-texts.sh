#!/usr/bin/env bash
# Writes the default preset (state text) and MIDI link map (link text) of
# every factory instrument from its patch.mom, as the engine makes them:
#   scripts/factory-texts.sh [BUILD-DIR]
# Run after adding an instrument under resources/factory/instruments/ (and
# its line in resources/factory/instruments.txt), or after a module type
# changes its state text; the factory test checks that they match.
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build}/bin/corv-render
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while IFS= read -r name; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  dir="resources/factory/instruments/$name"
  "$render" "$dir/patch.mom" --seconds 0.01 --out "$tmp/out.wav" \
    --write-state "$dir/preset.state" --write-links "$dir/midilink.links"
done < resources/factory/instruments.txt
