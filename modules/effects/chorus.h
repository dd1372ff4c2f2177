// "flanger" and "stereo_chorus": short delays whose length a modulation input
// scales, read by glide_read, which lets the integer delay move by at most
// one sample per output sample (a jump becomes a short pitch glide, not a
// click) and interpolates the fraction with the shared quadratic rows.
#pragma once
#include "modular/type_record.h"
#include "modules/effects/effect_line.h"

// One reader of a line.
struct t_glide_channel {
    int int_delay;       // the integer delay in use, 0..kEffectMaxDelay
    int frac_index;      // the row in use, 0..63
    float c0, c1, c2;    // that row's weights
    float h0, h1, h2;    // the last three samples read, newest first
    int read_position;   // 0..8191
};

// UI thread. A reader resting at delay u (samples): its integer part and
// row, their weights, nothing read yet.
void glide_channel_init(t_glide_channel* c, const t_quadratic_rows* rows, float u);

// Audio thread. One sample of the reader at target delay u (samples; the
// total delay is u + 0.5): consumes one line sample when the integer delay
// holds, two when it shrinks, none when it grows. A target below 0 counts as
// 0, one beyond the line as kEffectMaxDelay.
float glide_read(t_glide_channel* c, const t_quadratic_rows* rows, const float* line, float u);

struct t_flanger : t_module {
    const t_quadratic_rows* rows;
    float sample_rate;       // Hz
    float delay;             // seconds
    float sample_fdelay;     // samples: delay * sample_rate - 0.5
    float feedback;          // 0..127/128 from messages
    float modulation;        // delay scale per unit of input 2
    float depth;             // 0 dry .. 1 delayed
    int write_position;      // 0..8191
    t_glide_channel channel;
    float line[kEffectLineSize];
};

struct t_stereo_chorus : t_module {
    const t_quadratic_rows* rows;
    float sample_rate;
    float delay_l, delay_r;                   // seconds
    float sample_fdelay_l, sample_fdelay_r;   // samples
    float feedback_l, feedback_r, feedback_c; // own and cross feedback
    float modulation, depth;
    int inv;                 // 1: the right delay moves against the left
    int write_position;      // shared by both lines
    t_glide_channel left, right;
    float line_left[kEffectLineSize];
    float line_right[kEffectLineSize];
};

// UI thread. Creation text: rate, block, delay (s), feedback,
// modulation, depth, name. Null for a text without them or a rate that is
// not positive.
t_module* create_flanger(const char* text);
t_module* create_stereo_chorus(const char* text);

extern const t_type_record flanger_type;
extern const t_type_record stereo_chorus_type;

// Audio thread. The loops behind the process slots (tests drive them on
// their own buffers).
void flanger_run(t_flanger* f, const float* in, const float* mod, float* out, int n);
void stereo_chorus_run(t_stereo_chorus* c, const float* in_l, const float* in_r, const float* mod, float* out_l,
                       float* out_r, int n);
