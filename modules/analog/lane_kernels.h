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

// One leaky integrator (the vco's pulse and sawtooth): y = u + leak y for
// each sample u of `samples`, which the outputs replace.
struct t_integrator_lane {
    float leak;
    float y;
    float* samples;
};

// Audio thread. n samples of kLowpass2BaselineLanes / kLowpass2Avx2Lanes
// integrators, as the lowpass2 kernels.
void integrator_lanes_baseline(t_integrator_lane* lanes, int n);
void integrator_lanes_avx2(t_integrator_lane* lanes, int n);
