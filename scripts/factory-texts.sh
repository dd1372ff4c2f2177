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
# An instrument that takes a track's audio in (an effect) is its whole
# effect: its performance's effect row is dry at unity gain (the master
# delay and reverb bypassed, the master volume 1), so that the effect
# plug-in passes the track at its level.
while IFS= read -r name; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  dir="resources/factory/instruments/$name"
  base=""
  [ -f "$dir/state.txt" ] && base="$dir/state.txt"
  state_of "$dir/patch.mom" "$base" "$dir/preset.state"
  cp "$tmp/links" "$dir/midilink.links"
  rm -f "$dir/effect_row.state"
  if grep -q 'stereo_audio_in\|audio_in' "$dir/patch.mom"; then
    "$render" "$dir/patch.mom" --seconds 0.01 --out "$tmp/out.wav" --write-bus-state "$tmp/bus"
    awk '/Delay version|Reverb version/ { stage = 1 } /Master_Volume version/ { volume = 1 }
         stage && $1 == "bypass" { sub(/0$/, "1"); stage = 0 }
         volume && $1 == "amplitude" { sub(/[0-9.]+$/, "1"); volume = 0 }
         { print }' "$tmp/bus" > "$tmp/dry"
    "$render" "$dir/patch.mom" --seconds 0.01 --out "$tmp/out.wav" --bus-state "$tmp/dry" \
      --write-bus-state "$dir/effect_row.state"
  fi
  rm -f "$dir"/presets/*.state
  for preset in "$dir"/presets/*.txt; do
    [ -e "$preset" ] || continue
    state_of "$dir/patch.mom" "$preset" "${preset%.txt}.state"
  done
done < resources/factory/instruments.txt
