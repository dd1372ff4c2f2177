// The engine's random numbers: the C library rand() sequence (the additive
// feedback generator r[i] = r[i-3] + r[i-31], each output r[i] >> 1), drawn
// without a lock from state kept per thread, so noise sources can run on the
// audio thread and each audio thread has a sequence of its own.
#pragma once
#include <cstdint>

// Any thread. The calling thread's next number, 0..2147483647. A thread that
// never seeded starts as if seeded with 1, like rand().
int32_t audio_rand();

// Any thread. The calling thread's next n numbers into out, the same as n
// calls of audio_rand(): for the loops that draw one number per sample.
void audio_rand_block(int32_t* out, int n);

// Audio thread. The numbers of a loop that takes one per sample over n
// samples, drawn a chunk at a time (never more than n in all, so the thread's
// sequence moves as n calls of audio_rand() would move it).
class AudioRandDraws {
public:
    explicit AudioRandDraws(int n) : left_(n) {}
    int32_t Next()
    {
        if (at_ == count_)
            Refill();
        return count_ > 0 ? value_[at_++] : audio_rand();
    }

private:
    void Refill()
    {
        count_ = left_ < kChunk ? left_ : kChunk;
        left_ -= count_;
        at_ = 0;
        audio_rand_block(value_, count_);
    }
    static constexpr int kChunk = 64;
    int left_;
    int at_ = 0;
    int count_ = 0;
    int32_t value_[kChunk];
};

// Any thread. Restarts the calling thread's sequence the way srand(seed)
// restarts rand()'s: after audio_srand(s) and srand(s) both give the same numbers.
void audio_srand(uint32_t seed);
