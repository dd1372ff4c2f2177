// The comb filter's per-sample loop and the laws of its controls.
#include "modules/analog/comb.h"

#include "modules/fast_math.h"

#include <cmath>

namespace {

void load_row(t_comb_dsp* c, int row)
{
    c->c0 = c->rows->t0[row];
    c->c1 = c->rows->t1[row];
    c->c2 = c->rows->t2[row];
}

}  // namespace

void comb_update_delay(t_comb_dsp* c)
{
    c->sample_fdelay = c->sample_rate / static_cast<float>(std::pow(2.0, static_cast<double>(c->power))) - 0.5f;
}

void comb_dsp_init(t_comb_dsp* c, float sample_rate)
{
    c->rows = &quadratic_interp_table();
    c->sample_rate = sample_rate;
    c->coarse = 8.0f;
    c->fine = 0.0f;
    c->range = 0;
    c->power = static_cast<float>(c->range) + c->fine + c->coarse;
    comb_update_delay(c);
    effect_delay_split(c->sample_fdelay, &c->int_delay, &c->frac_index);
    load_row(c, c->frac_index);
    c->write_position = 0;
    // The reader starts int_delay behind the writer, so the first period
    // already has the comb's length.
    c->read_position = (c->write_position - c->int_delay) & kEffectLineMask;
    c->feedback = 0.0f;
    c->modulation1 = c->modulation2 = 0.0f;
    c->h0 = c->h1 = 0.0f;
}

void comb_dsp_run(t_comb_dsp* c, const float* in, const float* mod1, const float* mod2, float* out, int n)
{
    float* line = c->line;
    int w = c->write_position, r = c->read_position;
    for (int i = 0; i < n; ++i) {
        line[w & kEffectLineMask] = in[i];
        const float s = -(mod1[i] * c->modulation1) - c->modulation2 * mod2[i];
        const float d = fast_exp2(s) * c->sample_fdelay;
        int v = 0, row = 0;
        effect_delay_split(d, &v, &row);
        float y;
        if (v == c->int_delay) {
            if (row != c->frac_index)
                load_row(c, row);
            const float x = line[r & kEffectLineMask];
            y = c->c0 * x + c->c1 * c->h0 + c->c2 * c->h1;
            c->h1 = c->h0;
            c->h0 = x;
        } else {
            load_row(c, row);
            r = (w - v) & kEffectLineMask;
            const float x0 = line[r], x1 = line[(r - 1) & kEffectLineMask];
            y = c->c0 * x0 + c->c1 * x1 + c->c2 * line[(r - 2) & kEffectLineMask];
            c->h0 = x0;
            c->h1 = x1;
        }
        out[i] = y;
        line[w & kEffectLineMask] += c->feedback * y;
        w = (w + 1) & kEffectLineMask;
        r = (r + 1) & kEffectLineMask;
        c->int_delay = v;
        c->frac_index = row;
    }
    c->write_position = w;
    c->read_position = r;
}

float comb_coarse(float v)
{
    return pitch_coarse(v, 5.64386f);
}

int comb_coarse_position(float coarse)
{
    const float inner = (5.64386f - coarse) * -0.00045305048f + 0.0009033277f;
    return effect_trunc((std::sqrt(static_cast<double>(inner)) - static_cast<double>(0.030055411f)) * 4414.519094867658 + 0.5);
}

float comb_feedback(float v)
{
    return static_cast<float>(std::pow(static_cast<double>(v / 127.0f), 0.125));
}

int comb_feedback_position(float feedback)
{
    const float f8 = static_cast<float>(std::pow(static_cast<double>(feedback), 8.0));
    return effect_trunc(static_cast<double>(f8) * 127.0 + 0.5);
}
