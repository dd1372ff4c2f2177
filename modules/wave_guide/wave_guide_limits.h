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

// The blown pipes' jet. State text may change these values on the audio
// thread, where nothing may be allocated: the tanh table and the jet delay
// line are sized at creation for the bounds and refilled in place, and a
// value outside them keeps the previous one.
// convection_factor: the jet line holds floor(0.009 fs / factor) cells, 17280
// at 0.1 and 192 kHz.
constexpr float kJetMinConvectionFactor = 0.1f;
constexpr float kJetMaxConvectionFactor = 4.0f;
// b_constant and canal_height h: the tanh table covers 4 h0 / (h b) on either
// side (h0 the creation's h) in steps of 0.001, 160001 floats at the organ's
// h0 = 0.002 with the smallest h and b.
constexpr float kJetMinBConstant = 0.2f;
constexpr float kJetMaxBConstant = 5.0f;
constexpr float kJetMinCanalHeight = 0.0005f;
constexpr float kJetMaxCanalHeight = 0.005f;
// The jet filter table's rows: flue-labium distances 0.001..0.009 m.
constexpr float kJetMinFlueLabiumDist = 0.001f;
constexpr float kJetMaxFlueLabiumDist = 0.009f;
