// The rand() sequence per thread. The state is 31 words; seeding fills them
// from the seed with the multiplicative generator 16807 x mod (2^31 - 1) and
// then discards ten rounds (310 numbers), so that the first outputs no longer
// follow the seed's pattern.
#include "modular/audio_rand.h"

namespace {

constexpr int kDegree = kAudioRandDegree;   // words of state
constexpr int kSeparation = 3;              // the lag between the two words added
constexpr int kDiscarded = 10 * kDegree;

using t_rand_state = t_audio_rand_state;

// Initial exec: the state sits in the thread's static block, so the first use
// on an audio thread (even inside a plug-in loaded later) does not allocate.
// Zero-filled, so no constructor runs either.
thread_local t_rand_state tls_rand __attribute__((tls_model("initial-exec")));

inline uint32_t next(t_rand_state& s)
{
    const uint32_t sum = s.word[s.front] += s.word[s.rear];
    s.front = s.front + 1 < kDegree ? s.front + 1 : 0;
    s.rear = s.rear + 1 < kDegree ? s.rear + 1 : 0;
    return sum >> 1;
}

void seed_state(t_rand_state& s, uint32_t seed)
{
    if (seed == 0)
        seed = 1;
    s.word[0] = seed;
    // 16807 x mod (2^31 - 1) by Schrage's method, on the seed taken as a
    // signed 32-bit word; the product is formed in 64 bits and wraps to 32 bits
    // as the C library's does.
    int32_t x = static_cast<int32_t>(seed);
    for (int i = 1; i < kDegree; ++i) {
        const int64_t hi = x / 127773;
        const int64_t lo = x % 127773;
        x = static_cast<int32_t>(static_cast<uint32_t>(16807 * lo - 2836 * hi));
        if (x < 0)
            x += 2147483647;
        s.word[i] = static_cast<uint32_t>(x);
    }
    s.front = kSeparation;
    s.rear = 0;
    s.seeded = true;
    for (int k = 0; k < kDiscarded; ++k)
        next(s);
}

}  // namespace

t_audio_rand_state& audio_rand_state()
{
    t_rand_state& s = tls_rand;
    if (!s.seeded)
        seed_state(s, 1);
    return s;
}

int32_t audio_rand()
{
    return static_cast<int32_t>(next(audio_rand_state()));
}

void audio_rand_block(int32_t* out, int n)
{
    AudioRandRun draws;
    for (int i = 0; i < n;) {
        const int count = n - i < draws.Room() ? n - i : draws.Room();
        for (int k = 0; k < count; ++k)
            out[i + k] = draws.Draw(k);
        draws.Advance(count);
        i += count;
    }
}

void audio_srand(uint32_t seed)
{
    seed_state(tls_rand, seed);
}
