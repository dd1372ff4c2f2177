#!/usr/bin/env bash
# Writes the preset texts (state text) and MIDI link map (link text) of every
# factory instrument from its patch.mom, as the engine makes them:
#   scripts/factory-texts.sh [BUILD-DIR]
# The default preset (preset.state) is the instrument's state after its
# state.txt, when it has one; each presets/NAME.txt gives the further preset
# presets/NAME.state the same way. Run after adding an instrument under
# resources/factory/instruments/ (and its line in
# resources/factory/instruments.txt), or after a module type changes its
# state text; the factory test checks that they match.
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build}/bin/corv-render
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
state_of() {  # patch.mom, state text or "", output
  local with=()
  [ -n "$2" ] && with=(--state "$2")
  "$render" "$1" "${with[@]}" --seconds 0.01 --out "$tmp/out.wav" --write-state "$3" --write-links "$tmp/links"
}
while IFS= read -r name; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  dir="resources/factory/instruments/$name"
  base=""
  [ -f "$dir/state.txt" ] && base="$dir/state.txt"
  state_of "$dir/patch.mom" "$base" "$dir/preset.state"
  cp "$tmp/links" "$dir/midilink.links"
  rm -f "$dir"/presets/*.state
  for preset in "$dir"/presets/*.txt; do
    [ -e "$preset" ] || continue
    state_of "$dir/patch.mom" "$preset" "${preset%.txt}.state"
  done
done < resources/factory/instruments.txt
