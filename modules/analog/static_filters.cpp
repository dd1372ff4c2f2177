// "sbandpass2" and "rms": fixed at creation, one multiply-add section per
// sample (plus a guard value for the band-pass), nothing transcendental after
// the creator.
#include "modules/analog/static_filters.h"

#include "modular/denormal_guard.h"
#include "modules/module_support.h"

#include <algorithm>
#include <cmath>

namespace {

// sbandpass2 ------------------------------------------------------------------

t_sbandpass2* as_sbandpass2(t_module* m)
{
    return static_cast<t_sbandpass2*>(m);
}

void sbandpass2_process(t_module* m, int n)
{
    t_sbandpass2* f = as_sbandpass2(m);
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    const float b0 = f->b0, a1 = f->a1, a2 = f->a2;
    float x1 = f->x1, y1 = f->y1, y2 = f->y2;
    int32_t guard = denormal_guard_load_index();
    for (int i = 0; i < n; ++i) {
        const float g = denormal_guard_step(guard);
        const float x = in[i];
        const float y = b0 * (x - x1) - a1 * y1 - a2 * y2 + g;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    denormal_guard_store_index(guard);
    f->x1 = x1;
    f->y1 = y1;
    f->y2 = y2;
}

void sbandpass2_tick(t_module* m)
{
    sbandpass2_process(m, 1);
}

// Every message is ignored: the settings never change after creation.
int sbandpass2_handle_message(t_module*, t_message* message)
{
    message_position(message);   // releases an owned text
    return 0;
}

// The centre as 12.7 log2(Hz / 16), from the rate now and w.
int report_centre(t_module* m)
{
    t_sbandpass2* f = as_sbandpass2(m);
    return analog_position(
        std::log(static_cast<double>(f->sample_rate) * f->omega * 0.009947183943243459) * 18.322227019289834 + 0.5);
}

int report_damping(t_module* m)
{
    // Held at 0 under the root: in double, a damping of 0.0001f lies below 0.0001.
    const double s = std::max(0.0, (static_cast<double>(as_sbandpass2(m)->damping) - 0.0001) * 1.010101);
    return analog_position((1.0 - std::sqrt(s)) * 127.0);
}

// Reported, never set; no state lines.
constexpr t_param_row kSbandpassRows[] = {
    {1, "center", nullptr, report_centre, nullptr, nullptr},
    {2, "resonance", nullptr, report_damping, nullptr, nullptr},
};

constexpr t_type_argument kSbandpassArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Center Frequency (Hz)", 500.0f, 1.0f, 20000.0f, true),
    float_argument("Resonance", 1.0f, 0.01f, 50.0f, true),
};

// rms -------------------------------------------------------------------------

t_rms* as_rms(t_module* m)
{
    return static_cast<t_rms*>(m);
}

void rms_process(t_module* m, int n)
{
    t_rms* r = as_rms(m);
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    const double a = r->a;
    const float b = r->b;
    float y = r->y;
    for (int i = 0; i < n; ++i) {
        y = static_cast<float>(a * std::fabs(in[i]) - static_cast<double>(b * y));
        out[i] = y;
    }
    r->y = y;
}

void rms_tick(t_module* m)
{
    rms_process(m, 1);
}

constexpr t_type_argument kRmsArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Cutoff Frequency (Hz)", 10.0f, 0.2f, 100.0f, true),
};

}  // namespace

// The band-pass's catalogue entry: set once when built, no controls, no panel.
constexpr const char* kSbandpassInlets[] = {"Input Signal"};
constexpr const char* kSbandpassOutlets[] = {"Output Signal"};
constexpr t_type_entry kSbandpass2Entry = {
    .category = "Filters",
    .name = "SBandpass 2",
    .help = "{{\\b Sbandpass2}  \\par Static second order bandpass filter.  This filter passes the \\par "
            "frequency components around a {\\i center frequency } and attenuates the others; \\par the band "
            "narrows as the resonance rises. \\par The center frequency and the resonance are set once, when "
            "the \\par module is built; the module has no control panel. \\par} ",
    .inlets = kSbandpassInlets,
    .outlets = kSbandpassOutlets,
};

const t_type_record sbandpass2_type = {
    .name = "sbandpass2",
    .create = create_sbandpass2,
    .inputs = 1,
    .outputs = 1,
    .arguments = kSbandpassArguments,
    .slots = {.tick = sbandpass2_tick,
              .process = sbandpass2_process,
              .handle_message = sbandpass2_handle_message,
              .set_sample_rate = keep_sample_rate<t_sbandpass2>},
    .shared = shared_guard,
    .rows = kSbandpassRows,
    .keeps_silence = false,
    .entry = &kSbandpass2Entry,
};

// The catalogue entry.
constexpr const char* kRmsInlets[] = {"Input Signal"};
constexpr const char* kRmsOutlets[] = {"Output Signal"};
constexpr t_type_entry kRmsEntry = {
    .category = "Envelopes",
    .name = "Rms",
    .help =
        "{{\\b Rms} \\par The root mean square of the input: an envelope follower of the signal on its "
        "inlet. \\par Its response time is set, when the module is built, by the cutoff frequency (the"
        " inverse of the integration time). \\par The module has no control panel. \\par} ",
    .inlets = kRmsInlets,
    .outlets = kRmsOutlets,
};

const t_type_record rms_type = {
    .name = "rms",
    .create = create_rms,
    .inputs = 1,
    .outputs = 1,
    .arguments = kRmsArguments,
    .slots = {.tick = rms_tick, .process = rms_process},
    .shared = shared_none,
    .keeps_silence = false,
    .entry = &kRmsEntry,
};

constexpr char kStaticFiltersSource[] = "modules/analog/static_filters";

t_module* create_sbandpass2(const char* spec)
{
    const t_creation_fields args = creation_read(sbandpass2_type, spec);
    if (!args.complete())
        return creation_text_short(kStaticFiltersSource, args);
    const float rate = args.rate, centre = args.real(2);
    float d = args.real(3);
    const char* const name = args.name;
    const float w = static_cast<float>(6.283185307179586 * centre / rate);
    if (!creation_rate_valid(rate, kStaticFiltersSource))
        return nullptr;
    if (!std::isfinite(d))
        return creation_not_finite(kStaticFiltersSource, "damping");
    if (!std::isfinite(w))
        return creation_not_finite(kStaticFiltersSource, "centre frequency");
    // A damping above 1 would make the pole angle the root of a negative
    // number, one at or below 0 a section that never decays or grows: they
    // are held at 1 (silent but for the guard) and 0.0001.
    if (d > 1.0f)
        d = 1.0f;
    else if (d <= 0.0f)
        d = 0.0001f;
    t_sbandpass2* f = module_new<t_sbandpass2>(sbandpass2_type, name, 1, 1);
    if (!f)
        return nullptr;
    f->sample_rate = rate;
    f->centre_hz = centre;
    f->omega = w;
    f->damping = d;
    const float theta = std::sqrt(1.0f - d * d) * w;
    const float a = std::exp(-d * w);
    f->a1 = -2.0f * a * std::cos(theta);
    f->a2 = std::exp(-2.0f * d * w);
    f->b0 = static_cast<float>(std::cos(1.5707963267948966 - static_cast<double>(theta)) * a);
    return f;
}

t_module* create_rms(const char* spec)
{
    const t_creation_fields args = creation_read(rms_type, spec);
    if (!args.complete())
        return creation_text_short(kStaticFiltersSource, args);
    const float rate = args.rate, corner = args.real(2);
    const char* const name = args.name;
    if (!creation_rate_valid(rate, kStaticFiltersSource))
        return nullptr;
    if (!std::isfinite(corner))
        return creation_not_finite(kStaticFiltersSource, "corner frequency");
    float a = 6.2831855f * corner / rate;
    // Between rate / (2 pi) and rate / pi the level alternates about its mean;
    // from rate / pi up it would grow without bound, and below 0 Hz too: the
    // gain is held inside 0 .. just under 2.
    if (!(a < 2.0f))
        a = std::nextafter(2.0f, 0.0f);
    else if (a < 0.0f)
        a = 0.0f;
    t_rms* r = module_new<t_rms>(rms_type, name, 1, 1);
    if (!r)
        return nullptr;
    r->sample_rate = rate;
    r->a = a;
    r->b = a - 1.0f;
    return r;
}
