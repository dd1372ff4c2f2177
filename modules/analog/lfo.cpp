// The "lfo" module: creator, the four waves in tick and block form, the tempo
// sync of the block form, LED reports, messages, parameter reports and state.
#include "modules/analog/lfo.h"

#include "modular/audio_rand.h"
#include "modules/module_support.h"
#include "port_manager/sync_input_port.h"
#include "modules/tempo_sync.h"

#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>

namespace {

// led_step acts when it finds -1, so a cycle passes through start .. 0 and then -1, which is start
// + 2 samples. An interval of 2502 therefore starts at 2500.
constexpr int kLedCountdownStart = kLfoLedInterval - 2;   // counts down to -1 inclusive

t_lfo* as_lfo(t_module* m)
{
    return static_cast<t_lfo*>(m);
}

// One sample of wave W from phase p, increment a and the previous output y.
template <int W>
inline float wave_step(float& p, float a, float y)
{
    if constexpr (W == lfo_triangle) {
        // The triangle is built by steps from the previous output, not computed from the phase: it
        // falls by 4a while p < 0.5 and rises by 4a after. With a = 1/1024 and a start at p = 0, y
        // = 1, step 511 gives 1 - 2044/1024, about -0.996, and step 512 is the first to rise.
        // Phase and last output must therefore be changed together.
        p = p + a;
        if (p < 0.5f) {
            y = y - 4.0f * a;
        } else if (p >= 1.0f) {
            // The wrap sets the peak outright, so rounding errors of the added steps do not carry
            // over from one period to the next.
            y = 1.0f;
            p = p - 1.0f;
        } else {
            y = y + 4.0f * a;
        }
    } else if constexpr (W == lfo_square) {
        p = p + a;
        y = 1.0f;
        if (p >= 0.5f) {
            // A sample that wraps already belongs to the next high half, so y keeps its 1. The
            // single subtraction brings the phase back below 1 only while a is at most 1.
            if (p >= 1.0f)
                p = p - 1.0f;
            else
                y = -1.0f;
        }
    } else if constexpr (W == lfo_sine) {
        p = p + a;
        // Here p may stay at exactly 1, where the cubic is zero up to rounding, as it is at 0.
        if (p > 1.0f)
            p = p - 1.0f;
        const float p2 = p * p;
        // A cubic with zeros at p = 0, 0.5 and 1 stands in for the sine and peaks at about 1 near
        // p = 0.21. For p = 0.25 it gives 0.325 - 1.949 + 2.598 = 0.974. The previous output is
        // not used.
        y = 20.785267f * (p2 * p) - 31.177902f * p2 + 10.392633f * p;
    } else {
        // Sample and hold: y passes through unchanged until the phase wraps, and one random number
        // is drawn per period. A draw of 2^29 gives 1 - 0.5 = 0.5.
        p = p + a;
        if (p > 1.0f) {
            p = p - 1.0f;
            y = 1.0f + static_cast<float>(audio_rand()) * -0x1p-30f;   // (-1, 1]
        }
    }
    return y;
}

// The LEDs 3 and 4 show the half-period, checked once every 2502 samples.
inline void led_step(t_lfo* s, float p)
{
    // The value before the decrement is tested, so the check runs on the sample that finds -1.
    const int c = s->led_countdown;
    s->led_countdown = c - 1;
    if (c >= 0)
        return;
    s->led_countdown = kLedCountdownStart;
    // led_flag is 1 while the second half is shown, so the interface gets a pair of posts only
    // when the half differs from the one shown last. The flag follows the phase even without an
    // interface.
    if (p >= 0.5f && !s->led_flag) {
        s->led_flag = 1;
        if (s->gui) {
            s->gui->PushInt(s, 3, 0);
            s->gui->PushInt(s, 4, 1);
        }
    } else if (p < 0.5f && s->led_flag) {
        s->led_flag = 0;
        if (s->gui) {
            s->gui->PushInt(s, 3, 1);
            s->gui->PushInt(s, 4, 0);
        }
    }
}

// Before each block while synced: follow the port's tempo, and when its
// transport starts, put the phase where the song position says. The
// realignment of the level belongs to the wave the operations run.
template <int W>
void sync_update(t_lfo* s)
{
    if (!s->sync_on || !s->sync_port)
        return;
    const t_sync_state* port = s->sync_port->GetState();
    // was_playing is 0 after creation, so the first sync under a transport that already runs
    // counts as a start too and aligns the phase.
    const bool starts = !s->was_playing && port->playing;
    if (s->resync || starts || s->tempo_seen != port->tempo) {
        s->resync = 1;
        if (starts) {
            const double beats = static_cast<double>(s->sync_value);
            // Song position modulo the cycle length in beats, scaled to 0..1: position 5.5 with a
            // 2-beat cycle leaves 1.5, so phase 0.75.
            const float phase = static_cast<float>(std::fmod(port->position, beats) / beats);
            s->phase = phase;
            // Triangle and square get the level that fits the new phase; the triangle needs it
            // because it steps on from last_output (phase 0.75 gives 4 * 0.75 - 3 = 0). The sine
            // is computed from the phase alone, and the random wave keeps its held value.
            if constexpr (W == lfo_triangle)
                s->last_output = phase < 0.5f ? 1.0f - 4.0f * phase : 4.0f * phase - 3.0f;
            else if constexpr (W == lfo_square)
                s->last_output = phase < 0.5f ? 1.0f : -1.0f;
        }
        // One cycle spans samples per beat times beats per cycle: 24000 samples per beat and a
        // 2-beat cycle give 1/48000.
        s->increment = 1.0f / (sync_samples_per_beat(port, s->sample_rate) * s->sync_value);
        s->resync = 0;
        s->was_playing = port->playing ? 1 : 0;
        s->tempo_seen = port->tempo;
        s->position_seen = port->position;
    } else {
        s->resync = 0;
    }
    // Clearing this on a stop is what lets the next start be recognised; a stop alone does not
    // enter the branch above.
    if (s->was_playing && !port->playing)
        s->was_playing = 0;
}

template <int W>
void lfo_tick(t_module* m)
{
    t_lfo* s = as_lfo(m);
    if (!m->buffers || !m->buffers[0].samples)
        return;
    // The tick form shares all its state with the block form but does not call sync_update, so it
    // runs on with the increment last set.
    float p = s->phase;
    const float y = wave_step<W>(p, s->increment, s->last_output);
    s->phase = p;
    s->last_output = y;
    m->buffers[0].samples[0] = y;
    led_step(s, p);
}

template <int W>
void lfo_process(t_module* m, int n)
{
    t_lfo* s = as_lfo(m);
    if (!m->buffers || !m->buffers[0].samples)
        return;
    // Must come before the copies below: it may change the increment, the phase and the last
    // output, and the loop stores its own copies back at the end.
    sync_update<W>(s);
    float* out = m->buffers[0].samples;
    const float a = s->increment;
    float p = s->phase;
    float y = s->last_output;
    for (int i = 0; i < n; ++i) {
        y = wave_step<W>(p, a, y);
        out[i] = y;
        led_step(s, p);
    }
    s->phase = p;
    s->last_output = y;
}

void install_ops(t_lfo* s, int wave)
{
    // Replaces the slots of this instance only. Tick and process are switched as a pair, so both
    // forms run the same wave, and phase and last output carry over into the new one.
    switch (wave) {
    case lfo_square:
        s->slots.tick = lfo_tick<lfo_square>;
        s->slots.process = lfo_process<lfo_square>;
        break;
    case lfo_sine:
        s->slots.tick = lfo_tick<lfo_sine>;
        s->slots.process = lfo_process<lfo_sine>;
        break;
    case lfo_random:
        s->slots.tick = lfo_tick<lfo_random>;
        s->slots.process = lfo_process<lfo_random>;
        break;
    default:
        s->slots.tick = lfo_tick<lfo_triangle>;
        s->slots.process = lfo_process<lfo_triangle>;
        break;
    }
}

// 1, 2 and 3 select that wave; anything else the triangle.
void select_wave(t_lfo* s, int value)
{
    const int wave = (value == lfo_square || value == lfo_sine || value == lfo_random) ? value : lfo_triangle;
    s->wave_type = wave;
    install_ops(s, wave);
}

void free_running(t_lfo* s)
{
    // Cycles per sample. sync_update overwrites the same field, so whatever leaves sync has to
    // call this to get the knob's frequency back.
    s->increment = s->frequency / s->sample_rate;
}

bool port_can_sync(const t_lfo* s)
{
    return s->sync_port && s->sync_port->IsExternal();
}

// Rows.

// Index 1: the frequency, or while synced the note length (reported on 8).
void apply_frequency(t_module* m, const t_position& p)
{
    t_lfo* s = as_lfo(m);
    const float v = p.value;
    if (s->sync_on) {
        // The knob position is reversed before the lookup, and report_frequency reverses it back.
        // The frequency field stays untouched, so it is still there when sync is switched off.
        s->sync_value = sync_note_lengths[sync_note_from_position(127.0f - v)];
        if (s->commit)
            report_parameter(s, 8);
        // The increment is not computed here; the next block's sync_update does it from the new
        // note length.
        s->resync = 1;
    } else {
        s->frequency = 0.15f * std::exp(v * 0.03819241f);   // 0.15 Hz .. about 19.2 Hz
        free_running(s);
    }
    if (s->commit)
        report_parameter(s, 5);
}
int report_frequency(t_module* m)
{
    t_lfo* s = as_lfo(m);
    if (s->sync_on)
        return 127 - double_to_int(sync_note_to_position(sync_note_nearest(s->sync_value)));
    // Inverse of the exponential in apply_frequency: 6.6666665 is 1 / 0.15 and 18.148819 is ln 2 /
    // 0.03819241. At 1 Hz, log2 of 6.667 is 2.737, which gives position 49.67 before the
    // conversion to int.
    const float octaves = static_cast<float>(std::log2(static_cast<double>(6.6666665f * s->frequency)));
    return double_to_int(octaves * 18.148819f);
}
void read_frequency(t_module* m, const std::string& value)
{
    t_lfo* s = as_lfo(m);
    s->frequency = state_finite_float(value);
    free_running(s);
}

void apply_wave(t_module* m, const t_position& p)
{
    select_wave(as_lfo(m), double_to_int(p.value));
}
int report_wave(t_module* m)
{
    return as_lfo(m)->wave_type;
}
void read_wave(t_module* m, const std::string& value)
{
    select_wave(as_lfo(m), state_atoi(value));
}

// Index 5: the frequency in beats per minute over 4, for the panel's display.
int report_bpm(t_module* m)
{
    return double_to_int(15.0f * as_lfo(m)->frequency);
}

// Index 7: tempo sync on or off; it stays off without an external tempo.
void apply_sync(t_module* m, const t_position& p)
{
    t_lfo* s = as_lfo(m);
    if (double_to_int(p.value) <= 0) {
        s->sync_on = 0;
        free_running(s);
    } else if (port_can_sync(s)) {
        s->sync_on = 1;
        s->resync = 1;
    } else {
        s->sync_on = 0;
        report_parameter(s, 7);   // the panel switch goes back to off
    }
    // Sent after sync_on is settled, because index 1 reports a note length or a frequency
    // depending on it.
    if (s->commit) {
        report_parameter(s, 1);
        report_parameter(s, 5);
        report_parameter(s, 8);
    }
}
int report_sync(t_module* m)
{
    return as_lfo(m)->sync_on;
}
void read_sync(t_module* m, const std::string& value)
{
    t_lfo* s = as_lfo(m);
    // A saved "on" is taken up only if an external port is already attached at this point;
    // otherwise sync stays off, without a report.
    if (port_can_sync(s) && state_atoi(value) > 0) {
        s->sync_on = 1;
        s->resync = 1;
    } else {
        s->sync_on = 0;
    }
}

// Index 8: the note length while synced, reported only.
int report_sync_value(t_module* m)
{
    return sync_note_nearest(as_lfo(m)->sync_value);
}

int lfo_wants(t_module*, int kind)
{
    return kind == attach_sync_input ? 1 : 0;
}

int lfo_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_sync_input)
        return 0;
    // The pointer is kept as given and used in every block while synced, so the port must outlive
    // that use.
    as_lfo(m)->sync_port = static_cast<CSyncInputPort*>(value);
    return 1;
}

void lfo_set_sample_rate(t_module* m, int rate)
{
    t_lfo* s = as_lfo(m);
    s->sample_rate = static_cast<float>(rate);
    // Right for a free-running oscillator; for a synced one the resync below makes the next block
    // replace it with the tempo's increment.
    free_running(s);
    s->resync = 1;
}

// Rows without an apply function cannot be set by a message. The bpm row is not saved either,
// since it follows from the frequency, while sync_value is saved because index 1 changes it only
// while synced.
constexpr t_param_row kRows[] = {
    {1, "frequency", apply_frequency, report_frequency, write_float<&t_lfo::frequency>, read_frequency},
    {2, "wave_type", apply_wave, report_wave, write_int<&t_lfo::wave_type>, read_wave},
    {5, "bpm", nullptr, report_bpm, nullptr, nullptr},
    {7, "sync_on_off", apply_sync, report_sync, write_int<&t_lfo::sync_on>, read_sync},
    {8, "sync_value", nullptr, report_sync_value, write_float<&t_lfo::sync_value>,
     read_float_or_zero<&t_lfo::sync_value>},
    {kStateOnly, "srate", nullptr, nullptr, nullptr, read_float_or_zero<&t_lfo::sample_rate>, row_read_only},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kLfoControls[] = {
    {"frequency", "Frequency", "Set the Lfo frequency"},
    {"wave_type", "Wave Type", "Select the waveform"},
};
constexpr const char* kLfoOutlets[] = {"Output Signal"};
// The index in a control's layout line ties it to the code: 2 and 1 are rows of kRows, 3 and 4 are
// the lights led_step posts, and 5 is the bpm report.
constexpr t_type_entry kLfoEntry = {
    .category = "Generators",
    .name = "Lfo",
    .help =
        "{{\\b Lfo} \\par A low-frequency oscillator for slow modulations, from 0.1 to 35 Hz. \\par The "
        "panel selects a sine, sawtooth, square or random waveform and sets the frequency. \\par The "
        "module has no inlet. \\par} ",
    .controls = kLfoControls,
    .outlets = kLfoOutlets,
    .layout =
        "WIDTH 76\n"
        "SELECTOR4            17, 7, 0, 3, 2\n"
        "SMALL_BLACK_KNOB     13, 68, 0, 127, 1\n"
        "LED                  12, 55, 0, 1, 3, red\n"
        "LED                  27, 55, 0, 1, 4, red\n"
        "MINI_DIGIT           9, 103, 0, 999, 5\n"
        "TEXT                 7, 10, 0, 127, 0, #\n"
        "TEXT                 7, 18, 0, 127, 0, !\n"
        "TEXT                 7, 26, 0, 127, 0, *\n"
        "TEXT                 7, 34, 0, 127, 0, /\n"
        "WORD                 7, 42, 0, 127, 0, wavetype\n"
        "WORD                 8, 92, 0, 127, 0, frequency\n"
        "WORD                 43, 111, 0, 127, 0, bpm\n",
};

// The slots name the triangle's operations, which install_ops replaces per instance. The random
// wave draws from audio_rand and led_step posts to the interface, hence the two shared flags.
const t_type_record lfo_type = {
    .name = "lfo",
    .create = create_lfo,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = lfo_tick<lfo_triangle>,
              .process = lfo_process<lfo_triangle>,
              .attach = lfo_attach,
              .wants = lfo_wants,
              .set_sample_rate = lfo_set_sample_rate},
    .shared = shared_rand | shared_gui,
    .rows = kRows,
    .state = {.width = 12},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kLfoEntry,
};

t_module* create_lfo(const char* spec)
{
    const t_creation_fields c = creation_read(lfo_type, spec);
    if (!c.complete())
        return nullptr;
    t_lfo* s = module_new<t_lfo>(lfo_type, c.name, 0, 1);
    if (!s)
        return nullptr;

    s->sample_rate = c.rate;
    s->frequency = 1.0f;
    // The same value free_running would give for the 1 Hz set above.
    s->increment = 1.0f / c.rate;
    s->phase = 0.0f;
    s->led_countdown = kLedCountdownStart;
    s->wave_type = lfo_sine;
    install_ops(s, lfo_triangle);
    // The triangle's level at phase 0, from which its first step falls.
    s->last_output = 1.0f;
    s->led_flag = 0;
    s->sync_port = nullptr;
    s->sync_on = 0;
    s->sync_value = 1.0f;
    s->resync = 1;
    s->was_playing = 0;
    s->tempo_seen = 120.0f;
    s->position_seen = 0.0;
    return s;
}
