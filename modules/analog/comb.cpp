// The comb filter's per-sample loop, its controls and state text.
#include "modules/analog/comb.h"

#include "modules/fast_math.h"
#include "modules/module_support.h"

#include <cmath>

namespace {

t_comb* as_comb(t_module* m) { return static_cast<t_comb*>(m); }

// Logged after state text was read: the base delay and the pitch it came from.
constexpr t_render_condition kLoadedDelay = {"modules/analog/comb", __LINE__, report_log,
                                             "load sample fdelay = %f = 2^(%f %f %f)\n"};

void load_row(t_comb* c, int row)
{
    c->c0 = c->rows->t0[row];
    c->c1 = c->rows->t1[row];
    c->c2 = c->rows->t2[row];
}

// The base delay of power at the comb's rate (the power in double, rounded
// to float before the division).
void update_delay(t_comb* c)
{
    c->sample_fdelay = c->sample_rate / static_cast<float>(std::pow(2.0, static_cast<double>(c->power))) - 0.5f;
}

// The powers of the delays, -(in2 mod1) - mod2 in3 per sample, four at a
// time where SSE2 is there (the same products and difference per lane).
void comb_powers(const float* in2, const float* in3, float mod1, float mod2, float* power, int n)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128 m1 = _mm_set1_ps(mod1), m2 = _mm_set1_ps(mod2), sign = _mm_set1_ps(-0.0f);
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_xor_ps(_mm_mul_ps(_mm_loadu_ps(in2 + k), m1), sign);
        _mm_storeu_ps(power + k, _mm_sub_ps(a, _mm_mul_ps(m2, _mm_loadu_ps(in3 + k))));
    }
#endif
    for (; k < n; ++k)
        power[k] = -(in2[k] * mod1) - mod2 * in3[k];
}

// x[k] times s for n floats.
void scale_block(float* x, float s, int n)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(s);
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(x + k, _mm_mul_ps(_mm_loadu_ps(x + k), v));
#endif
    for (; k < n; ++k)
        x[k] = x[k] * s;
}

}  // namespace

void comb_run(t_comb* c, const float* in, const float* mod1, const float* mod2, float* out, int n)
{
    // The loop's state in locals: the line and the buffers may alias nothing
    // of the record as far as the compiler knows.
    float* line = c->line;
    const t_quadratic_rows* rows = c->rows;
    const float modulation1 = c->modulation1, modulation2 = c->modulation2;
    const float base = c->sample_fdelay, feedback = c->feedback;
    int w = c->write_position, r = c->read_position;
    int int_delay = c->int_delay, frac_index = c->frac_index;
    float c0 = c->c0, c1 = c->c1, c2 = c->c2, h0 = c->h0, h1 = c->h1;
    // The modulated delays and their splits come a chunk at a time from the
    // block forms of fast_exp2 and the split (the same bits, a fraction of
    // the work).
    constexpr int kChunk = 64;
    float delay[kChunk];
    int whole[kChunk], rowof[kChunk];
    for (int i = 0; i < n; ++i) {
        const int j = i % kChunk;
        if (j == 0) {
            const int count = n - i < kChunk ? n - i : kChunk;
            comb_powers(mod1 + i, mod2 + i, modulation1, modulation2, delay, count);
            fast_exp2_block(delay, delay, count);
            scale_block(delay, base, count);
            effect_delay_split_block(delay, whole, rowof, count);
        }
        const int v = whole[j], row = rowof[j];
        const float x = in[i];
        float x0, x1, x2;
        if (v == 0 && int_delay == 0) {
            // Still reading the writer's own cell: the input, then the two
            // samples read before it, as they were before their feedback.
            x0 = x;
            x1 = h0;
            x2 = h1;
        } else {
            // A new integer delay is taken at once. At a sample or more
            // behind the writer, the samples read before (h0, h1) are still
            // the line's at r - 1 and r - 2, so a kept delay reads the same
            // three samples: one form, no branch to guess.
            r = (w - v) & kEffectLineMask;
            line[w] = x;
            x0 = line[r];
            x1 = line[(r - 1) & kEffectLineMask];
            x2 = line[(r - 2) & kEffectLineMask];
        }
        // The row's weights are the ones in use whenever the row is kept.
        c0 = rows->t0[row];
        c1 = rows->t1[row];
        c2 = rows->t2[row];
        const float y = c0 * x0 + c1 * x1 + c2 * x2;
        h0 = x0;
        h1 = x1;
        out[i] = y;
        line[w] = x + feedback * y;
        w = (w + 1) & kEffectLineMask;
        r = (r + 1) & kEffectLineMask;
        int_delay = v;
        frac_index = row;
    }
    c->write_position = w;
    c->read_position = r;
    c->int_delay = int_delay;
    c->frac_index = frac_index;
    c->c0 = c0;
    c->c1 = c1;
    c->c2 = c2;
    c->h0 = h0;
    c->h1 = h1;
}

namespace {

void comb_process(t_module* m, int n)
{
    if (m->buffers)
        comb_run(as_comb(m), m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples,
                 m->buffers[3].samples, n);
}

// A change of coarse, fine or range: the new pitch and its readout.
void retune(t_module* m)
{
    t_comb* c = as_comb(m);
    c->power = static_cast<float>(c->range) + c->fine + c->coarse;
    update_delay(c);
    if (m->commit)
        report_parameter(m, 9);
}

// Laws (v a position); reports are not clamped.
void apply_coarse(t_module* m, const t_position& p)
{
    as_comb(m)->coarse = pitch_coarse(p.value, 5.64386f);
    retune(m);
}
int report_coarse(t_module* m)
{
    const float inner = (5.64386f - as_comb(m)->coarse) * -0.00045305048f + 0.0009033277f;
    return effect_trunc((std::sqrt(static_cast<double>(inner)) - static_cast<double>(0.030055411f)) * 4414.519094867658 + 0.5);
}
void apply_fine(t_module* m, const t_position& p)
{
    as_comb(m)->fine = pitch_fine(p.value);
    retune(m);
}
int report_fine(t_module* m)
{
    return pitch_fine_position(as_comb(m)->fine);
}
void apply_range(t_module* m, const t_position& p)
{
    as_comb(m)->range = effect_trunc(p.value - 2.0f);
    retune(m);
}
int report_range(t_module* m)
{
    return effect_trunc(static_cast<double>(as_comb(m)->range) + 2.0);   // saturates past the int range
}
template <float t_comb::*Field>
void apply_modulation(t_module* m, const t_position& p)
{
    as_comb(m)->*Field = p.value / 64.0f;
}
template <float t_comb::*Field>
int report_modulation(t_module* m)
{
    return effect_trunc(64.0f * (as_comb(m)->*Field) + 0.5f);
}
void apply_feedback(t_module* m, const t_position& p)
{
    as_comb(m)->feedback = static_cast<float>(std::pow(static_cast<double>(p.value / 127.0f), 0.125));
}
int report_feedback(t_module* m)
{
    const float f8 = static_cast<float>(std::pow(static_cast<double>(as_comb(m)->feedback), 8.0));
    return effect_trunc(static_cast<double>(f8) * 127.0 + 0.5);
}
int report_frequency(t_module* m)
{
    return effect_trunc(fast_exp2(as_comb(m)->power));
}
// A rate that is not a positive finite number is ignored.
void read_rate(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v) && v > 0.0f)
        as_comb(m)->sample_rate = v;
}

void comb_after_read(t_module* m, int)
{
    t_comb* c = as_comb(m);
    c->power = c->fine + c->coarse + static_cast<float>(c->range);
    update_delay(c);
    // The log line goes through the render report queue: state may be read
    // on the audio thread, where no file is written.
    render_report(kLoadedDelay, c->sample_fdelay, c->coarse, c->fine, static_cast<double>(c->range));
    if (m->commit)
        for (int index : {1, 2, 3, 7, 5, 6, 9})
            report_parameter(m, index);
}

constexpr t_param_row kRows[] = {
    {kStateOnly, "srate", nullptr, nullptr, nullptr, read_rate},
    {1, "coarse", apply_coarse, report_coarse, write_float<&t_comb::coarse>, read_float<&t_comb::coarse>, row_quiet},
    {2, "fine", apply_fine, report_fine, write_float<&t_comb::fine>, read_float<&t_comb::fine>, row_quiet},
    {3, "range", apply_range, report_range, write_int<&t_comb::range>, read_int<&t_comb::range>, row_quiet},
    {7, "feedback", apply_feedback, report_feedback, write_float<&t_comb::feedback>, read_float<&t_comb::feedback>,
     row_quiet},
    {5, "modulation1", apply_modulation<&t_comb::modulation1>, report_modulation<&t_comb::modulation1>,
     write_float<&t_comb::modulation1>, read_float<&t_comb::modulation1>, row_quiet},
    {6, "modulation2", apply_modulation<&t_comb::modulation2>, report_modulation<&t_comb::modulation2>,
     write_float<&t_comb::modulation2>, read_float<&t_comb::modulation2>, row_quiet},
    {9, "frequency", nullptr, report_frequency, nullptr, nullptr, row_quiet},
};

}  // namespace

const t_type_record comb_type = {
    .name = "comb",
    .create = create_comb,
    .inputs = 3,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.process = comb_process, .set_sample_rate = keep_sample_rate<t_comb>},
    .shared = shared_none,
    .rows = kRows,
    .state = {.width = 13, .after_read = comb_after_read},
    .finite_positions = true,
};

t_module* create_comb(const char* text)
{
    t_rate_block_name s;
    if (scan_rate_block_name(text, &s) != 3 || !valid_rate(s.rate))
        return nullptr;
    t_comb* c = module_new<t_comb>(comb_type, s.name, 3, 1);
    if (!c)
        return nullptr;
    c->rows = &quadratic_interp_table();
    c->sample_rate = s.rate;
    c->coarse = 8.0f;
    c->fine = 0.0f;
    c->range = 0;
    c->power = static_cast<float>(c->range) + c->fine + c->coarse;
    update_delay(c);
    effect_delay_split(c->sample_fdelay, &c->int_delay, &c->frac_index);
    load_row(c, c->frac_index);
    c->write_position = 0;
    // The reader starts int_delay behind the writer, so the first period
    // already has the comb's length.
    c->read_position = (c->write_position - c->int_delay) & kEffectLineMask;
    c->feedback = 0.0f;
    c->modulation1 = c->modulation2 = 0.0f;
    c->h0 = c->h1 = 0.0f;
    return c;
}
