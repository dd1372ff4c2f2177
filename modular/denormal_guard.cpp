// Filling of the denormal guard table from the C library generator.
#include "modular/denormal_guard.h"

#include <cstdlib>
#include <ctime>

std::atomic<float> denormal_guard_table[kDenormalGuardSize];
std::atomic<int32_t> denormal_guard_index{0};
std::atomic<uint32_t> denormal_guard_generation{0};
thread_local const float* denormal_guard_block_copy __attribute__((tls_model("initial-exec"))) = nullptr;

void denormal_guard_init_seeded(unsigned seed)
{
    srand(seed);
    for (int i = 0; i < kDenormalGuardSize; ++i) {
        // 5e-21 - r * 1e-20 / 2^31 in single precision: uniform in about +-5e-21.
        const float r = static_cast<float>(rand());
        const float x = r * -4.65661273e-30f + 4.99999984e-21f;
        // Push away from zero so that no entry is zero or vanishingly small.
        const float entry = x >= 0.0f ? x + 1e-30f : x - 1e-30f;
        denormal_guard_table[i].store(entry, std::memory_order_relaxed);
    }
    denormal_guard_table_changed();
}

void denormal_guard_init()
{
    denormal_guard_init_seeded(static_cast<unsigned>(time(nullptr)));
}
