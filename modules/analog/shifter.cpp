// The pitch shifter's taps, drift and crossfade.
#include "modules/analog/shifter.h"

#include "modules/fast_math.h"

#include <cmath>

namespace {

// The history at delay D (samples, 0..2 windows): the parabola through the
// samples k, k + 1 and k + 2 old, read at k + j/64 + 0.5.
inline float tap(const t_shifter_dsp* s, int w, float D)
{
    const int k = static_cast<int>(D);
    int j = static_cast<int>(64.0f * (D - static_cast<float>(k)));
    j = j < 0 ? 0 : j > kQuadraticRows - 1 ? kQuadraticRows - 1 : j;
    const int p = w - k;
    const float* b = s->buffer;
    return b[p & kEffectLineMask] * s->rows->t0[j] + b[(p - 1) & kEffectLineMask] * s->rows->t1[j] +
           b[(p - 2) & kEffectLineMask] * s->rows->t2[j];
}

}  // namespace

void shifter_dsp_init(t_shifter_dsp* s, float sample_rate)
{
    s->rows = &quadratic_interp_table();
    s->sample_rate = sample_rate;
    s->coarse = s->fine = 0.0f;
    s->range = 0;
    s->total = 0.0f;
    s->modulation1 = s->modulation2 = 0.0f;
    s->drift = 0.0f;
    s->write_position = 0;
}

void shifter_dsp_run(t_shifter_dsp* s, const float* in, const float* pitch, const float* mod1, const float* mod2,
                     float* out, int n)
{
    int w = s->write_position;
    float d = s->drift;
    for (int i = 0; i < n; ++i) {
        s->buffer[w] = in[i];
        const float r = fast_exp2(s->modulation1 * mod1[i] + s->modulation2 * mod2[i] + s->total);
        float W = s->sample_rate / fast_exp2(8.03133f + pitch[i]);
        if (!(W >= kShifterMinWindow))
            W = kShifterMinWindow;
        else if (W > kShifterMaxWindow)
            W = kShifterMaxWindow;
        d = d + (1.0f - r);
        if (d < 0.0f)
            d = d + W;
        else if (d > W)
            d = d - W;
        // A step larger than the window, or a shift without bound: bring the
        // drift back into one window.
        if (!(d >= 0.0f && d <= W)) {
            d = d - W * std::floor(d / W);
            if (!(d >= 0.0f && d < W))
                d = 0.0f;
        }
        const float a = tap(s, w, d);
        const float b = tap(s, w, d + W);
        const float q = d / W;
        out[i] = a * q + b * (1.0f - q);
        w = (w + 1) & kEffectLineMask;
    }
    s->write_position = w;
    s->drift = d;
}

float shifter_coarse(float v)
{
    return pitch_coarse(v, -2.3874702f);
}

int shifter_coarse_position(float coarse)
{
    return effect_trunc((std::sqrt(0.0009033277165144682 - 0.0004530504811555147 * (-2.3874701367187505 - static_cast<double>(coarse))) -
                         0.030055411159992218) * 4414.519094867658 + 0.5);
}

int shifter_display(float total)
{
    return effect_trunc(std::exp2(static_cast<double>(total + 8.03133f)));
}
