// "highpass1" (bilinear one-pole high-pass without pre-warping) and
// "lowpass1" (one-pole low-pass).
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/first_order_filter.h"

#include "modules/module_support.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <string>

namespace {

constexpr float kLn2 = 0.69314718f;

bool valid_cutoff(float hz)
{
    return std::isfinite(hz) && hz >= 0.0f;
}

// Position read back from a cutoff: every position 0..127 returns unchanged.
int cutoff_position(float fc)
{
    return analog_position(13.0 * (std::log2(static_cast<double>(fc)) - 4.0) + 0.5);
}

// A "cutoff" state value: a finite cutoff of at least 0 Hz; others are refused.
template <class F>
void read_cutoff(t_module* m, const std::string& word)
{
    float value;
    if (state_read_float(word, &value) && value >= 0.0f)
        static_cast<F*>(m)->fc = value;
}

// highpass1 ------------------------------------------------------------------

t_highpass1* as_highpass1(t_module* m) { return static_cast<t_highpass1*>(m); }

void highpass1_coefficients(t_highpass1* f)
{
    float u = static_cast<float>(2.0 * M_PI * static_cast<double>(f->fc) / static_cast<double>(f->fs)) * 0.5f;
    // A cutoff a million times the rate already passes everything; beyond
    // that u would overflow and the coefficients would give NaN.
    if (!(u <= 1e6f))
        u = 1e6f;
    f->g = 1.0f / (1.0f + u);
    f->k = u - 1.0f;
}

// One sample of the high-pass: the tick and the block both step with it.
inline float highpass1_step(float g, float k, float& x1, float y1, float input)
{
    const float x = analog_finite(input);
    const float y = (x - x1 - k * y1) * g;
    x1 = x;
    return y;
}

void highpass1_tick(t_module* m)
{
    t_highpass1* f = as_highpass1(m);
    if (!m->buffers)
        return;
    float* out = m->buffers[1].samples;
    *out = highpass1_step(f->g, f->k, f->x1, *out, *m->buffers[0].samples);   // the output still holds y1
}

void highpass1_process(t_module* m, int n)
{
    t_highpass1* f = as_highpass1(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    const float g = f->g, k = f->k;
    float x1 = f->x1, y1 = f->y1;
    for (int i = 0; i < n; ++i) {
        y1 = highpass1_step(g, k, x1, y1, in[i]);
        out[i] = y1;
    }
    f->x1 = x1;
    f->y1 = y1;
}

void highpass1_set_cutoff(t_highpass1* f, float hz)
{
    if (!valid_cutoff(hz))
        return;
    f->fc = hz;
    highpass1_coefficients(f);
}

void highpass1_apply_cutoff(t_module* m, const t_position& p)
{
    highpass1_set_cutoff(as_highpass1(m), filter1_cutoff_from_position(p.value));
}

int highpass1_report_cutoff(t_module* m)
{
    return cutoff_position(as_highpass1(m)->fc);
}

// The coefficients follow the cutoff read (a state without one keeps them).
void highpass1_after_read(t_module* m, int)
{
    highpass1_coefficients(as_highpass1(m));
}

void highpass1_set_sample_rate(t_module* m, int rate)
{
    if (rate <= 0)
        return;
    t_highpass1* f = as_highpass1(m);
    f->fs = static_cast<float>(rate);
    highpass1_coefficients(f);
}

// lowpass1 -------------------------------------------------------------------

t_lowpass1* as_lowpass1(t_module* m) { return static_cast<t_lowpass1*>(m); }

void lowpass1_coefficients(t_lowpass1* f)
{
    float a = 6.2831855f * f->fc / f->fs;
    if (!(a <= 1.0f))
        a = 1.0f;   // at and above about fs / 2 pi the output is the input
    f->a = a;
    f->b = a - 1.0f;
}

// One sample of the low-pass: the tick and the block both step with it.
inline float lowpass1_step(float a, float b, float y1, float input)
{
    return a * analog_finite(input) - b * y1;
}

void lowpass1_tick(t_module* m)
{
    t_lowpass1* f = as_lowpass1(m);
    if (!m->buffers)
        return;
    float* out = m->buffers[1].samples;
    *out = lowpass1_step(f->a, f->b, *out, *m->buffers[0].samples);   // the output still holds y1
}

void lowpass1_process(t_module* m, int n)
{
    t_lowpass1* f = as_lowpass1(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    const float a = f->a, b = f->b;
    float y1 = f->y1;
    for (int i = 0; i < n; ++i) {
        y1 = lowpass1_step(a, b, y1, in[i]);
        out[i] = y1;
    }
    f->y1 = y1;
}

void lowpass1_apply_cutoff(t_module* m, const t_position& p)
{
    t_lowpass1* f = as_lowpass1(m);
    const float fc = filter1_cutoff_from_position(p.value);
    if (valid_cutoff(fc)) {
        f->fc = fc;
        lowpass1_coefficients(f);
    }
}

int lowpass1_report_cutoff(t_module* m)
{
    return cutoff_position(as_lowpass1(m)->fc);
}

void lowpass1_after_read(t_module* m, int)
{
    lowpass1_coefficients(as_lowpass1(m));
}

void lowpass1_set_sample_rate(t_module* m, int rate)
{
    if (rate <= 0)
        return;
    t_lowpass1* f = as_lowpass1(m);
    f->fs = static_cast<float>(rate);
    lowpass1_coefficients(f);
}

struct t_filter1_spec {
    float fs = 44100.0f;
    float fc = 500.0f;
    const char* name = "";
};

// The record's arguments: rate, block size and cutoff; a field the text does
// not give keeps the value above. s->name points into args.
bool read_filter1_spec(const t_creation_fields& args, t_filter1_spec* s)
{
    s->fs = args.real(kRateField, s->fs);
    s->fc = args.real(2, s->fc);
    s->name = args.name;
    return valid_rate(s->fs) && valid_cutoff(s->fc);
}

constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Cutoff Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true)};

constexpr t_param_row kHighpass1Rows[] = {
    {1, "cutoff", highpass1_apply_cutoff, highpass1_report_cutoff, write_float<&t_highpass1::fc>,
     read_cutoff<t_highpass1>},
};

constexpr t_param_row kLowpass1Rows[] = {
    {1, "cutoff", lowpass1_apply_cutoff, lowpass1_report_cutoff, write_float<&t_lowpass1::fc>,
     read_cutoff<t_lowpass1>},
};

}  // namespace

// The catalogue entries: a knob each.
constexpr const char* kOneKnobLayout =
    "WIDTH 70\n"
    "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
    "WORD                 8, 43, 0, 127, 0, cutofffrq\n";
constexpr const char* kFilterInlets[] = {"Input Signal"};
constexpr const char* kFilterOutlets[] = {"Output Signal"};
constexpr t_type_control kCutoffControls[] = {
    {"cutoff", "Cutoff Frequency", "Set the cutoff frequency"},
};
constexpr t_type_entry kHighpass1Entry = {
    .category = "Filters",
    .name = "Highpass 1",
    .help = "{{\\b Highpass1}  \\par First order highpass filter (-6 db/octave).  This filter attenuates "
            "\\par frequency components below a {\\i cutoff frequency }.  The input is the \\par signal to "
            "be filtered, the output is the filtered signal. \\par The cutoff frequency is set using the "
            "knob on the front panel. \\par} ",
    .controls = kCutoffControls,
    .inlets = kFilterInlets,
    .outlets = kFilterOutlets,
    .layout = kOneKnobLayout,
};
constexpr t_type_entry kLowpass1Entry = {
    .category = "Filters",
    .name = "Lowpass 1",
    .help = "{{\\b Lowpass1}  \\par First order lowpass filter (-6 db/octave).  This filter attenuates \\par "
            "frequency components above a {\\i cutoff frequency }.  The input is the \\par signal to be "
            "filtered, the output is the filtered signal. \\par The cutoff frequency is set using the knob "
            "on the front panel. \\par} ",
    .controls = kCutoffControls,
    .inlets = kFilterInlets,
    .outlets = kFilterOutlets,
    .layout = kOneKnobLayout,
};

const t_type_record highpass1_type = {
    .name = "highpass1",
    .create = create_highpass1,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = highpass1_tick, .process = highpass1_process, .set_sample_rate = highpass1_set_sample_rate},
    .shared = shared_none,
    .rows = kHighpass1Rows,
    .state = {.lead = 0, .width = 11, .after_read = highpass1_after_read},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kHighpass1Entry,
};

const t_type_record lowpass1_type = {
    .name = "lowpass1",
    .create = create_lowpass1,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = lowpass1_tick, .process = lowpass1_process, .set_sample_rate = lowpass1_set_sample_rate},
    .shared = shared_none,
    .rows = kLowpass1Rows,
    .state = {.width = 13, .after_read = lowpass1_after_read},
    .finite_positions = true,
    .unknown = t_unknown_report::zero,
    .keeps_silence = false,
    .entry = &kLowpass1Entry,
};

float filter1_cutoff_from_position(float v)
{
    // In double, with ln 2 as the float constant; the result stored as a float.
    return static_cast<float>(std::exp((static_cast<double>(v) / 13.0 + 4.0) * static_cast<double>(kLn2)));
}

t_module* create_highpass1(const char* spec)
{
    const t_creation_fields args = creation_read(highpass1_type, spec);
    t_filter1_spec s;
    if (!read_filter1_spec(args, &s))
        return nullptr;
    auto* f = module_new<t_highpass1>(highpass1_type, s.name, 1, 1);
    if (!f)
        return nullptr;
    f->fs = s.fs;
    f->fc = s.fc;
    f->x1 = f->y1 = 0.0f;
    highpass1_coefficients(f);
    return f;
}

t_module* create_lowpass1(const char* spec)
{
    const t_creation_fields args = creation_read(lowpass1_type, spec);
    t_filter1_spec s;
    if (!read_filter1_spec(args, &s))
        return nullptr;
    auto* f = module_new<t_lowpass1>(lowpass1_type, s.name, 1, 1);
    if (!f)
        return nullptr;
    f->fs = s.fs;
    f->fc = s.fc;
    f->y1 = 0.0f;
    lowpass1_coefficients(f);
    return f;
}
