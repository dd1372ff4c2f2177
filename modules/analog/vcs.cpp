// The sine oscillator: a frequency step every 201 samples of a block, the
// phase wrapped into the table, the controls and the state text.
#include "modules/analog/vcs.h"

#include "modules/module_support.h"

#include <cmath>
#include <mutex>

namespace {

float g_table[kVcsTableSize];
std::once_flag g_table_once;

// The factor is 2π / 4096, so the 4096 entries span exactly one cycle: entry 1024 is the positive
// peak and entry 3072 the negative one. The entry after the last would be entry 0 again, which is
// why wrapping the phase at 4096 gives a continuous sine.
void fill_table()
{
    for (int i = 0; i < kVcsTableSize; ++i)
        g_table[i] = std::sin(static_cast<float>(i) * 0.0015339808f);
}

constexpr float kPitchLimit = 14.0f;   // octaves above 1 Hz (16384 Hz), for messages

t_vcs* as_vcs(t_module* m)
{
    return static_cast<t_vcs*>(m);
}

// 1.442695 is 1 / ln 2, so a frequency multiplier becomes an offset in octaves: 0.5 gives -1, 1
// gives 0, 4 gives 2. The range must be above 0.
float log2_range(float range)
{
    return std::log(range) * 1.442695f;
}

// The phase after one sample when it left [0, 4096): a deviation that is
// not finite counts as 0.
[[gnu::noinline]] float wrap_slow(float deviation, float phase, float increment)
{
    // A non-finite sample on input 2 costs only its own deviation; the phase still moves on by the
    // increment, which the caller has already made finite.
    if (!std::isfinite(deviation))
        deviation = 0.0f;
    return wrap_table_phase(deviation + phase + increment);
}

// Input 1 sets the frequency once per step, while input 2 acts on each sample. Phase and increment
// live in locals during the block and are stored at the end, so the next block continues the wave
// without a jump.
void vcs_process(t_module* m, int n)
{
    t_vcs* s = as_vcs(m);
    if (!m->buffers)
        return;
    const float* in1 = m->buffers[0].samples;
    const float* in2 = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    // Converts Hz into table entries per sample. At 44100 Hz it is about 0.0929, so 440 Hz
    // advances the phase by about 40.9 entries a sample. It is worked out per block, so a new
    // sample rate takes effect at the next one.
    const float scale = 4096.0f / s->sample_rate;
    const float depth1 = s->pitch_mod1, pitch = s->pitch;
    const float depth2 = s->pitch_mod2;
    float phase = s->phase, increment = s->increment;
    // Steps are counted from the start of the block, not across blocks: 256 samples give steps at
    // 0 and 201, the second covering 55 samples.
    for (int start = 0; start < n; start += kVcsStepInterval) {
        // Input 1 is read on the step's sample only.
        increment = fast_exp2(depth1 * in1[start] + pitch) * scale;
        // With a zero increment the sine stands still for this step, apart from what input 2 adds;
        // without this a NaN would reach the phase.
        if (!std::isfinite(increment))
            increment = 0.0f;
        const int end = n - start < kVcsStepInterval ? n : start + kVcsStepInterval;
        for (int i = start; i < end; ++i) {
            const float deviation = depth2 * in2[i] * 0.001f * scale;
            float next = deviation + phase + increment;
            // Written as a negated range test so that NaN, which fails both comparisons, also
            // takes the slow path. A large negative deviation can run the phase backwards below 0,
            // and that lands here too.
            if (!(next >= 0.0f && next < 4096.0f))
                next = wrap_slow(deviation, phase, increment);
            phase = next;
            // Truncation is enough for the index: the phase is within [0, 4096), so it comes out
            // as 0..4095.
            out[i] = g_table[static_cast<int>(phase)];
        }
    }
    s->phase = phase;
    s->increment = increment;
}

// The pitch from the controls, kept within 14 octaves; the panel is told
// the new frequency (9) or range (10).
void pitch_update(t_module* m, int display)
{
    t_vcs* s = as_vcs(m);
    const float pitch = s->coarse + s->fine + log2_range(s->range);
    // Only the upper side is limited. The limit covers the controls alone; input 1 is added later
    // in vcs_process and can go beyond it.
    s->pitch = pitch > kPitchLimit ? kPitchLimit : pitch;
    if (m->commit)
        report_parameter(m, display);
}

// Coarse: a quadratic, 0 at 0, 8.0313597 octaves (261.6 Hz) at 64.
void apply_coarse(t_module* m, const t_position& p)
{
    const double v = p.value;
    // The curve peaks near position 159, so it rises over the whole of 0..127 and each position
    // has its own value. Position 127 gives about 12 octaves, or 4096 Hz.
    as_vcs(m)->coarse = static_cast<float>(v * 0.156984993 - v * v * 0.0004921093398);
    pitch_update(m, 9);
}
int report_coarse(t_module* m)
{
    const double coarse = as_vcs(m)->coarse;
    // Inverts the quadratic of apply_coarse by taking its smaller root: 0.0246443 is 0.156984993
    // squared and 1016.034 is 1 / (2 * 0.0004921093398). The two functions must change together.
    return double_to_int(
        (0.156984993 - std::sqrt(4.0 * coarse * -0.0004921093398 + 0.024644288027210047)) * 1016.0343638330597 + 0.5);
}

// Fine: about +-0.25 octave on a power 1.3 curve, 0 at 64.
void apply_fine(t_module* m, const t_position& p)
{
    const double v = p.value;
    // The halves are mirrored by hand because a negative base with a fractional exponent gives
    // NaN. Position 127 gives 2.2916^1.3 / 12, about 0.245 octave.
    as_vcs(m)->fine = static_cast<float>(v >= 64.0 ? std::pow((v - 64.0) * 0.036375, 1.3) / 12.0
                                                   : -std::pow((64.0 - v) * 0.036375, 1.3) / 12.0);
    pitch_update(m, 9);
}
int report_fine(t_module* m)
{
    const double fine = as_vcs(m)->fine;
    // Roughly 1 / 1.3, undoing the power in apply_fine; 27.4914 below is 1 / 0.036375.
    const double exponent = 0.7692f;
    return double_to_int(fine >= 0.0 ? std::pow(12.0 * fine, exponent) * 27.491408934707906 + 64.4
                                     : 64.4 - std::pow(-12.0 * fine, exponent) * 27.491408934707906);
}

// Range: positions in fives, 0..4 half the frequency, 5..9 as set, 10..14
// twice, ... 125..127 25 times.
void apply_range(t_module* m, const t_position& p)
{
    const float r = std::floor(p.value * 0.2f);
    // A multiplier of 0 would have no logarithm, so the lowest band becomes one half.
    as_vcs(m)->range = r == 0.0f ? 0.5f : r;
    pitch_update(m, 10);
}
int report_range(t_module* m)
{
    const float range = as_vcs(m)->range;
    // Returns the middle of the band of five: range 3 gives 17, which apply_range maps back to 3.
    return range == 0.5f ? 2 : float_to_int(5.0f * range + 2.0f);
}

void apply_pitch_mod1(t_module* m, const t_position& p)
{
    as_vcs(m)->pitch_mod1 = p.value / 64.0f;
}
int report_pitch_mod1(t_module* m)
{
    return float_to_int(64.0f * as_vcs(m)->pitch_mod1);
}

// 1000000 at 127: 1000 Hz of deviation per unit of input 2.
void apply_pitch_mod2(t_module* m, const t_position& p)
{
    // The factor is 1 / 127. Squaring gives finer control at the low end: position 64 yields about
    // 254 Hz per unit, a quarter of the maximum rather than half.
    const float d = p.value * 0.007874016f;
    as_vcs(m)->pitch_mod2 = d * d * 1000000.0f;
}
int report_pitch_mod2(t_module* m)
{
    return double_to_int(std::sqrt(0.000001 * static_cast<double>(as_vcs(m)->pitch_mod2)) * 127.0);
}

// The displays: the base frequency in Hz without the range, and the range
// (0 for a half).
int report_frequency(t_module* m)
{
    const t_vcs* s = as_vcs(m);
    return double_to_int(std::pow(2.0, static_cast<double>(s->coarse) + static_cast<double>(s->fine)));
}
int report_range_display(t_module* m)
{
    return float_to_int(as_vcs(m)->range);
}

// State text is taken as written: the pitch is not limited here.
void vcs_after_read(t_module* m, int)
{
    t_vcs* s = as_vcs(m);
    // The pitch has no row of its own in kRows, so it must be rebuilt from the three values that
    // do.
    s->pitch = s->fine + s->coarse + log2_range(s->range);
}

// The numbers are shared with pitch_update, which reports 9 and 10, and with create_vcs, which
// sends 1 and 5. Rows 9 and 10 only report: they have no apply function and no state text.
constexpr t_param_row kRows[] = {
    {1, "coarse_tune", apply_coarse, report_coarse, write_float<&t_vcs::coarse>, read_float<&t_vcs::coarse>},
    {2, "fine_tune", apply_fine, report_fine, write_float<&t_vcs::fine>, read_float<&t_vcs::fine>},
    {3, "range", apply_range, report_range, write_float<&t_vcs::range>, read_float<&t_vcs::range>},
    {5, "pitch_mod1", apply_pitch_mod1, report_pitch_mod1, write_float<&t_vcs::pitch_mod1>,
     read_float<&t_vcs::pitch_mod1>},
    {6, "pitch_mod2", apply_pitch_mod2, report_pitch_mod2, write_float<&t_vcs::pitch_mod2>,
     read_float<&t_vcs::pitch_mod2>},
    {9, nullptr, nullptr, report_frequency, nullptr, nullptr},
    {10, nullptr, nullptr, report_range_display, nullptr, nullptr},
};

}  // namespace

float wrap_table_phase(float phase)
{
    if (phase >= 0.0f && phase < 4096.0f)
        return phase;
    // Removes whole turns in either direction: 5000 becomes 904 and -1 becomes 4095. An infinite
    // phase turns into NaN here, which the test below replaces with 0.
    phase -= 4096.0f * std::floor(phase / 4096.0f);
    return phase >= 0.0f && phase < 4096.0f ? phase : 0.0f;
}

// The catalogue entry.
constexpr t_type_control kVcsControls[] = {
    {"coarse_tune", "Coarse", "Set the coarse frequency "},
    {"fine_tune", "Fine", "Set the fine frequency "},
    {"range", "Range", "Set the harmonic range"},
    {"pitch_mod1", "Mod", "Set the amount of frequency modulation"},
    {"pitch_mod2", "FM Mod", "Set the amount of FM modulation"},
};
constexpr const char* kVcsInlets[] = {"Frequency Modulation Input", "FM Input"};
constexpr const char* kVcsOutlets[] = {"Output Signal"};
constexpr t_type_entry kVcsEntry = {
    .category = "Generators",
    .name = "Vcs",
    .help =
        "{{\\b Vcs} \\par A voltage-controlled sine oscillator: the Vco reduced to sine waves. \\par "
        "Inlet 1 sets the pitch (one volt per octave), inlet 2 modulates the frequency linearly. \\par"
        " The panel sets the frequency (coarse, fine and a harmonic range). \\par} ",
    .controls = kVcsControls,
    .inlets = kVcsInlets,
    .outlets = kVcsOutlets,
    .layout =
        "WIDTH 142\n"
        "SMALL_BLACK_KNOB     80, 50, 0, 127, 3\n"
        "MINI_DIGIT           10, 79, 0, 99999, 9\n"
        "MINI_DIGIT           81, 79, 0, 99, 10\n"
        "SMALL_BLACK_KNOB     80, 17, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     80, 104, 0, 127, 6\n"
        "SMALL_BLACK_KNOB     24, 94, 0, 127, 5, 1\n"
        "BIG_BLACK_KNOB       5, 6, 0, 127, 1, 1\n"
        "WORD                 85, 9, 0, 0, 0, fine\n"
        "WORD                 107, 87, 0, 0, 0, hz\n"
        "WORD                 69, 87, 0, 0, 0, x\n"
        "WORD                 0, 9, 0, 0, 0, coarse\n"
        "WORD                 83, 42, 0, 0, 0, range\n"
        "WORD                 26, 128, 0, 0, 0, mod1\n"
        "WORD                 87, 128, 0, 0, 0, fm\n",
};

const t_type_record vcs_type = {
    .name = "vcs",
    .create = create_vcs,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.process = vcs_process, .set_sample_rate = keep_sample_rate<t_vcs>},
    .shared = shared_none,
    .rows = kRows,
    .state = {.width = 13, .after_read = vcs_after_read},
    .keeps_silence = false,
    .block_steps = true,
    .entry = &kVcsEntry,
};

const float* vcs_sine_table()
{
    // Threads that arrive together wait until the one filling the table has finished, so none sees
    // it half written.
    std::call_once(g_table_once, fill_table);
    return g_table;
}

t_module* create_vcs(const char* text)
{
    const t_creation_fields c = creation_read(vcs_type, text);
    if (!c.complete())
        return nullptr;
    // vcs_process reads g_table directly without a check, so the table has to be filled before a
    // module exists.
    vcs_sine_table();
    t_vcs* s = module_new<t_vcs>(vcs_type, c.name, 2, 1);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->coarse = 0.0f;
    s->fine = 0.0f;
    // Fine and range need valid values before the messages below, since applying coarse recomputes
    // the pitch from all three.
    s->range = 1.0f;
    s->pitch = 0.0f;
    s->pitch_mod1 = 0.0f;
    s->pitch_mod2 = 0.0f;
    s->phase = 0.0f;
    s->increment = 0.0f;
    // The creator sends itself coarse and pitch_mod1 at 64; commit is not
    // set yet, so nothing is reported.
    for (int index : {1, 5}) {
        t_message msg{};
        msg.kind = message_int;
        msg.index = index;
        msg.value.i = 64;
        s->slots.handle_message(s, &msg);
    }
    return s;
}
