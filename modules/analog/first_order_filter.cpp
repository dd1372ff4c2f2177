// "highpass1" (bilinear one-pole high-pass without pre-warping) and
// "lowpass1" (one-pole low-pass).
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/first_order_filter.h"

#include "modules/analog/module_support.h"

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

// Reads "cutoff" pairs up to the block's "}"; a value that is not a valid
// cutoff is refused. True when a cutoff was taken.
bool read_cutoff_lines(std::istream& in, float* fc)
{
    std::string keyword, word;
    bool taken = false;
    while (state_read_pair(in, keyword, word)) {
        float value;
        if (keyword == "cutoff" && state_read_float(word, &value) && value >= 0.0f) {
            *fc = value;
            taken = true;
        }
    }
    return taken;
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

void highpass1_tick(t_module* m)
{
    t_highpass1* f = as_highpass1(m);
    if (!m->buffers)
        return;
    float* out = m->buffers[1].samples;
    const float x = analog_finite(*m->buffers[0].samples);
    *out = (x - f->x1 - f->k * *out) * f->g;   // the output still holds y1
    f->x1 = x;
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
        const float x = analog_finite(in[i]);
        const float y = (x - x1 - k * y1) * g;
        x1 = x;
        y1 = y;
        out[i] = y;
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

int highpass1_handle_message(t_module* m, t_message* message)
{
    float v;
    if (analog_message_position(message, &v) && message->index == 1)
        highpass1_set_cutoff(as_highpass1(m), filter1_cutoff_from_position(v));
    return 0;
}

int highpass1_get_parameter_message(t_module* m, int index, t_message* out)
{
    if (index != 1)
        return 1;
    return report_int(m, 1, cutoff_position(as_highpass1(m)->fc), out);
}

int highpass1_write_state(t_module* m, std::ostream& out, const char* indent)
{
    state_write_line(out, indent, "cutoff     ", as_highpass1(m)->fc);
    return 0;
}

int highpass1_read_state(t_module* m, std::istream& in)
{
    t_highpass1* f = as_highpass1(m);
    float fc = f->fc;
    if (read_cutoff_lines(in, &fc))
        highpass1_set_cutoff(f, fc);
    if (m->commit && m->gui)
        m->gui->PushParameter(m, 1);
    return 0;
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

void lowpass1_tick(t_module* m)
{
    t_lowpass1* f = as_lowpass1(m);
    if (!m->buffers)
        return;
    float* out = m->buffers[1].samples;
    *out = f->a * analog_finite(*m->buffers[0].samples) - f->b * *out;   // the output still holds y1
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
        y1 = a * analog_finite(in[i]) - b * y1;
        out[i] = y1;
    }
    f->y1 = y1;
}

int lowpass1_handle_message(t_module* m, t_message* message)
{
    t_lowpass1* f = as_lowpass1(m);
    float v;
    if (analog_message_position(message, &v) && message->index == 1) {
        const float fc = filter1_cutoff_from_position(v);
        if (valid_cutoff(fc)) {
            f->fc = fc;
            lowpass1_coefficients(f);
        }
    }
    return 0;
}

// Any index other than 1 reports position 0.
int lowpass1_get_parameter_message(t_module* m, int index, t_message* out)
{
    return report_int(m, index, index == 1 ? cutoff_position(as_lowpass1(m)->fc) : 0, out);
}

int lowpass1_write_state(t_module* m, std::ostream& out, const char* indent)
{
    state_write_line(out, indent, " cutoff       ", as_lowpass1(m)->fc);
    return 0;
}

int lowpass1_read_state(t_module* m, std::istream& in)
{
    t_lowpass1* f = as_lowpass1(m);
    read_cutoff_lines(in, &f->fc);
    lowpass1_coefficients(f);
    if (m->commit && m->gui)
        m->gui->PushParameter(m, 1);
    return 0;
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
    int block = 1024;
    float fc = 500.0f;
    char name[64] = "";
};

bool scan_filter1_spec(const char* spec, t_filter1_spec* s)
{
    creation_scan(spec, "%f %d %f %63s", &s->fs, &s->block, &s->fc, s->name);
    return valid_rate(s->fs) && valid_cutoff(s->fc);
}

}  // namespace

float filter1_cutoff_from_position(float v)
{
    // In double, with ln 2 as the float constant; the result stored as a float.
    return static_cast<float>(std::exp((static_cast<double>(v) / 13.0 + 4.0) * static_cast<double>(kLn2)));
}

t_module* create_highpass1(const char* spec)
{
    t_filter1_spec s;
    if (!scan_filter1_spec(spec, &s))
        return nullptr;
    auto* f = analog_module_new<t_highpass1>("highpass1", s.name, 1, 1);
    if (!f)
        return nullptr;
    f->slots.tick = highpass1_tick;
    f->slots.process = highpass1_process;
    f->slots.handle_message = highpass1_handle_message;
    f->slots.write_state = highpass1_write_state;
    f->slots.read_state = highpass1_read_state;
    f->slots.get_parameter_message = highpass1_get_parameter_message;
    f->slots.set_sample_rate = highpass1_set_sample_rate;
    f->fs = s.fs;
    f->fc = s.fc;
    f->x1 = f->y1 = 0.0f;
    highpass1_coefficients(f);
    return f;
}

t_module* create_lowpass1(const char* spec)
{
    t_filter1_spec s;
    if (!scan_filter1_spec(spec, &s))
        return nullptr;
    auto* f = analog_module_new<t_lowpass1>("lowpass1", s.name, 1, 1);
    if (!f)
        return nullptr;
    f->slots.tick = lowpass1_tick;
    f->slots.process = lowpass1_process;
    f->slots.handle_message = lowpass1_handle_message;
    f->slots.write_state = lowpass1_write_state;
    f->slots.read_state = lowpass1_read_state;
    f->slots.get_parameter_message = lowpass1_get_parameter_message;
    f->slots.set_sample_rate = lowpass1_set_sample_rate;
    f->fs = s.fs;
    f->fc = s.fc;
    f->y1 = 0.0f;
    lowpass1_coefficients(f);
    return f;
}
