// The instruction set of the lane kernels: group passes that run voice
// clones side by side in vector registers pick their kernel here at run time,
// so one binary runs on any x86-64 and uses AVX2 or AVX-512 where the
// processor has it. Every kernel gives the same samples, bit for bit.
#pragma once

enum class t_lane_isa {
    scalar,     // no vector kernels: the group passes' plain loops
    baseline,   // SSE2, four lanes: every x86-64 has it
    avx2,       // eight lanes
    avx512,     // sixteen lanes (AVX-512 F, DQ, BW and VL)
};

// Any thread. The widest set the kernels may use: what the processor has,
// lowered by lane_isa_limit.
t_lane_isa lane_isa();
// Any thread (tests and tools that compare the kernels). At most `limit`
// from now on; returns the previous limit.
t_lane_isa lane_isa_limit(t_lane_isa limit);

// Every set, narrowest first: what tests and tools that compare the kernels
// walk through (a set the processor lacks runs as the widest it has).
constexpr t_lane_isa kEveryLaneIsa[] = {t_lane_isa::scalar, t_lane_isa::baseline, t_lane_isa::avx2,
                                        t_lane_isa::avx512};
