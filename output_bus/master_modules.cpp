// The output bus's own module types.
#include "output_bus/master_modules.h"

#include "modules/analog/recorder.h"
#include "modules/module_support.h"
#include "synth/kyt_output_bus.h"

#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum { kOn = 1, kOnLight = 2 };

t_master_audio_out* as_out(t_module* m) { return static_cast<t_master_audio_out*>(m); }

// The low-pass of the one-sample form, at 22 kHz for the module's rate.
void set_coefficients(t_master_audio_out* o)
{
    const double k = 2.0 * std::numbers::pi * 22000.0 / static_cast<double>(o->sample_rate);
    const float kf = static_cast<float>(k);
    o->b0 = o->b1 = 0.5f * kf / (kf + 2.0f);
    o->a1 = (kf - 2.0f) / (kf + 2.0f);
}

float floored(float s)
{
    return std::fabs(s) <= kMasterOutFloor ? 0.0f : s;
}

void out_tick(t_module* m)
{
    t_master_audio_out* o = as_out(m);
    if (!o->left || !o->right || o->room <= 0)
        return;
    --o->room;
    auto step = [o](float x, float& x1, float& s1) {
        const float y = o->b0 * x + o->b1 * x1 - o->a1 * s1;
        const float s = 0.625f * std::atan(y);
        x1 = x;
        s1 = s;
        return floored(s);
    };
    *o->left++ = step(m->buffers[0].samples[0], o->left_in, o->left_out);
    *o->right++ = step(m->buffers[1].samples[0], o->right_in, o->right_out);
}

void out_process(t_module* m, int n)
{
    t_master_audio_out* o = as_out(m);
    // Never past the end of the port's buffers, whatever the blocks add up to.
    n = n < o->room ? n : o->room;
    if (!o->left || !o->right || n <= 0)
        return;
    o->room -= n;
    if (!o->on) {
        std::fill(o->left, o->left + n, 0.0f);
        std::fill(o->right, o->right + n, 0.0f);
    } else {
        const float* l = m->buffers[0].samples;
        const float* r = m->buffers[1].samples;
        // Four samples a side at once. The curve is odd to the bit (each step
        // of its negative branch is its positive branch's with the sign
        // turned), so it is worked out on |x| in every lane and takes x's sign
        // where |x| passes the bend (0.7; an infinity gives 1), x itself
        // elsewhere (a NaN stays); the floor, zero where |x| <= 1e-9, only
        // meets unbent samples. The tail takes the curve in line
        // (master_soft_curve is its public name): a call per sample cost more
        // than the curve.
        int i = 0;
#if defined(__SSE2__)
        const __m128 sign = _mm_set1_ps(-0.0f), bend = _mm_set1_ps(0.7f), floor = _mm_set1_ps(kMasterOutFloor);
        const __m128 width = _mm_set1_ps(0.9f), one = _mm_set1_ps(1.0f), depth = _mm_set1_ps(0.3f);
        const auto curve = [&](__m128 x) __attribute__((always_inline)) {
            const __m128 ax = _mm_andnot_ps(sign, x);
            const __m128 past = _mm_cmpgt_ps(ax, bend);
            __m128 y = x;
            if (_mm_movemask_ps(past) != 0) {
                const __m128 t = _mm_add_ps(_mm_div_ps(_mm_sub_ps(ax, bend), width), one);
                const __m128 bent = _mm_or_ps(_mm_sub_ps(one, _mm_div_ps(depth, _mm_mul_ps(_mm_mul_ps(t, t), t))),
                                              _mm_and_ps(sign, x));
                y = _mm_or_ps(_mm_and_ps(past, bent), _mm_andnot_ps(past, x));
            }
            return _mm_andnot_ps(_mm_cmple_ps(ax, floor), y);
        };
        for (; i + 4 <= n; i += 4) {
            _mm_storeu_ps(o->left + i, curve(_mm_loadu_ps(l + i)));
            _mm_storeu_ps(o->right + i, curve(_mm_loadu_ps(r + i)));
        }
#endif
        for (; i < n; ++i) {
            o->left[i] = floored(recorder_soft_clip(l[i]));
            o->right[i] = floored(recorder_soft_clip(r[i]));
        }
    }
    o->left_out = o->left[n - 1];
    o->right_out = o->right[n - 1];
    o->left += n;
    o->right += n;
}

int out_wants(t_module*, int kind)
{
    return kind == attach_host_data;
}

int out_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_host_data)
        return 0;
    t_master_audio_out* o = as_out(m);
    const auto* target = static_cast<const KytAudioTarget*>(value);
    o->left = target ? target->left : nullptr;
    o->right = target ? target->right : nullptr;
    o->room = target ? target->frames : 0;
    return 1;
}

void out_set_sample_rate(t_module* m, int rate)
{
    t_master_audio_out* o = as_out(m);
    if (rate <= 0)
        return;
    o->sample_rate = static_cast<float>(rate);
    set_coefficients(o);
}

void apply_on(t_module* m, const t_position& p)
{
    t_master_audio_out* o = as_out(m);
    o->on = p.whole != 0 ? 1 : 0;
    if (m->commit && m->gui)
        m->gui->PushInt(m, kOnLight, o->on);
}

int report_on(t_module* m)
{
    return as_out(m)->on;
}

constexpr t_param_row kOutRows[] = {
    {kOn, "on", apply_on, report_on, write_int<&t_master_audio_out::on>, nullptr},
    {kOnLight, "light", nullptr, report_on, nullptr, nullptr},
};

}  // namespace

float master_soft_curve(float x)
{
    return recorder_soft_clip(x);
}

const t_type_record master_stereo_audio_out_type = {
    .name = "stereo_audio_out",
    .create = create_master_stereo_audio_out,
    .inputs = 2,
    .arguments = kStandardArguments,
    .slots = {.tick = out_tick,
              .process = out_process,
              .attach = out_attach,
              .wants = out_wants,
              .set_sample_rate = out_set_sample_rate},
    .shared = shared_none,
    .rows = kOutRows,
    .state = {.width = 3, .words = t_state_words::next_pairs, .max_word = 127},
    .finite_positions = true,
    .keeps_silence = false,
};

t_module* create_master_stereo_audio_out(const char* text)
{
    const t_creation_fields c = creation_read(master_stereo_audio_out_type, text);
    if (!valid_rate(c.rate))
        return nullptr;
    auto* o = module_new<t_master_audio_out>(master_stereo_audio_out_type, c.name, 2, 0);
    if (!o)
        return nullptr;
    o->sample_rate = c.rate;
    o->block_size = c.block;
    set_coefficients(o);
    o->on = 1;
    return o;
}
