// The compressor's detector, gain smoother and LED meters.
#include "modules/analog/compressor.h"

#include "modules/analog/effect_line.h"

#include <cmath>

namespace {

int led_clamp(int v)
{
    return v < 0 ? 0 : v > 15 ? 15 : v;
}

// The +0.5 in the position functions is there because of the truncation that follows. This clamp
// then keeps settings beyond the control's travel on its end stops.
int position_clamp(int v)
{
    return v < 0 ? 0 : v > 127 ? 127 : v;
}

// The countdown step the meters share: true (and restarted) when the value
// before the decrement was negative.
bool countdown(int& counter, int restart)
{
    // Testing the value before the decrement makes the period restart + 2 calls: from 20, the
    // calls that see 20 down to 0 fail and the one that sees -1 fires, the 22nd.
    const int previous = counter--;
    if (previous >= 0)
        return false;
    counter = restart;
    return true;
}

}  // namespace

// Coefficients for y = o * x - m * y, which is y += o * (x - y). This settles only while o is
// below 2, so time * rate must exceed pi samples; 0.0001 s at 44100 Hz gives o = 1.42, which rings
// around its target but converges.
void compressor_time_pair(float sample_rate, float time, float* o, float* m)
{
    *o = static_cast<float>(6.283185307179586 / (static_cast<double>(time) * static_cast<double>(sample_rate)));
    *m = *o - 1.0f;
}

void compressor_update_factor(t_compressor_dsp* c)
{
    c->threshold_factor = static_cast<float>(std::pow(static_cast<double>(c->threshold), static_cast<double>(1.0f - c->ratio)));
}

void compressor_dsp_init(t_compressor_dsp* c, float sample_rate)
{
    c->sample_rate = sample_rate;
    c->on = 0;
    c->in_gain = c->out_gain = 0.0f;
    c->threshold = 1.0f;
    c->ratio = 1.0f;
    c->threshold_factor = 1.0f;
    c->attack = c->release = 0.005f;
    compressor_time_pair(sample_rate, c->attack, &c->attack_o, &c->attack_m);
    compressor_time_pair(sample_rate, c->release, &c->release_o, &c->release_m);
    c->gain = 1.0f;
    c->detector_e = static_cast<float>(25132.741228718343 / static_cast<double>(sample_rate));
    c->detector_e1 = c->detector_e - 1.0f;
    // Placeholder pair: phase 0 matches neither 1 nor 2, so the first sample loads the attack or
    // release pair before the gain is smoothed.
    c->active_o = c->detector_e;
    c->active_m = c->detector_e1;
    c->envelope = 0.0f;
    c->phase = 0;
    c->level_in_out = 0;
    c->meter_b = static_cast<float>(314.1592653589793 / (0.05 * static_cast<double>(sample_rate)));
    c->meter_b1 = 1.0f - c->meter_b;
    c->level_meter = c->gain_meter = 0.0f;
    c->level_countdown = c->gain_countdown = 20;
    c->report_countdown = 2000;
    // -1 lies outside 0..15, so the first report tick sends both LEDs.
    c->level_led = c->gain_led = -1;
}

void compressor_dsp_run(t_compressor_dsp* c, const float* in, const float* control, float* out, int n,
                        void (*report)(void* context, int index, int value), void* context)
{
    const float e = c->detector_e, e1 = c->detector_e1;
    const float k = c->in_gain * e;
    // The small offset keeps silence below a zero threshold, so pow never sees a zero envelope
    // with a negative exponent.
    const float thr = c->threshold + 1e-7f;
    const double x1 = static_cast<double>(c->ratio - 1.0f);
    const float b = c->meter_b, b1 = c->meter_b1;
    float env = c->envelope, t = c->gain, o = c->active_o, m = c->active_m;
    int phase = c->phase;
    for (int i = 0; i < n; ++i) {
        env = k * std::fabs(control[i]) - e1 * env;
        if (countdown(c->level_countdown, 20))
            c->level_meter = b * env + b1 * c->level_meter;
        const int a = env >= thr ? 1 : 2;
        // The pair is copied only when the phase changes; new attack or release coefficients set
        // mid-phase wait for the next crossing.
        if (a != phase) {
            o = a == 1 ? c->attack_o : c->release_o;
            m = a == 1 ? c->attack_m : c->release_m;
            phase = a;
        }
        // The target is (env / threshold)^(ratio - 1). With threshold 0.25, ratio 0.5 and env 1 it
        // is 1 * 0.5 = 0.5: 12 dB over comes out 6 dB over. Below threshold the target is 1.
        if (phase == 1)
            t = o * (static_cast<float>(std::pow(static_cast<double>(env), x1)) * c->threshold_factor) - m * t;
        else
            t = o - m * t;
        if (countdown(c->gain_countdown, 20))
            c->gain_meter = b * t + b1 * c->gain_meter;
        // Switched out, the input gain is skipped too, but the detector and gain smoother keep
        // running.
        const float y = c->on ? c->out_gain * c->in_gain * in[i] * t : c->out_gain * in[i];
        // This counter is stepped twice per sample, so the level meter updates every 11 samples
        // and the gain meter every 22.
        if (countdown(c->level_countdown, 20))
            c->level_meter = b * (c->level_in_out ? env : std::fabs(y)) + b1 * c->level_meter;
        out[i] = y;
        if (countdown(c->report_countdown, 2000)) {
            // 3 dB per LED, with level 1.0 at 10. The 1e-7 keeps log10 finite in silence.
            const int level = led_clamp(effect_trunc(6.666666666666666 * std::log10(static_cast<double>(c->level_meter + 1e-7f))) + 10);
            if (level != c->level_led) {
                c->level_led = level;
                if (report)
                    report(context, 10, level);
            }
            // 2 dB of reduction per LED: gain 0.5 gives 3.
            const int gain = led_clamp(effect_trunc(-10.0 * std::log10(static_cast<double>(c->gain_meter + 1e-7f))));
            if (gain != c->gain_led) {
                c->gain_led = gain;
                if (report)
                    report(context, 8, gain);
            }
        }
    }
    c->envelope = env;
    c->gain = t;
    c->active_o = o;
    c->active_m = m;
    c->phase = phase;
}

// Position 92 is unity; 0 gives 0.01 (-40 dB) and 127 about 5.8.
float compressor_gain(float v)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(2.0f * (0.010869565f * v - 1.0f))));
}

int compressor_gain_position(float gain)
{
    return position_clamp(effect_trunc((0.5 * std::log10(static_cast<double>(gain)) + 1.0) * 92.0 + 0.5));
}

// Runs from 0.001 at 0 to 10 at 127, 80 dB in equal steps.
float compressor_threshold(float v)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(0.031496063f * v))) * 0.001f;
}

int compressor_threshold_position(float threshold)
{
    return position_clamp(effect_trunc(31.75 * std::log10(static_cast<double>(999.99994f * threshold)) + 0.5));
}

// Position 0 gives 1 (no compression), 55 gives 0.5 and 127 about 0.034, near 29:1.
float compressor_ratio(float v)
{
    const float x = 0.018181818f * v;
    return 1.0f / (x * x * x * x + 1.0f);
}

// Needs a ratio above 0 and at most 1; beyond 1 the base turns negative and pow returns NaN.
int compressor_ratio_position(float ratio)
{
    return position_clamp(effect_trunc(55.0 * std::pow(static_cast<double>(1.0f / ratio - 1.0f), 0.25) + 0.5));
}

float compressor_attack(float v)
{
    const float x = v / 127.0f;
    return x * x * 0.05f + 0.0001f;
}

// Needs at least 0.0001 s, or the square root is NaN. 0.005 s gives 40.26, so 40.
int compressor_attack_position(float attack)
{
    return position_clamp(effect_trunc(127.0 * std::sqrt(static_cast<double>(20.0f * (attack - 0.0001f))) + 0.5));
}

// Squared law from 0.01 s to 9.01 s, finer at the short end.
float compressor_release(float v)
{
    const float x = v / 127.0f;
    return x * x * 9.0f + 0.01f;
}

int compressor_release_position(float release)
{
    return position_clamp(effect_trunc(127.0 * std::sqrt(static_cast<double>(0.11111111f * (release - 0.01f))) + 0.5));
}
