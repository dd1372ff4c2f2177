// The four variable filters on one record: one coefficient step, one message
// law, one state text; the members differ in their filter step, in the
// band-pass numerator and in how vbandpass2 keeps and reports its centre.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/variable_filter.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Runs a signal through a resonant recursive filter whose cutoff glides and can be modulated.
// Messages and state lines set only ramp targets, depths and the inversion sign in t_vfilter; the
// coefficients are left to vfilter_run, the loop behind both tick and process. On each twelfth
// sample it advances the ramps, adds the modulation and remakes them. Creation makes the first set
// itself, so the samples before the first step have one. The filter kind is a template argument in
// the sample path, while the shared message and state handlers tell vbandpass2 by its record.
constexpr int kRampLength = 100;
// Counting from 10 down to -1 takes 11 samples, and the step falls on the one after. With 100 ramp
// steps a change needs about 1200 samples to arrive, 25 ms at 48000 Hz.
constexpr int kCountdownReload = 10;   // a coefficient step every 12th sample
// This is 0.45 of the sample rate, for example 19845 Hz at 44100 Hz.
constexpr float kMaxW = 2.8274333f;    // 0.9 pi radians per sample
constexpr double kTwoPi = 6.283185307179586;
constexpr float kOctavesPerPosition = 0.07874016f;   // 1/12.7
// Every damping target is held where the section stays valid and stable
// (above 1 the pole angle is the root of a negative number, at or below 0 the
// recursion grows): values outside (0, 1] go to the ends of the laws' range.
constexpr float kMinDamping = 0.0001f;
// The two ends are what 0.99 t t + 0.0001 gives for t = 0 and t = 1, the law in apply_resonance.
constexpr float kMaxDamping = 0.9901f;

enum class t_filter_kind { lowpass2, highpass2, lowpass4, bandpass2 };

// The cast is unchecked: it holds only for modules made by new_vfilter, which are the ones the
// four records below describe.
t_vfilter* as_vfilter(t_module* m)
{
    return static_cast<t_vfilter*>(m);
}

float held_damping(float d)
{
    // A value above 1 goes to 0.9901, not to 1, so 1.5 gives 0.9901, while 1 itself is kept and
    // makes theta 0. NaN fails both comparisons and comes back unchanged, so a caller has to
    // refuse it beforehand.
    if (d <= 0.0f)
        return kMinDamping;
    return d > 1.0f ? kMaxDamping : d;
}

// Coefficients of w and d: theta = w sqrt(1 - d^2), A = e^(-d w).
template <t_filter_kind M>
void make_coefficients(t_vfilter* f, float w, float d)
{
    // Once the ramps have settled and no modulation arrives, w and d repeat exactly and the root,
    // exponentials and cosine are skipped. The comparison uses w after modulation and limit, so a
    // cutoff pinned at the limit also counts as unchanged.
    if (w == f->made_w && d == f->made_d)
        return;
    const float theta = w * std::sqrt(1.0f - d * d);
    const float a = std::exp(-d * w);
    // The poles lie at radius A and angles +theta and -theta, hence a1 = -2 A cos(theta) and a2 =
    // A squared. For w = 1 and d = 0.5: theta = 0.866, A = 0.6065, a1 = -0.786, a2 = 0.368, and
    // the low-pass b0 is 0.582.
    f->a1 = -2.0f * a * std::cos(theta);
    f->a2 = std::exp(-2.0f * d * w);
    // The band-pass feeds b0 with x - x1, which is 0 for a constant input, so a gain normalised at
    // 0 Hz would mean nothing there.
    if constexpr (M == t_filter_kind::bandpass2)
        f->b0 = a * std::cos(1.5707964f - theta);   // A sin(theta)
    else
        f->b0 = 1.0f + f->a1 + f->a2;   // unity gain at 0 Hz
    // Remembered together with the coefficients: anything that changes a1, a2 or b0 elsewhere must
    // also reset these, or the early return above keeps the wrong set.
    f->made_w = w;
    f->made_d = d;
}

// The coefficient step of one sample: the ramps advance, then the
// modulation inputs of this sample move the cutoff by x octaves.
template <t_filter_kind M>
void update_coefficients(t_vfilter* f, float in2, float in3)
{
    ramp_advance(&f->omega);
    ramp_advance(&f->damping);
    // Both inputs add up in octaves before the one power of two: x = 1 doubles w, x = -2 quarters
    // it. A negative mod2, set by inv, makes a rising input 3 lower the cutoff.
    const float x = in3 * f->mod2 + in2 * f->mod1;
    float w = f->omega.current;
    if (x != 0.0f)   // 2^0 is exactly 1
        w = w * fast_exp2(x);
    // Only the local w is limited. The ramp keeps its own value, so the cutoff comes back by
    // itself when the modulation falls.
    if (w > kMaxW)
        w = kMaxW;
    make_coefficients<M>(f, w, f->damping.current);
}

// The section's memory in locals for a block.
struct t_section {
    float b0, a1, a2;
    // For the high-pass, y1 and y2 hold the inner low-pass result, not the module's output; u1 and
    // u2 matter only to the fourth-order kind.
    float x1, u1, u2, y1, y2;
};

template <t_filter_kind M>
inline float filter_step(t_section& s, float x, int32_t& guard)
{
    if constexpr (M == t_filter_kind::lowpass2) {
        // The numerator uses the previous input, so the output lags by one sample. For a constant
        // input c the section settles at c, because b0 = 1 + a1 + a2.
        const float y = s.b0 * s.x1 - s.a1 * s.y1 - s.a2 * s.y2;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    } else if constexpr (M == t_filter_kind::highpass2) {
        // The high-pass is the input minus this low-pass. The recursion must store l and not x -
        // l; for a constant input l settles at x and the output at 0.
        const float l = s.b0 * s.x1 - s.a1 * s.y1 - s.a2 * s.y2;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = l;
        return x - l;
    } else if constexpr (M == t_filter_kind::lowpass4) {
        // Both sections on the previous sample: two samples of delay.
        const float y = s.b0 * s.u1 - s.a1 * s.y1 - s.a2 * s.y2;
        // Both results are formed before anything shifts. y has already read the old u1; storing u
        // first would feed it this sample's value and drop one of the two delays.
        const float u = s.b0 * s.x1 - s.a1 * s.u1 - s.a2 * s.u2;
        s.x1 = x;
        s.u2 = s.u1;
        s.u1 = u;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    } else {
        // The step moves the caller's index on by reference. The offset is added to y before y is
        // stored, so it enters the recursion and not just the output.
        const float g = denormal_guard_step(guard);
        const float y = s.b0 * (x - s.x1) - s.a1 * s.y1 - s.a2 * s.y2 + g;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
}

template <t_filter_kind M>
void vfilter_run(t_module* m, int n)
{
    t_vfilter* f = as_vfilter(m);
    // With a buffer not bound the block is skipped whole: ramps, countdown and filter memory stay
    // as they were and continue from there later.
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples || !m->buffers[2].samples ||
        !m->buffers[3].samples)
        return;
    const float* in = m->buffers[0].samples;
    const float* mod1 = m->buffers[1].samples;
    const float* mod2 = m->buffers[2].samples;
    float* out = m->buffers[3].samples;
    t_section s{f->b0, f->a1, f->a2, f->x1, f->u1, f->u2, f->y1, f->y2};
    int countdown = f->countdown;
    // The guard index lives outside the module and is shared with other users, so it is loaded
    // once, stepped per sample and stored back after the loop. The other three kinds never touch
    // it.
    int32_t guard = M == t_filter_kind::bandpass2 ? denormal_guard_load_index() : 0;
    for (int i = 0; i < n; ++i) {
        // The countdown is carried over in the module, so the steps fall on the same samples
        // whether 64 samples come as one block or as 64 ticks.
        if (countdown < 0) {
            countdown = kCountdownReload;
            update_coefficients<M>(f, mod1[i], mod2[i]);
            // The coefficients in the module change only in the step above, so the local copies
            // need refreshing here alone and no writing back at the end.
            s.b0 = f->b0;
            s.a1 = f->a1;
            s.a2 = f->a2;
        } else {
            --countdown;
        }
        // The inputs at index i are read before the output at i is written, an order to keep if
        // the loop is rearranged.
        out[i] = filter_step<M>(s, in[i], guard);
    }
    if constexpr (M == t_filter_kind::bandpass2)
        denormal_guard_store_index(guard);
    f->x1 = s.x1;
    f->u1 = s.u1;
    f->u2 = s.u2;
    f->y1 = s.y1;
    f->y2 = s.y2;
    f->countdown = countdown;
}

template <t_filter_kind M>
void vfilter_process(t_module* m, int n)
{
    vfilter_run<M>(m, n);
}

template <t_filter_kind M>
void vfilter_tick(t_module* m)
{
    vfilter_run<M>(m, 1);
}

// UI thread. A new rate moves the cutoff in Hz (w stays in radians per
// sample) until the next cutoff message or state line.
void vfilter_set_sample_rate(t_module* m, int rate)
{
    // Only the conversions between Hz and w read this rate: set_cutoff_hz, apply_cutoff and
    // report_cutoff. The filter loop works in w and does not look at it.
    as_vfilter(m)->sample_rate = static_cast<float>(rate);
}

// Rows -------------------------------------------------------------------------

bool is_bandpass(const t_module* m)
{
    // Both row tables use the same handlers, so the record's address is what tells them which
    // cutoff units and which rounding apply.
    return m->type == &vbandpass2_type;
}

// A cutoff in Hz for the low-pass members: kept, and its w the ramp's target.
void set_cutoff_hz(t_vfilter* f, float hz)
{
    f->cutoff_hz = hz;
    // cutoff_hz jumps at once while w glides, so reports and state text give the destination even
    // in mid-ramp.
    ramp_start(&f->omega, static_cast<float>(kTwoPi * hz / f->sample_rate));
}

void apply_cutoff(t_module* m, const t_position& p)
{
    t_vfilter* f = as_vfilter(m);
    // Position 0 gives 16 Hz, 63.5 about 512 Hz and 127 about 16384 Hz, ten octaves in all. The
    // band-pass constant is 2 pi times 16, so both branches follow the same law.
    const float octaves = fast_exp2(p.value * kOctavesPerPosition);
    if (is_bandpass(m))
        ramp_start(&f->omega, static_cast<float>(octaves * 100.53096491487338 / f->sample_rate));
    else
        set_cutoff_hz(f, 16.0f * octaves);
}

int report_cutoff(t_module* m)
{
    t_vfilter* f = as_vfilter(m);
    // Inverts apply_cutoff from the ramp's target: the small factor is 1 / (2 pi 16) and 18.32 is
    // 12.7 / ln 2. The current rate enters here, so a rate change shifts the reported centre.
    if (is_bandpass(m))
        return analog_position(
            std::log(static_cast<double>(f->sample_rate) * f->omega.target * 0.009947183943243459) *
                18.322227019289834 +
            0.5);
    // Here 0.0625 is 1/16 and the next line turns the natural logarithm into octaves. For 500 Hz
    // this gives 63.07, reported as position 63.
    const float t = std::log(0.0625f * f->cutoff_hz) * 12.7f;
    return analog_position(t * 1.4426950408889634 + 0.5);
}

// vbandpass2 keeps its centre as a fraction of the rate, the others in Hz.
bool write_cutoff(t_module* m, std::string& value)
{
    t_vfilter* f = as_vfilter(m);
    value = state_float_text(is_bandpass(m) ? static_cast<float>(f->omega.target * 0.15915494309189535)
                                            : f->cutoff_hz);
    return true;
}

// A cutoff that is negative or not finite is refused.
void read_cutoff(t_module* m, const std::string& word)
{
    t_vfilter* f = as_vfilter(m);
    float value;
    // The range test runs only after a successful read, as value is not set before that. A refused
    // word leaves the present cutoff and its ramp alone.
    if (!state_read_float(word, &value) || value < 0.0f)
        return;
    // For vbandpass2 the word is a fraction of the rate, the inverse of write_cutoff: 0.01 means
    // 441 Hz at 44100 Hz but 480 Hz at 48000 Hz.
    if (is_bandpass(m))
        ramp_start(&f->omega, static_cast<float>(kTwoPi * value));
    else
        set_cutoff_hz(f, value);
}

void apply_resonance(t_module* m, const t_position& p)
{
    // The factor is 1/127, so t runs from 1 down to 0 and its square spreads out the resonant end:
    // position 0 gives d = 0.9901, 63.5 about 0.2476 and 127 about 0.0001.
    const float t = 1.0f - p.value * 0.007874016f;
    ramp_start(&as_vfilter(m)->damping, held_damping(t * t * 0.99f + 0.0001f));
}

// In double, 0.0001f lies below 0.0001: the root's argument at the strongest
// resonance is held at 0 so that it answers 127, not NaN's 0.
int report_resonance(t_module* m)
{
    const float d = as_vfilter(m)->damping.target;
    // vbandpass2 truncates where the others round: d = 0.2 works out at 69.93, which it reports as
    // 69 and the others as 70.
    if (is_bandpass(m))
        return analog_position((1.0 - std::sqrt(std::max(0.0, (static_cast<double>(d) - 0.0001) * 1.010101))) * 127.0);
    return analog_position((1.0f - std::sqrt((d - 0.0001f) * 1.010101f)) * 127.0f + 0.5f);
}

bool write_resonance(t_module* m, std::string& value)
{
    // The state keeps the damping ratio itself, neither the position nor the r of the creation
    // text; read_resonance expects the same unit.
    value = state_float_text(as_vfilter(m)->damping.target);
    return true;
}

void read_resonance(t_module* m, const std::string& word)
{
    float value;
    if (state_read_float(word, &value))
        ramp_start(&as_vfilter(m)->damping, held_damping(value));
}

// The modulation depth law, reported rounded (low-pass members) or
// truncated (vbandpass2).
int depth_position(const t_module* m, float depth)
{
    // The absolute value is taken because mod2 carries the sign of inv. An inverted depth
    // therefore reports the same position as a plain one, and the sign shows only in the inv row.
    return analog_position(modulation_depth_position(std::fabs(depth)) + (is_bandpass(m) ? 0.0 : 0.5));
}

void apply_mod1(t_module* m, const t_position& p)
{
    as_vfilter(m)->mod1 = static_cast<float>(modulation_depth(p.value));
}
int report_mod1(t_module* m)
{
    return depth_position(m, as_vfilter(m)->mod1);
}
void apply_mod2(t_module* m, const t_position& p)
{
    t_vfilter* f = as_vfilter(m);
    // Multiplying by inv keeps an inverted input inverted when its knob moves. The depths have no
    // ramp: a new one counts in full from the next coefficient step.
    f->mod2 = static_cast<float>(modulation_depth(p.value)) * f->inv;
}
int report_mod2(t_module* m)
{
    return depth_position(m, as_vfilter(m)->mod2);
}

// inv -1 makes the second depth non-positive, +1 non-negative.
void set_inverted(t_vfilter* f, bool inverted)
{
    f->inv = inverted ? -1.0f : 1.0f;
    // The depth flips only when its sign disagrees with inv, so repeating a message changes
    // nothing: 0.5 inverted twice is -0.5 both times.
    if (inverted ? f->mod2 > 0.0f : f->mod2 < 0.0f)
        f->mod2 = -f->mod2;
}
void apply_inv(t_module* m, const t_position& p)
{
    set_inverted(as_vfilter(m), p.value != 0.0f);
}
int report_inv(t_module* m)
{
    return as_vfilter(m)->inv == -1.0f ? 1 : 0;
}
void read_inv(t_module* m, const std::string& word)
{
    float value;
    // State text holds the field, -1 or +1, while a message holds a button position. The word 1
    // therefore means not inverted here, whereas position 1 in apply_inv means inverted.
    if (state_read_float(word, &value))
        set_inverted(as_vfilter(m), value < 0.0f);
}

// Creation ---------------------------------------------------------------------

template <t_filter_kind M>
t_vfilter* new_vfilter(const char* spec, const t_type_record& record)
{
    const t_creation_fields args = creation_read(record, spec);
    if (!args.complete())
        return nullptr;
    const float rate = args.rate, cutoff = args.real(2), r = args.real(3);
    const char* const name = args.name;
    const float w = static_cast<float>(kTwoPi * cutoff / rate);
    // w is worked out before the rate is checked, but nothing uses it until these tests pass. r
    // has to be tested here because held_damping lets NaN through, and it would then stay in the
    // filter's memory.
    if (!valid_rate(rate) || !std::isfinite(cutoff) || cutoff < 0.0f || !std::isfinite(r) || !std::isfinite(w))
        return nullptr;
    auto* f = module_new<t_vfilter>(record, name, 3, 1);
    if (!f)
        return nullptr;
    f->sample_rate = rate;
    f->cutoff_hz = cutoff;
    // Linear in r here (0.001 gives 0.9901, 50.001 gives 0.0001), unlike the
    // square law of the resonance position.
    const float d = held_damping(((r - 0.001f) * -0.02f + 1.0f) * 0.99f + 0.0001f);
    ramp_init(&f->omega, w, kRampLength);
    ramp_init(&f->damping, d, kRampLength);
    // NAN equals nothing, itself included, so the call below cannot take its early return and does
    // fill in the coefficients.
    f->made_w = f->made_d = NAN;
    // At 44100 Hz a cutoff of 20000 Hz starts at w = 2.850; the first step, on the 12th sample,
    // brings it down to 2.827 if nothing else has changed.
    make_coefficients<M>(f, w, d);   // no 0.9 pi limit at creation
    f->inv = 1.0f;
    f->countdown = kCountdownReload;
    return f;
}

constexpr t_type_argument kCutoffArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Cutoff Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true),
    float_argument("Resonance", 1.0f, 0.001f, 50.0f, true),
};
// Order matters in both lists: new_vfilter takes the cutoff from field 2 and the resonance from
// field 3, whichever list the record names.
constexpr t_type_argument kCentreArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Center Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true),
    float_argument("Resonance", 1.0f, 0.01f, 50.0f, true),
};

// inv has a reader of its own, since loading it must also bring the sign of mod2 into line; the
// plain field reader would set inv alone.
constexpr t_param_row kRows[] = {
    {1, "cutoff", apply_cutoff, report_cutoff, write_cutoff, read_cutoff},
    {2, "resonance", apply_resonance, report_resonance, write_resonance, read_resonance},
    {3, "modulation1", apply_mod1, report_mod1, write_float<&t_vfilter::mod1>, read_float<&t_vfilter::mod1>},
    {4, "modulation2", apply_mod2, report_mod2, write_float<&t_vfilter::mod2>, read_float<&t_vfilter::mod2>},
    {5, "inv", apply_inv, report_inv, write_float<&t_vfilter::inv>, read_inv},
};
// Differs from kRows only in the names mod1 and mod2, which kCentreControls uses too; a rename has
// to be made in both places.
constexpr t_param_row kBandpassRows[] = {
    {1, "cutoff", apply_cutoff, report_cutoff, write_cutoff, read_cutoff},
    {2, "resonance", apply_resonance, report_resonance, write_resonance, read_resonance},
    {3, "mod1", apply_mod1, report_mod1, write_float<&t_vfilter::mod1>, read_float<&t_vfilter::mod1>},
    {4, "mod2", apply_mod2, report_mod2, write_float<&t_vfilter::mod2>, read_float<&t_vfilter::mod2>},
    {5, "inv", apply_inv, report_inv, write_float<&t_vfilter::inv>, read_inv},
};

// The catalogue entries: one panel for all four.
constexpr const char* kVariableFilterLayout =
    "WIDTH 94\n"
    "MEDIUM_BLUE_KNOB     14, 6, 0, 127, 1\n"
    "MEDIUM_BLUE_KNOB     14, 51, 0, 127, 2\n"
    "MINI_ROUNDED_BUTTON  66, 98, 0, 2, 5\n"
    "SMALL_BLACK_KNOB     7, 95, 0, 127, 3, 1\n"
    "SMALL_BLACK_KNOB     38, 95, 0, 127, 4, 1\n"
    "WORD                 16, 43, 0, 127, 0, cutofffrq\n"
    "WORD                 15, 89, 0, 127, 0, resonance\n"
    "WORD                 10, 129, 0, 127, 0, mod1\n"
    "WORD                 41, 129, 0, 127, 0, mod2\n"
    "WORD                 67, 112, 0, 127, 0, inv\n";
constexpr const char* kCutoffInlets[] = {"Input Signal", "Cutoff Modulation Input #1", "Cutoff Modulation Input #2"};
constexpr const char* kCentreInlets[] = {"Input Signal", "Center Frequency Modulation #1",
                                         "Center Frequency Modulation #2"};
constexpr const char* kOutlets[] = {"Output Signal"};
constexpr const char* kFilteredOutlets[] = {"Output Filtered Signal"};
constexpr t_type_control kCutoffControls[] = {
    {"cutoff", "Cutoff Frequency", "Set the cutoff frequency"},
    {"resonance", "Resonance", "Set the resonance of the filter"},
    {"modulation1", "Mod #1", "Set the rate of modulation input #1"},
    {"modulation2", "Mod #2", "Set the rate of modulation input #2"},
    {"inv", "Inverter", "Invert the modulation signal"},
};
constexpr t_type_control kLowpass4Controls[] = {
    {"cutoff", "Cutoff Frequency", "Set the cutoff frequency"},
    {"resonance", "Resonance", "Set the resonance of the filter"},
    {"modulation1", "Mod #1", "Set the rate of modulation input #1"},
    {"modulation2", "Mod #2", "Set the rate of modulation input #2"},
    {"inv", "Inverter", "Inverts the modulation signal"},
};
constexpr t_type_control kCentreControls[] = {
    {"cutoff", "Center Frequency", "Set the center frequency"},
    {"resonance", "Resonance", "Set the bandwidth"},
    {"mod1", "Mod #1", "Set the gain for the first frequency modulation"},
    {"mod2", "Mod #2", "Set the gain for the second frequency modulation"},
    {"inv", "Inverter", "Invert the modulation signal"},
};

constexpr t_type_entry kVlowpass2Entry = {
    .category = "Filters",
    .name = "VLowpass 2",
    .help = "{{\\b VLowpass2}  \\par Variable second order lowpass filter (-12 db/octave).  This filter "
            "\\par attenuates frequency components above a {\\i cutoff frequency }.  The resonance \\par "
            "sets the level of the components around the cutoff frequency. \\par Inlet 1 is the signal to be "
            "filtered; inlets 2 and 3 modulate the cutoff \\par frequency, each by its own amount (the knobs "
            "mod1 and mod2); the \\par button inv inverts the second modulation. \\par} ",
    .controls = kCutoffControls,
    .inlets = kCutoffInlets,
    .outlets = kOutlets,
    .layout = kVariableFilterLayout,
};
constexpr t_type_entry kVhighpass2Entry = {
    .category = "Filters",
    .name = "VHighpass 2",
    .help = "{{\\b VHighpass2}  \\par Variable second order highpass filter (-12 db/octave).  This filter "
            "\\par attenuates frequency components below a {\\i cutoff frequency }.  The resonance \\par "
            "sets the level of the components around the cutoff frequency. \\par Inlet 1 is the signal to be "
            "filtered; inlets 2 and 3 modulate the cutoff \\par frequency, each by its own amount; the "
            "button inv inverts the second modulation. \\par} ",
    .controls = kCutoffControls,
    .inlets = kCutoffInlets,
    .outlets = kOutlets,
    .layout = kVariableFilterLayout,
};
constexpr t_type_entry kVlowpass4Entry = {
    .category = "Filters",
    .name = "VLowpass 4",
    .help = "{{\\b VLowpass4}  \\par Variable fourth order lowpass filter (-24 db/octave).  This filter "
            "\\par attenuates frequency components above a {\\i cutoff frequency }.  The resonance \\par "
            "sets the level of the components around the cutoff frequency. \\par Inlet 1 is the signal to be "
            "filtered; inlets 2 and 3 modulate the cutoff \\par frequency, each by its own amount; the "
            "button inv inverts the second modulation. \\par} ",
    .controls = kLowpass4Controls,
    .inlets = kCutoffInlets,
    .outlets = kFilteredOutlets,
    .layout = kVariableFilterLayout,
};
constexpr t_type_entry kVbandpass2Entry = {
    .category = "Filters",
    .name = "VBandpass 2",
    .help = "{{\\b VBandpass2}  \\par Variable second order bandpass filter.  This filter passes the \\par "
            "frequency components around a {\\i center frequency } and attenuates the others. \\par Raising "
            "the resonance narrows the band. \\par Inlet 1 is the signal to be filtered; inlets 2 and 3 "
            "modulate the center \\par frequency, each by its own amount; the button inv inverts the second "
            "modulation. \\par} ",
    .controls = kCentreControls,
    .inlets = kCentreInlets,
    .outlets = kOutlets,
    .layout = kVariableFilterLayout,
};

template <t_filter_kind M>
constexpr t_type_record vfilter_record(const char* name, t_module* (*create)(const char*), const t_type_entry& entry)
{
    // Only the band-pass loop steps the guard index, so only its record declares shared_guard.
    // Giving another kind a guard step means changing this choice as well.
    const bool bandpass = M == t_filter_kind::bandpass2;
    return {
        .name = name,
        .create = create,
        .inputs = 3,
        .outputs = 1,
        .arguments = bandpass ? std::span<const t_type_argument>(kCentreArguments)
                              : std::span<const t_type_argument>(kCutoffArguments),
        .slots = {.tick = vfilter_tick<M>, .process = vfilter_process<M>, .set_sample_rate = vfilter_set_sample_rate},
        .shared = bandpass ? unsigned(shared_guard) : unsigned(shared_none),
        .rows = bandpass ? std::span<const t_param_row>(kBandpassRows) : std::span<const t_param_row>(kRows),
        .state = {.width = 13},
        .finite_positions = true,
        .unknown = t_unknown_report::zero_refused,
        .keeps_silence = false,
        .entry = &entry,
    };
}

}  // namespace

// constinit makes the compiler reject a record that would need code at start-up, so all four are
// complete before any dynamic initialiser runs.
constinit const t_type_record vlowpass2_type = vfilter_record<t_filter_kind::lowpass2>("vlowpass2", create_vlowpass2, kVlowpass2Entry);
constinit const t_type_record vhighpass2_type = vfilter_record<t_filter_kind::highpass2>("vhighpass2", create_vhighpass2, kVhighpass2Entry);
constinit const t_type_record vlowpass4_type = vfilter_record<t_filter_kind::lowpass4>("vlowpass4", create_vlowpass4, kVlowpass4Entry);
constinit const t_type_record vbandpass2_type = vfilter_record<t_filter_kind::bandpass2>("vbandpass2", create_vbandpass2, kVbandpass2Entry);

// Each creator must pair its kind with the record of the same kind: the kind makes the first
// coefficients, while the record supplies the loop that runs on them.
t_module* create_vlowpass2(const char* spec)
{
    return new_vfilter<t_filter_kind::lowpass2>(spec, vlowpass2_type);
}

t_module* create_vhighpass2(const char* spec)
{
    return new_vfilter<t_filter_kind::highpass2>(spec, vhighpass2_type);
}

t_module* create_vlowpass4(const char* spec)
{
    return new_vfilter<t_filter_kind::lowpass4>(spec, vlowpass4_type);
}

// A low-pass kind here would give the first 11 samples the wrong b0, until the record's own loop
// remakes the coefficients.
t_module* create_vbandpass2(const char* spec)
{
    return new_vfilter<t_filter_kind::bandpass2>(spec, vbandpass2_type);
}
