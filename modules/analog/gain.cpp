// Square-law and linear-law gains. Every change of gain runs along a ramp
// evaluated with one addition per sample.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/gain.h"

#include "modular/denormal_guard.h"
#include "modules/analog/module_support.h"

#include <cctype>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

namespace {

constexpr float kSquareLaw = 0.00012400025f;   // 2 / 127^2: position 127 gives 2 (+6 dB)
constexpr float kPositionStep = 0.007874016f;  // 1/127

const char* const kAmplitudeKeywords[kGainMaxChannels] = {"amplitude    ", "amplitude2   ", "amplitude3   ",
                                                         "amplitude4   "};
const char* const kAmplitudeNames[kGainMaxChannels] = {"amplitude", "amplitude2", "amplitude3", "amplitude4"};

t_gain* as_gain(t_module* m) { return static_cast<t_gain*>(m); }

void start_finite(t_ramp* r, float target)
{
    if (std::isfinite(target))
        ramp_start(r, target);
}

// gain, gain2..gain4 ------------------------------------------------------------

void gain_tick(t_module* m)
{
    t_gain* g = as_gain(m);
    if (!m->buffers)
        return;
    const int n = g->channels;
    for (int k = 0; k < n; ++k) {
        ramp_advance(&g->ramp[k]);
        *m->buffers[n + k].samples = *m->buffers[k].samples * g->ramp[k].current + denormal_guard_next();
    }
}

void gain_process(t_module* m, int frames)
{
    t_gain* g = as_gain(m);
    if (!m->buffers || frames <= 0)
        return;
    const int n = g->channels;
    const int32_t first = denormal_guard_load_index();
    // Channel by channel: channel k of sample s takes guard entry
    // first + s n + k + 1, as if the channels were interleaved per sample.
    for (int k = 0; k < n; ++k) {
        const float* in = m->buffers[k].samples;
        float* out = m->buffers[n + k].samples;
        t_ramp r = g->ramp[k];
        int32_t guard = first + k + 1;
        for (int i = 0; i < frames; ++i) {
            ramp_advance(&r);
            out[i] = in[i] * r.current + denormal_guard_table[guard & kDenormalGuardMask].load(std::memory_order_relaxed);
            guard += n;
        }
        g->ramp[k] = r;
    }
    denormal_guard_store_index(first + frames * n);
}

// Index 2k - 1 sets the amplitude of channel k by the square law, 2k ramps it to unity.
int gain_handle_message(t_module* m, t_message* message)
{
    t_gain* g = as_gain(m);
    float v;
    if (!analog_message_position(message, &v))
        return 0;
    const int index = message->index;
    if (index < 1 || index > 2 * g->channels)
        return 0;
    t_ramp* r = &g->ramp[(index - 1) / 2];
    if (index % 2 == 1)
        start_finite(r, v * v * kSquareLaw);
    else
        ramp_start(r, 1.0f);
    return 0;
}

int gain_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_gain* g = as_gain(m);
    if (index < 1 || index > 2 * g->channels || index % 2 == 0)
        return 1;
    const float target = g->ramp[(index - 1) / 2].target;
    return report_int(m, index, analog_position(static_cast<double>(std::sqrt(0.5f * target) * 127.0f + 0.5f)), out);
}

int gain_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_gain* g = as_gain(m);
    for (int k = 0; k < g->channels; ++k)
        state_write_line(out, indent, kAmplitudeKeywords[k], g->ramp[k].target);
    return 0;
}

// Two forms: bare numbers (older texts), groups of one number per channel,
// each ramping its channel; or keyword/value pairs, each jumping its channel.
int gain_read_state(t_module* m, std::istream& in)
{
    t_gain* g = as_gain(m);
    in >> std::ws;
    const int first = in.peek();
    std::string word, value;
    if (first != std::char_traits<char>::eof() && std::isdigit(first)) {
        bool open = true;
        while (open) {
            for (int k = 0; k < g->channels; ++k) {
                if (state_read_word(in, word) != state_word) {
                    open = false;
                    break;
                }
                float v;
                if (state_read_float(word, &v))
                    ramp_start(&g->ramp[k], v);
            }
        }
    } else {
        while (state_read_pair(in, word, value)) {
            for (int k = 0; k < g->channels; ++k) {
                float v;
                if (word == kAmplitudeNames[k] && state_read_float(value, &v))
                    ramp_jump(&g->ramp[k], v);
            }
        }
    }
    if (m->commit && m->gui)
        for (int k = 0; k < g->channels; ++k)
            m->gui->PushParameter(m, 2 * k + 1);
    return 0;
}

t_module* create_gain_channels(const char* spec, int channels, const char* type_name)
{
    float fs = 44100.0f;
    int block = 1024, smooth = 0;
    char name[64] = "";
    if (creation_scan(spec, "%f %d %d %63s", &fs, &block, &smooth, name) != 4)
        creation_scan(spec, "%f %d %63s", &fs, &block, name);
    if (!valid_rate(fs))
        return nullptr;
    auto* g = analog_module_new<t_gain>(type_name, name, channels, channels);
    if (!g)
        return nullptr;
    g->slots.tick = gain_tick;
    g->slots.process = gain_process;
    g->slots.handle_message = gain_handle_message;
    g->slots.write_state = gain_write_state;
    g->slots.read_state = gain_read_state;
    g->slots.get_parameter_message = gain_get_parameter_message;
    g->fs = fs;
    g->channels = channels;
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

int lin_gain_handle_message(t_module* m, t_message* message)
{
    t_lin_gain* g = as_lin_gain(m);
    float v;
    if (!analog_message_position(message, &v))
        return 0;
    switch (message->index) {
    case 1: start_finite(&g->ramp, v * g->scale + g->offset); break;
    case 2: g->ratio = v * kPositionStep; break;
    case 3: g->granularity = v * kPositionStep; break;
    default: break;
    }
    return 0;
}

int lin_gain_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_lin_gain* g = as_lin_gain(m);
    float x;
    switch (index) {
    case 1: x = (g->ramp.target - g->offset) / g->scale + 0.4f; break;
    case 2: x = 127.0f * g->ratio + 0.4f; break;
    case 3: x = 127.0f * g->granularity + 0.4f; break;
    default: return 1;
    }
    return report_int(m, index, analog_position(static_cast<double>(x)), out);
}

int lin_gain_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_lin_gain* g = as_lin_gain(m);
    state_write_line(out, indent, " gain         ", g->ramp.target);
    state_write_line(out, indent, " ratio        ", g->ratio);
    state_write_line(out, indent, " granularity  ", g->granularity);
    return 0;
}

int lin_gain_read_state(t_module* m, std::istream& in)
{
    t_lin_gain* g = as_lin_gain(m);
    std::string keyword, word;
    while (state_read_pair(in, keyword, word)) {
        float v;
        if (!state_read_float(word, &v))
            continue;
        if (keyword == "amplitude" || keyword == "gain")
            ramp_start(&g->ramp, v);
        else if (keyword == "ratio")
            g->ratio = v;
        else if (keyword == "granularity")
            g->granularity = v;
    }
    if (m->commit && m->gui)
        m->gui->PushParameter(m, 1);
    return 0;
}

void lin_gain_reset(t_module* m)
{
    t_lin_gain* g = as_lin_gain(m);
    ramp_jump(&g->ramp, g->ramp.target);
}

}  // namespace

t_module* create_gain(const char* spec) { return create_gain_channels(spec, 1, "gain"); }
t_module* create_gain2(const char* spec) { return create_gain_channels(spec, 2, "gain2"); }
t_module* create_gain3(const char* spec) { return create_gain_channels(spec, 3, "gain3"); }
t_module* create_gain4(const char* spec) { return create_gain_channels(spec, 4, "gain4"); }

t_module* create_lin_gain(const char* spec)
{
    float fs = 44100.0f, lo = 0.0f, hi = 1.0f;
    int block = 1024;
    char name[64] = "";
    creation_scan(spec, "%f %d %f %f %63s", &fs, &block, &lo, &hi, name);
    if (!valid_rate(fs) || !std::isfinite(lo) || !std::isfinite(hi))
        return nullptr;
    auto* g = analog_module_new<t_lin_gain>("lin_gain", name, 1, 1);
    if (!g)
        return nullptr;
    g->slots.tick = lin_gain_tick;
    g->slots.process = lin_gain_process;
    g->slots.handle_message = lin_gain_handle_message;
    g->slots.write_state = lin_gain_write_state;
    g->slots.read_state = lin_gain_read_state;
    g->slots.get_parameter_message = lin_gain_get_parameter_message;
    g->slots.reset = lin_gain_reset;
    g->fs = fs;
    g->scale = (hi - lo) * 0.0078125f;
    g->offset = lo;
    g->ratio = 0.2356f;
    g->granularity = 0.1204f;
    ramp_init(&g->ramp, 0.0f, kGainRampLength);
    return g;
}
