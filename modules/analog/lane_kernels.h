// Vector kernels of the group passes: the recursions of 4 (SSE2) or 8 (AVX2)
// modules side by side, one module per vector lane, with the float operations
// of the one-module loop in its order, so every sample is the same.
#pragma once

// One filter of a lane group: its coefficients and recursion state (updated
// by the kernel) and its buffers.
struct t_lowpass2_lane {
    float c0, b1, b2;
    float x1, y1, y2;
    const float* in;
    float* out;
};

constexpr int kLowpass2BaselineLanes = 4;
constexpr int kLowpass2Avx2Lanes = 8;

// Audio thread. n samples of kLowpass2BaselineLanes / kLowpass2Avx2Lanes
// filters whose coefficients do not change in the block. No filter may read
// another's output; one may read its own. The AVX2 kernel only where
// lane_isa() says so.
void lowpass2_lanes_baseline(t_lowpass2_lane* lanes, int n);
void lowpass2_lanes_avx2(t_lowpass2_lane* lanes, int n);

// One pulse or sawtooth oscillator of a lane group in its block form: its
// four band-limited edges, the scheduling and control state, and its
// integrator (updated by the kernel), and its output buffer. A sawtooth's
// two gaps are both its period; a pulse's offset is 0.
struct t_edge_lane {
    float position[4];
    float fraction[4];
    float amplitude[4];
    int index[4];        // table index, +32 per sample (not capped here)
    int gap_index[4];    // which gap follows each edge: 0 or 1
    int current;         // the edge whose successor is armed next
    int countdown;       // samples to the next control update
    float gap[2];
    float offset;        // subtracted from the edges' sum each sample
    float leak;          // of the integrator
    float y;             // the integrator
    float* out;
    void* owner;
};

// Audio thread: the control update of `lane` at sample i of the block; it
// sets the lane's gaps and offset.
using t_edge_control = void (*)(t_edge_lane* lane, int i);

constexpr int kEdgeTableLast = 383;         // highest index whose entry and the next are read
constexpr int kEdgeControlInterval = 21;    // samples per control update

// Audio thread. n samples of kLowpass2BaselineLanes / kLowpass2Avx2Lanes
// oscillators; `table` holds kEdgeTableLast + 2 entries. Control updates
// may read the oscillators' inputs at the sample they run for; no lane may
// read another's output.
void edge_lanes_baseline(t_edge_lane* lanes, int n, const float* table, t_edge_control control);
void edge_lanes_avx2(t_edge_lane* lanes, int n, const float* table, t_edge_control control);
