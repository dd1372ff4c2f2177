// Filling of the denormal guard table from the C library generator.
#include "modular/denormal_guard.h"

#include "modular/audio_rand.h"

#include <array>
#include <cstdlib>

std::atomic<float> denormal_guard_table[kDenormalGuardSize];
std::atomic<int32_t> denormal_guard_index{0};
std::atomic<uint32_t> denormal_guard_generation{0};
thread_local const float* denormal_guard_block_copy __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// Entry i from the generator's number r.
void store_entry(int i, int32_t r)
{
    // 5e-21 - r * 1e-20 / 2^31 in single precision: uniform in about +-5e-21.
    const float x = static_cast<float>(r) * -4.65661273e-30f + 4.99999984e-21f;
    // Push away from zero so that no entry is zero or vanishingly small.
    const float entry = x >= 0.0f ? x + 1e-30f : x - 1e-30f;
    denormal_guard_table[i].store(entry, std::memory_order_relaxed);
}

}  // namespace

void denormal_guard_init_seeded(unsigned seed)
{
    srand(seed);
    for (int i = 0; i < kDenormalGuardSize; ++i)
        store_entry(i, rand());
    denormal_guard_table_changed();
}

// The offsets reach the samples (a filter's state at rest, a comparison
// against zero), so a table that changed with the clock made one instrument
// render differently from one second to the next. Every build writes the
// same table, so one that finds another instance rendering changes none of
// its offsets. The numbers are the rand() sequence of seed 1, drawn once
// from the first building thread's own copy of that generator, which is put
// back: neither the host's rand() nor any thread's audio_rand() sequence
// moves. (Seeding the generator is most of the work: drawn at every build
// they were a hundredth of a fuzzed plug-in restore.)
void denormal_guard_init()
{
    static const std::array<int32_t, kDenormalGuardSize> numbers = [] {
        t_audio_rand_state& state = audio_rand_state();
        const t_audio_rand_state kept = state;
        audio_srand(1);
        std::array<int32_t, kDenormalGuardSize> drawn{};
        for (int32_t& r : drawn)
            r = audio_rand();
        state = kept;
        return drawn;
    }();
    for (int i = 0; i < kDenormalGuardSize; ++i)
        store_entry(i, numbers[static_cast<size_t>(i)]);
    denormal_guard_table_changed();
}
