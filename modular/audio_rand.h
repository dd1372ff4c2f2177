// The engine's random numbers: the C library rand() sequence (the additive
// feedback generator r[i] = r[i-3] + r[i-31], each output r[i] >> 1), drawn
// without a lock from state kept per thread, so noise sources can run on the
// audio thread and each audio thread has a sequence of its own.
#pragma once
#include <cstdint>

// Any thread. The calling thread's next number, 0..2147483647. A thread that
// never seeded starts as if seeded with 1, like rand().
int32_t audio_rand();

// Any thread. Restarts the calling thread's sequence the way srand(seed)
// restarts rand()'s: after audio_srand(s) and srand(s) both give the same numbers.
void audio_srand(uint32_t seed);
