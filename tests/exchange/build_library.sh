#!/bin/sh
# Builds the exchange tests' library with corv-libtool: usage LIBTOOL OUT.cvl.
# Tree ids and row ids follow from the order of the commands; the expected
# documents beside this script name them.
set -eu
L="$1"
DB="$2"
rm -f "$DB"
q() { "$L" "$DB" "$@" >/dev/null; }
C=--created=2021-03-04T05:06:07Z
M=--modified=2022-11-12T13:14:15Z
q init
q upgrade
# Sub-patches: tree 8 Osc (patch 1), tree 9 Filter (patch 2) including Osc.
q patch-create 4 Osc --subpatch --source=osc --inputs=1 --outputs=1 --author=Ann $C $M
q patch-create 4 Filter --subpatch "--source=#include \"osc\"" --inputs=2 --outputs=1 $C $M --links
# Instruments: tree 10 (patch 3) includes Filter and Osc; tree 11 Bass (patch 4) includes Filter.
q patch-create 2 "Lead & <Co> 'x' \"q\" é" "--source=#include \"filter\"
#include \"osc\"" --outputs=2 "--author=Zoë & Åsa" --comment=c1 --copyright=r1 $C $M --links
q patch-create 2 Bass "--source=#include \"filter\"" --outputs=2 $C $M --links
# Presets and a map: tree 12 Soft (1), 13 Hard (2), 14 Map (map 1) under Lead;
# 15 Deep (3), 16 Pluck (4) under Bass; 17 Wide (5) under Filter.
q preset-create 10 Soft 3 --source=s1 $C $M
q preset-create 10 Hard 3 --source=s2 $C $M
q midilink-create 10 Map 3 --source=m1 $C $M
q preset-create 11 Deep 4 --source=s3 $C $M
q preset-create 11 Pluck 4 --source=s4 $C $M
q preset-create 9 Wide 2 --source=s5 $C $M
q patch-set 3 default-preset 1
q patch-set 3 default-midilink 1
# Performances: tree 18 Gig (1: Bass, Deep, no map), 19 Show (2: Lead, Hard, Map).
q performance-create 6 Gig 4 3 0 --fx-preset-name=fx --polyphony=8 --pitch-wheel-range=100
q performance-create 6 Show 3 2 1
# A module type with presets: tree 20 VCO (module 1), 21 Saw (6), folder 22
# Extra holding 23 Square (7).
q module-create 3 VCO vco Sources
q preset-create 20 Saw 1 --source=s6 $C $M
q add 20 13 0 Extra
q preset-create 22 Square 1 --source=s7 $C $M
# A folder of instruments: tree 24 Keys holding the sound file 25 and
# 26 Piano (patch 5), whose modification date is unset.
q add 2 13 0 Keys
q add 24 11 5 loop.wav
q patch-create 24 Piano --source=p $C
