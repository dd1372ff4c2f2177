// Vector kernels of the group passes: the recursions of 4 (SSE2), 8 (AVX2)
// or 16 (AVX-512) modules side by side, one module per vector lane, with the float operations
// of the one-module loop in its order, so every sample is the same.
#pragma once
#include <cstdint>

constexpr int kLowpass2BaselineLanes = 4;
constexpr int kLowpass2Avx2Lanes = 8;
constexpr int kLowpass2Avx512Lanes = 16;

// The filters of a lane group (lane l at [l]). Each filter's record is seven
// contiguous words from record[l]: c0, b1, b2 (its coefficients), x1, y1, y2
// (its recursion state, updated by the kernel) and its countdown, which the
// kernel overwrites with countdown_after[l]. The kernel touches no other word
// of the record: it reads c0..x1 and x1..countdown as two rows of four and
// writes x1..countdown back as one.
struct t_lowpass2_lanes {
    float* record[kLowpass2Avx512Lanes];
    const float* in[kLowpass2Avx512Lanes];
    float* out[kLowpass2Avx512Lanes];
    alignas(64) int countdown_after[kLowpass2Avx512Lanes];
};

// Audio thread. n samples of `count` filters whose coefficients do not
// change in the block: kLowpass2BaselineLanes, twice or four times as many
// (baseline); kLowpass2Avx2Lanes or twice as many (AVX2);
// kLowpass2Avx512Lanes (AVX-512). The narrower sets run several groups of
// lanes side by side. No filter may read another's output; one may read its
// own. The AVX2 and AVX-512 kernels only where lane_isa() says so.
void lowpass2_lanes_baseline(t_lowpass2_lanes* lanes, int count, int n);
void lowpass2_lanes_avx2(t_lowpass2_lanes* lanes, int count, int n);
void lowpass2_lanes_avx512(t_lowpass2_lanes* lanes, int count, int n);

// Up to kLowpass2Avx512Lanes pulse or sawtooth oscillators in their block form,
// one per lane, field by field (lane l at [l]): their four band-limited edges,
// scheduling and control state and integrator (updated by the kernel), and
// their output buffers. A sawtooth's two gaps are both its period; a pulse's
// offset is 0.
struct t_edge_lanes {
    alignas(64) float position[4][kLowpass2Avx512Lanes];
    alignas(64) float fraction[4][kLowpass2Avx512Lanes];
    alignas(64) float amplitude[4][kLowpass2Avx512Lanes];
    alignas(64) int index[4][kLowpass2Avx512Lanes];      // table index, +32 per sample (not capped here)
    alignas(64) int second_gap[4][kLowpass2Avx512Lanes]; // -1 where gap[1] follows edge k, else 0
    alignas(64) int current[kLowpass2Avx512Lanes];       // the edge whose successor is armed next
    alignas(64) int countdown[kLowpass2Avx512Lanes];     // samples to the next control update
    alignas(64) float gap[2][kLowpass2Avx512Lanes];
    alignas(64) float offset[kLowpass2Avx512Lanes];      // subtracted from the edges' sum each sample
    alignas(64) float leak[kLowpass2Avx512Lanes];        // of the integrator
    alignas(64) float y[kLowpass2Avx512Lanes];           // the integrator
    float* out[kLowpass2Avx512Lanes];
    void* owner[kLowpass2Avx512Lanes];
    // For the control updates: the oscillators' inputs, and which are pulses.
    const float* in[3][kLowpass2Avx512Lanes];
    bool pulse[kLowpass2Avx512Lanes];
};

// Audio thread: the control updates at sample i of the block of the lanes
// in `due` (bit l: lane l); each sets its lane's gaps and offset.
using t_edge_control = void (*)(t_edge_lanes* lanes, int due, int i);

constexpr int kEdgeTableLast = 383;         // highest index whose entry and the next are read
constexpr int kEdgeControlInterval = 21;    // samples per control update

// The edges' table (kEdgeTableLast + 2 entries) laid out as an edge reads it:
// an edge's index keeps its phase (index mod 32) and moves one entry row (32
// entries) per sample, so the 12 samples it reads are row m = 0..11 of its
// phase (rows 12..15 are 0).
struct t_edge_table {
    alignas(64) float at[32][16];     // table[phase + 32 m]
    alignas(64) float next[32][16];   // table[phase + 32 m + 1]
};

// Any thread. Lays `table` (kEdgeTableLast + 2 entries) out into `rows`.
void edge_table_fill(const float* table, t_edge_table* rows);

// Audio thread. n samples of the first kLowpass2BaselineLanes /
// kLowpass2Avx2Lanes / kLowpass2Avx512Lanes lanes (AVX2 and AVX-512 only
// where lane_isa() says so). Control updates may read the oscillators' inputs
// at the sample they run for; no lane may read another's output.
void edge_lanes_baseline(t_edge_lanes* lanes, int n, const t_edge_table* table, t_edge_control control);
void edge_lanes_avx2(t_edge_lanes* lanes, int n, const t_edge_table* table, t_edge_control control);
void edge_lanes_avx512(t_edge_lanes* lanes, int n, const t_edge_table* table, t_edge_control control);

// Audio thread. out[i] = a[i] * b[i] + g[i] for i < n, several samples at a
// time, each loaded before any is stored (an output may be one of the
// inputs). The AVX2 and AVX-512 kernels only where lane_isa() says so.
void guarded_product_baseline(const float* a, const float* b, const float* g, float* out, int n);
void guarded_product_avx2(const float* a, const float* b, const float* g, float* out, int n);
void guarded_product_avx512(const float* a, const float* b, const float* g, float* out, int n);

// Up to kGuardedBlocks blocks for guarded_products: block k is out[k] =
// a[k] b[k] + the guard offsets from entry first[k] of a table that lies
// twice in a row, in runs of at most kGuardedBlockRun samples (the table's
// length, a power of two: the entry wraps to 0 after each run).
constexpr int kGuardedBlocks = 16;
constexpr int kGuardedBlockRun = 128;
struct t_guarded_blocks {
    const float* a[kGuardedBlocks];
    const float* b[kGuardedBlocks];
    float* out[kGuardedBlocks];
    int32_t first[kGuardedBlocks];
};

// Audio thread. Blocks 0 .. count-1 of n samples, one after another, each
// as guarded_product runs: block k reads its inputs after every earlier
// block is stored. The AVX2 and AVX-512 kernels only where lane_isa() says so.
void guarded_products_baseline(const t_guarded_blocks& blocks, int count, const float* table, int n);
void guarded_products_avx2(const t_guarded_blocks& blocks, int count, const float* table, int n);
void guarded_products_avx512(const t_guarded_blocks& blocks, int count, const float* table, int n);

// Audio thread. out[i] = ((x[0][i] + g[i]) + x[1][i]) + ... + x[inputs-1][i]
// (inputs >= 1) from i = 0, several samples at a time, each sample's inputs
// loaded before its output is stored (an output may be one of the inputs).
// Returns the samples done (a multiple of the lane width, at most count; 0
// without x86 vectors): the caller sums the rest. The AVX2 and AVX-512
// kernels only where lane_isa() says so.
int guarded_sum_baseline(const float* const* x, int inputs, const float* g, float* out, int count);
int guarded_sum_avx2(const float* const* x, int inputs, const float* g, float* out, int count);
int guarded_sum_avx512(const float* const* x, int inputs, const float* g, float* out, int count);
