// "volume" and "knob": a registered square-law parameter drives a gain ramp.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/volume.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kVolumeRampLength = 4000;

t_volume* as_volume(t_module* m) { return static_cast<t_volume*>(m); }

void volume_tick(t_module* m)
{
    t_volume* v = as_volume(m);
    if (!m->buffers)
        return;
    ramp_advance(&v->ramp);
    *m->buffers[1].samples = *m->buffers[0].samples * v->ramp.current + denormal_guard_next();
}

void volume_process(t_module* m, int n)
{
    t_volume* v = as_volume(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    t_ramp r = v->ramp;
    int32_t guard = denormal_guard_load_index();
    int i = 0;
    for (; i < n && r.count > 0; ++i) {
        ramp_advance(&r);
        out[i] = in[i] * r.current + denormal_guard_step(guard);
    }
#if defined(__SSE2__)
    // The gain held: four samples at once, the offsets read in order from
    // the table twice in a row (a table's length at most per run).
    if (n - i >= 4) {
        float scratch[kDenormalGuardRunViewSize];
        const float* table = denormal_guard_run_view(scratch);
        const __m128 gain = _mm_set1_ps(r.current);
        while (n - i >= 4) {
            const int run = std::min(n - i, kDenormalGuardSize) & ~3;
            const float* offsets = table + ((guard + 1) & kDenormalGuardMask);
            for (int j = 0; j < run; j += 4)
                _mm_storeu_ps(out + i + j,
                              _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + i + j), gain), _mm_loadu_ps(offsets + j)));
            i += run;
            guard = (guard + run) & kDenormalGuardMask;
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = in[i] * r.current + denormal_guard_step(guard);
    denormal_guard_store_index(guard);
    v->ramp = r;
}

void start_towards(t_volume* v, float gain)
{
    if (std::isfinite(gain))
        ramp_start(&v->ramp, gain);
}

// Index 1: the amplitude parameter takes the position, the gain ramps to
// its value.
void apply_amplitude(t_module* m, const t_position& p)
{
    t_volume* v = as_volume(m);
    v->amplitude.SetPositionFloat(p.value);
    start_towards(v, v->amplitude.GetValue());
}
int report_amplitude(t_module* m)
{
    return clamp_to_position(as_volume(m)->amplitude.GetPosition());
}
bool write_amplitude(t_module* m, std::string& value)
{
    value = as_volume(m)->amplitude.GetValueText();
    return true;
}
void read_amplitude(t_module* m, const std::string& value)
{
    t_volume* v = as_volume(m);
    v->amplitude.SetValueText(value);
    m->slots.parameter_changed(m, 1, parameter_from_state);
}

// Index 2: unity for the signal only; the panel keeps showing the parameter.
void apply_unity(t_module* m, const t_position&)
{
    ramp_start(&as_volume(m)->ramp, 1.0f);
    if (m->commit && m->gui)
        m->gui->PushParameter(m, 1);
}

// A value read from state text takes effect at once; any other change ramps.
void volume_parameter_changed(t_module* m, int index, int cause)
{
    t_volume* v = as_volume(m);
    if (index != 1)
        return;
    const float gain = v->amplitude.GetValue();
    if (cause == parameter_from_state) {
        if (std::isfinite(gain))
            ramp_jump(&v->ramp, gain);
    } else {
        start_towards(v, gain);
    }
}

void volume_reset(t_module* m)
{
    t_volume* v = as_volume(m);
    ramp_jump(&v->ramp, v->ramp.target);
}

constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Gain", 0.0f, 0.0f, 2.0f, true)};
// An older text may give an integer after the gain, read and dropped.
constexpr t_type_argument kOlderFields[] = {optional_argument(int_argument("Option", 0, 0, 1, false))};

constexpr t_param_row kRows[] = {
    {1, "amplitude", apply_amplitude, report_amplitude, write_amplitude, read_amplitude, 0, nullptr, row_display<&t_volume::amplitude, kDisplayGainDecibel>},
    {2, "unity", apply_unity, nullptr, nullptr, nullptr},
};

constexpr t_type_record volume_record(const char* name, t_module* (*create)(const char*), const t_type_entry& entry)
{
    return {
        .name = name,
        .create = create,
        .inputs = 1,
        .outputs = 1,
        .arguments = kArguments,
        .slots = {.tick = volume_tick,
                  .process = volume_process,
                  .reset = volume_reset,
                  .parameter_changed = volume_parameter_changed},
        .shared = shared_guard,
        .rows = kRows,
        .state = {.words = t_state_words::next_pairs},
        .finite_positions = true,
        .keeps_silence = true,
        .entry = &entry,
    };
}

}  // namespace

// The catalogue entries: one control, one signal in and out; volume and
// slider show a slider with a decibel scale, knob a knob.
constexpr t_type_control kAmplitudeControls[] = {
    {"amplitude", "Volume", "Set the volume"},
};
constexpr const char* kSignalInlets[] = {"Input Signal"};
constexpr const char* kSignalOutlets[] = {"Output Signal"};
namespace {

// A slider with a decibel scale of five marks beside it (a dark tick, its
// label words right-aligned on "db" at x 15, a light tick after each of the
// first four), made once.
const char* slider_layout()
{
    static const std::string text = [] {
        struct t_mark {
            int tick_y, label_y;
            std::initializer_list<const char*> words;   // before "db"
            int light_y;                                // 0: no light tick after it
        };
        const t_mark marks[] = {{20, 17, {"6"}, 32}, {44, 41, {"0"}, 54}, {62, 59, {"minus", "6"}, 71},
                                {85, 82, {"minus", "2", "0"}, 98}, {103, 100, {"minus", "6", "0"}, 0}};
        std::string t = "WIDTH 72\n";
        t += panel_column_line("SLIDER", 32, 4, 0, 127, 1, "120");
        t += panel_column_line("PINK_AREA", 10, 39, 0, 1, 2);
        t += panel_column_line("WORD", 29, 126, 0, 0, 0, "amount");
        for (const t_mark& m : marks) {
            t += panel_column_line("DARK_TICK", 26, m.tick_y, 0, 0, 0);
            int x = 15 - 5 * static_cast<int>(m.words.size());
            for (const char* w : m.words) {
                t += panel_column_line("WORD", x, m.label_y, 0, 0, 0, w);
                x += 5;
            }
            t += panel_column_line("WORD", 15, m.label_y, 0, 0, 0, "db");
            if (m.light_y)
                t += panel_column_line("LIGHT_TICK", 26, m.light_y, 0, 0, 0);
        }
        return t;
    }();
    return text.c_str();
}

}  // namespace
constexpr t_type_entry kVolumeEntry = {
    .category = "Envelopes",
    .name = "Volume",
    .help =
        "{{\\b Volume}  \\par The output is the input multiplied by a gain between 0 and 2 \\par (+6 "
        "dB).  Same as gain, but the front panel shows a slider. \\par} ",
    .controls = kAmplitudeControls,
    .inlets = kSignalInlets,
    .outlets = kSignalOutlets,
    .make_layout = slider_layout,
};
constexpr t_type_entry kSliderEntry = {
    .category = "Envelopes",
    .name = "Slider",
    .help =
        "{{\\b Slider}  \\par The output is the input multiplied by a gain between 0 and 2 \\par (+6 "
        "dB), as with volume.  Kept in the library for historical reasons. \\par} ",
    .controls = kAmplitudeControls,
    .inlets = kSignalInlets,
    .outlets = kSignalOutlets,
    .make_layout = slider_layout,
};
constexpr t_type_entry kKnobEntry = {
    .category = "Envelopes",
    .name = "Knob",
    .help =
        "{{\\b Knob}  \\par The output is the input multiplied by a gain between 0 and 2 \\par (+6 dB), "
        "as with gain.  Kept in the library for historical reasons. \\par} ",
    .controls = kAmplitudeControls,
    .inlets = kSignalInlets,
    .outlets = kSignalOutlets,
    // The -60 dB mark's words stand 5 pixels apart, as on the slider's
    // scale: a minus and a 6 at one place read as neither.
    .layout =
        "WIDTH 73\n"
        "MEDIUM_BLUE_KNOB     9, 44, 0, 127, 1\n"
        "PINK_AREA            44, 39, 0, 1, 2\n"
        "WORD                 15, 90, 0, 0, 0, amount\n"
        "WORD                 39, 79, 0, 0, 0, 6\n"
        "WORD                 44, 79, 0, 0, 0, db\n"
        "WORD                 42, 40, 0, 0, 0, 0\n"
        "WORD                 47, 40, 0, 0, 0, db\n"
        "WORD                 17, 35, 0, 0, 0, minus\n"
        "WORD                 21, 35, 0, 0, 0, 6\n"
        "WORD                 26, 35, 0, 0, 0, db\n"
        "WORD                 0, 79, 0, 0, 0, minus\n"
        "WORD                 5, 79, 0, 0, 0, 6\n"
        "WORD                 10, 79, 0, 0, 0, 0\n"
        "WORD                 15, 79, 0, 0, 0, db\n",
};

const t_type_record volume_type = volume_record("volume", create_volume, kVolumeEntry);
// The historical twins: "knob" a volume module of its own name, "slider" the
// volume module registered under another name.
const t_type_record knob_type = volume_record("knob", create_knob, kKnobEntry);
const t_type_record slider_type = {
    .name = "slider", .type_name = "volume", .create = create_volume, .inputs = 1, .outputs = 1,
    .arguments = kArguments, .shared = shared_undeclared, .rows = kRows, .keeps_silence = false,
    .entry = &kSliderEntry,
};

namespace {

t_volume* new_volume(const char* spec, const t_type_record& record)
{
    const t_creation_fields args = creation_read(record, spec, kOlderFields);
    const float fs = args.real(kRateField, 44100.0f), gain = args.real(2);
    const char* const name = args.name;
    if (!valid_rate(fs) || !std::isfinite(gain))
        return nullptr;
    auto* v = module_new<t_volume>(record, name, 1, 1);
    if (!v)
        return nullptr;
    v->fs = fs;
    v->amplitude.Init(0.0f, 2.0f, gain);
    // The ramp first, so the change call a new amplitude makes finds nothing
    // to ramp.
    ramp_init(&v->ramp, v->amplitude.GetValue(), kVolumeRampLength);
    start_towards(v, v->amplitude.GetValue());
    return v;
}

}  // namespace

t_module* create_volume(const char* spec)
{
    return new_volume(spec, volume_type);
}

t_module* create_knob(const char* spec)
{
    return new_volume(spec, knob_type);
}
