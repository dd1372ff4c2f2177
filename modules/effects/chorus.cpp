// The flanger and the stereo chorus: glide_read, the two per-sample loops,
// their controls and state text.
#include "modules/effects/chorus.h"

#include "modules/module_support.h"

#include <cmath>

namespace {

// Two delay effects share one interpolating reader that follows a moving delay by consuming none,
// one or two samples per call. The process slots pass buffers to the loops, which store the dry
// sample, read the line at the modulated delay, mix, then add feedback to the stored sample. A
// channel's integer delay is the distance from its read position to the loop's write position; the
// creators set this up and the reader preserves it as long as the write position advances once per
// read. Controls and state text change the base delay, and the reader then glides to it.
void load_row(t_glide_channel& c, const t_quadratic_rows* rows, int row)
{
    // Remembers which row the three coefficients came from, so glide_step can skip the copy while
    // the fraction stays the same.
    c.frac_index = row;
    c.c0 = rows->t0[row];
    c.c1 = rows->t1[row];
    c.c2 = rows->t2[row];
}

// glide_read on a reader the caller holds by value: the loops keep their
// readers in locals, which the line's stores cannot touch, so the compiler
// keeps them in registers instead of storing and reloading every sample.
[[gnu::always_inline]] inline float glide_step(t_glide_channel& c, const t_quadratic_rows* rows, const float* line,
                                               float u)
{
    // Each call moves the integer delay by at most one. Going from 100 to a target of 103 takes
    // three calls: 101 and 102 with the old coefficients, then 103, where the new row is loaded. A
    // jump in the delay thus becomes a brief change of reading speed instead of a break in the
    // signal.
    int v = 0, row = 0;
    effect_delay_split(u, &v, &row);
    const int p = c.read_position;
    float y;
    if (v == c.int_delay) {
        // While the integer delay holds, the fraction may still move, so the row is compared on
        // each such call and copied when it differs.
        if (row != c.frac_index)
            load_row(c, rows, row);
        const float x = line[p & kEffectLineMask];
        y = c.c0 * x + c.c1 * c.h0 + c.c2 * c.h1;
        c.read_position = (p + 1) & kEffectLineMask;
        // The history moves oldest first; another order would overwrite a value before it is
        // passed on. After the call h0, h1 and h2 are the last three samples read, newest first.
        c.h2 = c.h1;
        c.h1 = c.h0;
        c.h0 = x;
    } else if (v < c.int_delay) {
        // Shorter: two samples consumed, the integer delay one step closer.
        if (v >= c.int_delay - 1) {
            // Here v is exactly one below the old delay, so this call arrives and the target's
            // fraction applies. Further away, the old coefficients stay until the last step.
            c.int_delay = v;
            load_row(c, rows, row);
        } else {
            c.int_delay -= 1;
        }
        const float m = line[p & kEffectLineMask];
        // The second sample has already been written: this branch needs an integer delay of at
        // least 1, since v is not below 0, so p + 1 is at most the write position. That relies on
        // the caller storing the current sample before the read. The mask wraps the index at the
        // end of the line.
        const float x = line[(p + 1) & kEffectLineMask];
        y = c.c0 * x + c.c1 * m + c.c2 * c.h0;
        c.read_position = (p + 2) & kEffectLineMask;
        // Two new samples push the history back by two places, so the old h0 becomes h2 and the
        // old h1 and h2 drop out.
        c.h2 = c.h0;
        c.h1 = m;
        c.h0 = x;
    } else {
        // Longer: nothing consumed, the last three samples read again.
        if (v <= c.int_delay + 1) {
            // The mirror of the shorter case: v is exactly one above the old delay, so the target
            // is reached and its row loaded.
            c.int_delay = v;
            load_row(c, rows, row);
        } else {
            c.int_delay += 1;
        }
        // The read position stays put while the caller's write position advances, which is what
        // lengthens the delay by one. The history is left alone too, as it still holds the newest
        // samples read.
        y = c.c0 * c.h0 + c.c1 * c.h1 + c.c2 * c.h2;
    }
    return y;
}

}  // namespace

// Places the channel directly at delay u, with no glide, and clears the history. The read position
// starts at 0, so the caller must start its write position at int_delay; otherwise the real delay
// differs from the recorded one for good.
void glide_channel_init(t_glide_channel* c, const t_quadratic_rows* rows, float u)
{
    int v = 0, row = 0;
    effect_delay_split(u, &v, &row);
    c->int_delay = v;
    load_row(*c, rows, row);
    c->h0 = c->h1 = c->h2 = 0.0f;
    c->read_position = 0;
}

// Must be called once per sample, after the current sample is stored in the line and before the
// write position moves on. Skipping a call, or making two, shifts the read position against the
// write position.
float glide_read(t_glide_channel* c, const t_quadratic_rows* rows, const float* line, float u)
{
    return glide_step(*c, rows, line, u);
}

// The loops hold the record's fields in locals for the same reason.
void flanger_run(t_flanger* f, const float* in, const float* mod, float* out, int n)
{
    float* line = f->line;
    const t_quadratic_rows* rows = f->rows;
    t_glide_channel channel = f->channel;
    int w = f->write_position;
    const float fb = f->feedback, depth = f->depth, dry = 1.0f - f->depth;
    const float modulation = f->modulation, base = f->sample_fdelay;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        // Stored before the read because at an integer delay of 0 the reader takes this very
        // entry. Feedback is added after the read, since it depends on y.
        line[w] = x;
        // The modulation scales the base delay instead of adding to it. With base 167.08 and
        // modulation 0.125, an input of 1 gives about 187.97 samples, an input of -1 about 146.2,
        // and 0 the base itself.
        const float u = (modulation * mod[i] + 1.0f) * base;
        const float y = glide_step(channel, rows, line, u);
        // The inputs at i have been read by now, so an output buffer that is also an input buffer
        // still gives the right result. Keep the reads above this write.
        out[i] = depth * y + dry * x;
        line[w] += fb * y;
        w = (w + 1) & kEffectLineMask;
    }
    // The reader and the write position go back together; storing one without the other would
    // break the distance between them at the next block.
    f->channel = channel;
    f->write_position = w;
}

void stereo_chorus_run(t_stereo_chorus* c, const float* in_l, const float* in_r, const float* mod, float* out_l,
                       float* out_r, int n)
{
    float* line_left = c->line_left;
    float* line_right = c->line_right;
    const t_quadratic_rows* rows = c->rows;
    // Both readers run against the single write position w, so each keeps its own read position
    // and integer delay but the two lines are written in step.
    t_glide_channel left = c->left, right = c->right;
    int w = c->write_position;
    const float depth = c->depth, dry = 1.0f - c->depth;
    const float modulation = c->modulation, base_l = c->sample_fdelay_l, base_r = c->sample_fdelay_r;
    const float feedback_l = c->feedback_l, feedback_r = c->feedback_r, feedback_c = c->feedback_c;
    const bool inv = c->inv != 0;
    for (int i = 0; i < n; ++i) {
        const float xl = in_l[i], xr = in_r[i];
        line_left[w] = xl;
        line_right[w] = xr;
        const float m = modulation * mod[i];
        const float ul = (1.0f + m) * base_l;
        // Inversion makes the right delay swing against the left. With both bases at 100 and m at
        // 0.2, the left reads at 120 samples and the right at 80; without inversion both read at
        // 120.
        const float ur = (inv ? 1.0f - m : 1.0f + m) * base_r;
        // The integer part is the floor; the split clamps below at 0, where
        // floor and truncation agree.
        const float yl = glide_step(left, rows, line_left, ul);
        const float yr = glide_step(right, rows, line_right, ur);
        out_l[i] = yl * depth + dry * xl;
        out_r[i] = yr * depth + dry * xr;
        // Both delayed values are taken before either line receives feedback, so the order of the
        // two channels does not matter. The cross amount feeds each side's output into the other
        // line: with feedback_l 0.5, feedback_c 0.25, yl 1 and yr 2, the left entry gains 0.5 +
        // 0.5 = 1.
        line_left[w] += yl * feedback_l + yr * feedback_c;
        line_right[w] += yl * feedback_c + yr * feedback_r;
        w = (w + 1) & kEffectLineMask;
    }
    c->left = left;
    c->right = right;
    c->write_position = w;
}

namespace {

// These casts are unchecked, so functions using them belong only in the record or rows of the
// matching module type.
t_flanger* as_flanger(t_module* m) { return static_cast<t_flanger*>(m); }
t_stereo_chorus* as_chorus(t_module* m) { return static_cast<t_stereo_chorus*>(m); }

// Buffers 0 and 1 are the signal and the modulation, 2 the output, matching the 2 inputs and 1
// output given to module_new. Without buffers the line and positions stay as they are.
void flanger_process(t_module* m, int n)
{
    if (m->buffers)
        flanger_run(as_flanger(m), m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples, n);
}

// Buffers 0 to 2 are left, right and modulation, 3 and 4 the two outputs; the order must follow
// the 3 inputs and 2 outputs given to module_new.
void stereo_chorus_process(t_module* m, int n)
{
    if (m->buffers)
        stereo_chorus_run(as_chorus(m), m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples,
                          m->buffers[3].samples, m->buffers[4].samples, n);
}

// Laws (v a position, normally 0..127); reports are not clamped.
// Delay: 4096 (v/127)^3 samples whatever the rate (cube in double).
float delay_samples(float v)
{
    // Position 127 gives 4096 samples and 64 about 524.2, so the cube leaves fine steps for short
    // delays.
    const double t = static_cast<double>(v) / 127.0;
    return static_cast<float>(4096.0 * (t * t * t));
}
// Inverts delay_samples with a cube root. The added 0.5 rounds to the nearest position, so small
// errors in the root do not lose a step: 524.2 samples give about 64.5 before truncation, hence
// 64.
int delay_position(float sample_fdelay)
{
    return effect_trunc(std::pow(static_cast<double>(sample_fdelay / 4096.0f), static_cast<double>(0.33333334f)) * 127.0 +
                        0.5);
}
float modulation_law(float v)
{
    // Divides by 128, not 127, so position 127 gives about 0.977 and not 1. With a modulation
    // input within -1..1 the delay factor then stays above 0. Position 64 gives 0.125, which
    // modulation_position turns back into 64.
    const float t = v / 128.0f;
    return t * t * t;
}
int modulation_position(float modulation)
{
    return effect_trunc(std::pow(static_cast<double>(modulation), static_cast<double>(0.33333334f)) * 128.0 + 0.5);
}

// A delay position sets the base delay in samples and the delay in
// seconds; the panel's millisecond readout (display) follows.
template <class T, float T::*Samples, float T::*Seconds, int Display>
void apply_delay(t_module* m, const t_position& p)
{
    T* s = static_cast<T*>(m);
    s->*Samples = delay_samples(p.value);
    // The inverse of the creators' delay * rate - 0.5, so seconds and samples describe one delay.
    // Both fields must change together: the loops use the samples, the readout the seconds. The
    // channel is not touched here and glides to the new base during the next process calls.
    s->*Seconds = (s->*Samples + 0.5f) / s->sample_rate;
    if (m->commit)
        report_parameter(m, Display);
}
template <class T, float T::*Samples>
int report_delay(t_module* m)
{
    return delay_position(static_cast<T*>(m)->*Samples);
}
template <class T, float T::*Seconds>
int report_milliseconds(t_module* m)
{
    // Whole milliseconds, with the fraction dropped: 0.0038 s shows as 3.
    return effect_trunc(1000.0f * (static_cast<T*>(m)->*Seconds));
}
// The delay in seconds from state text; the base delay follows (the integer
// delay then glides to it).
template <class T, float T::*Samples, float T::*Seconds>
void read_delay(t_module* m, const std::string& value)
{
    T* s = static_cast<T*>(m);
    float v;
    // Text that cannot be read leaves both fields at their previous values.
    if (!state_read_float(value, &v))
        return;
    s->*Seconds = v;
    s->*Samples = v * s->sample_rate - 0.5f;
}
// The base delay in samples, written after the delay in seconds: when it
// agrees with what the seconds' six digits gave at this rate, it is the
// exact value saved and is kept (a reloaded delay is the saved one, not one
// rounded through the seconds); otherwise, as after a change of rate, the
// seconds hold.
template <class T, float T::*Samples>
void read_fdelay(t_module* m, const std::string& value)
{
    T* s = static_cast<T*>(m);
    float v;
    if (!state_read_float(value, &v))
        return;
    const float derived = s->*Samples;
    // The allowance grows with the delay. A derived 167.08 samples accepts a saved value within
    // about 0.0017. Text saved with 0.0038 s at 44100 Hz and loaded at 48000 Hz derives 181.9, far
    // from the saved 167.08, so the derived value stays.
    if (std::fabs(v - derived) <= 1e-5f * (std::fabs(derived) + 1.0f))
        s->*Samples = v;
}
template <class T, float T::*Field>
void apply_feedback(t_module* m, const t_position& p)
{
    // Position 127 gives about 0.992, so a single feedback path set from the control stays below
    // unity.
    static_cast<T*>(m)->*Field = p.value / 128.0f;
}
template <class T, float T::*Field>
int report_feedback(t_module* m)
{
    return effect_trunc(128.0f * (static_cast<T*>(m)->*Field) + 0.5f);
}
template <class T>
void apply_modulation(t_module* m, const t_position& p)
{
    static_cast<T*>(m)->modulation = modulation_law(p.value);
}
template <class T>
int report_modulation(t_module* m)
{
    return modulation_position(static_cast<T*>(m)->modulation);
}
template <class T>
void apply_depth(t_module* m, const t_position& p)
{
    // Divided by 127, unlike feedback, so the top position gives exactly 1 and the dry share, 1 -
    // depth, becomes 0.
    static_cast<T*>(m)->depth = p.value / 127.0f;
}
template <class T>
int report_depth(t_module* m)
{
    return effect_trunc(127.0f * static_cast<T*>(m)->depth + 0.5f);
}
bool write_idelay(t_module* m, std::string& value)
{
    // The reader's current integer delay, which includes modulation and may still be gliding, so
    // it can differ from the base delay. Its row has no read function.
    value = std::to_string(as_flanger(m)->channel.int_delay);
    return true;
}
template <t_glide_channel t_stereo_chorus::*Channel>
bool write_chorus_idelay(t_module* m, std::string& value)
{
    value = std::to_string((as_chorus(m)->*Channel).int_delay);
    return true;
}
void apply_inv(t_module* m, const t_position& p)
{
    // Any position other than 0 counts as on, so report_inv returns 0 or 1 after a control change.
    as_chorus(m)->inv = p.value != 0.0f ? 1 : 0;
}
int report_inv(t_module* m)
{
    return as_chorus(m)->inv;
}

// read_delay and read_fdelay change fields without reporting them, so the rows that have a report
// function are sent here, after the whole text has been read and the values are final.
void flanger_after_read(t_module* m, int)
{
    if (m->commit)
        for (int index : {1, 2, 3, 4, 5})
            report_parameter(m, index);
}
void stereo_chorus_after_read(t_module* m, int)
{
    if (m->commit)
        for (int index : {1, 2, 3, 5, 4, 6, 7, 8, 9, 10})
            report_parameter(m, index);
}

// The order is fixed by read_delay_spec, which fetches delay, feedback, modulation and depth by
// the indices 2 to 5. An argument inserted before them shifts those indices.
constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Delay (s)", 0.0038f, 0.001f, 0.09f, true),
    float_argument("Feedback", 0.0f, 0.0f, 0.99f, true),
    // The numbers are the modulation scale and the mix of the delayed
    // signal; the builder's labels stay as users know them.
    float_argument("Depth", 0.0f, 0.0f, 1.0f, true),
    float_argument("Mix", 0.0f, 0.0f, 1.0f, true),
};

using F = t_flanger;
// The last template argument of apply_delay, 5, must be the index of the milliseconds row, or the
// wrong readout is refreshed. The delay row stands before sample_fdelay because read_fdelay
// compares against the base that read_delay has just derived.
constexpr t_param_row kFlangerRows[] = {
    {1, "delay", apply_delay<F, &F::sample_fdelay, &F::delay, 5>, report_delay<F, &F::sample_fdelay>,
     write_float<&F::delay>, read_delay<F, &F::sample_fdelay, &F::delay>, row_quiet},
    {kStateOnly, "sample_fdelay", nullptr, nullptr, write_float<&F::sample_fdelay>, read_fdelay<F, &F::sample_fdelay>},
    {kStateOnly, "sample_idelay", nullptr, nullptr, write_idelay, nullptr},
    {2, "feedback", apply_feedback<F, &F::feedback>, report_feedback<F, &F::feedback>, write_float<&F::feedback>,
     read_float<&F::feedback>, row_quiet},
    {3, "modulation", apply_modulation<F>, report_modulation<F>, write_float<&F::modulation>,
     read_float<&F::modulation>, row_quiet},
    {4, "depth", apply_depth<F>, report_depth<F>, write_float<&F::depth>, read_float<&F::depth>, row_quiet},
    {5, "milliseconds", nullptr, report_milliseconds<F, &F::delay>, nullptr, nullptr, row_quiet},
};

using C = t_stereo_chorus;
// The two delays refresh rows 8 and 9, their own millisecond readouts. Each sample_fdelay row
// comes after the delay row of its side, as read_fdelay requires.
constexpr t_param_row kChorusRows[] = {
    {1, "delay_l", apply_delay<C, &C::sample_fdelay_l, &C::delay_l, 8>, report_delay<C, &C::sample_fdelay_l>,
     write_float<&C::delay_l>, read_delay<C, &C::sample_fdelay_l, &C::delay_l>, row_quiet},
    {2, "delay_r", apply_delay<C, &C::sample_fdelay_r, &C::delay_r, 9>, report_delay<C, &C::sample_fdelay_r>,
     write_float<&C::delay_r>, read_delay<C, &C::sample_fdelay_r, &C::delay_r>, row_quiet},
    {kStateOnly, "sample_fdelay_l", nullptr, nullptr, write_float<&C::sample_fdelay_l>,
     read_fdelay<C, &C::sample_fdelay_l>},
    {kStateOnly, "sample_fdelay_r", nullptr, nullptr, write_float<&C::sample_fdelay_r>,
     read_fdelay<C, &C::sample_fdelay_r>},
    {kStateOnly, "sample_idelay_l", nullptr, nullptr, write_chorus_idelay<&C::left>, nullptr},
    {kStateOnly, "sample_idelay_r", nullptr, nullptr, write_chorus_idelay<&C::right>, nullptr},
    {3, "feedback_l", apply_feedback<C, &C::feedback_l>, report_feedback<C, &C::feedback_l>,
     write_float<&C::feedback_l>, read_float<&C::feedback_l>, row_quiet},
    {4, "feedback_r", apply_feedback<C, &C::feedback_r>, report_feedback<C, &C::feedback_r>,
     write_float<&C::feedback_r>, read_float<&C::feedback_r>, row_quiet},
    {5, "feedback_c", apply_feedback<C, &C::feedback_c>, report_feedback<C, &C::feedback_c>,
     write_float<&C::feedback_c>, read_float<&C::feedback_c>, row_quiet},
    {6, "modulation", apply_modulation<C>, report_modulation<C>, write_float<&C::modulation>,
     read_float<&C::modulation>, row_quiet},
    {7, "depth", apply_depth<C>, report_depth<C>, write_float<&C::depth>, read_float<&C::depth>, row_quiet},
    {8, "milliseconds_l", nullptr, report_milliseconds<C, &C::delay_l>, nullptr, nullptr, row_quiet},
    {9, "milliseconds_r", nullptr, report_milliseconds<C, &C::delay_r>, nullptr, nullptr, row_quiet},
    {10, "inv", apply_inv, report_inv, write_int<&C::inv>, read_int<&C::inv>, row_quiet},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kFlangerControls[] = {
    {"delay", "Delay", "Set the delay line length"},
    {"feedback", "Feedback", "Set the feedback in the delay line"},
    {"modulation", "Depth", "Set the amount of modulation"},
    {"depth", "Mix", "Set the dry/wet ratio"},
};
constexpr const char* kFlangerInlets[] = {"Input Signal", "Input Modulation Signal"};
constexpr const char* kFlangerOutlets[] = {"output signal"};
// In the layout, the fifth number of a knob or digit line is the row index in kFlangerRows, so
// renumbering a row means changing both. The knobs' 0..127 is the range the position laws are
// scaled for.
constexpr t_type_entry kFlangerEntry = {
    .category = "Effects",
    .name = "Flanger",
    .help =
        "{{\\b Flanger} \\par Flanging: a delayed copy of varying delay is added to the dry signal "
        "(mix) and fed back into the delay line (feedback), giving an apparent pitch. Inlet 2 varies "
        "the delay, scaled by the depth.\\par} ",
    .controls = kFlangerControls,
    .inlets = kFlangerInlets,
    .outlets = kFlangerOutlets,
    .layout =
        "WIDTH 100\n"
        "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
        "MEDIUM_BLUE_KNOB     5, 51, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     10, 104, 0, 127, 3\n"
        "SMALL_BLACK_KNOB     55, 96, 0, 127, 4, 1\n"
        "MINI_DIGIT           46, 19, 0, 99, 5\n"
        "WORD                 15, 44, 0, 1, 0, delay\n"
        "WORD                 9, 89, 0, 1, 0, feedback\n"
        "WORD                 13, 128, 0, 1, 0, depth\n"
        "WORD                 62, 128, 0, 1, 0, mix\n"
        "WORD                 72, 26, 0, 1, 0, ms\n",
};

const t_type_record flanger_type = {
    .name = "flanger",
    .create = create_flanger,
    .inputs = 2,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.process = flanger_process, .set_sample_rate = keep_sample_rate<t_flanger>},
    .shared = shared_none,
    .rows = kFlangerRows,
    .state = {.width = 15, .after_read = flanger_after_read},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kFlangerEntry,
};

// The catalogue entry.
constexpr t_type_control kStereoChorusControls[] = {
    {"delay_l", "Left Delay", "Set the left delay line length"},
    {"delay_r", "Right Delay", "Set the right delay line length"},
    {"feedback_l", "Left Feddback", "Set the feedback in the left delay line"},
    {"feedback_r", "Right Feddback", "Set the feedback in the right delay line"},
    {"feedback_c", "Cross Feddback", "Set the cross feedback between delay lines"},
    {"modulation", "Depth", "Set the amount of modulation"},
    {"depth", "Mix", "Set the dry/wet ratio"},
    {"inv", "Inverter", "Inverts the modulation signal on the left delay line"},
};
constexpr const char* kStereoChorusInlets[] = {"Input Left Signal", "Input Right Signal", "Input Modulation Signal"};
constexpr const char* kStereoChorusOutlets[] = {"Output Left Signal", "Output Right Signal"};
// The layout's control lines carry the indices 1 to 10 of kChorusRows; 8 and 9 are the readouts,
// 10 the inversion button.
constexpr t_type_entry kStereoChorusEntry = {
    .category = "Effects",
    .name = "Stereo Chorus",
    .help =
        "{{\\b Stereo Chorus} \\par Flanging, chorus and vibrato in stereo: two varying delay lines, "
        "left and right, with cross feedback. Delay, mix and feedback act on both lines; the inlets "
        "are left, right and a modulation scaled by the depth.\\par} ",
    .controls = kStereoChorusControls,
    .inlets = kStereoChorusInlets,
    .outlets = kStereoChorusOutlets,
    .layout =
        "WIDTH 151\n"
        "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
        "MEDIUM_BLUE_KNOB     5, 53, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     55, 12, 0, 127, 3\n"
        "SMALL_BLACK_KNOB     55, 59, 0, 127, 4\n"
        "SMALL_BLACK_KNOB     55, 104, 0, 127, 5\n"
        "SMALL_BLACK_KNOB     15, 104, 0, 127, 6\n"
        "SMALL_BLACK_KNOB     94, 96, 0, 127, 7, 1\n"
        "MINI_DIGIT           98, 16, 0, 99, 8\n"
        "MINI_DIGIT           98, 63, 0, 99, 9\n"
        "MINI_ROUNDED_BUTTON  83, 59, 0, 2, 10\n"
        "WORD                 3, 42, 0, 0, 0, delay\n"
        "WORD                 28, 42, 0, 0, 0, left\n"
        "WORD                 3, 89, 0, 0, 0, delay\n"
        "WORD                 28, 89, 0, 0, 0, right\n"
        "WORD                 17, 128, 0, 0, 0, depth\n"
        "WORD                 53, 35, 0, 0, 0, feedback\n"
        "WORD                 53, 82, 0, 0, 0, feedback\n"
        "WORD                 53, 128, 0, 0, 0, feedback\n"
        "WORD                 84, 72, 0, 0, 0, inv\n"
        "WORD                 124, 23, 0, 0, 0, ms\n"
        "WORD                 124, 70, 0, 0, 0, ms\n"
        "WORD                 101, 128, 0, 0, 0, mix\n",
};

const t_type_record stereo_chorus_type = {
    .name = "stereo_chorus",
    .create = create_stereo_chorus,
    .inputs = 3,
    .outputs = 2,
    .arguments = kArguments,
    .slots = {.process = stereo_chorus_process, .set_sample_rate = keep_sample_rate<t_stereo_chorus>},
    .shared = shared_none,
    .rows = kChorusRows,
    .state = {.width = 17, .after_read = stereo_chorus_after_read},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kStereoChorusEntry,
};

namespace {

// The checked creation values shared by both creators. The name is borrowed, so the
// t_creation_fields it came from must outlive its use in module_new.
struct t_delay_spec {
    float rate = 0.0f, delay = 0.0f, feedback = 0.0f, modulation = 0.0f, depth = 0.0f;
    const char* name = "";
};

// Both records' arguments: rate, block size, delay, feedback, modulation and
// depth. s->name points into args.
bool read_delay_spec(const t_creation_fields& args, t_delay_spec* s)
{
    if (!args.complete())
        return false;
    *s = {args.rate, args.real(2), args.real(3), args.real(4), args.real(5), args.name};
    // A NaN or infinity taken into the base delay or feedback would end up in the line and keep
    // circulating, so a non-finite value refuses creation.
    return valid_rate(s->rate) && std::isfinite(s->delay) && std::isfinite(s->feedback) &&
           std::isfinite(s->modulation) && std::isfinite(s->depth);
}

}  // namespace

t_module* create_flanger(const char* text)
{
    const t_creation_fields args = creation_read(flanger_type, text);
    t_delay_spec s;
    // The text is checked before anything is allocated, so a refusal has nothing to release.
    if (!read_delay_spec(args, &s))
        return nullptr;
    t_flanger* f = module_new<t_flanger>(flanger_type, s.name, 2, 1);
    if (!f)
        return nullptr;
    f->rows = &quadratic_interp_table();
    f->sample_rate = s.rate;
    f->delay = s.delay;
    // At 44100 Hz a delay of 0.0038 s gives 167.58 - 0.5 = 167.08 samples.
    f->sample_fdelay = s.delay * s.rate - 0.5f;
    f->feedback = s.feedback;
    f->modulation = s.modulation;
    f->depth = s.depth;
    // Needs rows and sample_fdelay to be set already, as it loads coefficients from the one at the
    // delay given by the other.
    glide_channel_init(&f->channel, f->rows, f->sample_fdelay);
    // Establishes the distance the reader relies on: with a delay of 167.08 samples, writing
    // starts at entry 167 while reading starts at 0.
    f->write_position = f->channel.int_delay;
    return f;
}

t_module* create_stereo_chorus(const char* text)
{
    const t_creation_fields args = creation_read(stereo_chorus_type, text);
    t_delay_spec s;
    if (!read_delay_spec(args, &s))
        return nullptr;
    t_stereo_chorus* c = module_new<t_stereo_chorus>(stereo_chorus_type, s.name, 3, 2);
    if (!c)
        return nullptr;
    c->rows = &quadratic_interp_table();
    c->sample_rate = s.rate;
    c->delay_l = c->delay_r = s.delay;
    c->sample_fdelay_l = c->sample_fdelay_r = s.delay * s.rate - 0.5f;
    c->feedback_l = c->feedback_r = s.feedback;
    // Cross feedback and inversion have no creation argument, so a new module starts with both
    // off.
    c->feedback_c = 0.0f;
    c->modulation = s.modulation;
    c->depth = s.depth;
    c->inv = 0;
    glide_channel_init(&c->left, c->rows, c->sample_fdelay_l);
    glide_channel_init(&c->right, c->rows, c->sample_fdelay_r);
    // The left delay can serve for both channels because their base delays are equal here.
    // Different starting delays would need the right read position adjusted to match its own
    // integer delay.
    c->write_position = c->left.int_delay;
    return c;
}
