// The phaser: the effect LFO or input 2 sweeps four all-pass stages every 10
// samples; the on switch crossfades to the dry input over 0.1 s.
#include "modules/effects/phaser.h"

#include "modular/denormal_guard.h"
#include "modules/effects/effect_lfo.h"
#include "modules/fast_math.h"
#include "modules/module_support.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kControlPeriod = 10;   // samples per coefficient
constexpr int kRampSteps = 100;      // coefficient periods per smoothed change

t_phaser* as_phaser(t_module* m) { return static_cast<t_phaser*>(m); }

float base_of(const t_phaser* p)
{
    return p->sample_rate / (8.0f * const_cast<t_phaser*>(p)->frequency.GetValue());
}

void phaser_process(t_module* m, int n)
{
    t_phaser* p = as_phaser(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    const float* lfo = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    if (!p->active && !p->fading) {
        std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    const bool external = p->external_lfo.GetValue() > 0.0f;
    const float sign = p->inverter.GetPosition() == 0 ? 1.0f : -1.0f;
    int32_t guard = denormal_guard_load_index();
    // The loop keeps the record's fields in locals (the output's stores
    // could alias them as far as the compiler knows) and takes the LFO's
    // triangle only where a coefficient is made; its phase still advances
    // every sample.
    t_phaser_stages stages{p->last_input, p->last_output[0], p->last_output[1], p->last_output[2],
                           p->last_output[3]};
    float c = p->coefficient;
    float phase = p->clock.phase;
    const float increment = p->clock.increment;
    int countdown = p->control_countdown;
    float feedback = p->feedback.GetValue(), depth = p->depth.GetValue();
    const bool fading = p->fading != 0;
    t_ramp mix = p->mix;
    for (int i = 0; i < n; ++i) {
        if (!external)
            phase = effect_lfo_next(phase, increment);
        if (--countdown <= 0) {
            countdown = kControlPeriod;
            ramp_advance(&p->base);
            p->modulation.Step();
            p->depth.Step();
            p->feedback.Step();
            feedback = p->feedback.GetValue();
            depth = p->depth.GetValue();
            const float u = external ? lfo[i] : effect_lfo_triangle(phase);
            const float g = fast_exp2(-u * sign * p->modulation.GetValue()) * p->base.current;
            c = (1.0f - g) / (1.0f + g);
        }
        const float x = in[i];
        const float y4 = phaser_stages_step(stages, x, feedback, denormal_guard_step(guard), c);
        float y = (1.0f - depth) * x + depth * y4;
        if (fading) {
            y = (1.0f - mix.current) * x + mix.current * y;
            ramp_advance(&mix);
        }
        out[i] = y;
    }
    p->clock.phase = phase;
    p->control_countdown = countdown;
    p->mix = mix;
    denormal_guard_store_index(guard);
    p->coefficient = c;
    p->last_input = stages.x1;
    p->last_output[0] = stages.o1;
    p->last_output[1] = stages.o2;
    p->last_output[2] = stages.o3;
    p->last_output[3] = stages.o4;
    if (p->fading && p->mix.count == 0)
        p->fading = 0;
}

// Reacts to every change of a registered parameter: cause 0 at
// registration (inside the creator), 1 from state text, 2 from a message.
void phaser_parameter_changed(t_module* m, int index, int cause)
{
    t_phaser* p = as_phaser(m);
    if (index == kParameterOnOffIndex) {
        const bool on = p->on_off.GetValue() != 0.0f;
        if (cause == parameter_from_state) {
            ramp_jump(&p->mix, on ? 1.0f : 0.0f);
            p->active = on ? 1 : 0;
            p->fading = 0;
        } else if (!on && p->active) {
            ramp_start(&p->mix, 0.0f);
            p->active = 0;
            p->fading = 1;
        } else if (on && !p->active) {
            ramp_start(&p->mix, 1.0f);
            p->active = 1;
            p->fading = 1;
        }
    } else if (index == 8) {
        effect_lfo_speed(&p->clock, p->speed.GetValue());
    } else if (index == 7) {
        effect_lfo_sync(&p->clock, p->sync_index.GetPosition(), p->speed.GetValue());
    } else if (index == 1) {
        ramp_start(&p->base, base_of(p));
        if (m->commit)
            report_parameter(m, 5);
        // Older instruments swept from the external input.
        if (cause == parameter_from_state && module_get_state_version(m) < 2 && p->external_lfo.GetValue() == 0.0f) {
            p->external_lfo.SetValue(1.0f);
            report_parameter(m, 9);
        }
    }
}

// Index 5 is the frequency readout in Hz (not clamped); index 1 refreshes it
// first. Every other index is its row's.
int phaser_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_phaser* p = as_phaser(m);
    if (index == 5)
        return report_int(m, 5, float_to_int(p->frequency.GetValue()), out);
    if (index == 1)
        report_parameter(m, 5);
    return type_get_parameter_message(m, index, out);
}

// The clock keeps its rate; the all-pass base follows the new rate (ramped).
void phaser_set_sample_rate(t_module* m, int rate)
{
    t_phaser* p = as_phaser(m);
    p->sample_rate = static_cast<float>(rate);
    ramp_start(&p->base, base_of(p));
}

// Position laws served as the parameter list served objects (served_law_row): the
// catalogue's controls and the tests name them by these keys.
constexpr t_param_row kRows[] = {
    served_law_row<&t_phaser::on_off, kParameterOnOffIndex, kDisplayOnOff>("on_off"),
    served_law_row<&t_phaser::modulation, 3, kDisplayPlain>("modulation"),
    served_law_row<&t_phaser::depth, 4, kDisplayPercentOfPosition>("depth"),
    served_law_row<&t_phaser::inverter, 6, kDisplayPosition>("inverter"),
    served_law_row<&t_phaser::feedback, 2, kDisplayPercentOfPosition>("feedback"),
    served_law_row<&t_phaser::frequency, 1, kDisplayHertz>("frequency"),
    served_law_row<&t_phaser::sync_index, 7, kDisplayPosition>("sync_index"),
    served_law_row<&t_phaser::speed, 8, kDisplayBpmAsHertz>("speed"),
    served_law_row<&t_phaser::external_lfo, 9, kDisplayInternalExternal>("external_lfo"),
};

constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Frequency (s)", 500.0f, 20.0f, 20000.0f, true),
    float_argument("Feedback", 0.0f, 0.0f, 0.99f, true),
    // The numbers are the sweep in octaves and the wet share; the builder's
    // labels stay as users know them.
    float_argument("Mix", 0.0f, 0.0f, 1.0f, true),
    float_argument("Depth", 0.0f, 0.0f, 1.0f, true),
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kPhaserControls[] = {
    {"frequency", "Frequency", "Set the center frequency"},
    {"feedback", "Feedback", "Set the amount of feedback"},
    {"depth", "Mix", "Set the dry/wet ratio"},
    {"modulation", "Depth", "Set the amount of modulation"},
    {"on_off", "On/Off", "Switches the phaser on or off"},
    {"inverter", "Inverter", "Invert the modulation signal"},
};
constexpr const char* kPhaserInlets[] = {"Input Signal", "Input Modulation Signal"};
constexpr const char* kPhaserOutlets[] = {"Output Signal"};
constexpr t_type_entry kPhaserEntry = {
    .category = "Effects",
    .name = "Phaser",
    .help =
        "{{\\b Phaser} \\par Phasing: an all-pass filter shifts the phase of the signal's components; "
        "its output is added to the dry signal with a mix coefficient and fed back into the filter "
        "with a feedback coefficient. The frequency tunes the filter; inlet 2 modulates the phase "
        "shift.\\par} ",
    .controls = kPhaserControls,
    .inlets = kPhaserInlets,
    .outlets = kPhaserOutlets,
    .layout =
        "WIDTH 115\n"
        "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
        "MEDIUM_BLUE_KNOB     5, 51, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     10, 104, 0, 127, 3\n"
        "SMALL_BLACK_KNOB     66, 96, 0, 127, 4, 1\n"
        "MINI_DIGIT           46, 19, 0, 9999, 5\n"
        "MINI_ROUNDED_BUTTON  38, 104, 0, 2, 6\n"
        "WORD                 15, 44, 0, 1, 0, freq\n"
        "WORD                 9, 89, 0, 1, 0, feedback\n"
        "WORD                 13, 128, 0, 1, 0, depth\n"
        "WORD                 72, 128, 0, 1, 0, mix\n"
        "WORD                 91, 26, 0, 1, 0, hz\n"
        "WORD                 39, 117, 0, 1, 0, inv\n",
};

const t_type_record phaser_type = {
    .name = "phaser",
    .create = create_phaser,
    .inputs = 2,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.process = phaser_process,
              .get_parameter_message = phaser_get_parameter_message,
              .set_sample_rate = phaser_set_sample_rate,
              .parameter_changed = phaser_parameter_changed},
    .shared = shared_guard,
    .rows = kRows,
    // Read as the parameter list's reader read it.
    .state = {.words = t_state_words::next_pairs},
    .keeps_silence = false,
    .entry = &kPhaserEntry,
};

t_module* create_phaser(const char* text)
{
    const t_creation_fields args = creation_read(phaser_type, text);
    if (!args.complete())
        return nullptr;
    const float rate = args.rate, frequency = args.real(2), feedback = args.real(3), modulation = args.real(4),
                depth = args.real(5);
    const char* const name = args.name;
    if (!valid_rate(rate) || !std::isfinite(frequency) || !std::isfinite(feedback) || !std::isfinite(modulation) ||
        !std::isfinite(depth))
        return nullptr;
    t_phaser* p = module_new<t_phaser>(phaser_type, name, 2, 1);
    if (!p)
        return effect_report_no_memory("modules/effects/phaser", __LINE__, "phaser");
    module_set_version(p, 1);
    p->sample_rate = rate;
    p->on_off.Init(0, 1, 1);
    p->modulation.Init(0.0f, 4.0f, modulation, kRampSteps);
    p->depth.Init(0.0f, 1.0f, depth, kRampSteps);
    p->inverter.Init(0, 1, 0);
    p->feedback.Init(0.0f, 0.9921875f, feedback, kRampSteps);
    p->frequency.Init(32.0f, 4096.0f, frequency);
    p->sync_index.Init(0, 24, 0);
    p->speed.Init(9.0f, 360.0f, 60.0f);
    p->external_lfo.Init(0, 1, 1);
    tempo_clock_init(&p->clock, rate);
    // Fields first: registering calls the change slot, which reads them.
    ramp_init(&p->base, base_of(p), kRampSteps);
    const float b = p->base.current;
    p->coefficient = (1.0f - b) / (1.0f + b);
    p->last_input = 0.0f;
    for (float& o : p->last_output)
        o = 0.0f;
    p->control_countdown = kControlPeriod;
    const int fade = static_cast<int>(0.1f * rate);
    ramp_init(&p->mix, 1.0f, fade > 0 ? fade : 1);
    p->active = 1;
    p->fading = 0;
    law_rows_registered(p);
    return p;
}
