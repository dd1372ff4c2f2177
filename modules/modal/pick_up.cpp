// "pick_up", the magnetic pickup.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creation, state text and set_sample_rate on the UI thread.
//
// State lines (indent, keyword in 12 columns, value): a, b, saturation,
// amp_in, amp_out, model. "srate" is read, never written.
#include "modules/modal/pick_up.h"

#include "framework/kyt_report.h"
#include "modules/modal/modal_bank.h"
#include "modules/module_support.h"

#include <cmath>

namespace {

t_pick_up* as_pick_up(t_module* m)
{
    return static_cast<t_pick_up*>(m);
}

// A distance of 0 (or below, or not a number) would divide by zero where
// the object crosses -a.
bool valid_distance(float b)
{
    return std::isfinite(b) && b > 0.0f;
}

void set_geometry(t_pick_up* p, float a, float b)
{
    p->a = a;
    p->b = b;
    p->b_squared = b * b;
    p->rest_flux = 1.0f / (a * a + p->b_squared);
}

// The flux through the coil for a displacement x, 0 at rest.
float flux(const t_pick_up* p, float x)
{
    const float s = x * p->amp_in + p->a;
    return 1.0f / (s * s + p->b_squared) - p->rest_flux;
}

float finite_or_zero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// Audio thread. Model 0: the flux through a DC-blocking one-pole high-pass
// whose state is flushed to 0 below 1e-9; model 1: the velocity formula.
void pick_up_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_pick_up* p = as_pick_up(m);
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    if (p->model == 0) {
        float previous = p->previous, state = p->highpass;
        for (int i = 0; i < n; ++i) {
            const float f = flux(p, in[i]);
            const float t = f - previous + state;
            state = std::fabs(static_cast<double>(t)) >= 1e-9 ? p->coefficient * t : 0.0f;
            previous = f;
            out[i] = finite_or_zero(state * p->amp_out);
        }
        p->previous = previous;
        p->highpass = state;
    } else {
        float previous = p->previous;
        for (int i = 0; i < n; ++i) {
            const float u = in[i] * p->amp_in;
            const float s = p->a + u;
            const float h = s * s + p->b_squared;
            const float v = (u - previous) * p->sample_rate * p->amp_out;
            out[i] = finite_or_zero(s * v / (311.23477f * h * h + 2651.3916f * h - 392.7744f));
            previous = u;
        }
        p->previous = previous;
    }
}

// Audio thread. One sample of the model-0 flux without the high-pass,
// whatever the model; no state.
void pick_up_tick(t_module* m)
{
    if (!m->buffers)
        return;
    t_pick_up* p = as_pick_up(m);
    *m->buffers[1].samples = finite_or_zero(flux(p, *m->buffers[0].samples) * p->amp_out);
}

void pick_up_set_sample_rate(t_module* m, int rate)
{
    if (rate >= 1)
        as_pick_up(m)->sample_rate = static_cast<float>(rate);
}

// Messages of every kind reach the laws: a kind without a position counts
// as position 0, a float that is not finite is dropped.
template <void (*Law)(t_pick_up*, float)>
void apply(t_module* m, const t_position& position)
{
    float v;
    if (modal_position(position, &v))
        Law(as_pick_up(m), v);
}

void a_law(t_pick_up* p, float v) { set_geometry(p, (v - 64.0f) * 0.03125f, p->b); }
// Positions from 192 on would put the coil on the object: ignored.
void b_law(t_pick_up* p, float v)
{
    const float b = (192.0f - v) * 0.0078125f;
    if (valid_distance(b))
        set_geometry(p, p->a, b);
}
void amp_in_law(t_pick_up* p, float v)
{
    p->amp_in = static_cast<float>(std::pow(10.0, (0.1875 * v - 30.0) * 0.05));
}
void amp_out_law(t_pick_up* p, float v)
{
    p->amp_out = static_cast<float>(std::pow(10.0, (0.234375 * v - 6.0) * 0.05));
}
void saturation_law(t_pick_up* p, float v) { p->saturation = v * 0.007874015718698502f; }
// A model change by message starts the new model from rest.
void model_law(t_pick_up* p, float v)
{
    p->previous = 0.0f;
    p->highpass = 0.0f;
    p->model = v > 0.0f ? 1 : 0;
}

int position_of(double v)
{
    return clamp_to_position(double_to_int(std::trunc(v)));
}
int report_a(t_module* m) { return position_of(32.0 * as_pick_up(m)->a + 64.4); }
int report_b(t_module* m) { return position_of(std::floor(-128.0 * as_pick_up(m)->b + 192.4)); }
int report_amp_in(t_module* m)
{
    return position_of((20.0 * std::log10(static_cast<double>(as_pick_up(m)->amp_in)) + 30.0) * 5.333333492279053 + 0.5);
}
int report_amp_out(t_module* m)
{
    return position_of((20.0 * std::log10(static_cast<double>(as_pick_up(m)->amp_out)) + 6.0) * 4.266666889190674 + 0.5);
}
int report_saturation(t_module* m) { return position_of(127.0 * as_pick_up(m)->saturation + 0.5); }
int report_model(t_module* m) { return as_pick_up(m)->model; }

// State values: a and b recompute the geometry (a distance not above 0 is
// ignored); "model" does not clear the states; "srate" below 1 is ignored.
void read_a(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v))
        set_geometry(as_pick_up(m), v, as_pick_up(m)->b);
}
void read_b(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v) && valid_distance(v))
        set_geometry(as_pick_up(m), as_pick_up(m)->a, v);
}
void read_model(t_module* m, const std::string& value)
{
    as_pick_up(m)->model = state_atoi(value) != 0 ? 1 : 0;
}
bool write_model(t_module* m, std::string& value)
{
    value = std::to_string(as_pick_up(m)->model);
    return true;
}
void read_srate(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v) && v >= 1.0f)
        as_pick_up(m)->sample_rate = v;
}

constexpr t_param_row kRows[] = {
    {1, "a", apply<a_law>, report_a, write_float<&t_pick_up::a>, read_a, row_any_kind},
    {2, "b", apply<b_law>, report_b, write_float<&t_pick_up::b>, read_b, row_any_kind},
    {9, "saturation", apply<saturation_law>, report_saturation, write_float<&t_pick_up::saturation>,
     read_float<&t_pick_up::saturation>, row_any_kind | row_quiet},
    {3, "amp_in", apply<amp_in_law>, report_amp_in, write_float<&t_pick_up::amp_in>, read_float<&t_pick_up::amp_in>,
     row_any_kind},
    {7, "amp_out", apply<amp_out_law>, report_amp_out, write_float<&t_pick_up::amp_out>,
     read_float<&t_pick_up::amp_out>, row_any_kind},
    {20, "model", apply<model_law>, report_model, write_model, read_model, row_any_kind},
    {kStateOnly, "srate", nullptr, nullptr, nullptr, read_srate, row_read_only},
};

constexpr t_type_argument kArguments[] = {kSampleRateArgument,
                                          kBlockSizeArgument,
                                          float_argument("Symetry", 0.0f, -2.0f, 2.0f, true),
                                          float_argument("Distance (m)", 1.0f, 0.1f, 2.0f, true),
                                          float_argument("Input gain", 1.0f, 0.1f, 10.0f, true),
                                          float_argument("Output gain", 1.0f, 0.1f, 10.0f, true)};

}  // namespace

// The catalogue entry.
constexpr t_type_control kPickUpControls[] = {
    {"a", "Symmetry", "Set the symetry"},
    {"b", "Distance", "Set the tine-coil distance"},
    {"amp_in", "Amp In", "Set the input amplification"},
    {"amp_out", "Amp Out", "Set the output amplification"},
};
constexpr const char* kPickUpInlets[] = {"Input Signal"};
constexpr const char* kPickUpOutlets[] = {"Output Signal"};
constexpr t_type_entry kPickUpEntry = {
    .category = "Effects",
    .name = "Pickup",
    .help =
        "{{\\b Pickup} \\par A magnetic pickup coil of an electric guitar or piano. \\par Symmetry (-2 "
        "to 2, 0 in front of the vibrating object) sets its vertical position, distance (0.1 to 2) "
        "the horizontal one; the ampin and ampout knobs set the gains before and after. \\par The "
        "inlet is the oscillating signal; the shape of the outlet depends on the pickup's position. "
        "\\par} ",
    .controls = kPickUpControls,
    .inlets = kPickUpInlets,
    .outlets = kPickUpOutlets,
    .layout =
        "WIDTH 85\n"
        "SMALL_BLACK_KNOB     7, 104, 0, 127, 3\n"
        "SMALL_BLACK_KNOB     38, 104, 0, 127, 7\n"
        "MEDIUM_BLUE_KNOB     14, 2, 0, 127, 1, 1\n"
        "MEDIUM_BLUE_KNOB     14, 58, 0, 127, 2\n"
        "WORD                 14, 52, 0, 1, 0, symetry\n"
        "WORD                 18, 95, 0, 1, 0, distance\n"
        "WORD                 8, 128, 0, 1, 0, ampin\n"
        "WORD                 38, 128, 0, 1, 0, ampout\n",
};

const t_type_record pick_up_type = {
    .name = "pick_up",
    .create = create_pick_up,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = pick_up_tick, .process = pick_up_process, .set_sample_rate = pick_up_set_sample_rate},
    .shared = shared_none,
    .rows = kRows,
    .state = {.lead = 1, .width = 12},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kPickUpEntry,
};

t_module* create_pick_up(const char* spec)
{
    const t_creation_fields args = creation_read(pick_up_type, spec);
    const float rate = args.rate, a = args.real(2), b = args.real(3), amp_in = args.real(4), amp_out = args.real(5);
    const char* const name = args.name;
    t_pick_up* p = nullptr;
    if (args.complete() && valid_rate(rate) && rate >= 1.0f && std::isfinite(a) && valid_distance(b) &&
        std::isfinite(amp_in) && std::isfinite(amp_out))
        p = module_new<t_pick_up>(pick_up_type, name, 1, 1);
    if (!p) {
        module_refuse("modules/modal/pick_up", __LINE__,
                      "its creation text needs a sample rate of at least 1 Hz, a distance above 0 and finite settings");
        return nullptr;
    }
    p->sample_rate = rate;
    set_geometry(p, a, b);
    p->amp_in = amp_in;
    p->amp_out = amp_out;
    p->saturation = 0.11f;
    p->coefficient = 1.0f / (1.0f + 439.6f / rate);
    return p;
}
