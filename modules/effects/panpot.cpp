// "panpot": equal-power-like stereo placement with a modulation input.
#include "modules/effects/panpot.h"

#include "modules/module_support.h"

#include <istream>
#include <ostream>
#include <string>

// Splits one signal into a left and a right output with two gliding gains. The tick and process
// slots both run pan_step for each sample, so they share one countdown and one pair of ramps in
// the record. When the countdown runs out, the angle, the depth and the current modulation sample
// become a position, and the gain law turns that into new ramp targets. Messages change only the
// angle and the depth, which are heard from the next target computation on.
static t_panpot* as_panpot(t_module* m) { return static_cast<t_panpot*>(m); }

float panpot_gain_law(float x)
{
    // Factors as 20.785267 x (x - 0.5)(x - 1): 0 at x = 0, about 0.853 at 0.125, a peak of 1 near
    // 0.211 and about 0.974 at 0.25. Below 0 the gain turns negative.
    return 20.785267f * x * x * x - 31.177902f * x * x + 10.392633f * x;
}

// Pan position from the angle and the modulation sample m; not limited.
static inline float pan_position(const t_panpot* p, float m)
{
    const float theta = p->angle, d = p->depth;
    // The swing is scaled by the distance to the nearer end, so a product d * m within -1..1 keeps
    // the position within 0..0.25. Angle 0.75, d 0.5 and m -1 give (-0.125 + 0.75) * 0.25 =
    // 0.15625. Both formulas agree at 0.5.
    if (theta >= 0.5f)
        return (d * m * (1.0f - theta) + theta) * 0.25f;
    return theta * 0.25f * (d * m + 1.0f);
}

static inline void pan_step(t_panpot* p, float x, float m, float* left, float* right)
{
    const int c = p->countdown;
    p->countdown = c - 1;
    // The test uses the count before the decrement: from 100, the hundred calls that see 100 down
    // to 1 pass by and the next one, seeing 0, sets the targets. Modulation samples in between are
    // ignored.
    if (c <= 0) {
        p->countdown = kPanCountdown;
        const float e = pan_position(p, m);
        ramp_start(&p->right, panpot_gain_law(e));
        // The left gain mirrors the right one about 0.125, where both are about 0.853.
        ramp_start(&p->left, panpot_gain_law(0.25f - e));
    }
    ramp_advance(&p->left);
    ramp_advance(&p->right);
    *left = x * p->left.current;
    *right = x * p->right.current;
}

static void panpot_tick(t_module* m)
{
    t_panpot* p = as_panpot(m);
    pan_step(p, m->buffers[0].samples[0], m->buffers[1].samples[0], m->buffers[2].samples, m->buffers[3].samples);
}

static void panpot_process(t_module* m, int n)
{
    t_panpot* p = as_panpot(m);
    const float* x = m->buffers[0].samples;
    const float* mod = m->buffers[1].samples;
    float* left = m->buffers[2].samples;
    float* right = m->buffers[3].samples;
    for (int i = 0; i < n; ++i)
        pan_step(p, x[i], mod[i], left + i, right + i);
}

// Angle and modulation depth: positions 0..127 give 0..1.
template <float t_panpot::*Field>
static void apply_fraction(t_module* m, const t_position& v)
{
    as_panpot(m)->*Field = v.value * 0.007874016f;
}

template <float t_panpot::*Field>
static int report_fraction(t_module* m)
{
    // An angle of 0.5 reports 64, but position 64 sets 64 / 127, about 0.504, so a reported
    // position sent back can shift the value slightly.
    return clamp_to_position(float_to_int(127.0f * (as_panpot(m)->*Field) + 0.5f));
}

// The order matters: the creator fetches the angle by its place here, real(2).
static constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                 float_argument("Angle", 0.5f, 0.0f, 1.0f, true),
                                                 float_argument("Range", 0.5f, 0.0f, 0.5f, true)};

static constexpr t_param_row kRows[] = {
    {1, "angle", apply_fraction<&t_panpot::angle>, report_fraction<&t_panpot::angle>, write_float<&t_panpot::angle>,
     read_float<&t_panpot::angle>},
    {2, "modulation", apply_fraction<&t_panpot::depth>, report_fraction<&t_panpot::depth>,
     write_float<&t_panpot::depth>, read_float<&t_panpot::depth>},
};

// The catalogue entry.
constexpr t_type_control kPanpotControls[] = {
    {"angle", "Pan", "Set the average balance"},
    {"modulation", "Mod", "Set the amount of modulation"},
};
constexpr const char* kPanpotInlets[] = {"Input signal", "Input Modulation Signal"};
constexpr const char* kPanpotOutlets[] = {"Output Left  Signal", "Output Right Signal"};
constexpr t_type_entry kPanpotEntry = {
    .category = "Effects",
    .name = "Panpot",
    .help =
        "{{\\b Panpot} \\par A panoramic potentiometer: it places a signal in the stereo field by the "
        "relative amplitude it sends to the left and the right outlet. \\par Inlet 1 is the signal, "
        "inlet 2 modulates the balance. \\par} ",
    .controls = kPanpotControls,
    .inlets = kPanpotInlets,
    .outlets = kPanpotOutlets,
    .layout =
        "WIDTH 58\n"
        "MEDIUM_BLUE_KNOB     0, 12, 0, 127, 1, 1\n"
        "SMALL_BLACK_KNOB     6, 77, 0, 127, 2, 1\n"
        "WORD                 12, 62, 0, 0, 0, pan\n"
        "WORD                 11, 114, 0, 0, 0, mod\n",
};

const t_type_record panpot_type = {
    .name = "panpot",
    .create = create_panpot,
    .inputs = 2,
    .outputs = 2,
    .arguments = kArguments,
    .slots = {.tick = panpot_tick, .process = panpot_process, .set_sample_rate = keep_sample_rate<t_panpot>},
    .shared = shared_undeclared,
    .rows = kRows,
    .state = {.width = 13, .words = t_state_words::next_pairs, .max_word = 127},
    .keeps_silence = true,
    .entry = &kPanpotEntry,
};

t_module* create_panpot(const char* text)
{
    const t_creation_fields args = creation_read(panpot_type, text);
    const float rate = args.rate, angle = args.real(2);
    const char* const name = args.name;
    auto* p = module_new<t_panpot>(panpot_type, name, 2, 2);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    // Both gains start at 0 and get their first targets at the 101st sample, so a new module fades
    // in from silence.
    ramp_init(&p->left, 0.0f, kPanRamp);
    ramp_init(&p->right, 0.0f, kPanRamp);
    p->angle = angle;
    // With depth 0 the modulation input has no effect until the "modulation" row sets one.
    p->depth = 0.0f;
    p->countdown = kPanCountdown;
    return p;
}
