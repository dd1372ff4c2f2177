// The flanger and the stereo chorus: glide_read and the two per-sample loops.
#include "modules/analog/chorus.h"

#include <cmath>

namespace {

// Delays a signal by a changing, fractional number of samples and mixes it with the input, on one
// line for the flanger and two for the stereo chorus. The init functions must run first: they set
// the table, the coefficients and the distance between writer and reader. For each sample the run
// functions store the input, let glide_read fetch the delayed value, then add feedback to the same
// cell. The last four functions convert between control positions and values.
void load_row(t_glide_channel* c, const t_quadratic_rows* rows, int row)
{
    c->frac_index = row;
    c->c0 = rows->t0[row];
    c->c1 = rows->t1[row];
    c->c2 = rows->t2[row];
}

}  // namespace

void glide_channel_init(t_glide_channel* c, const t_quadratic_rows* rows, double u)
{
    int v = 0, row = 0;
    effect_delay_split(u, &v, &row);
    c->int_delay = v;
    load_row(c, rows, row);
    c->h0 = c->h1 = c->h2 = 0.0f;
    c->read_position = 0;
}

// Between calls read_position stays int_delay cells behind the writer, modulo the line. The writer
// moves one cell per sample, so consuming one, two or no samples keeps, shortens or lengthens the
// delay by one. A distant target is reached in steps: from 100 to 103 takes three calls.
float glide_read(t_glide_channel* c, const t_quadratic_rows* rows, const float* line, double u)
{
    int v = 0, row = 0;
    effect_delay_split(u, &v, &row);
    const int p = c->read_position;
    float y;
    if (v == c->int_delay) {
        if (row != c->frac_index)
            load_row(c, rows, row);
        const float x = line[p & kEffectLineMask];
        y = c->c0 * x + c->c1 * c->h0 + c->c2 * c->h1;
        c->read_position = (p + 1) & kEffectLineMask;
        c->h2 = c->h1;
        c->h1 = c->h0;
        c->h0 = x;
    } else if (v < c->int_delay) {
        // Shorter: two samples consumed, the integer delay one step closer.
        if (v >= c->int_delay - 1) {
            c->int_delay = v;
            load_row(c, rows, row);
        } else {
            // Still more than one step away, so the old coefficients stay until the last step
            // loads the new row.
            c->int_delay -= 1;
        }
        const float m = line[p & kEffectLineMask];
        const float x = line[(p + 1) & kEffectLineMask];
        y = c->c0 * x + c->c1 * m + c->c2 * c->h0;
        c->read_position = (p + 2) & kEffectLineMask;
        // The old h0 must be saved before it is overwritten below.
        c->h2 = c->h0;
        c->h1 = m;
        c->h0 = x;
    } else {
        // Longer: nothing consumed, the last three samples read again.
        if (v <= c->int_delay + 1) {
            c->int_delay = v;
            load_row(c, rows, row);
        } else {
            c->int_delay += 1;
        }
        y = c->c0 * c->h0 + c->c1 * c->h1 + c->c2 * c->h2;
    }
    return y;
}

void flanger_dsp_init(t_flanger_dsp* f, float sample_rate, float delay, float feedback, float modulation,
                      float depth)
{
    f->rows = &quadratic_interp_table();
    f->sample_rate = sample_rate;
    f->delay = delay;
    // For example, 0.01 s at 48000 Hz gives 479.5 samples.
    f->sample_fdelay = delay * sample_rate - 0.5f;
    f->feedback = feedback;
    f->modulation = modulation;
    f->depth = depth;
    glide_channel_init(&f->channel, f->rows, f->sample_fdelay);
    // The reader starts at 0, so this puts the writer exactly int_delay ahead, as glide_read
    // needs.
    f->write_position = f->channel.int_delay;
}

void flanger_dsp_run(t_flanger_dsp* f, const float* in, const float* mod, float* out, int n)
{
    float* line = f->line;
    int w = f->write_position;
    const float fb = f->feedback, depth = f->depth, dry = 1.0f - f->depth;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        // Stored before the read, because a whole delay of 0 reads this very cell; feedback is
        // added only afterwards.
        line[w] = x;
        const float u = (f->modulation * mod[i] + 1.0f) * f->sample_fdelay;
        const float y = glide_read(&f->channel, f->rows, line, u);
        out[i] = depth * y + dry * x;
        line[w] += fb * y;
        w = (w + 1) & kEffectLineMask;
    }
    f->write_position = w;
}

void stereo_chorus_dsp_init(t_stereo_chorus_dsp* c, float sample_rate, float delay, float feedback,
                            float modulation, float depth)
{
    c->rows = &quadratic_interp_table();
    c->sample_rate = sample_rate;
    c->delay_l = c->delay_r = delay;
    c->sample_fdelay_l = c->sample_fdelay_r = delay * sample_rate - 0.5f;
    c->feedback_l = c->feedback_r = feedback;
    c->feedback_c = 0.0f;
    c->modulation = modulation;
    c->depth = depth;
    c->inv = 0;
    glide_channel_init(&c->left, c->rows, c->sample_fdelay_l);
    glide_channel_init(&c->right, c->rows, c->sample_fdelay_r);
    // Serves both channels, since their starting delays are equal.
    c->write_position = c->left.int_delay;
}

void stereo_chorus_dsp_run(t_stereo_chorus_dsp* c, const float* in_l, const float* in_r, const float* mod,
                           float* out_l, float* out_r, int n)
{
    int w = c->write_position;
    const float depth = c->depth, dry = 1.0f - c->depth;
    for (int i = 0; i < n; ++i) {
        const float xl = in_l[i], xr = in_r[i];
        c->line_left[w] = xl;
        c->line_right[w] = xr;
        const float m = c->modulation * mod[i];
        const float ul = (1.0f + m) * c->sample_fdelay_l;
        // With inv set the right side moves against the left: m = 0.25 scales the delays by 1.25
        // and 0.75.
        const float ur = (c->inv ? 1.0f - m : 1.0f + m) * c->sample_fdelay_r;
        // floor in double: the split clamps below at 0, where floor and trunc agree.
        const float yl = glide_read(&c->left, c->rows, c->line_left, ul);
        const float yr = glide_read(&c->right, c->rows, c->line_right, ur);
        out_l[i] = yl * depth + dry * xl;
        out_r[i] = yr * depth + dry * xr;
        // Both reads are finished by now, so the cross feedback uses values from the same sample.
        c->line_left[w] += yl * c->feedback_l + yr * c->feedback_c;
        c->line_right[w] += yl * c->feedback_c + yr * c->feedback_r;
        w = (w + 1) & kEffectLineMask;
    }
    c->write_position = w;
}

// Cubic law, finer at the low end: 127 gives 4096 samples, 64 about 524.
float chorus_delay_samples(float v)
{
    const double t = static_cast<double>(v) / 127.0;
    return static_cast<float>(4096.0 * (t * t * t));
}

// Inverse of chorus_delay_samples by cube root; adding 0.5 makes the truncation round.
int chorus_delay_position(float sample_fdelay)
{
    return effect_trunc(std::pow(static_cast<double>(sample_fdelay / 4096.0f), static_cast<double>(0.33333334f)) * 127.0 + 0.5);
}

// Divides by 128, so 64 gives exactly 0.125 and 127 stays just below 1.
float chorus_modulation(float v)
{
    const float t = v / 128.0f;
    return t * t * t;
}

// Inverse of chorus_modulation: 0.125 has the cube root 0.5, which leads back to 64.
int chorus_modulation_position(float modulation)
{
    return effect_trunc(std::pow(static_cast<double>(modulation), static_cast<double>(0.33333334f)) * 128.0 + 0.5);
}
