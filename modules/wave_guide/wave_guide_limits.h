// The wave-guide networks' limits, each with its reason. Creators refuse
// geometry beyond them (a report and no module) instead of allocating
// whatever a creation text asks for.
#pragma once

// Cells of one delay line. The catalogue offers tubes up to 1000 m, which
// take 1.12 million cells at 192 kHz; a cell is 24 bytes, so a line stays
// within 50 MB and a typo in a length cannot ask for gigabytes.
constexpr int kWaveGuideMaxCells = 1 << 21;

// Radii of tube sections and chimneys, in metres. Within these bounds the
// section area pi r^2, the impedance 412.24802 / (pi r^2) and their products
// in a junction stay finite, non-zero floats; outside them a junction's
// coefficients become 0/0.
constexpr double kWaveGuideMinRadius = 1e-12;
constexpr double kWaveGuideMaxRadius = 1e12;

// Keyholes of one network: the note change lists the keyholes that open and
// close in two fixed arrays of this many entries (the flute has 12).
constexpr int kWaveGuideMaxKeyholes = 128;

// Notes of one network: MIDI notes 1..128.
constexpr int kWaveGuideNotes = 128;

// Network inputs and outputs of the generic resonator module (one module slot
// each; the flute and the organ ask for one of each).
constexpr int kWaveGuideMaxPorts = 32;
