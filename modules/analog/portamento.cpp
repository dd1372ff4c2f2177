// "portamento": one-pole glide with constant or jump-dependent time.
#include "modules/analog/portamento.h"

#include "modules/module_support.h"

#include <climits>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

// Assumes the module was made by create_portamento; the cast is not checked.
static t_portamento* as_portamento(t_module* m) { return static_cast<t_portamento*>(m); }

constexpr float kTwoPi = 6.2831855f;
// Threshold shared by the glide gate and the legato gate: 0.1 itself already counts as high.
constexpr float kGateOn = 0.1f;

// a = min(2 pi / (T fs), 1), b = a - 1. A time that gives no positive
// coefficient (zero, negative or not a number) means no glide.
static void set_coefficients(t_portamento* p, float t)
{
    // For 0.1 s at 48000 Hz, a is 6.2831855 / 4800 = 0.00131 and b is -0.99869. The filter a * x -
    // b * y therefore adds most of the old output to a little of the input.
    float a = kTwoPi / (t * p->sample_rate);
    // Written as a negated comparison so that NaN is caught too. With a = 1, b is 0 and the output
    // equals the input.
    if (!(a > 0.0f) || a > 1.0f)
        a = 1.0f;
    p->a = a;
    p->b = a - 1.0f;
}

// The coefficients for the current mode: constant time, or time grown by the
// square root of the last jump.
static void update_coefficients(t_portamento* p)
{
    // A jump of 1 leaves the time unchanged, a jump of 4 doubles it and one of 0.25 halves it.
    set_coefficients(p, p->prop_cst ? p->time : p->time * std::sqrt(p->jump));
}

// Counts samples since the legato gate was last high. It stops at INT_MAX, because wrapping round
// would make a long-released gate look held again.
static inline void count_legato(int& counter, float l)
{
    if (l >= kGateOn)
        counter = 0;
    else if (counter < INT_MAX)
        ++counter;
}

// Per-sample step: legato and prop_cst do not act here.
static void portamento_tick(t_module* m)
{
    t_portamento* p = as_portamento(m);
    const float g = m->buffers[0].samples[0];
    const float x = m->buffers[1].samples[0];
    float* out = m->buffers[3].samples;
    // The old output is read back from the output buffer, so out[0] must still hold the previous
    // sample when the glide branch runs.
    if (p->on_off.value == 0 && g < kGateOn)
        out[0] = x;
    else
        out[0] = p->a * x - p->b * out[0];
}

// Constant time. Always selects the legato and on_off branch once per block.
static void process_constant(t_portamento* p, const float* x, const float* g, const float* l, float* out, int n)
{
    // Coefficients cannot change within a block in this mode, so they are read once. The filter
    // state and the counter work in locals and are stored back after the loop.
    const float a = p->a, b = p->b;
    float y = p->y;
    int counter = p->legato_counter;
    const bool always = p->on_off.value != 0;
    if (p->legato && always) {
        for (int i = 0; i < n; ++i) {
            // The current sample is counted before the test, so a rising legato gate allows the
            // glide on that very sample.
            count_legato(counter, l[i]);
            y = counter >= kPortamentoLegatoReleaseAlways ? x[i] : a * x[i] - b * y;
            out[i] = y;
        }
    } else if (p->legato) {
        for (int i = 0; i < n; ++i) {
            // Here the test comes before the count, so a rising legato gate takes effect one
            // sample later. When the glide is off, y takes the input itself, and the next glide
            // starts from there.
            y = (g[i] < kGateOn || counter >= kPortamentoLegatoRelease) ? x[i] : a * x[i] - b * y;
            count_legato(counter, l[i]);
            out[i] = y;
        }
    } else if (always) {
        for (int i = 0; i < n; ++i) {
            y = a * x[i] - b * y;
            out[i] = y;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            y = g[i] < kGateOn ? x[i] : a * x[i] - b * y;
            out[i] = y;
        }
    }
    p->y = y;
    p->legato_counter = counter;
}

// Time proportional to sqrt(jump): a jump of more than 1e-4 recomputes the
// coefficients before the sample is filtered.
static inline void follow_jump(t_portamento* p, float previous, float x)
{
    // The jump is the change between neighbouring input samples, not the distance still to glide.
    // A step from 0 to 4 V doubles the glide time; samples that hardly move keep the coefficients
    // of the last real jump.
    const float d = std::fabs(previous - x);
    if (d > 1e-4f) {
        p->jump = d;
        update_coefficients(p);
    }
}

// Coefficients may change at any sample here, so they are read from the module each time and not
// cached as in process_constant.
static void process_proportional(t_portamento* p, const float* x, const float* g, const float* l, float* out, int n)
{
    float y = p->y;
    float previous = p->previous_input;
    int counter = p->legato_counter;
    const bool always = p->on_off.value != 0;
    for (int i = 0; i < n; ++i) {
        const float xi = x[i];
        if (p->legato && always) {
            follow_jump(p, previous, xi);
            y = counter >= kPortamentoLegatoRelease ? xi : xi * p->a - p->b * y;
            count_legato(counter, l[i]);
        } else if (p->legato) {
            // A low gate passes the input and leaves the jump alone, so a step that arrives
            // meanwhile does not alter the time of the next glide.
            if (g[i] < kGateOn) {
                y = xi;
            } else {
                follow_jump(p, previous, xi);
                y = counter >= kPortamentoLegatoRelease ? xi : p->a * xi - p->b * y;
            }
            count_legato(counter, l[i]);
        } else if (always) {
            follow_jump(p, previous, xi);
            y = p->a * xi - p->b * y;
        } else if (g[i] < kGateOn) {
            y = xi;
        } else {
            follow_jump(p, previous, xi);
            y = p->a * xi - p->b * y;
        }
        out[i] = y;
        // Updated in every branch, including the ones that pass the input through, so a jump is
        // always measured from the sample just before.
        previous = xi;
    }
    p->y = y;
    p->legato_counter = counter;
}

static void portamento_process(t_module* m, int n)
{
    t_portamento* p = as_portamento(m);
    const float* g = m->buffers[0].samples;
    const float* x = m->buffers[1].samples;
    const float* l = m->buffers[2].samples;
    float* out = m->buffers[3].samples;
    // The last input sample is read below, which needs at least one sample in the block.
    if (n <= 0)
        return;
    if (p->prop_cst)
        process_constant(p, x, g, l, out, n);
    else
        process_proportional(p, x, g, l, out, n);
    // Stored for both modes, so that after a switch to jump-dependent time the first comparison
    // uses the true preceding sample.
    p->previous_input = x[n - 1];
}

// Rows, in the order of the state lines (which the panel reads back in).

// Index 2: the glide time, exp(0.08 v) ms.
static void apply_time(t_module* m, const t_position& v)
{
    t_portamento* p = as_portamento(m);
    // Position 0 gives 1 ms, 64 about 0.167 s and 127 about 25.8 s.
    p->time = static_cast<float>(std::exp(static_cast<double>(v.value) * 0.08) * 0.001);
    update_coefficients(p);
}
static int report_time(t_module* m)
{
    // The inverse of apply_time: 12.5 is 1 / 0.08 and the 0.5 rounds to the nearest position. For
    // 0.1 s, ln(100) * 12.5 = 57.56, reported as 58.
    return clamp_to_position(double_to_int(std::log(1000.0 * as_portamento(m)->time) * 12.5 + 0.5));
}

// Index 1: the on_off parameter takes the position as sent.
static void apply_on_off(t_module* m, const t_position& v)
{
    t_portamento* p = as_portamento(m);
    // The message kind tells which member of raw was sent, so each kind goes to the setter for its
    // own type.
    if (v.kind == message_int)
        p->on_off.SetPosition(v.raw.i);
    else
        p->on_off.SetPositionFloat(v.raw.f);
}
static int report_on_off(t_module* m)
{
    // The qualified name calls LinearDriver's own GetPosition, even if the parameter's class
    // overrides it.
    return clamp_to_position(as_portamento(m)->on_off.LinearDriver::GetPosition());
}
static bool write_on_off(t_module* m, std::string& value)
{
    value = as_portamento(m)->on_off.GetValueText();
    return true;
}
static void read_on_off(t_module* m, const std::string& value)
{
    as_portamento(m)->on_off.SetValueText(value);
}

// Index 3: constant (1) or jump-dependent (0) time.
static void apply_prop_cst(t_module* m, const t_position& v)
{
    t_portamento* p = as_portamento(m);
    // Sending the mode already in use changes nothing, so a running glide keeps its coefficients.
    if (static_cast<float>(p->prop_cst) != v.value) {
        p->prop_cst = v.value != 0.0f;
        // A jump of 1 has square root 1, so the jump-dependent mode starts with the plain glide
        // time until the first real jump.
        p->jump = 1.0f;
        set_coefficients(p, p->time);
    }
}
static int report_prop_cst(t_module* m)
{
    return clamp_to_position(as_portamento(m)->prop_cst != 0);
}

// Index 4: glide only while the legato gate is held.
static void apply_legato(t_module* m, const t_position& v)
{
    t_portamento* p = as_portamento(m);
    p->legato = v.value != 0.0f;
    // Zero means the gate was just held, so switching legato on lets the glide run until the
    // release count is reached.
    p->legato_counter = 0;
}
static int report_legato(t_module* m)
{
    return clamp_to_position(as_portamento(m)->legato);
}
static void read_legato(t_module* m, const std::string& value)
{
    as_portamento(m)->legato = state_atoi(value) != 0;
}

// Older blocks held only time and on_off. The glide restarts from 0.
static void portamento_after_read(t_module* m, int pairs)
{
    t_portamento* p = as_portamento(m);
    // Fewer than four pairs means prop_cst and legato were not both given, so both get the values
    // that match the older behaviour: constant time, no legato.
    if (pairs < 4) {
        p->prop_cst = 1;
        p->legato = 0;
    }
    // The coefficients depend on time and mode together, so they are derived once the whole block
    // has been read.
    update_coefficients(p);
    p->y = 0.0f;
}

static void portamento_set_sample_rate(t_module* m, int rate)
{
    t_portamento* p = as_portamento(m);
    p->sample_rate = static_cast<float>(rate);
    // The coefficient falls as the rate rises: 0.1 s gives 0.00131 at 48000 Hz and 0.00065 at
    // 96000 Hz, which keeps the glide equally long in seconds.
    update_coefficients(p);
}

static void portamento_reset(t_module* m)
{
    t_portamento* p = as_portamento(m);
    update_coefficients(p);
    // Only the filter memory is cleared; the last jump, the previous input and the legato counter
    // carry on.
    p->y = 0.0f;
}

static constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                 float_argument("Glide Time (s)", 0.1f, 0.01f, 10.0f, true)};

// The leading number is the message index, which differs from the row order. Time and on_off must
// stay first, since older state text holds just these two.
static constexpr t_param_row kRows[] = {
    {2, "time", apply_time, report_time, write_float<&t_portamento::time>, read_float<&t_portamento::time>},
    {1, "on_off", apply_on_off, report_on_off, write_on_off, read_on_off, 0, nullptr, row_display<&t_portamento::on_off, kDisplayOnOff>},
    {3, "prop_cst", apply_prop_cst, report_prop_cst, write_int<&t_portamento::prop_cst>,
     read_int<&t_portamento::prop_cst>},
    {4, "legato", apply_legato, report_legato, write_int<&t_portamento::legato>, read_legato},
};

// The catalogue entry.
constexpr t_type_control kPortamentoControls[] = {
    {"on_off", "On/Off", "Switch the portamento on/off"},
    {"time", "Glide", "Set the portamento integration time"},
};
constexpr const char* kPortamentoInlets[] = {"Trig Signal", "Input Signal"};
constexpr const char* kPortamentoOutlets[] = {"Output Signal"};
constexpr t_type_entry kPortamentoEntry = {
    .category = "Envelopes",
    .name = "Portamento",
    .help =
        "{{\\b Portamento} \\par An integrator that smooths a signal, for glides between notes. \\par "
        "The gate input switches the glide on and off, unless the on/off button keeps it always on. "
        "\\par The glide time runs from 0.01 s to 10 s.\\par} ",
    .controls = kPortamentoControls,
    .inlets = kPortamentoInlets,
    .outlets = kPortamentoOutlets,
    .layout =
        "WIDTH 64\n"
        "CLEAR_RECTANGULAR_BUTTON 5, 61, 0, 2, 1\n"
        "MEDIUM_BLUE_KNOB 2, 6, 0, 127, 2\n"
        "WORD 12, 46, 0, 0, 0, glide\n"
        "WORD 10, 82, 0, 0, 0, onoff\n",
};

const t_type_record portamento_type = {
    .name = "portamento",
    .create = create_portamento,
    .inputs = 2,   // the legato gate, input 3, is not offered to MOM text
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = portamento_tick,
              .process = portamento_process,
              .set_sample_rate = portamento_set_sample_rate,
              .reset = portamento_reset},
    .shared = shared_none,
    .rows = kRows,
    .state = {.width = 11, .words = t_state_words::next_pairs, .after_read = portamento_after_read},
    .keeps_silence = true,
    .entry = &kPortamentoEntry,
};

t_module* create_portamento(const char* text)
{
    const t_creation_fields args = creation_read(portamento_type, text);
    const float rate = args.rate, time = args.real(2);
    const char* const name = args.name;

    // Three inputs are made, one more than the record offers. That puts the output in buffers[3],
    // where the tick and block code expect it.
    auto* p = module_new<t_portamento>(portamento_type, name, 3, 1);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    p->time = time;
    p->prop_cst = 1;
    p->jump = 1.0f;
    p->on_off.Init(0.0f, 1.0f, 0.0f);
    // Comes last because it needs the rate, time, mode and jump set above.
    update_coefficients(p);
    return p;
}
