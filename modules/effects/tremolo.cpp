// The tremolo: the effect LFO as a triangle or a soft square scales the
// input onto two outputs; the depth ramps in 20 ms when switched on or off.
#include "modules/effects/tremolo.h"

#include "modules/effects/effect_lfo.h"
#include "modules/module_support.h"

#include <cmath>

namespace {

constexpr int kDepthStepSamples = 5;   // samples between steps of the depth ramp
constexpr int kLampPeriod = 2500;      // the lamp is checked every 2502 samples

t_tremolo* as_tremolo(t_module* m) { return static_cast<t_tremolo*>(m); }

int samples_of(float seconds, float rate)
{
    return static_cast<int>(seconds * rate);
}

// Heads the working depth for target over 20 ms.
void depth_towards(t_tremolo* t, float target)
{
    ramp_start(&t->depth_ramp, target);
}

void tremolo_process(t_module* m, int n)
{
    t_tremolo* t = as_tremolo(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out_l = m->buffers[1].samples;
    float* out_r = m->buffers[2].samples;
    const bool stereo = t->mono_stereo.GetPosition() == 1;
    const float wave_mix = t->wave_mix.GetValue();
    const bool on = t->on_off.GetValue() != 0.0f;
    for (int i = 0; i < n; ++i) {
        if (t->depth_ramp.count > 0 && --t->depth_countdown <= 0) {
            t->depth_countdown = kDepthStepSamples;
            ramp_advance(&t->depth_ramp);
        }
        const float w = effect_lfo_advance(&t->clock);
        if (t->lamp_countdown-- < 0) {
            t->lamp_countdown = kLampPeriod;
            const int level = static_cast<int>(16.0f * (w < 0.5f ? w : 1.0f - w));
            if (level != t->lamp_level) {
                t->lamp_level = level;
                if (m->gui)
                    m->gui->PushInt(m, 6, 4 * level);
            }
        }
        const float x = in[i];
        if (!on && !t->fading) {
            out_l[i] = x;
            out_r[i] = x;
            continue;
        }
        if (t->fading && t->depth_ramp.count == 0)
            t->fading = 0;
        const float triangle = effect_lfo_triangle(w);
        const bool second = w >= 0.5f;
        if (second != (t->second_half != 0)) {
            t->second_half = second ? 1 : 0;
            const float edge = second ? -1.0f : 1.0f;
            if (t->square.length > 0)
                ramp_start(&t->square, edge);
            else
                ramp_jump(&t->square, edge);
        }
        ramp_advance(&t->square);
        const float v = (triangle * (1.0f - wave_mix) + wave_mix * t->square.current) * t->depth_ramp.current;
        out_l[i] = x * (1.0f + v);
        out_r[i] = stereo ? x * (1.0f - v) : x * (1.0f + v);
    }
}

// Parameter indexes besides on/off (kParameterOnOffIndex).
enum : int { kDepth = 2, kWaveType = 3, kWaveMix = 4, kMonoStereo = 5, kSpeed = 9, kSyncIndex = 10, kFrequency = 11 };

void tremolo_parameter_changed(t_module* m, int index, int cause)
{
    t_tremolo* t = as_tremolo(m);
    if (index == kParameterOnOffIndex) {
        if (cause != parameter_from_message)
            return;
        if (t->on_off.GetValue() != 0.0f) {
            ramp_jump(&t->depth_ramp, 0.0f);
            depth_towards(t, t->depth.GetValue());
        } else {
            depth_towards(t, 0.0f);
            t->fading = 1;
        }
    } else if (index == kDepth) {
        if (cause == parameter_from_state)
            ramp_jump(&t->depth_ramp, t->depth.GetValue());
        else
            depth_towards(t, t->depth.GetValue());
    } else if (index == kWaveType) {
        t->wave_mix.SetValue(static_cast<float>(t->wave_type.GetPosition()));
    } else if (index == kSpeed) {
        if (cause == parameter_from_state)
            t->speed_read = 1;
        effect_lfo_speed(&t->clock, t->speed.GetValue());
    } else if (index == kSyncIndex) {
        effect_lfo_sync(&t->clock, t->sync_index.GetPosition(), t->speed.GetValue());
    } else if (index == kFrequency) {
        // Older instruments kept the LFO rate in Hz and had no speed: the
        // same rate in BPM, internal clock. A block that has its speed keeps it.
        if (cause != parameter_from_state || module_get_state_version(m) > 1 || t->speed_read)
            return;
        t->speed.SetValue(60.0f * t->frequency.GetValue());
        tremolo_parameter_changed(m, kSpeed, parameter_from_message);
        t->sync_index.SetPosition(0);
        tremolo_parameter_changed(m, kSyncIndex, parameter_from_message);
    }
}

// The rows' reader, after noting that no speed line was read yet; the
// panel is asked for every parameter after it, the frequency (never
// reported) last, as it always was.
int tremolo_read_state(t_module* m, std::istream& in)
{
    as_tremolo(m)->speed_read = 0;
    type_read_state(m, in);
    if (m->commit && m->gui)
        m->gui->PushParameter(m, kFrequency);
    return 0;
}

void tremolo_reset(t_module* m)
{
    t_tremolo* t = as_tremolo(m);
    ramp_jump(&t->square, 0.0f);
    ramp_jump(&t->depth_ramp, t->depth.GetValue());
}

// The clock starts again at 120 BPM on the internal clock.
void tremolo_set_sample_rate(t_module* m, int rate)
{
    t_tremolo* t = as_tremolo(m);
    t->sample_rate = static_cast<float>(rate);
    tempo_clock_init(&t->clock, t->sample_rate);
}

// Position laws served as the parameter list served objects (served_law_row),
// by the keys the catalogue's controls and the tests name. The wave mix
// follows the wave type: reported and shown, never set by a message or
// state text. The frequency only comes from older state text: written and
// read, neither set by a message nor reported.
constexpr t_param_row kRows[] = {
    served_law_row<&t_tremolo::on_off, kParameterOnOffIndex, kDisplayOnOff>("on_off"),
    served_law_row<&t_tremolo::sync_index, kSyncIndex, kDisplayPosition>("sync_index"),
    served_law_row<&t_tremolo::speed, kSpeed, kDisplayBpmAsHertz>("speed"),
    served_law_row<&t_tremolo::depth, kDepth, kDisplayPercentOfPosition>("depth"),
    served_law_row<&t_tremolo::mono_stereo, kMonoStereo, kDisplayMonoStereo>("mono_stereo"),
    served_law_row<&t_tremolo::wave_type, kWaveType, kDisplayTriangularRhodes>("wave_type"),
    {kWaveMix, "wave_mix", nullptr, report_law<&t_tremolo::wave_mix>, nullptr, nullptr, row_any_kind, nullptr,
     row_display<&t_tremolo::wave_mix, kDisplayPlain22>},
    {kFrequency, "frequency", nullptr, nullptr, write_law_text<&t_tremolo::frequency>,
     read_law_text<&t_tremolo::frequency, kFrequency>, row_any_kind, nullptr, row_display<&t_tremolo::frequency, kDisplayPosition>},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kTremoloControls[] = {
    {"speed", "Speed", "Set the tremolo speed"},
    {"depth", "Depth", "Set the effect depth"},
    {"wave_type", "Wave Type", "Set the wave type (tri/rhodes)"},
    {"on_off", "On/Off", "Set the effect on or off"},
    {"mono_stereo", "Stereo", "Set the tremolo mono or stereo"},
    {"sync_index", "Sync", "Set the tremolo synchronization to the master clock"},
};
constexpr const char* kTremoloInlets[] = {"Audio Input Signal"};
constexpr const char* kTremoloOutlets[] = {"Ouput Left Signal", "Ouput Right Signal"};
constexpr t_type_entry kTremoloEntry = {
    .category = "Effects",
    .name = "Tremolo",
    .help =
        "{{\\b Tremolo} \\par A stereo tremolo from a mono signal: speed and depth knobs, a triangular "
        "or rectangular wave, and a mono/stereo switch for a mono effect.\\par} ",
    .controls = kTremoloControls,
    .inlets = kTremoloInlets,
    .outlets = kTremoloOutlets,
    .layout =
        "WIDTH 100\n"
        "MEDIUM_BLUE_KNOB     0, 7, 0, 127, 9\n"
        "MEDIUM_BLUE_KNOB     45, 7, 0, 127, 2\n"
        "SELECTOR2            22, 74, 0, 1, 5\n"
        "SELECTOR2            22, 107, 0, 1, 3\n"
        "SWITCH               50, 82, 0, 3, 65535\n"
        "HEART_LED            25, 45, 0, 1, 6, red\n"
        "WORD                 9, 47, 0, 1, 0, speed\n"
        "WORD                 54, 47, 0, 1, 0, depth\n"
        "WORD                 58, 73, 0, 1, 0, on\n"
        "WORD                 0, 76, 0, 1, 0, stereo\n"
        "WORD                 3, 84, 0, 1, 0, mono\n"
        "TEXT                 13, 109, 0, 1, 0, !\n"
        "TEXT                 13, 117, 0, 1, 0, /\n",
};

const t_type_record tremolo_type = {
    .name = "tremolo",
    .create = create_tremolo,
    .inputs = 1,
    .outputs = 2,
    .arguments = kStandardArguments,
    .slots = {.process = tremolo_process,
              .read_state = tremolo_read_state,
              .set_sample_rate = tremolo_set_sample_rate,
              .reset = tremolo_reset,
              .parameter_changed = tremolo_parameter_changed},
    .shared = shared_gui,
    .rows = kRows,
    // Read as the parameter list's reader read it.
    .state = {.words = t_state_words::next_pairs},
    .keeps_silence = true,
    .entry = &kTremoloEntry,
};

t_module* create_tremolo(const char* text)
{
    const t_creation_fields c = creation_read(tremolo_type, text);
    if (!c.complete() || !valid_rate(c.rate))
        return nullptr;
    t_tremolo* t = module_new<t_tremolo>(tremolo_type, c.name, 1, 2);
    if (!t)
        return effect_report_no_memory("modules/effects/tremolo", __LINE__, "tremolo");
    module_set_version(t, 1);
    t->sample_rate = c.rate;
    t->on_off.Init(0, 1, 1);
    t->sync_index.Init(0, 24, 0);
    t->speed.Init(9.0f, 1150.0f, 120.0f);
    t->depth.Init(0.0f, 1.0f, 1.0f);
    t->mono_stereo.Init(0, 1, 0);
    t->wave_type.Init(0, 1, 0);
    t->wave_mix.Init(0.0f, 1.0f, 0.0f);
    t->frequency.Init(0.15f, 19.17f, 1.0f);
    tempo_clock_init(&t->clock, c.rate);
    // Fields first: registering calls the change slot, which reads them.
    ramp_init(&t->square, 0.0f, samples_of(0.053f, c.rate));
    t->second_half = 0;
    t->lamp_level = 0;
    t->lamp_countdown = kLampPeriod;
    const int depth_steps = samples_of(0.02f, c.rate);
    ramp_init(&t->depth_ramp, t->depth.GetValue(), depth_steps > 0 ? depth_steps : 1);
    t->depth_countdown = kDepthStepSamples;
    t->fading = 0;
    t->speed_read = 0;
    law_rows_registered(t);
    return t;
}
