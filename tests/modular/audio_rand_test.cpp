// The lock-free generator against the C library's own rand().
#include "modular/audio_rand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::vector<int32_t> libc_sequence(unsigned seed, int n)
{
    srand(seed);
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int32_t& x : v)
        x = rand();
    return v;
}

std::vector<int32_t> audio_sequence(int n)
{
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int32_t& x : v)
        x = audio_rand();
    return v;
}

TEST(AudioRand, SeededSequenceIsTheCLibrarys)
{
    // 0 seeds as 1; seeds above 2^31 go through the signed arithmetic of seeding.
    for (unsigned seed : {0u, 1u, 3u, 7u, 11u, 12345u, 127773u, 0x7fffffffu, 0x80000000u, 0x9e3779b9u, 0xffffffffu}) {
        SCOPED_TRACE(seed);
        const std::vector<int32_t> expected = libc_sequence(seed, 2000);
        audio_srand(seed);
        EXPECT_EQ(audio_sequence(2000), expected);
    }
}

TEST(AudioRand, BlocksContinueTheSequence)
{
    // Blocks of every size, mixed with single draws, from a fresh seed and
    // across the state's 31-word wrap.
    const std::vector<int32_t> expected = libc_sequence(7, 3000);
    audio_srand(7);
    std::vector<int32_t> drawn;
    for (int size : {0, 1, 2, 30, 31, 32, 5, 64, 100, 1000}) {
        std::vector<int32_t> block(static_cast<size_t>(size) + 1, -1);
        audio_rand_block(block.data(), size);
        EXPECT_EQ(block.back(), -1) << "wrote past the block of " << size;
        drawn.insert(drawn.end(), block.begin(), block.end() - 1);
        drawn.push_back(audio_rand());
    }
    const std::vector<int32_t> prefix(expected.begin(), expected.begin() + static_cast<long>(drawn.size()));
    EXPECT_EQ(drawn, prefix);
    std::thread([] {
        int32_t first[3];
        audio_rand_block(first, 3);   // an unseeded thread starts as seeded with 1
        EXPECT_EQ(first[0], 1804289383);
        EXPECT_EQ(first[2], 1681692777);
    }).join();
}

TEST(AudioRand, KnownFirstNumbers)
{
    // glibc: srand(1); rand() -> 1804289383, 846930886, 1681692777.
    audio_srand(1);
    EXPECT_EQ(audio_rand(), 1804289383);
    EXPECT_EQ(audio_rand(), 846930886);
    EXPECT_EQ(audio_rand(), 1681692777);
}

TEST(AudioRand, EachThreadHasItsOwnSequence)
{
    const std::vector<int32_t> seed1 = libc_sequence(1, 500);
    const std::vector<int32_t> seed5 = libc_sequence(5, 1000);
    audio_srand(5);
    const std::vector<int32_t> first = audio_sequence(500);
    std::vector<int32_t> other;
    // A fresh thread starts as if seeded with 1, whatever this thread did.
    std::thread([&other] { other = audio_sequence(500); }).join();
    EXPECT_EQ(other, seed1);
    // ... and its draws did not move this thread's sequence.
    std::vector<int32_t> both = first;
    const std::vector<int32_t> rest = audio_sequence(500);
    both.insert(both.end(), rest.begin(), rest.end());
    EXPECT_EQ(both, seed5);
}

}  // namespace
