// The pitch shifter's taps, drift and crossfade.
#include "modules/effects/shifter.h"

#include "modules/fast_math.h"
#include "modules/module_support.h"

#include <cmath>

namespace {

// The history at delay D (samples, 0..2 windows): the parabola through the
// samples k, k + 1 and k + 2 old, read at k + j/64 + 0.5.
inline float tap(const float* b, const t_quadratic_rows* rows, int w, float D)
{
    // The whole part k picks the samples and the remainder picks the row of weights, in steps of
    // 1/64. D = 10.3 gives k = 10 and j = 19 (64 x 0.3 = 19.2), so the samples 10, 11 and 12 old
    // are mixed.
    const int k = static_cast<int>(D);
    int j = static_cast<int>(64.0f * (D - static_cast<float>(k)));
    j = j < 0 ? 0 : j > kQuadraticRows - 1 ? kQuadraticRows - 1 : j;
    const int p = w - k;
    // p is negative when w is smaller than k, and the mask wraps it to the far end of the ring: w
    // = 1 and k = 5 give p = -4, which reads slot 8188.
    return b[p & kEffectLineMask] * rows->t0[j] + b[(p - 1) & kEffectLineMask] * rows->t1[j] +
           b[(p - 2) & kEffectLineMask] * rows->t2[j];
}

// One sample: the input into the history, the drift moved by 1 - r within
// the window W (clamped), the two taps crossfaded.
[[gnu::always_inline]] inline float shifter_sample(float* buffer, const t_quadratic_rows* rows, float x, float r,
                                                   float W, int& w, float& d)
{
    // Stored before the taps are read, so that a delay of 0 finds the current input.
    buffer[w] = x;
    // Written as a negated comparison so that a NaN window also becomes the minimum. From here on
    // W is at least 3 and can be divided by.
    if (!(W >= kShifterMinWindow))
        W = kShifterMinWindow;
    else if (W > kShifterMaxWindow)
        W = kShifterMaxWindow;
    // The taps move through the history at r times the speed of the input. r = 2 takes one sample
    // off the delay each time, an octave up; r = 1 leaves the delay where it is.
    d = d + (1.0f - r);
    // Moving by exactly W keeps the output continuous. Just before d falls below 0 nearly all the
    // weight is on the tap at d + W; just after, it is on the tap at d, which now has that same
    // delay.
    if (d < 0.0f)
        d = d + W;
    else if (d > W)
        d = d - W;
    // A step larger than the window, or a shift without bound: bring the
    // drift back into one window.
    if (!(d >= 0.0f && d <= W)) {
        // With W = 100 and d = -250, the single step above gives -150, floor(-1.5) is -2, and d
        // ends at 50.
        d = d - W * std::floor(d / W);
        // An infinite or NaN drift survives the floor as NaN and fails this test. Without the
        // reset to 0 it would stay in the state and spoil every later sample.
        if (!(d >= 0.0f && d < W))
            d = 0.0f;
    }
    const float a = tap(buffer, rows, w, d);
    // The longest delay here is 2 x 4094 = 8188 samples and tap reads two samples further, 8190,
    // still inside the ring of 8192.
    const float b = tap(buffer, rows, w, d + W);
    // d lies in 0..W, so q lies in 0..1 and the two weights sum to 1. Each tap is silent at the
    // moment its own delay jumps.
    const float q = d / W;
    // Advanced last, because both taps count their delay back from the sample just written.
    w = (w + 1) & kEffectLineMask;
    return a * q + b * (1.0f - q);
}

}  // namespace

// Each sample gets a speed ratio, 2 to the sum of modulation and total, and a window, the sample
// rate over the announced frequency. Pitch 0 stands for about 261.6 Hz, so at 48000 Hz the window
// is about 183 samples. Any n works: 150 samples run as chunks of 64, 64 and 22, and n = 0 leaves
// the state as it was.
void shifter_run(t_shifter* s, const float* in, const float* pitch, const float* mod1, const float* mod2, float* out,
                 int n)
{
    // The record's fields in locals: the history's stores could alias them
    // as far as the compiler knows.
    float* buffer = s->buffer;
    const t_quadratic_rows* rows = s->rows;
    const float modulation1 = s->modulation1, modulation2 = s->modulation2, total = s->total;
    const float sample_rate = s->sample_rate;
    int w = s->write_position;
    float d = s->drift;
    // The two powers of each sample come a chunk at a time from the block
    // form of fast_exp2 (the same bits, a quarter of the work).
    constexpr int kChunk = 64;
    float ratio[kChunk], period[kChunk];
    for (int first = 0; first < n; first += kChunk) {
        const int count = n - first < kChunk ? n - first : kChunk;
        for (int j = 0; j < count; ++j) {
            // Still in octaves here; the block power below turns the array into ratios in place. A
            // total of 1 with no modulation becomes 2.
            ratio[j] = modulation1 * mod1[first + j] + modulation2 * mod2[first + j] + total;
            // Likewise an exponent first. After the power it holds a frequency in Hz, and only the
            // division in the last loop makes it a period in samples.
            period[j] = 8.03133f + pitch[first + j];
        }
        fast_exp2_block(ratio, ratio, count);
        fast_exp2_block(period, period, count);
        for (int j = 0; j < count; ++j)
            out[first + j] = shifter_sample(buffer, rows, in[first + j], ratio[j], sample_rate / period[j], w, d);
    }
    // Position and drift must go back together, so that the next block continues the same history
    // without a jump.
    s->write_position = w;
    s->drift = d;
}

namespace {

t_shifter* as_shifter(t_module* m) { return static_cast<t_shifter*>(m); }

void shifter_process(t_module* m, int n)
{
    // Buffers 0 to 3 are the inlets in catalogue order and 4 is the outlet. Without buffers
    // nothing is written and the drift stands still.
    if (m->buffers)
        shifter_run(as_shifter(m), m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples,
                    m->buffers[3].samples, m->buffers[4].samples, n);
}

// A change of coarse, fine or range: the new shift and its readout.
void retotal(t_module* m)
{
    t_shifter* s = as_shifter(m);
    // Summed afresh from the three parts, so repeated changes cannot build up rounding errors. It
    // must precede the report, since row 9 is computed from total.
    s->total = s->coarse + s->fine + static_cast<float>(s->range);
    if (m->commit)
        report_parameter(m, 9);
}

// Laws (v a position); reports are not clamped.
void apply_coarse(t_module* m, const t_position& p)
{
    as_shifter(m)->coarse = pitch_coarse(p.value, -2.3874702f);
    retotal(m);
}
int report_coarse(t_module* m)
{
    const double coarse = as_shifter(m)->coarse;
    // Solves a quadratic for the position. The lowest coarse, -2.38747, gives 0 and coarse 0 gives
    // 64; the added 0.5 rounds before the truncation.
    return effect_trunc((std::sqrt(0.0009033277165144682 - 0.0004530504811555147 * (-2.3874701367187505 - coarse)) -
                         0.030055411159992218) * 4414.519094867658 + 0.5);
}
void apply_fine(t_module* m, const t_position& p)
{
    as_shifter(m)->fine = pitch_fine(p.value);
    retotal(m);
}
int report_fine(t_module* m)
{
    return pitch_fine_position(as_shifter(m)->fine);
}
void apply_range(t_module* m, const t_position& p)
{
    // Selector positions 0 to 4 become -2 to +2 octaves. The report adds 2.5 rather than 2 so that
    // the truncation lands on the whole position.
    as_shifter(m)->range = effect_trunc(p.value - 2.0f);
    retotal(m);
}
int report_range(t_module* m)
{
    return effect_trunc(static_cast<float>(as_shifter(m)->range) + 2.5f);
}
template <float t_shifter::*Field>
void apply_modulation(t_module* m, const t_position& p)
{
    // Position 64 is one octave per unit of the modulation input, and 127 is just under two. No
    // retotal is needed, since total leaves modulation out.
    as_shifter(m)->*Field = p.value / 64.0f;
}
template <float t_shifter::*Field>
int report_modulation(t_module* m)
{
    return effect_trunc(64.0f * (as_shifter(m)->*Field) + 0.5f);
}
// The shifted frequency of middle C in Hz.
int report_frequency(t_module* m)
{
    // A total of 0 reads 261 and a total of 1 reads 523. Modulation is not part of the readout.
    return effect_trunc(std::exp2(static_cast<double>(as_shifter(m)->total + 8.03133f)));
}

void shifter_after_read(t_module* m, int)
{
    t_shifter* s = as_shifter(m);
    // The row readers fill single fields and total is not saved, so it is rebuilt here, before row
    // 9 reports from it.
    s->total = s->fine + s->coarse + static_cast<float>(s->range);
    if (m->commit)
        for (int index : {1, 2, 3, 5, 6, 9})
            report_parameter(m, index);
}

// Every message kind reaches the laws; a kind other than 1 and 2 counts as
// position 0.
template <void (*Apply)(t_module*, const t_position&)>
void any_kind(t_module* m, const t_position& p)
{
    t_position q = p;
    if (effect_position(p, &q.value))
        Apply(m, q);
}

using T = t_shifter;
constexpr int kAny = row_any_kind | row_quiet;
// These indices are repeated in retotal and in the list of shifter_after_read, so a new row has to
// be added there to be reported after a state read. Row 9 has neither law nor state text: it is a
// readout only.
constexpr t_param_row kRows[] = {
    {1, "coarse", any_kind<apply_coarse>, report_coarse, write_float<&T::coarse>, read_float<&T::coarse>, kAny},
    {2, "fine", any_kind<apply_fine>, report_fine, write_float<&T::fine>, read_float<&T::fine>, kAny},
    {3, "range", any_kind<apply_range>, report_range, write_int<&T::range>, read_int<&T::range>, kAny},
    {5, "modulation1", any_kind<apply_modulation<&T::modulation1>>, report_modulation<&T::modulation1>,
     write_float<&T::modulation1>, read_float<&T::modulation1>, kAny},
    {6, "modulation2", any_kind<apply_modulation<&T::modulation2>>, report_modulation<&T::modulation2>,
     write_float<&T::modulation2>, read_float<&T::modulation2>, kAny},
    {9, "frequency", nullptr, report_frequency, nullptr, nullptr, row_quiet},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kShifterControls[] = {
    {"coarse", "Coarse", "set the coarse frequency"},
    {"fine", "Fine", "set the fine frequency"},
    {"range", "Range", "set the frequency range"},
    {"modulation1", "Mod #1", "change the amount of modulation by the modulation entry #1"},
    {"modulation2", "Mod #2", "change the amount of modulation by the modulation entry #2"},
};
constexpr const char* kShifterInlets[] = {"Input Signal", "Input Pitch Signal", "Input Modulation Signal #1", "Input Modulation Signal #2"};
constexpr const char* kShifterOutlets[] = {"Output Signal"};
// The fifth number of a layout line is the row index the control is tied to, such as 2 for the
// fine knob and 9 for the frequency digits; labels carry 0.
constexpr t_type_entry kShifterEntry = {
    .category = "Effects",
    .name = "Pitch Shifter",
    .help =
        "{{\\b Pitch Shifter} \\par Changes the pitch of a signal without changing its duration, like a"
        " tape scrolling past a two-head system. Inlet 1 is the signal, inlet 2 an estimate of its "
        "pitch (1 volt per octave, 0 volt for C3, usually a Constant, tuned with a Lin Gain) that "
        "reduces the artefacts, inlets 3 and 4 modulate the shift.\\par} ",
    .controls = kShifterControls,
    .inlets = kShifterInlets,
    .outlets = kShifterOutlets,
    .layout =
        "WIDTH 150\n"
        "SELECTOR5            106, 66, 0, 5, 3\n"
        "MINI_DIGIT           10, 79, 0, 99999, 9\n"
        "MEDIUM_BLUE_KNOB     91, 17, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     15, 94, 0, 127, 5, 1\n"
        "SMALL_BLACK_KNOB     65, 94, 0, 127, 6, 1\n"
        "BIG_BLACK_KNOB       5, 6, 0, 127, 1, 1\n"
        "WORD                 108, 58, 0, 127, 0, range\n"
        "WORD                 96, 9, 0, 127, 0, fine\n"
        "WORD                 50, 80, 0, 127, 0, hz\n"
        "WORD                 16, 66, 0, 127, 0, coarse\n"
        "WORD                 17, 128, 0, 127, 0, mod1\n"
        "WORD                 67, 128, 0, 127, 0, mod2\n"
        "TEXT                 126, 66, 0, 127, 0, 32\n"
        "TEXT                 126, 74, 0, 127, 0, 16\n"
        "TEXT                 126, 82, 0, 127, 0, 8\n"
        "TEXT                 126, 90, 0, 127, 0, 4\n"
        "TEXT                 126, 98, 0, 127, 0, 2\n",
};

const t_type_record shifter_type = {
    .name = "shifter",
    .create = create_shifter,
    .inputs = 4,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.process = shifter_process, .set_sample_rate = keep_sample_rate<t_shifter>},
    .shared = shared_none,
    .rows = kRows,
    .state = {.width = 13, .after_read = shifter_after_read},
    .keeps_silence = false,
    .entry = &kShifterEntry,
};

t_module* create_shifter(const char* text)
{
    const t_creation_fields c = creation_read(shifter_type, text);
    if (!c.complete() || !valid_rate(c.rate))
        return nullptr;
    t_shifter* s = module_new<t_shifter>(shifter_type, c.name, 4, 1);
    if (!s)
        return nullptr;
    // Points at a table shared with other users, so the module does not own it and must not free
    // it.
    s->rows = &quadratic_interp_table();
    s->sample_rate = c.rate;
    s->coarse = s->fine = 0.0f;
    s->range = 0;
    s->total = 0.0f;
    s->modulation1 = s->modulation2 = 0.0f;
    // With drift 0 and a ratio of 1 the drift never moves and all the weight stays on the second
    // tap, so an unshifted module plays its input about one window late.
    s->drift = 0.0f;
    s->write_position = 0;
    return s;
}
