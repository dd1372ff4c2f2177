// "delay" and "static_delay". Threads: tick, process and the rows' laws and
// reports run on the audio thread; creators, state text, set_sample_rate,
// attach and destroy on the UI thread.
//
// State text of "delay" (one line each, in this order):
//   "delay        " free time, s     "feedback     " gain
//   "on           " 0 or 1           "sync_on_off  " 0 or 1
//   "sync_value   " synced length, beats
// State text of "static_delay": "time_param   " the position, an integer.
// Older instruments saved it as bare numbers ("64"), still read.
#include "modules/effects/delay.h"
#include "modular/build_budget.h"

#include "framework/kyt_report.h"
#include "port_manager/sync_input_port.h"
#include "modules/tempo_sync.h"

#include <cmath>
#include <cstdlib>
#include <istream>
#include <string>

namespace {

constexpr char kDelaySource[] = "modules/effects/delay";
constexpr char kStaticDelaySource[] = "modules/effects/static_delay";
constexpr char kNoLine[] = "can't allocate memory for delay line\n";

// Message indices of "delay".
enum {
    kDelayTime = 1,
    kDelayFeedback = 2,
    kDelayOn = 3,
    kDelaySyncSwitch = 4,
    kDelaySyncValue = 5,   // reported only
};

// A halving per bit of a float's exponent range and then some: enough for any
// finite length to fit, and the loop ends whatever the port reports.
constexpr int kMaxHalvings = 320;

// Past this a line is refused: 2^24 floats (64 MiB) is a rate above 16 MHz.
constexpr int kMaxDelayLineLength = 1 << 24;

t_delay* as_delay(t_module* m) { return static_cast<t_delay*>(m); }
t_static_delay* as_static_delay(t_module* m) { return static_cast<t_static_delay*>(m); }

// ---------------------------------------------------------------- delay ----

// Free time: trunc(float(write + length) - 1 - rate * time), in float. An
// exact delay of D samples echoes D + 1 samples later.
void recompute_free_read(t_delay* d)
{
    const float back = static_cast<float>(d->write_position + d->line_length) - 1.0f - d->sample_rate * d->delay_time;
    d->read_position = delay_line_back(float_to_int(back), 0, d->mask);
}

bool port_provides_tempo(const t_delay* d)
{
    return d->sync_port && d->sync_port->IsHostSync();
}

// The synced length at the port's tempo, halved until it fits the line. A
// tempo that is not above 0 or not finite is ignored (the delay keeps its
// length).
void recheck_sync(t_module* m)
{
    t_delay* d = as_delay(m);
    const t_sync_state* state = d->sync_port->GetState();
    const float tempo = state->tempo;
    if (d->recheck || d->last_tempo != tempo) {
        if (std::isfinite(tempo) && tempo > 0.0f) {
            const float per_beat = sync_samples_per_beat(state, d->sample_rate);
            const float longest = static_cast<float>(d->line_length - 1);
            float beats = d->sync_beats;
            float n = std::trunc(per_beat * beats);
            int halvings = 0;
            while (!(n <= longest) && halvings < kMaxHalvings) {
                beats *= 0.5f;
                n = std::trunc(beats * per_beat);
                ++halvings;
            }
            if (n <= longest) {
                if (halvings > 0) {
                    d->sync_beats = beats;
                    if (m->commit)
                        report_parameter(m, kDelaySyncValue);
                }
                d->read_position = delay_line_back(d->write_position, float_to_int(n), d->mask);
            }
        }
    }
    d->recheck = 0;
    d->last_tempo = tempo;
}

// One sample: both positions advance; on, the input plus the line's sample is
// the output and goes back into the line times feedback; off, the input
// passes and the line fills with zeros.
inline float delay_sample(t_delay* d, float x, int& read, int& write)
{
    write = (write + 1) & d->mask;
    read = (read + 1) & d->mask;
    if (d->on) {
        const float y = d->line[read] + analog_finite(x);
        d->line[write] = y * d->feedback;
        return y;
    }
    d->line[write] = 0.0f;
    return x;
}

void delay_tick(t_module* m)
{
    t_delay* d = as_delay(m);
    if (!m->buffers)
        return;
    *m->buffers[1].samples = delay_sample(d, *m->buffers[0].samples, d->read_position, d->write_position);
}

void delay_process(t_module* m, int n)
{
    t_delay* d = as_delay(m);
    if (!m->buffers)
        return;
    if (d->sync && d->sync_port)
        recheck_sync(m);
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    int read = d->read_position, write = d->write_position;
    for (int i = 0; i < n; ++i)
        out[i] = delay_sample(d, in[i], read, write);
    d->read_position = read;
    d->write_position = write;
}

// Index 1: the free time (v / 128)^2 s, the first factor in double, the
// second in float; with sync on, the note length of the position instead.
void apply_time(t_module* m, const t_position& p)
{
    t_delay* d = as_delay(m);
    const float v = p.value;
    if (d->sync) {
        d->sync_beats = sync_note_lengths[sync_note_from_position(v)];
        d->recheck = 1;
        if (m->commit)
            report_parameter(m, kDelaySyncValue);
        return;
    }
    d->delay_time = static_cast<float>(static_cast<double>(v) / 128.0 * static_cast<double>(v / 128.0f));
    recompute_free_read(d);
}
int report_time(t_module* m)
{
    t_delay* d = as_delay(m);
    if (d->sync)
        return clamp_to_position(float_to_int(sync_note_to_position(sync_note_nearest(d->sync_beats))));
    return clamp_to_position(float_to_int(std::sqrt(d->delay_time) * 128.0f + 0.5f));
}
void read_time(t_module* m, const std::string& value)
{
    t_delay* d = as_delay(m);
    if (state_read_float(value, &d->delay_time))
        recompute_free_read(d);
}

// Index 2: feedback v / 128.
void apply_feedback(t_module* m, const t_position& p)
{
    as_delay(m)->feedback = p.value / 128.0f;
}
int report_feedback(t_module* m)
{
    return clamp_to_position(float_to_int(128.0f * as_delay(m)->feedback + 0.4f));
}

// Index 3: on when the position is not 0.
void apply_on(t_module* m, const t_position& p)
{
    as_delay(m)->on = p.value != 0.0f ? 1 : 0;
}
int report_on(t_module* m)
{
    return as_delay(m)->on != 0 ? 1 : 0;
}

// Index 4: tempo sync, only through a port that provides a tempo; otherwise
// the panel switch is told to fall back to off.
void apply_sync(t_module* m, const t_position& p)
{
    t_delay* d = as_delay(m);
    if (float_to_int(p.value) >= 1) {
        if (!port_provides_tempo(d)) {
            d->sync = 0;
            report_parameter(m, kDelaySyncSwitch);
        } else {
            d->sync = 1;
            d->recheck = 1;
        }
    } else {
        d->sync = 0;
        recompute_free_read(d);
    }
    if (m->commit) {
        report_parameter(m, kDelayTime);
        report_parameter(m, kDelaySyncValue);
    }
}
int report_sync(t_module* m)
{
    return as_delay(m)->sync;
}
void read_sync(t_module* m, const std::string& value)
{
    t_delay* d = as_delay(m);
    d->sync = port_provides_tempo(d) && state_atoi(value) > 0 ? 1 : 0;
    if (d->sync)
        d->recheck = 1;
}

// Index 5 (reported and saved, never set by a message): the synced length's note.
int report_sync_value(t_module* m)
{
    return sync_note_nearest(as_delay(m)->sync_beats);
}

void delay_set_sample_rate(t_module* m, int rate)
{
    t_delay* d = as_delay(m);
    d->sample_rate = static_cast<float>(rate);
    recompute_free_read(d);
    d->recheck = 1;
}

int delay_wants(t_module*, int kind)
{
    return kind == attach_sync_input ? 1 : 0;
}

int delay_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_sync_input)
        return 0;
    as_delay(m)->sync_port = static_cast<CSyncInputPort*>(value);
    return 1;
}

void delay_destroy(t_module* m)
{
    free(as_delay(m)->line);
    as_delay(m)->line = nullptr;
}

// --------------------------------------------------------- static_delay ----

constexpr float kStaticDelayLaw = 0.00031000062f;   // 5 / 127^2: 5 (v / 127)^2 s

// A new position: a new target, glide restarted. The same position again
// changes nothing.
void static_delay_set_position(t_static_delay* s, int v)
{
    if (v == s->time_param)
        return;
    s->time_param = v;
    const float fv = static_cast<float>(v);
    const float target = std::trunc(fv * fv * s->sample_rate * kStaticDelayLaw);
    delay_glide_start(&s->line.glide, target, s->sample_rate);
}

void static_delay_tick(t_module* m)
{
    t_static_delay* s = as_static_delay(m);
    if (!m->buffers)
        return;
    *m->buffers[1].samples = gliding_line_sample(&s->line, *m->buffers[0].samples);
}

void static_delay_process(t_module* m, int n)
{
    t_static_delay* s = as_static_delay(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    t_gliding_line line = s->line;
    for (int i = 0; i < n; ++i)
        out[i] = gliding_line_sample(&line, in[i]);
    s->line = line;
}

// Index 1: the time position, trunc of a float position.
void apply_time_param(t_module* m, const t_position& p)
{
    static_delay_set_position(as_static_delay(m), p.whole);
}
int report_time_param(t_module* m)
{
    return clamp_to_position(as_static_delay(m)->time_param);
}
void set_time_param(t_module* m, int v)
{
    static_delay_set_position(as_static_delay(m), v);
}
void read_time_param(t_module* m, const std::string& value)
{
    set_time_param(m, state_atoi(value));
}
void read_bare_time(t_module* m, std::istream& in)
{
    read_bare_numbers(in, m, set_time_param);
}

void static_delay_destroy(t_module* m)
{
    gliding_line_free(&as_static_delay(m)->line);
}

constexpr t_type_argument kDelayArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                               float_argument("Delay Time (s)", 1.0f, 0.01f, 1.5f, true),
                                               float_argument("Feedback", 0.3f, 0.0f, 1.0f, true)};

constexpr t_param_row kDelayRows[] = {
    {kDelayTime, "delay", apply_time, report_time, write_float<&t_delay::delay_time>, read_time},
    {kDelayFeedback, "feedback", apply_feedback, report_feedback, write_float<&t_delay::feedback>,
     read_float<&t_delay::feedback>},
    {kDelayOn, "on", apply_on, report_on, write_int<&t_delay::on>, read_int<&t_delay::on>},
    {kDelaySyncSwitch, "sync_on_off", apply_sync, report_sync, write_int<&t_delay::sync>, read_sync},
    {kDelaySyncValue, "sync_value", nullptr, report_sync_value, write_float<&t_delay::sync_beats>,
     read_float<&t_delay::sync_beats>},
};

constexpr t_param_row kStaticDelayRows[] = {
    {1, "time_param", apply_time_param, report_time_param, write_int<&t_static_delay::time_param>, read_time_param},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kDelayControls[] = {
    {"delay", "Delay", "Set delay length"},
    {"feedback", "Feedback", "Set feedback level"},
    {"on", "On/Off", "Enable or disable the echo"},
};
constexpr const char* kDelayInlets[] = {"Input Signal"};
constexpr const char* kDelayOutlets[] = {"Ouput Signal"};
constexpr t_type_entry kDelayEntry = {
    .category = "Effects",
    .name = "Delay",
    .help =
        "{{\\b Delay} \\par A variable delay in a feedback loop: the outlet is the inlet plus the "
        "signal coming back from the delay line. \\par The delay time runs from 10 ms to 1.5 s, the "
        "feedback gain from 0 to 1.\\par} ",
    .controls = kDelayControls,
    .inlets = kDelayInlets,
    .outlets = kDelayOutlets,
    .layout =
        "WIDTH 70\n"
        "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
        "SMALL_BLACK_KNOB     11, 57, 0, 127, 2\n"
        "CLEAR_SQUARE_BUTTON  15, 95, 0, 3, 3\n"
        "WORD                 16, 44, 0, 1, 0, time\n"
        "WORD                 9, 81, 0, 1, 0, feedback\n"
        "WORD                 20, 116, 0, 1, 0, on\n",
};

const t_type_record delay_type = {
    .name = "delay",
    .create = create_delay,
    .inputs = 1,
    .outputs = 1,
    .arguments = kDelayArguments,
    .slots = {.tick = delay_tick,
              .process = delay_process,
              .destroy = delay_destroy,
              .attach = delay_attach,
              .wants = delay_wants,
              .set_sample_rate = delay_set_sample_rate},
    .shared = shared_gui,
    .rows = kDelayRows,
    .state = {.lead = 0, .width = 13},
    .finite_positions = true,
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kDelayEntry,
};

// The catalogue entry.
constexpr t_type_control kStaticDelayControls[] = {
    {"time_param", "time", "set delay length in seconds"},
};
constexpr const char* kStaticDelayInlets[] = {"Input Signal"};
constexpr const char* kStaticDelayOutlets[] = {"Ouput Signal"};
constexpr t_type_entry kStaticDelayEntry = {
    .category = "Effects",
    .name = "Static Delay",
    .help =
        "{{\\b Static Delay} \\par A plain delay line without feedback, at most 5 seconds long. A new "
        "delay time is reached by a smooth glide.\\par} ",
    .controls = kStaticDelayControls,
    .inlets = kStaticDelayInlets,
    .outlets = kStaticDelayOutlets,
    .layout =
        "WIDTH 70\n"
        "MEDIUM_BLUE_KNOB     6, 30, 0, 127, 1\n"
        "WORD                 16, 70, 0, 1, 0, time\n",
};

const t_type_record static_delay_type = {
    .name = "static_delay",
    .create = create_static_delay,
    .inputs = 1,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = static_delay_tick,
              .process = static_delay_process,
              .destroy = static_delay_destroy,
              .set_sample_rate = keep_sample_rate<t_static_delay>},
    .shared = shared_none,
    .rows = kStaticDelayRows,
    .state = {.lead = 0, .width = 13, .positional = read_bare_time},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kStaticDelayEntry,
};

int delay_line_length(float rate)
{
    int length = kDelayMinLineLength;
    while (length < kMaxDelayLineLength && static_cast<float>(length) < rate)
        length *= 2;
    return length;
}

t_module* create_delay(const char* text)
{
    const t_creation_fields args = creation_read(delay_type, text);
    const float rate = args.rate, time = args.real(2), feedback = args.real(3);
    const char* const name = args.name;
    if (!valid_rate(rate) || !std::isfinite(time) || !std::isfinite(feedback))
        return nullptr;
    const int length = delay_line_length(rate);
    float* line = nullptr;
    if (static_cast<float>(length) >= rate) {
        build_charge_memory(static_cast<size_t>(length) * sizeof(float));
        line = static_cast<float*>(calloc(static_cast<size_t>(length), sizeof(float)));
    }
    if (!line) {
        KytReportError(nullptr, kDelaySource, __LINE__, kNoLine);
        return nullptr;
    }
    t_delay* d = module_new<t_delay>(delay_type, name, 1, 1);
    if (!d) {
        free(line);
        return nullptr;
    }
    d->sample_rate = rate;
    d->delay_time = time;
    d->feedback = feedback;
    d->line = line;
    d->line_length = length;
    d->mask = length - 1;
    d->read_position = 0;
    d->write_position = float_to_int(rate * time + 1.0f) & d->mask;
    d->on = 0;
    d->sync_port = nullptr;
    d->sync = 0;
    d->sync_beats = 1.0f;
    d->recheck = 1;
    d->last_tempo = 120.0f;
    return d;
}

t_module* create_static_delay(const char* text)
{
    const t_creation_fields c = creation_read(static_delay_type, text);
    if (!(c.rate >= 0.0f) || !std::isfinite(c.rate))
        return nullptr;
    t_gliding_line line{};
    if (c.rate > kStaticDelayMaxRate ||
        !gliding_line_alloc(&line, delay_line_length_by_rate(c.rate, kStaticDelayBaseLength))) {
        KytReportError(nullptr, kStaticDelaySource, __LINE__, kNoLine);
        return nullptr;
    }
    t_static_delay* s = module_new<t_static_delay>(static_delay_type, c.name, 1, 1);
    if (!s) {
        gliding_line_free(&line);
        return nullptr;
    }
    s->sample_rate = c.rate;
    s->time_param = 0;
    s->line = line;
    delay_glide_start(&s->line.glide, 0.0f, c.rate);
    return s;
}
