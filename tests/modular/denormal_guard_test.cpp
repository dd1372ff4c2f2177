#include "modular/denormal_guard.h"

#include "modular/audio_rand.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Expected entries from Python, glibc rand() through ctypes, numpy float32:
//   srand(1); r = float32(rand()); x = r * float32(-4.65661273e-30) + float32(4.99999984e-21)
//   entry = x + float32(1e-30) if x >= 0 else x - float32(1e-30)
void ExpectTheTableOfSeed1()
{
    const struct { int i; uint32_t bits; } expected[] = {
        {0, 0x9d8084f0u}, {1, 0x1c9f9aa0u}, {2, 0x9d55e75cu}, {127, 0x1cb08554u}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.i);
        EXPECT_EQ(std::bit_cast<uint32_t>(denormal_guard_table[e.i].load()), e.bits);
    }
}

}  // namespace

TEST(DenormalGuard, SeededTableMatchesIndependentComputation)
{
    denormal_guard_init_seeded(1);
    ExpectTheTableOfSeed1();
}

// The table a synth build writes is the same whatever the clock says (a table
// seeded from the time made one instrument render differently from one second
// to the next), and the build moves neither the host's rand() nor the
// thread's audio_rand() sequence.
TEST(DenormalGuard, TheProductTableIsFixedAndLeavesBothGeneratorsAlone)
{
    srand(42);
    const int hostNext = rand();
    audio_srand(9);
    const int32_t threadNext = audio_rand();
    // Twice: the first build of a process draws the numbers, later ones
    // write what it drew.
    for (const unsigned other : {1234u, 77u}) {
        denormal_guard_init_seeded(other);
        srand(42);
        audio_srand(9);
        denormal_guard_init();
        ExpectTheTableOfSeed1();
        EXPECT_EQ(rand(), hostNext);
        EXPECT_EQ(audio_rand(), threadNext);
    }
}

TEST(DenormalGuard, EntriesAreTinyNonZeroAndOfBothSigns)
{
    denormal_guard_init();
    int negative = 0, positive = 0;
    for (int i = 0; i < kDenormalGuardSize; ++i) {
        const float v = denormal_guard_table[i].load();
        ASSERT_NE(v, 0.0f) << i;
        EXPECT_GE(std::fabs(v), 1e-30f) << i;
        EXPECT_LT(std::fabs(v), 5.1e-21f) << i;
        EXPECT_EQ(std::fpclassify(v), FP_NORMAL) << i;
        (v < 0 ? negative : positive)++;
    }
    EXPECT_GT(negative, 0);
    EXPECT_GT(positive, 0);
}

TEST(DenormalGuard, IndexWrapsFrom127To0)
{
    denormal_guard_init_seeded(7);
    denormal_guard_index.store(126);
    EXPECT_EQ(denormal_guard_next(), denormal_guard_table[127].load());
    EXPECT_EQ(denormal_guard_index.load(), 127);
    EXPECT_EQ(denormal_guard_next(), denormal_guard_table[0].load());
    EXPECT_EQ(denormal_guard_index.load(), 0);

    // The block form advances a local copy the same way and stores it back.
    int32_t local = 127;
    EXPECT_EQ(denormal_guard_step(local), denormal_guard_table[0].load());
    EXPECT_EQ(local, 0);
    denormal_guard_store_index(local + 129);
    EXPECT_EQ(denormal_guard_load_index(), 1);
}
