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

// The state behind those numbers: 31 words in a ring. The word at `front`
// is the oldest sum, r[i - 31], and receives the next one, r[i] = r[i - 3] +
// r[i - 31]; rear = front - 3 (mod 31) is the word added to it. Each number
// is a sum shifted right by one.
constexpr int kAudioRandDegree = 31;
struct t_audio_rand_state {
    uint32_t word[kAudioRandDegree];
    int front;
    int rear;
    bool seeded;   // false: zero-filled, not yet seeded
};

// Any thread. The calling thread's state, seeded with 1 if it never was.
t_audio_rand_state& audio_rand_state();

// Audio thread. The calling thread's numbers for a loop that takes one per
// sample and has time to spare between its dependent steps: the last three
// sums stay in registers and the words are read in runs up to the ring's
// wrap, so the generator costs a load, an add and a store per number. The
// loop takes at most Room() numbers with Draw(0), Draw(1), ... and ends the
// run with Advance(count). The sequence is the one audio_rand() gives.
class AudioRandRun {
public:
    AudioRandRun() : state_(audio_rand_state())
    {
        front_ = state_.front;
        const int rear = state_.rear;
        back3_ = state_.word[rear];
        back2_ = state_.word[rear + 1 < kAudioRandDegree ? rear + 1 : rear + 1 - kAudioRandDegree];
        back1_ = state_.word[rear + 2 < kAudioRandDegree ? rear + 2 : rear + 2 - kAudioRandDegree];
    }
    ~AudioRandRun()
    {
        state_.front = front_;
        state_.rear = front_ >= 3 ? front_ - 3 : front_ - 3 + kAudioRandDegree;
    }
    AudioRandRun(const AudioRandRun&) = delete;
    AudioRandRun& operator=(const AudioRandRun&) = delete;

    // Numbers the current run holds (1 .. 31).
    int Room() const { return kAudioRandDegree - front_; }
    // Number i of the current run; i counts up from 0 by one, below Room().
    int32_t Draw(int i)
    {
        uint32_t* words = state_.word + front_;
        const uint32_t sum = back3_ + words[i];
        words[i] = sum;
        back3_ = back2_;
        back2_ = back1_;
        back1_ = sum;
        return static_cast<int32_t>(sum >> 1);
    }
    // Ends a run after `count` draws (at most Room()).
    void Advance(int count) { front_ = front_ + count < kAudioRandDegree ? front_ + count : 0; }

private:
    t_audio_rand_state& state_;
    int front_;
    uint32_t back3_, back2_, back1_;   // r[i - 3], r[i - 2], r[i - 1]
};

// Any thread. Restarts the calling thread's sequence the way srand(seed)
// restarts rand()'s: after audio_srand(s) and srand(s) both give the same numbers.
void audio_srand(uint32_t seed);
