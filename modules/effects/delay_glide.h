// What the gliding delays (static_delay, sync_delay, sync_ping_pong_delay)
// share: line sizes by sample rate, wrap-safe positions in a power-of-two
// line, the one-pole glide of the delay length and the quadratic read used
// while it glides.
#pragma once
#include "modular/state_words.h"
#include "modular/build_budget.h"
#include "modules/module_support.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <string>

// 2 pi in single precision; the glide coefficient is 2 pi / sample rate.
constexpr float kDelayTwoPi = 6.2831855f;

// UI thread. Writes a zero into each page of a freshly allocated line, so
// that the audio thread's first pass through it takes no page fault: a
// calloc'd line's pages are only mapped at their first write, and the
// ping-pong's lines of 8 MB each at 48 kHz otherwise faulted about 94 times a
// second, for the 44 seconds of their first pass, in the idle program too.
inline void delay_line_touch(float* line, int length)
{
    constexpr int kFloatsPerPage = 1024;   // 4 KiB pages; a larger page is touched more than once
    volatile float* const out = line;      // the stores must happen though the memory reads 0 already
    for (int i = 0; line && i < length; i += kFloatsPerPage)
        out[i] = 0.0f;
}

// Any thread. base samples up to 24 kHz, twice that up to 48 kHz, four times
// up to 96 kHz and eight times above: the same seconds fit at every rate.
inline int delay_line_length_by_rate(float rate, int base)
{
    if (rate <= 24000.0f)
        return base;
    if (rate <= 48000.0f)
        return 2 * base;
    if (rate <= 96000.0f)
        return 4 * base;
    return 8 * base;
}

// Any thread. (position - back) modulo a power-of-two line, whatever the
// signs and sizes of the two: unsigned arithmetic wraps where int would
// overflow.
inline int delay_line_back(int position, int back, int mask)
{
    return static_cast<int>((static_cast<uint32_t>(position) - static_cast<uint32_t>(back)) &
                            static_cast<uint32_t>(mask));
}

// A delay length in samples gliding toward its target.
struct t_delay_glide {
    float current;   // samples: the delay in use
    float target;    // samples: the delay approached
    float coef_b;    // coef_a - 1
    float coef_a;    // 2 pi / sample rate: a time constant of 1/(2 pi) s
    int ramp_left;   // glide samples left; 0 = settled
};

// Any thread. A glide of trunc(rate) samples toward target; when trunc(rate)
// is 0 (or below) the delay takes the target at once.
inline void delay_glide_start(t_delay_glide* g, float target, float rate)
{
    g->target = target;
    const int samples = float_to_int(rate);
    g->ramp_left = samples > 0 ? samples : 0;
    if (samples > 0) {
        g->coef_a = kDelayTwoPi / rate;
        g->coef_b = g->coef_a - 1.0f;
    } else {
        g->current = target;
    }
}

// Audio thread. One glide step when one is left (true); the one-pole
// approach current = target a - current b.
inline bool delay_glide_step(t_delay_glide* g)
{
    if (g->ramp_left <= 0)
        return false;
    g->current = g->target * g->coef_a - g->current * g->coef_b;
    --g->ramp_left;
    return true;
}

// The quadratic (Lagrange) read of a gliding delay: the weights of the three
// samples at c, c - 1 and c - 2 for a point d = 0.5 + frac(current) samples
// behind c, so the delay read is current + 0.5 samples.
struct t_quadratic_weights {
    float fraction;   // d, 0.5 .. 1.5 for a positive delay
    float w0, w1, w2;
};

inline t_quadratic_weights quadratic_weights(float current)
{
    const float d = 0.5f + (current - std::trunc(current));
    return {d, (d - 1.0f) * (d - 2.0f) / 2.0f, d * (d - 2.0f), d * (d - 1.0f) / 2.0f};
}

// The interpolated value from the three samples (at c, c - 1, c - 2).
inline float quadratic_mix(const t_quadratic_weights& w, float x0, float x1, float x2)
{
    return w.w0 * x0 - w.w1 * x1 + w.w2 * x2;
}

// A mono line read through a gliding delay (static_delay, sync_delay).
struct t_gliding_line {
    float* samples;           // length floats, owned by the module
    int length;               // a power of two
    int mask;                 // length - 1
    int read_position;        // 0 .. mask
    int write_position;       // 0 .. mask
    float interpolation[4];   // the last interpolated read: fraction and its three samples (kept, unused)
    t_delay_glide glide;      // samples
};

// Audio thread. One sample: x is written, then read back. While the glide
// runs the line is read with the quadratic interpolation behind the glided
// length; afterwards the read position moves on one step per sample from
// where the glide left it, so the settled delay is trunc of the last glided
// length.
inline float gliding_line_sample(t_gliding_line* l, float x)
{
    const int write = (l->write_position + 1) & l->mask;
    l->write_position = write;
    l->samples[write] = x;
    if (delay_glide_step(&l->glide)) {
        const int c = delay_line_back(write, float_to_int(l->glide.current), l->mask);
        const t_quadratic_weights w = quadratic_weights(l->glide.current);
        const float x0 = l->samples[c], x1 = l->samples[(c - 1) & l->mask], x2 = l->samples[(c - 2) & l->mask];
        l->interpolation[0] = w.fraction;
        l->interpolation[1] = x0;
        l->interpolation[2] = x1;
        l->interpolation[3] = x2;
        l->read_position = c;
        return quadratic_mix(w, x0, x1, x2);
    }
    l->glide.current = l->glide.target;
    l->read_position = (l->read_position + 1) & l->mask;
    return l->samples[l->read_position];
}

// UI thread. A zeroed line of length samples (a power of two) with the
// positions at 0 and a settled glide at 0; false when memory runs out.
inline bool gliding_line_alloc(t_gliding_line* l, int length)
{
    *l = t_gliding_line{};
    build_charge_memory(static_cast<size_t>(length) * sizeof(float));
    l->samples = static_cast<float*>(calloc(static_cast<size_t>(length), sizeof(float)));
    l->length = length;
    l->mask = length - 1;
    return l->samples != nullptr;
}

// UI thread. Releases the samples.
inline void gliding_line_free(t_gliding_line* l)
{
    free(l->samples);
    l->samples = nullptr;
}

// UI thread. The older state block of a delay with one integer setting:
// bare numbers up to the block's "}" (consumed), each going to set(m, value)
// in turn. The record's positional reader calls it when the block starts
// with a digit.
inline void read_bare_numbers(std::istream& in, t_module* m, void (*set)(t_module*, int))
{
    std::string word;
    while (state_read_word(in, word) == state_word)
        set(m, state_atoi(word));
}
