#!/bin/sh
# Builds the browser tests' library with corv-libtool: usage LIBTOOL OUT.cvl.
# Tree ids and row ids follow from the order of the commands; the tests find
# nodes by their paths.
set -eu
L="$1"
DB="$2"
rm -f "$DB"
q() { "$L" "$DB" "$@" >/dev/null; }
q init
q upgrade
# Roots: 2 Instruments (stored open), 3 Modules, 4 Sub-patches, 5 Imports,
# 6 Performances, 7 HiddenPresets.
# Three deep, stored open: 8 A > 9 B > 10 C (closed) > 11 Deep (patch 1)
# holding 12 "Deep tone" (preset 1). Patch 1, preset 1 and performance 1
# share their id.
q add 2 13 0 A --open
q add 8 13 0 B --open
q add 9 13 0 C
q patch-create 10 Deep --source=d
q preset-create 11 "Deep tone" 1 --source=p1
# 13: the sub-patch Sub (patch 2), included by Lead and seven instruments.
q patch-create 4 Sub --subpatch --source=s "--comment=a shared filter"
# 14 Closed (closed) > 15 Marked (stored open).
q add 2 13 0 Closed
q add 14 13 0 Marked --open
# Three closed: 16 X > 17 Y > 18 Z > 19 Far (preset 2 of patch 1).
q add 2 13 0 X
q add 16 13 0 Y
q add 17 13 0 Z
q preset-create 18 Far 1 --source=p2
# 20 Bass (patch 3) with 21 Soft (preset 3), 22 Hard (preset 4), 23 Map (map 1);
# 24 Lead (patch 4) including Sub, with 25 Bright (preset 5).
q patch-create 2 Bass --source=b
q preset-create 20 Soft 3 --source=p3
q preset-create 20 Hard 3 --source=p4
q midilink-create 20 Map 3 --source=m1
q patch-create 2 Lead "--source=#include \"sub\"" --links
q preset-create 24 Bright 4 --source=p5
# 26 Users (closed) holding seven instruments that include Sub (patches 5-11).
q add 2 13 0 Users
for n in 1 2 3 4 5 6 7; do
  q patch-create 26 "User $n" "--source=#include \"sub\"" --links
done
# A module type: 34 VCO (module 1) with the preset 35 Saw (preset 6).
q module-create 3 VCO vco Sources
q preset-create 34 Saw 1 --source=p6
# 36 Gig: performance 1 (Bass with Soft), sharing its id with patch 1 and
# preset 1; 37 Show: performance 2 (Lead with Bright).
q performance-create 6 Gig 3 3 1
q performance-create 6 Show 4 5 0
# Programs of bank 0: 5 plays performance 1 (Gig), 6 performance 2 (Show).
q program-add 1 1 5
q program-add 1 2 6
