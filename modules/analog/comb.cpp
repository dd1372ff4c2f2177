// The comb filter's per-sample loop, its controls and state text.
#include "modules/analog/comb.h"

#include "modules/fast_math.h"
#include "modules/module_support.h"

#include <cmath>

namespace {

t_comb* as_comb(t_module* m) { return static_cast<t_comb*>(m); }

constexpr int kCombChunk = 64;        // delays made per block step
constexpr int kCombShortestRun = 8;   // below, runs are too short to pay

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

// The inputs of the delays: the modulation amounts and the base delay.
struct t_comb_modulation {
    const float* in2;
    const float* in3;
    float mod1, mod2, base;
};

#if defined(__x86_64__)
// The delays of the first n - n % 8 samples from k on (see comb_delays),
// eight at a time; lowers *shortest to theirs. Returns where they end.
CORV_AVX2 int comb_delays8(const t_comb_modulation& m, int k, int* whole, int* rowof, int n, int* shortest)
{
    const __m256 m1 = _mm256_set1_ps(m.mod1), m2 = _mm256_set1_ps(m.mod2), b = _mm256_set1_ps(m.base);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256i least = _mm256_set1_epi32(*shortest);
    for (; k + 8 <= n; k += 8) {
        const __m256 a = _mm256_xor_ps(_mm256_mul_ps(_mm256_loadu_ps(m.in2 + k), m1), sign);
        const __m256 power = _mm256_sub_ps(a, _mm256_mul_ps(m2, _mm256_loadu_ps(m.in3 + k)));
        __m256i w, r;
        effect_delay_split8(_mm256_mul_ps(fast_exp2_8(power), b), &w, &r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(whole + k), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rowof + k), r);
        least = _mm256_min_epi32(least, w);
    }
    alignas(32) int lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), least);
    for (int v : lanes)
        *shortest = v < *shortest ? v : *shortest;
    return k;
}

// comb_delays8 sixteen at a time.
CORV_AVX512 int comb_delays16(const t_comb_modulation& m, int k, int* whole, int* rowof, int n, int* shortest)
{
    const __m512 m1 = _mm512_set1_ps(m.mod1), m2 = _mm512_set1_ps(m.mod2), b = _mm512_set1_ps(m.base);
    const __m512 sign = _mm512_set1_ps(-0.0f);
    __m512i least = _mm512_set1_epi32(*shortest);
    for (; k + 16 <= n; k += 16) {
        const __m512 a = _mm512_xor_ps(_mm512_mul_ps(_mm512_loadu_ps(m.in2 + k), m1), sign);
        const __m512 power = _mm512_sub_ps(a, _mm512_mul_ps(m2, _mm512_loadu_ps(m.in3 + k)));
        __m512i w, r;
        effect_delay_split16(_mm512_mul_ps(fast_exp2_16(power), b), &w, &r);
        _mm512_storeu_si512(whole + k, w);
        _mm512_storeu_si512(rowof + k, r);
        least = _mm512_min_epi32(least, w);
    }
    *shortest = _mm512_reduce_min_epi32(least);
    return k;
}
#endif

// The delays of n samples, split: m = fast_exp2(-(in2 mod1) - mod2 in3)
// times the base delay, its integer part and row, sixteen, eight or four at
// a time as lane_isa() allows (the same operations per lane). Returns the
// shortest integer delay.
int comb_delays(const t_comb_modulation& m, t_lane_isa isa, int* whole, int* rowof, int n)
{
    int k = 0, shortest = kEffectMaxDelay;
#if defined(__x86_64__)
    if (isa == t_lane_isa::avx512)
        k = comb_delays16(m, k, whole, rowof, n, &shortest);
    if (isa >= t_lane_isa::avx2)
        k = comb_delays8(m, k, whole, rowof, n, &shortest);
    if (isa != t_lane_isa::scalar) {
        const __m128 m1 = _mm_set1_ps(m.mod1), m2 = _mm_set1_ps(m.mod2), b = _mm_set1_ps(m.base);
        const __m128 sign = _mm_set1_ps(-0.0f);
        __m128i least = _mm_set1_epi32(shortest);
        for (; k + 4 <= n; k += 4) {
            const __m128 a = _mm_xor_ps(_mm_mul_ps(_mm_loadu_ps(m.in2 + k), m1), sign);
            const __m128 power = _mm_sub_ps(a, _mm_mul_ps(m2, _mm_loadu_ps(m.in3 + k)));
            __m128i w, r;
            effect_delay_split4(_mm_mul_ps(fast_exp2_4(power), b), &w, &r);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(whole + k), w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rowof + k), r);
            const __m128i above = _mm_cmpgt_epi32(least, w);
            least = _mm_or_si128(_mm_and_si128(above, w), _mm_andnot_si128(above, least));
        }
        alignas(16) int lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), least);
        for (int v : lanes)
            shortest = v < shortest ? v : shortest;
    }
#endif
    for (; k < n; ++k) {
        effect_delay_split(fast_exp2(-(m.in2[k] * m.mod1) - m.mod2 * m.in3[k]) * m.base, whole + k, rowof + k);
        shortest = whole[k] < shortest ? whole[k] : shortest;
    }
    return shortest;
}

// The loop's state, in locals while a block runs.
struct t_comb_loop {
    float* line;
    const t_quadratic_rows* rows;
    float feedback;
    int w, r, int_delay, frac_index;
    float h0, h1;
};

// One sample after another, as the law reads: for delays so short that a
// sample reads what the samples just before it wrote.
void comb_samples(t_comb_loop& s, const float* in, const int* whole, const int* rowof, float* out, int n)
{
    float* line = s.line;
    const t_quadratic_rows* rows = s.rows;
    const float feedback = s.feedback;
    int w = s.w, r = s.r;
    int int_delay = s.int_delay;
    float h0 = s.h0, h1 = s.h1;
    for (int i = 0; i < n; ++i) {
        const int v = whole[i], row = rowof[i];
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
        const float y = rows->t0[row] * x0 + rows->t1[row] * x1 + rows->t2[row] * x2;
        h0 = x0;
        h1 = x1;
        out[i] = y;
        line[w] = x + feedback * y;
        w = (w + 1) & kEffectLineMask;
        r = (r + 1) & kEffectLineMask;
        int_delay = v;
    }
    s.w = w;
    s.r = r;
    s.int_delay = int_delay;
    s.h0 = h0;
    s.h1 = h1;
    if (n > 0)
        s.frac_index = rowof[n - 1];
}

// out[i] = y[i] and cell[i] = in[i] + feedback y[i], four at a time where
// SSE2 is there; each in[i] is read before out[i] is written (they may be one
// buffer).
void comb_feed(const float* in, const float* y, float feedback, float* out, float* cell, int n)
{
    int i = 0;
#if defined(__x86_64__)
    const __m128 f = _mm_set1_ps(feedback);
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i), v = _mm_loadu_ps(y + i);
        _mm_storeu_ps(out + i, v);
        _mm_storeu_ps(cell + i, _mm_add_ps(x, _mm_mul_ps(f, v)));
    }
#endif
    for (; i < n; ++i) {
        const float x = in[i];
        out[i] = y[i];
        cell[i] = x + feedback * y[i];
    }
}

// A run of n samples none of which reads a cell the run writes (every delay
// is at least n): all the reads come first, then the writes, with each
// sample's own products and sums in the same order.
void comb_run_apart(t_comb_loop& s, const float* in, const int* whole, const int* rowof, float* out, int n)
{
    constexpr int kMask = kEffectLineMask;
    float* line = s.line;
    const t_quadratic_rows* rows = s.rows;
    const float feedback = s.feedback;
    const int w = s.w;
    float y[kCombChunk];
    int p = 0;
    for (int i = 0; i < n; ++i) {
        p = (w + i - whole[i]) & kMask;
        const int row = rowof[i];
#if defined(__x86_64__)
        if (p >= 2 && p < kEffectLineSize - 1) {
            // The cells p - 2 .. p + 1 times t2, t1, t0, 0, summed as
            // (t0 x0 + t1 x1) + t2 x2 (the fourth product is not read).
            const __m128 products = _mm_mul_ps(_mm_loadu_ps(line + p - 2), _mm_load_ps(rows->cells[row]));
            const __m128 newer = _mm_add_ss(_mm_movehl_ps(products, products), _mm_shuffle_ps(products, products, 1));
            y[i] = _mm_cvtss_f32(_mm_add_ss(newer, products));
            continue;
        }
#endif
        y[i] = rows->t0[row] * line[p] + rows->t1[row] * line[(p - 1) & kMask] + rows->t2[row] * line[(p - 2) & kMask];
    }
    // The samples the last one read, before the writes (none of which
    // touches them).
    s.h0 = line[p];
    s.h1 = line[(p - 1) & kMask];
    // The writes in at most two stretches (the line wraps once at most).
    for (int i = 0; i < n;) {
        const int start = (w + i) & kMask;
        const int stretch = n - i < kEffectLineSize - start ? n - i : kEffectLineSize - start;
        comb_feed(in + i, y + i, feedback, out + i, line + start, stretch);
        i += stretch;
    }
    s.int_delay = whole[n - 1];
    s.frac_index = rowof[n - 1];
    s.r = (w + n - whole[n - 1]) & kMask;
    s.w = (w + n) & kMask;
}

}  // namespace

void comb_run(t_comb* c, const float* in, const float* mod1, const float* mod2, float* out, int n)
{
    // The loop's state in locals: the line and the buffers may alias nothing
    // of the record as far as the compiler knows.
    t_comb_loop s{c->line, c->rows, c->feedback, c->write_position, c->read_position, c->int_delay, c->frac_index,
                  c->h0, c->h1};
    t_comb_modulation modulation{mod1, mod2, c->modulation1, c->modulation2, c->sample_fdelay};
    // The modulated delays and their splits come a chunk at a time from the
    // vector forms of fast_exp2 and the split (the same bits, a fraction of
    // the work). Without vector kernels every sample takes the plain loop.
    const t_lane_isa isa = lane_isa();
    int whole[kCombChunk], rowof[kCombChunk];
    for (int i = 0; i < n; i += kCombChunk) {
        const int count = n - i < kCombChunk ? n - i : kCombChunk;
        modulation.in2 = mod1 + i;
        modulation.in3 = mod2 + i;
        const int shortest = comb_delays(modulation, isa, whole, rowof, count);
        if (shortest < kCombShortestRun || isa == t_lane_isa::scalar) {
            comb_samples(s, in + i, whole, rowof, out + i, count);
            continue;
        }
        // Runs of at most the shortest delay read nothing they write.
        for (int k = 0; k < count; k += shortest) {
            const int m = count - k < shortest ? count - k : shortest;
            comb_run_apart(s, in + i + k, whole + k, rowof + k, out + i + k, m);
        }
    }
    c->write_position = s.w;
    c->read_position = s.r;
    c->int_delay = s.int_delay;
    c->frac_index = s.frac_index;
    if (n > 0)
        load_row(c, s.frac_index);
    c->h0 = s.h0;
    c->h1 = s.h1;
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

// The catalogue entry.
constexpr const char* kCombLayout =
    "WIDTH 150\n"
    "SELECTOR5            106, 62, 0, 5, 3\n"
    "SMALL_BLACK_KNOB     95, 104, 0, 127, 7\n"
    "MINI_DIGIT           10, 79, 0, 99999, 9\n"
    "MEDIUM_BLUE_KNOB     89, 14, 0, 127, 2\n"
    "SMALL_BLACK_KNOB     15, 94, 0, 127, 5, 1\n"
    "SMALL_BLACK_KNOB     55, 94, 0, 127, 6, 1\n"
    "BIG_BLACK_KNOB       5, 6, 0, 127, 1, 1\n"
    "WORD                 99, 54, 0, 127, 0, range\n"
    "WORD                 92, 128, 0, 127, 0, feedback\n"
    "WORD                 100, 6, 0, 127, 0, fine\n"
    "WORD                 65, 87, 0, 127, 0, hz\n"
    "WORD                 0, 9, 0, 127, 0, coarse\n"
    "WORD                 17, 128, 0, 127, 0, mod1\n"
    "WORD                 57, 128, 0, 127, 0, mod2\n"
    "TEXT                 93, 92, 0, 127, 0, 32\n"
    "TEXT                 93, 85, 0, 127, 0, 16\n"
    "TEXT                 98, 79, 0, 127, 0, 8\n"
    "TEXT                 98, 73, 0, 127, 0, 4\n"
    "TEXT                 98, 66, 0, 127, 0, 2\n";
constexpr t_type_control kCombControls[] = {
    {"coarse", "Coarse", "Set coarse tuning of the base frequency"},
    {"fine", "Fine", "Set fine tuning of the base frequency"},
    {"range", "Range", "Set the range of the base frequenc"},
    {"modulation1", "Mod #1", "Set the modulation amplitude #1"},
    {"modulation2", "Mod #2", "Set the modulation amplitude #2"},
    {"feedback", "Feedback", "Change the feedback in the delay line"},
};
constexpr const char* kCombInlets[] = {"Input Signal", "Frequency Modulation Input #1", "Frequency Modulation Input #2"};
constexpr const char* kCombOutlets[] = {"Output Signal"};
constexpr t_type_entry kCombEntry = {
    .category = "Filters",
    .name = "Comb",
    .help = "{{\\b Comb Filter} \\par A filter whose response has resonances at the multiples of a base "
            "frequency: it colours the sound with an apparent pitch. \\par Inlet 1 is the signal, inlets 2 "
            "and 3 modulate the tuning; one outlet.\\par} ",
    .controls = kCombControls,
    .inlets = kCombInlets,
    .outlets = kCombOutlets,
    .layout = kCombLayout,
};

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
    .keeps_silence = false,
    .entry = &kCombEntry,
};

t_module* create_comb(const char* text)
{
    const t_creation_fields s = creation_read(comb_type, text);
    if (!s.complete() || !valid_rate(s.rate))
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
