// Square-law and linear-law gains. Every change of gain runs along a ramp
// evaluated with one addition per sample.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/gain.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"

#include <cctype>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

namespace {

// Multiplies each input by its own gain and writes the product to the matching output. A control
// change or a saved value goes through the parameter rows and sets a ramp; tick and process then
// advance that ramp once per sample before using it, and both carry on from the ramp stored in the
// module. Reports and saved text take the ramp's target, so they give the gain asked for even
// while the sound is still moving towards it. The one to four channel types share their code and
// one row table, and add a denormal guard value to each output sample; the linear type has its own
// functions and adds none.
constexpr float kSquareLaw = 0.00012400025f;   // 2 / 127^2: position 127 gives 2 (+6 dB)
constexpr float kPositionStep = 0.007874016f;  // 1/127

t_gain* as_gain(t_module* m) { return static_cast<t_gain*>(m); }

// A target that is infinite or NaN is dropped and the ramp goes on as it was. Testing the finished
// target also catches a finite position whose square overflows: 1e20 squared is infinite in float.
void start_finite(t_ramp* r, float target)
{
    if (std::isfinite(target))
        ramp_start(r, target);
}

// gain, gain2..gain4 ------------------------------------------------------------

void gain_tick(t_module* m)
{
    t_gain* g = as_gain(m);
    // Returning here leaves the ramps where they are, so a change of gain made while there are no
    // buffers is still to be run when they appear.
    if (!m->buffers)
        return;
    const int n = g->channels;
    // Inputs fill buffers 0 to n - 1 and outputs n to 2n - 1: with three channels, channel 1 reads
    // buffer 1 and writes buffer 4. The guard is taken once per channel inside this loop, the
    // order that the block version reproduces.
    for (int k = 0; k < n; ++k) {
        ramp_advance(&g->ramp[k]);
        *m->buffers[n + k].samples = *m->buffers[k].samples * g->ramp[k].current + denormal_guard_next();
    }
}

void gain_process(t_module* m, int frames)
{
    t_gain* g = as_gain(m);
    // A negative frame count must not get past this point, as it would move the shared guard index
    // backwards at the end.
    if (!m->buffers || frames <= 0)
        return;
    const int n = g->channels;
    const int32_t first = denormal_guard_load_index();
    // Channel by channel: channel k of sample s takes guard entry
    // first + s n + k + 1, as if the channels were interleaved per sample.
    for (int k = 0; k < n; ++k) {
        const float* in = m->buffers[k].samples;
        float* out = m->buffers[n + k].samples;
        // The ramp is advanced in a local copy, which has to be stored back after the loop or the
        // next block would repeat this part of the change.
        t_ramp r = g->ramp[k];
        // With two channels, three frames and first at 10, channel 0 takes entries 11, 13 and 15
        // and channel 1 takes 12, 14 and 16. The mask wraps the running number into the table at
        // each read, so the number itself is left to grow.
        int32_t guard = first + k + 1;
        for (int i = 0; i < frames; ++i) {
            ramp_advance(&r);
            out[i] = in[i] * r.current + denormal_guard_table[guard & kDenormalGuardMask].load(std::memory_order_relaxed);
            guard += n;
        }
        g->ramp[k] = r;
    }
    // Stores the last entry used, 10 + 3 * 2 = 16 in the example above, so the next user of the
    // guard goes on from 17.
    denormal_guard_store_index(first + frames * n);
}

// Rows of channel K (0..3): index 2K + 1 sets its amplitude by the square
// law, 2K + 2 ramps it to unity.
template <int K>
void apply_amplitude(t_module* m, const t_position& p)
{
    // Position 64 gives 4096 * 0.000124, about 0.508, and position 127 gives 2.
    start_finite(&as_gain(m)->ramp[K], p.value * p.value * kSquareLaw);
}
template <int K>
void apply_unity(t_module* m, const t_position&)
{
    // Sets exactly 1, which no whole position reaches: 89 gives about 0.982 and 90 about 1.004.
    ramp_start(&as_gain(m)->ramp[K], 1.0f);
}
template <int K>
int report_amplitude(t_module* m)
{
    // Inverts the square law: half the target is the square of position / 127. For position 64 the
    // target 0.508 leads back to 64.5, where the added half keeps a small rounding error from
    // slipping below 64. After a unity command the value is about 90.3.
    return analog_position(static_cast<double>(std::sqrt(0.5f * as_gain(m)->ramp[K].target) * 127.0f + 0.5f));
}
template <int K>
bool write_amplitude(t_module* m, std::string& value)
{
    // A save made in mid-ramp stores the gain being approached, not the one heard at that moment.
    value = state_float_text(as_gain(m)->ramp[K].target);
    return true;
}
// A keyword value sets its channel at once; a value that is not finite is refused.
template <int K>
void read_amplitude(t_module* m, const std::string& value)
{
    float v;
    // The jump leaves no ramp to run, so a restored module does not fade in from the 0 it was
    // created with.
    if (state_read_float(value, &v))
        ramp_jump(&as_gain(m)->ramp[K], v);
}

template <int K>
constexpr t_param_row amplitude_row(const char* key)
{
    // Channel K = 2 gets index 5 here and index 6 for its unity row; the knobs in gain_layout use
    // the same 2K + 1.
    return {2 * K + 1, key, apply_amplitude<K>, report_amplitude<K>, write_amplitude<K>, read_amplitude<K>};
}
template <int K>
constexpr t_param_row unity_row()
{
    // Unity has nothing to report, write or read of its own: it changes the same ramp target that
    // the channel's amplitude row reports and saves.
    return {2 * K + 2, "unity", apply_unity<K>, nullptr, nullptr, nullptr};
}

// The order matters: gain_record hands out a prefix of this table, so both rows of a channel must
// come before those of the next. Two channels get indices 1 to 4.
constexpr t_param_row kGainRows[] = {
    amplitude_row<0>("amplitude"), unity_row<0>(), amplitude_row<1>("amplitude2"), unity_row<1>(),
    amplitude_row<2>("amplitude3"), unity_row<2>(), amplitude_row<3>("amplitude4"), unity_row<3>(),
};

// The older form: bare numbers, groups of one per channel until "}", each
// ramping its channel.
void gain_read_numbers(t_module* m, std::istream& in)
{
    t_gain* g = as_gain(m);
    std::string word;
    // With two channels, "0.5 1 0.25 }" starts ramps to 0.5 and 1, then begins a second group that
    // sends channel 0 to 0.25 instead. The loop ends only when a read yields no word, so channels
    // must be at least 1.
    for (bool open = true; open;) {
        for (int k = 0; k < g->channels; ++k) {
            if (state_read_word(in, word) != state_word) {
                open = false;
                break;
            }
            float v;
            // A word that is not a finite number still uses up its channel's place, so the numbers
            // after it stay with their own channels.
            if (state_read_float(word, &v))
                ramp_start(&g->ramp[k], v);
        }
    }
}

constexpr t_type_argument kGainArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                              optional_argument(int_argument("Smooth", 0, 0, 1, true))};

// The record of n channels: the first 2n rows.
constexpr t_type_record gain_record(const char* name, t_module* (*create)(const char*), int n,
                                     const t_type_entry& entry)
{
    // The record keeps the address of entry and a view of kGainRows, so both must live as long as
    // the record; the constants passed below have static storage.
    return {
        .name = name,
        .create = create,
        .inputs = n,
        .outputs = n,
        .arguments = kGainArguments,
        .slots = {.tick = gain_tick, .process = gain_process},
        .shared = shared_guard,
        .rows = std::span<const t_param_row>(kGainRows, static_cast<size_t>(2 * n)),
        .state = {.lead = 0, .width = 13, .positional = gain_read_numbers},
        .finite_positions = true,
        .keeps_silence = true,
        .entry = &entry,
    };
}

t_module* create_gain_channels(const char* spec, int channels, const t_type_record& record)
{
    // "Smooth" is optional: an older text gives the name in its place.
    const t_creation_fields args = creation_read(record, spec);
    const float fs = args.real(kRateField, 44100.0f);
    const char* const name = args.name;
    if (!valid_rate(fs))
        return nullptr;
    auto* g = module_new<t_gain>(record, name, channels, channels);
    if (!g)
        return nullptr;
    g->fs = fs;
    g->channels = channels;
    // All four ramps are set up, whatever the channel count, so none holds an undefined value.
    for (int k = 0; k < kGainMaxChannels; ++k)
        ramp_init(&g->ramp[k], 0.0f, kGainRampLength);
    return g;
}

// lin_gain -----------------------------------------------------------------------

t_lin_gain* as_lin_gain(t_module* m) { return static_cast<t_lin_gain*>(m); }

void lin_gain_tick(t_module* m)
{
    t_lin_gain* g = as_lin_gain(m);
    if (!m->buffers)
        return;
    // The ramp moves before the product is taken, in the same order as in the block version, so
    // the two can be mixed without a step in the gain.
    ramp_advance(&g->ramp);
    *m->buffers[1].samples = *m->buffers[0].samples * g->ramp.current;
}

void lin_gain_process(t_module* m, int n)
{
    t_lin_gain* g = as_lin_gain(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    t_ramp r = g->ramp;
    for (int i = 0; i < n; ++i) {
        ramp_advance(&r);
        out[i] = in[i] * r.current;
    }
    g->ramp = r;
}

void apply_gain(t_module* m, const t_position& p)
{
    t_lin_gain* g = as_lin_gain(m);
    // With bounds -1 and 1, scale is 0.015625: position 64 gives 0 and position 127 gives
    // 0.984375. The upper bound itself would need position 128.
    start_finite(&g->ramp, p.value * g->scale + g->offset);
}
int report_gain(t_module* m)
{
    t_lin_gain* g = as_lin_gain(m);
    // Undoes apply_gain: with bounds 0 and 1, position 64 gives target 0.5, and 0.5 / 0.0078125 +
    // 0.4 is 64.4. The added 0.4 keeps rounding error from dropping the result below the whole
    // position.
    return analog_position(static_cast<double>((g->ramp.target - g->offset) / g->scale + 0.4f));
}
bool write_gain(t_module* m, std::string& value)
{
    value = state_float_text(as_lin_gain(m)->ramp.target);
    return true;
}
// A state value ramps the gain; a value that is not finite is refused.
void read_gain(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v))
        ramp_start(&as_lin_gain(m)->ramp, v);
}

// Ratio and granularity: stored, saved and reported only.
template <float t_lin_gain::*Field>
void apply_fraction(t_module* m, const t_position& p)
{
    // Position 127 gives about 1. The field to set is a template argument, so one function serves
    // both rows.
    as_lin_gain(m)->*Field = p.value * kPositionStep;
}
template <float t_lin_gain::*Field>
int report_fraction(t_module* m)
{
    return analog_position(static_cast<double>(127.0f * (as_lin_gain(m)->*Field) + 0.4f));
}

void lin_gain_reset(t_module* m)
{
    t_lin_gain* g = as_lin_gain(m);
    // Ends a running ramp at its target, so a reset keeps the gain that was asked for and only
    // skips the rest of the way there.
    ramp_jump(&g->ramp, g->ramp.target);
}

constexpr t_type_argument kLinGainArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                 float_argument("Min", 0.0f, -100.0f, 100.0f, true),
                                                 float_argument("Max", 1.0f, -100.0f, 100.0f, true)};

// The last row lets a state text that uses the older keyword set the same gain through read_gain.
// It has no writer, so a save uses "gain" alone.
constexpr t_param_row kLinGainRows[] = {
    {1, "gain", apply_gain, report_gain, write_gain, read_gain},
    {2, "ratio", apply_fraction<&t_lin_gain::ratio>, report_fraction<&t_lin_gain::ratio>,
     write_float<&t_lin_gain::ratio>, read_float<&t_lin_gain::ratio>, row_quiet},
    {3, "granularity", apply_fraction<&t_lin_gain::granularity>, report_fraction<&t_lin_gain::granularity>,
     write_float<&t_lin_gain::granularity>, read_float<&t_lin_gain::granularity>, row_quiet},
    {kStateOnly, "amplitude", nullptr, nullptr, nullptr, read_gain, row_read_only},   // the older keyword
};

}  // namespace

namespace {

// The catalogue entries: a knob per channel, spread over the panel's height,
// its label under it; each layout made once.
template <int N>
const char* gain_layout()
{
    // Built on the first call and kept, so the returned pointer stays valid after the function
    // ends. The language makes this first initialisation safe when threads meet in it.
    static const std::string text = [] {
        constexpr int kKnobY[4][4] = {{39}, {29, 71}, {19, 56, 93}, {9, 41, 73, 105}};
        constexpr int kWordY[4][4] = {{62}, {52, 94}, {42, 81, 116}, {32, 64, 96, 128}};
        std::string t = "WIDTH 70\n";
        // Row N - 1 of the table holds the heights for N knobs: three knobs stand at 19, 56 and
        // 93. The last argument is the index of the channel's amplitude row, here 1, 3 and 5.
        for (int k = 0; k < N; ++k)
            t += panel_column_line("SMALL_BLACK_KNOB", 12, kKnobY[N - 1][k], 0, 127, 2 * k + 1);
        for (int k = 0; k < N; ++k)
            t += panel_column_line("WORD", 12, kWordY[N - 1][k], 0, 0, 0, "amount");
        return t;
    }();
    return text.c_str();
}

}  // namespace
constexpr t_type_control kGainControls[] = {
    {"amplitude", "Gain", "Set the gain"},
};
constexpr const char* kGainInlets[] = {"Input Signal"};
constexpr const char* kGainOutlets[] = {"Output Signal"};
constexpr t_type_entry kGainEntry = {
    .category = "Envelopes",
    .name = "Gain",
    .help =
        "{{\\b Gain}  \\par The output is the input \\par multiplied by a gain between 0 and 2 (+6 dB), "
        "set with the knob on the \\par front panel.  A change of gain is smoothed. \\par} ",
    .controls = kGainControls,
    .inlets = kGainInlets,
    .outlets = kGainOutlets,
    .make_layout = gain_layout<1>,
};
// The keys are those of the amplitude rows, in channel order; the unity rows have no control in
// the catalogue.
constexpr t_type_control kGain2Controls[] = {
    {"amplitude", "Gain #1", "set the gain #1"},
    {"amplitude2", "Gain #2", "set the gain #2"},
};
constexpr const char* kGain2Inlets[] = {"Input Signal #1", "Input Signal #2"};
constexpr const char* kGain2Outlets[] = {"Output Signal #1", "Output Signal #2"};
constexpr t_type_entry kGain2Entry = {
    .category = "Envelopes",
    .name = "Gain2",
    .help =
        "{{\\b Gain2}  \\par Each output is the input of the same number \\par multiplied by a gain "
        "between 0 and 2 (+6 dB), set with its knob on the \\par front panel.  A change of gain is "
        "smoothed. \\par} ",
    .controls = kGain2Controls,
    .inlets = kGain2Inlets,
    .outlets = kGain2Outlets,
    .make_layout = gain_layout<2>,
};
constexpr t_type_control kGain3Controls[] = {
    {"amplitude", "Gain #1", "Set the gain #1"},
    {"amplitude2", "Gain #2", "Set the gain #2"},
    {"amplitude3", "Gain #3", "Set the gain #3"},
};
constexpr const char* kGain3Inlets[] = {"Input Signal #1", "Input Signal #2", "Input Signal #3"};
constexpr const char* kGain3Outlets[] = {"Output Signal #1", "Output Signal #2", "Output Signal #3"};
constexpr t_type_entry kGain3Entry = {
    .category = "Envelopes",
    .name = "Gain3",
    .help =
        "{{\\b Gain3}  \\par Each output is the input of the same number \\par multiplied by a gain "
        "between 0 and 2 (+6 dB), set with its knob on the \\par front panel.  A change of gain is "
        "smoothed. \\par} ",
    .controls = kGain3Controls,
    .inlets = kGain3Inlets,
    .outlets = kGain3Outlets,
    .make_layout = gain_layout<3>,
};
constexpr t_type_control kGain4Controls[] = {
    {"amplitude", "Gain #1", "Set the gain #1"},
    {"amplitude2", "Gain #2", "Set the gain #2"},
    {"amplitude3", "Gain #3", "Set the gain #3"},
    {"amplitude4", "Gain #4", "Set the gain #4"},
};
constexpr const char* kGain4Inlets[] = {"Input Signal #1", "Input Signal #2", "Input Signal #3", "Input Signal #4"};
constexpr const char* kGain4Outlets[] = {"Output Signal #1", "Output Signal #2", "Output Signal #3", "Output Signal #4"};
constexpr t_type_entry kGain4Entry = {
    .category = "Envelopes",
    .name = "Gain4",
    .help =
        "{{\\b Gain4}  \\par Each output is the input of the same number \\par multiplied by a gain "
        "between 0 and 2 (+6 dB), set with its knob on the \\par front panel.  A change of gain is "
        "smoothed. \\par} ",
    .controls = kGain4Controls,
    .inlets = kGain4Inlets,
    .outlets = kGain4Outlets,
    .make_layout = gain_layout<4>,
};

// The channel count appears in the record, in the creator below and in the entry's name lists and
// layout; all of them must agree, because tick and process derive the output buffers from it.
const t_type_record gain_type = gain_record("gain", create_gain, 1, kGainEntry);
const t_type_record gain2_type = gain_record("gain2", create_gain2, 2, kGain2Entry);
const t_type_record gain3_type = gain_record("gain3", create_gain3, 3, kGain3Entry);
const t_type_record gain4_type = gain_record("gain4", create_gain4, 4, kGain4Entry);

// The catalogue entry: a slider.
constexpr t_type_control kLinGainControls[] = {
    {"gain", "Gain", "Set the gain"},
};
constexpr const char* kLinGainInlets[] = {"Input Signal"};
constexpr const char* kLinGainOutlets[] = {"Output Signal"};
constexpr t_type_entry kLinGainEntry = {
    .category = "Envelopes",
    .name = "Lin Gain",
    .help =
        "{{\\b Lin Gain}  \\par The output is the input multiplied by a gain. \\par The gain follows the"
        " slider linearly, between the {\\i minimum } and the \\par {\\i maximum } set in the module's "
        "settings. \\par} ",
    .controls = kLinGainControls,
    .inlets = kLinGainInlets,
    .outlets = kLinGainOutlets,
    .layout =
        "WIDTH 57\n"
        "SLIDER               13, 4, 0, 127, 1, 120\n"
        "WORD                 10, 126, 0, 0, 0, amount\n",
};

const t_type_record lin_gain_type = {
    .name = "lin_gain",
    .create = create_lin_gain,
    .inputs = 1,
    .outputs = 1,
    .arguments = kLinGainArguments,
    .slots = {.tick = lin_gain_tick, .process = lin_gain_process, .reset = lin_gain_reset},
    .shared = shared_undeclared,
    .rows = kLinGainRows,
    .state = {.width = 13},
    .finite_positions = true,
    .keeps_silence = true,
    .entry = &kLinGainEntry,
};

t_module* create_gain(const char* spec) { return create_gain_channels(spec, 1, gain_type); }
t_module* create_gain2(const char* spec) { return create_gain_channels(spec, 2, gain2_type); }
t_module* create_gain3(const char* spec) { return create_gain_channels(spec, 3, gain3_type); }
t_module* create_gain4(const char* spec) { return create_gain_channels(spec, 4, gain4_type); }

t_module* create_lin_gain(const char* spec)
{
    const t_creation_fields args = creation_read(lin_gain_type, spec);
    // Fields 2 and 3 are the places of Min and Max in kLinGainArguments, counted from 0, so
    // reordering that table means changing these numbers.
    const float fs = args.real(kRateField, 44100.0f), lo = args.real(2, 0.0f), hi = args.real(3, 1.0f);
    const char* const name = args.name;
    if (!valid_rate(fs) || !std::isfinite(lo) || !std::isfinite(hi))
        return nullptr;
    auto* g = module_new<t_lin_gain>(lin_gain_type, name, 1, 1);
    if (!g)
        return nullptr;
    g->fs = fs;
    // One 128th of the range. The bounds may come in either order: with lo above hi the scale is
    // negative and the gain falls as the position rises.
    g->scale = (hi - lo) * 0.0078125f;
    g->offset = lo;
    g->ratio = 0.2356f;
    g->granularity = 0.1204f;
    ramp_init(&g->ramp, 0.0f, kGainRampLength);
    return g;
}
