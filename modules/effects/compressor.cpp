// The compressor's detector, gain smoother and LED meters.
#include "modules/effects/compressor.h"

#include "modules/effects/effect_line.h"
#include "modules/module_support.h"

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

// Runs a side-chain compressor over blocks of samples and supplies its parameter rows, panel text
// and creator. The control input drives an envelope, the envelope's side of the threshold picks
// the attack or release coefficients, and the gain smoothed with them multiplies the input. Slider
// and knob messages pass through a law into the record, and an inverse law turns the field back
// into a position for reports. Setters that change a source value also recompute what is derived
// from it, because the loop reads only the derived fields. The loop works on local copies and
// stores its state at the end, so the next block continues from there.
void time_pair(float sample_rate, float time, float* o, float* m)
{
    *o = static_cast<float>(6.283185307179586 / (static_cast<double>(time) * static_cast<double>(sample_rate)));
    *m = *o - 1.0f;
}

// Must follow each change of threshold or ratio. The loop multiplies env^(ratio - 1) by this
// factor, which together is (env / threshold)^(ratio - 1) with only one pow per sample.
void update_factor(t_compressor* c)
{
    c->threshold_factor = static_cast<float>(std::pow(static_cast<double>(c->threshold), static_cast<double>(1.0f - c->ratio)));
}

int led_clamp(int v)
{
    return v < 0 ? 0 : v > 15 ? 15 : v;
}

int position_clamp(int v)
{
    return v < 0 ? 0 : v > 127 ? 127 : v;
}

// The countdown step the meters share: true (and restarted) when the value
// before the decrement was negative.
bool countdown(int& counter, int restart)
{
    // The test sees the value before the decrement, so the period is restart + 2 calls: from 20,
    // the calls that see 20 down to 0 return false and the one that sees -1 returns true, the
    // 22nd.
    const int previous = counter--;
    if (previous >= 0)
        return false;
    counter = restart;
    return true;
}

}  // namespace

void compressor_run(t_compressor* c, const float* in, const float* control, float* out, int n,
                    void (*report)(t_module* m, int index, int value))
{
    const float e = c->detector_e, e1 = c->detector_e1;
    // in_gain is folded into the detector's input weight, so the envelope is compared with the
    // threshold after the input gain.
    const float k = c->in_gain * e;
    // The small offset keeps a zero envelope out of the attack branch when the threshold is 0,
    // where pow would get base 0 with a negative exponent.
    const float thr = c->threshold + 1e-7f;
    const double x1 = static_cast<double>(c->ratio - 1.0f);
    const float b = c->meter_b, b1 = c->meter_b1;
    // The record's fields in locals (the output's stores could alias them as
    // far as the compiler knows); they are stored back before a report.
    const float threshold_factor = c->threshold_factor;
    const float attack_o = c->attack_o, attack_m = c->attack_m, release_o = c->release_o, release_m = c->release_m;
    const bool on = c->on != 0, level_in_out = c->level_in_out != 0;
    // out_gain * in_gain * x * t multiplies from the left: the first product
    // is the same for every sample.
    const float gains = c->out_gain * c->in_gain, out_gain = c->out_gain;
    float level_meter = c->level_meter, gain_meter = c->gain_meter;
    int level_countdown = c->level_countdown, gain_countdown = c->gain_countdown,
        report_countdown = c->report_countdown;
    float env = c->envelope, t = c->gain, o = c->active_o, m = c->active_m;
    int phase = c->phase;
    for (int i = 0; i < n; ++i) {
        // One-pole smoothing: subtracting (e - 1) * env is the same as adding (1 - e) * env. At
        // 48000 Hz e is about 0.524, so each sample keeps about 0.476 of the old envelope.
        env = k * std::fabs(control[i]) - e1 * env;
        if (countdown(level_countdown, 20))
            level_meter = b * env + b1 * level_meter;
        const int a = env >= thr ? 1 : 2;
        // The coefficients are loaded only when the side of the threshold changes. An attack or
        // release time set while the phase holds therefore takes effect at the next crossing.
        if (a != phase) {
            o = a == 1 ? attack_o : release_o;
            m = a == 1 ? attack_m : release_m;
            phase = a;
        }
        // Above the threshold the gain heads for (env / threshold)^(ratio - 1). With threshold
        // 0.1, ratio 0.5 and env 0.4 that is 4^-0.5 = 0.5: 12 dB over gives 6 dB of reduction.
        // Below it the target is 1.
        if (phase == 1)
            t = o * (static_cast<float>(std::pow(static_cast<double>(env), x1)) * threshold_factor) - m * t;
        else
            t = o - m * t;
        if (countdown(gain_countdown, 20))
            gain_meter = b * t + b1 * gain_meter;
        // Switched out, the signal still gets out_gain but neither in_gain nor t. The envelope and
        // gain keep running meanwhile, so switching in resumes with a gain that already follows
        // the control signal.
        const float y = on ? gains * in[i] * t : out_gain * in[i];
        if (countdown(level_countdown, 20))
            level_meter = b * (level_in_out ? env : std::fabs(y)) + b1 * level_meter;
        // Stored only after in[i] and control[i] have been read, so out may be the same buffer as
        // either input.
        out[i] = y;
        if (countdown(report_countdown, 2000)) {
            // During report the envelope, gain, active pair and phase in the record are still
            // those from the start of the call. Whatever report writes to the fields stored back
            // below is overwritten, so it must not try to change them.
            c->level_meter = level_meter;
            c->gain_meter = gain_meter;
            c->level_countdown = level_countdown;
            c->gain_countdown = gain_countdown;
            c->report_countdown = report_countdown;
            // trunc first, then the offset (in double: no int overflow).
            const double decibels = 6.666666666666666 * std::log10(static_cast<double>(level_meter + 1e-7f));
            // One step is 3 dB and 10 stands for level 1. Truncating toward zero before the offset
            // makes the step at 10 cover both sides: +2 dB gives 0.67 and -2 dB gives -0.67, both
            // 0, so both show 10. Level 0 gives -46 + 10, held at 0.
            const int level = led_clamp(effect_trunc(std::trunc(decibels) + 10.0));
            if (level != c->level_led) {
                // Recorded even when report is null, so a dropped change is not sent again later.
                c->level_led = level;
                if (report)
                    report(c, 10, level);
            }
            // One step is 2 dB of reduction: gain 0.5 gives 3.01 and shows 3, gain 1 shows 0. The
            // added 1e-7 keeps the logarithm finite at gain 0.
            const int gain = led_clamp(effect_trunc(-10.0 * std::log10(static_cast<double>(gain_meter + 1e-7f))));
            if (gain != c->gain_led) {
                c->gain_led = gain;
                if (report)
                    report(c, 8, gain);
            }
        }
    }
    c->level_meter = level_meter;
    c->gain_meter = gain_meter;
    c->level_countdown = level_countdown;
    c->gain_countdown = gain_countdown;
    c->report_countdown = report_countdown;
    c->envelope = env;
    c->gain = t;
    c->active_o = o;
    c->active_m = m;
    c->phase = phase;
}

namespace {

t_compressor* as_compressor(t_module* m) { return static_cast<t_compressor*>(m); }

// Without a panel the change is dropped; the loop has already recorded it as reported, so a panel
// connected later gets a value from here only at the next change.
void post_led(t_module* m, int index, int value)
{
    if (m->gui)
        m->gui->PushInt(m, index, value);
}

void compressor_process(t_module* m, int n)
{
    if (m->buffers)
        compressor_run(as_compressor(m), m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples, n,
                       post_led);
}

// In decibels this is 40 * (v / 92 - 1): position 0 gives 0.01 (-40 dB), 92 gives 1, and 127 gives
// about 5.77 (+15 dB). No position gives a gain of 0.
float law_gain(float v)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(2.0f * (0.010869565f * v - 1.0f))));
}

// Inverse of law_gain; the 0.5 rounds to the nearest position. Gain 1 gives 92.5, truncated to 92.
int law_gain_position(float gain)
{
    return position_clamp(effect_trunc((0.5 * std::log10(static_cast<double>(gain)) + 1.0) * 92.0 + 0.5));
}

// Four decades over the travel: position 0 gives 0.001 and 127 gives 10, so -60 to +20 dB.
float law_threshold(float v)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(0.031496063f * v))) * 0.001f;
}

// 31.75 is 127 / 4, positions per decade. Threshold 1 lies three decades up, 95.25 + 0.5, and
// reports 95.
int law_threshold_position(float threshold)
{
    return position_clamp(effect_trunc(31.75 * std::log10(static_cast<double>(999.99994f * threshold)) + 0.5));
}

float law_ratio(float v)
{
    const float x = 0.018181818f * v;
    return 1.0f / (x * x * x * x + 1.0f);
}

// Solves law_ratio for v: ratio 0.5 gives 55 * 1^0.25 + 0.5 and reports 55.
int law_ratio_position(float ratio)
{
    return position_clamp(effect_trunc(55.0 * std::pow(static_cast<double>(1.0f / ratio - 1.0f), 0.25) + 0.5));
}

// Squared travel from 0.1 ms to 50.1 ms; position 64 gives about 12.8 ms. The added minimum keeps
// the time above 0, which time_pair divides by.
float law_attack(float v)
{
    const float x = v / 127.0f;
    return x * x * 0.05f + 0.0001f;
}

int law_attack_position(float attack)
{
    return position_clamp(effect_trunc(127.0 * std::sqrt(static_cast<double>(20.0f * (attack - 0.0001f))) + 0.5));
}

// The same shape as the attack law, from 10 ms to 9.01 s; position 64 gives about 2.3 s.
float law_release(float v)
{
    const float x = v / 127.0f;
    return x * x * 9.0f + 0.01f;
}

int law_release_position(float release)
{
    return position_clamp(effect_trunc(127.0 * std::sqrt(static_cast<double>(0.11111111f * (release - 0.01f))) + 0.5));
}

// The field is a template argument, so each gain gets its own plain function for the row table. A
// position that effect_position refuses leaves the field as it was.
template <float t_compressor::*Gain>
void apply_gain(t_module* m, const t_position& p)
{
    float v;
    if (effect_position(p, &v))
        as_compressor(m)->*Gain = law_gain(v);
}
template <float t_compressor::*Gain>
int report_gain(t_module* m)
{
    return law_gain_position(as_compressor(m)->*Gain);
}
void apply_threshold(t_module* m, const t_position& p)
{
    float v;
    if (!effect_position(p, &v))
        return;
    as_compressor(m)->threshold = law_threshold(v);
    update_factor(as_compressor(m));
}
int report_threshold(t_module* m)
{
    return law_threshold_position(as_compressor(m)->threshold);
}
void apply_ratio(t_module* m, const t_position& p)
{
    float v;
    if (!effect_position(p, &v))
        return;
    as_compressor(m)->ratio = law_ratio(v);
    update_factor(as_compressor(m));
}
int report_ratio(t_module* m)
{
    return law_ratio_position(as_compressor(m)->ratio);
}
// The button is a bypass, so its position is the reverse of the field: 0 switches the compressor
// in, anything else takes it out. report_on_off turns it back with 1 - on, which holds while on is
// 0 or 1.
void apply_on_off(t_module* m, const t_position& p)
{
    float v;
    if (effect_position(p, &v))
        as_compressor(m)->on = v == 0.0f ? 1 : 0;
}
int report_on_off(t_module* m)
{
    return 1 - as_compressor(m)->on;
}
// The seconds and the pair must change together, since reports read the one and the loop the
// other. 0.0001 s at 48000 Hz gives o = 1.309 and m = 0.309; the smoothing settles only while o
// stays below 2, that is, while seconds * rate is above pi.
void set_attack(t_compressor* c, float seconds)
{
    c->attack = seconds;
    time_pair(c->sample_rate, seconds, &c->attack_o, &c->attack_m);
}
void set_release(t_compressor* c, float seconds)
{
    c->release = seconds;
    time_pair(c->sample_rate, seconds, &c->release_o, &c->release_m);
}
void apply_attack(t_module* m, const t_position& p)
{
    float v;
    if (effect_position(p, &v))
        set_attack(as_compressor(m), law_attack(v));
}
int report_attack(t_module* m)
{
    return law_attack_position(as_compressor(m)->attack);
}
void apply_release(t_module* m, const t_position& p)
{
    float v;
    if (effect_position(p, &v))
        set_release(as_compressor(m), law_release(v));
}
int report_release(t_module* m)
{
    return law_release_position(as_compressor(m)->release);
}
// Reversed like the bypass button: position 0 selects the detector level, any other the output
// level.
void apply_level_in_out(t_module* m, const t_position& p)
{
    float v;
    if (effect_position(p, &v))
        as_compressor(m)->level_in_out = v == 0.0f ? 1 : 0;
}
int report_level_in_out(t_module* m)
{
    return 1 - as_compressor(m)->level_in_out;
}

// State text: threshold and ratio keep the factor, times their pair; a time
// at or below 0 (an infinite coefficient) is held at the shortest the
// controls give.
template <float t_compressor::*Field>
void read_level(t_module* m, const std::string& value)
{
    float v;
    if (!state_read_float(value, &v))
        return;
    // Taken as written, without the limits the knob law imposes. As both threshold and ratio
    // refresh the factor, it is right after the second of them whatever their order in the text.
    as_compressor(m)->*Field = v;
    update_factor(as_compressor(m));
}
void read_attack(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v))
        set_attack(as_compressor(m), v > 0.0f ? v : kCompressorMinAttack);
}
void read_release(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v))
        set_release(as_compressor(m), v > 0.0f ? v : kCompressorMinRelease);
}

void compressor_after_read(t_module* m, int)
{
    // The list follows the order of kRows. A new row needs its index here too, or its restored
    // value is not reported by this function.
    if (m->commit)
        for (int index : {1, 2, 3, 4, 6, 7, 5, 9})
            report_parameter(m, index);
}

// Every message kind reaches the laws (effect_position).
using T = t_compressor;
constexpr int kAny = row_any_kind | row_quiet;
// The indices are also those the panel layout gives its controls, so the two must change together.
// 8 and 10 have no row: they are the LED chains, which only the loop sets.
constexpr t_param_row kRows[] = {
    {1, "in_gain", apply_gain<&T::in_gain>, report_gain<&T::in_gain>, write_float<&T::in_gain>, read_float<&T::in_gain>,
     kAny},
    {2, "out_gain", apply_gain<&T::out_gain>, report_gain<&T::out_gain>, write_float<&T::out_gain>,
     read_float<&T::out_gain>, kAny},
    {3, "threshold", apply_threshold, report_threshold, write_float<&T::threshold>, read_level<&T::threshold>, kAny},
    {4, "ratio", apply_ratio, report_ratio, write_float<&T::ratio>, read_level<&T::ratio>, kAny},
    {6, "attack", apply_attack, report_attack, write_float<&T::attack>, read_attack, kAny},
    {7, "release", apply_release, report_release, write_float<&T::release>, read_release, kAny},
    {5, "on_off", apply_on_off, report_on_off, write_int<&T::on>, read_int<&T::on>, kAny},
    {9, "level_in_out", apply_level_in_out, report_level_in_out, write_int<&T::level_in_out>,
     read_int<&T::level_in_out>, kAny},
};

}  // namespace

namespace {

// The digits of a scale number as label words, one WORD per digit and
// "minus" for a sign, 5 pixels apart from x on.
void scale_number(std::string& t, int number, int x, int y)
{
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // The sign comes first and takes the same 5 pixels as a digit: -18 at x 160 puts "minus" at
    // 160, "1" at 165 and "8" at 170.
    for (const char c : std::to_string(number)) {
        t += panel_column_line("WORD", x, y, 0, 1, 0, c == '-' ? "minus" : kDigits[c - '0']);
        x += 5;
    }
}

// A gain slider's scale: its two label words under the slider, then from
// the top five marks (a dark tick and its dB label 3 pixels above it,
// right-aligned on db) with a light tick after each of the first four.
void gain_scale(std::string& t, int gain_x, const char* end, int end_x, int tick_x, int db_x)
{
    t += panel_column_line("WORD", gain_x, 126, 0, 1, 0, "gain");
    t += panel_column_line("WORD", end_x, 126, 0, 0, 0, end);
    struct t_mark {
        int y;
        std::initializer_list<const char*> words;   // before "db"
        int light_y;                                // 0: no light tick after it
    };
    // The word lists are views of arrays that live as long as marks does, so a copied t_mark must
    // not outlive this function.
    const t_mark marks[] = {{20, {"6"}, 32}, {44, {"0"}, 54}, {62, {"minus", "6"}, 71},
                            {85, {"minus", "2", "0"}, 98}, {103, {"minus", "6", "0"}, 0}};
    for (const t_mark& m : marks) {
        t += panel_column_line("DARK_TICK", tick_x, m.y, 0, 0, 0);
        // Starts far enough left for the last word to end at db_x: with db_x 15, "minus 2 0"
        // begins at 0 and "6" at 10.
        int x = db_x - 5 * static_cast<int>(m.words.size());
        for (const char* w : m.words) {
            t += panel_column_line("WORD", x, m.y - 3, 0, 0, 0, w);
            x += 5;
        }
        t += panel_column_line("WORD", db_x, m.y - 3, 0, 0, 0, "db");
        if (m.light_y)
            t += panel_column_line("LIGHT_TICK", tick_x, m.light_y, 0, 0, 0);
    }
}

// Gain sliders, threshold, ratio, attack and release, bypass and in/out
// buttons, the reduction and level light chains with their scales; made once.
const char* compressor_layout()
{
    // Built on the first call and not changed afterwards, so the pointer returned below stays
    // valid for later callers.
    static const std::string text = [] {
        std::string t = "WIDTH 280\n";
        t += panel_column_line("SLIDER", 32, 4, 0, 127, 1, "120");
        t += panel_column_line("SLIDER", 87, 4, 0, 127, 2, "120");
        t += panel_column_line("MEDIUM_BLUE_KNOB", 180, 10, 0, 127, 3);
        t += panel_column_line("MEDIUM_BLUE_KNOB", 225, 10, 0, 127, 4);
        t += panel_column_line("SMALL_BLACK_KNOB", 185, 60, 0, 127, 6);
        t += panel_column_line("SMALL_BLACK_KNOB", 230, 60, 0, 127, 7);
        t += panel_column_line("MINI_ROUNDED_BUTTON", 195, 100, 0, 2, 5);
        t += panel_column_line("MINI_ROUNDED_BUTTON", 195, 115, 0, 2, 9);
        t += panel_column_line("GROUP_LEDS_REDUCTION", 115, 12, 0, 11, 8, "11", "true");
        t += panel_column_line("GROUP_LEDS_LEVEL", 145, 12, 0, 11, 10, "11", "true");
        t += panel_column_line("WORD", 150, 4, 0, 1, 0, "level");
        t += panel_column_line("WORD", 121, 4, 0, 1, 0, "att");
        t += panel_column_line("WORD", 183, 49, 0, 1, 0, "threshold");
        t += panel_column_line("WORD", 236, 49, 0, 1, 0, "ratio");
        t += panel_column_line("WORD", 186, 85, 0, 1, 0, "attack");
        t += panel_column_line("WORD", 231, 85, 0, 1, 0, "release");
        t += panel_column_line("WORD", 210, 103, 0, 1, 0, "bypass");
        t += panel_column_line("WORD", 210, 117, 0, 1, 0, "source");
        // Attenuation (th, 2 ... 20) and level (-18 ... 20) scales, bottom to
        // top, 11 pixels a light.
        t += panel_column_line("WORD", 130, 125, 0, 1, 0, "th");
        // Starts at 1 because "th" takes the lowest place: 2 lands at y 114 and 20 at y 15, level
        // with the top of the other scale.
        for (int k = 1; k <= 10; ++k)
            scale_number(t, 2 * k, 130, 125 - 11 * k);
        constexpr int kLevels[11] = {-18, -15, -12, -9, -6, -3, 0, 3, 6, 9, 20};
        for (int k = 0; k < 11; ++k)
            scale_number(t, kLevels[k], 160, 125 - 11 * k);
        gain_scale(t, 29, "in", 46, 26, 15);
        gain_scale(t, 77, "out", 95, 81, 70);
        return t;
    }();
    return text.c_str();
}

}  // namespace

// The catalogue entry.
constexpr t_type_control kCompressorControls[] = {
    {"in_gain", "In Gain", "Set the input gain"},
    {"out_gain", "Out Gain", "Set the output gain"},
    {"threshold", "Threshold", "Set the compressor threshold"},
    {"ratio", "Ratio", "Set the compression ratio"},
    {"on_off", "On/Off", "Switch the compressor in/out"},
    {"attack", "Attack", "Set the attack time of the detection unit"},
    {"release", "Release", "Set the release time of the detection unit"},
    {"level_in_out", "Level In/Out", "Toggle the display between input and output level"},
};
constexpr const char* kCompressorInlets[] = {"Input Signal", "Input Control Signal"};
constexpr const char* kCompressorOutlets[] = {"Output Signal"};
constexpr t_type_entry kCompressorEntry = {
    .category = "Effects",
    .name = "Compressor",
    .help =
        "{{\\b Compressor} \\par A standard compressor: the signal on inlet 1 is compressed when the "
        "control signal on inlet 2 exceeds the threshold, by the ratio set on the panel. Attack is "
        "the time to attenuate after the threshold is reached, release the time to restore the gain "
        "after the control signal falls below it. The in-gain and out-gain sliders set the levels "
        "before and after; a bypass switch takes the unit out of the chain, and an input/output "
        "switch chooses what the level display shows.\\par} ",
    .controls = kCompressorControls,
    .inlets = kCompressorInlets,
    .outlets = kCompressorOutlets,
    .make_layout = compressor_layout,
};

// The input and output counts must agree with those passed to module_new and with
// compressor_process, which takes buffers 0 and 1 as inputs and 2 as the output.
const t_type_record compressor_type = {
    .name = "compressor",
    .create = create_compressor,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.process = compressor_process},
    .shared = shared_gui,
    .rows = kRows,
    .state = {.width = 14, .after_read = compressor_after_read},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = true,
    .entry = &kCompressorEntry,
};

t_module* create_compressor(const char* text)
{
    const t_creation_fields s = creation_read(compressor_type, text);
    // Refused before anything is allocated; the coefficients below divide by the rate.
    if (!s.complete() || !valid_rate(s.rate))
        return nullptr;
    t_compressor* c = module_new<t_compressor>(compressor_type, s.name, 2, 1);
    if (!c)
        return nullptr;
    const float sample_rate = s.rate;
    c->sample_rate = sample_rate;
    c->on = 0;
    c->in_gain = c->out_gain = 0.0f;
    c->threshold = 1.0f;
    c->ratio = 1.0f;
    // Equals threshold^(1 - ratio) for the two values above, so update_factor need not run here.
    c->threshold_factor = 1.0f;
    c->attack = c->release = 0.005f;
    time_pair(sample_rate, c->attack, &c->attack_o, &c->attack_m);
    time_pair(sample_rate, c->release, &c->release_o, &c->release_m);
    c->gain = 1.0f;
    c->detector_e = static_cast<float>(25132.741228718343 / static_cast<double>(sample_rate));
    c->detector_e1 = c->detector_e - 1.0f;
    c->active_o = c->detector_e;
    c->active_m = c->detector_e1;
    c->envelope = 0.0f;
    // Matches neither side of the threshold, so the first sample loads the attack or release pair
    // in place of the active values set above.
    c->phase = 0;
    c->level_in_out = 0;
    c->meter_b = static_cast<float>(314.1592653589793 / (0.05 * static_cast<double>(sample_rate)));
    // Here the weight of the old value is 1 - b and is added, whereas the detector and gain pairs
    // hold e - 1 and subtract it. Mixing the two forms would flip the sign of the feedback.
    c->meter_b1 = 1.0f - c->meter_b;
    c->level_meter = c->gain_meter = 0.0f;
    c->level_countdown = c->gain_countdown = 20;
    c->report_countdown = 2000;
    // Outside the 0..15 the loop produces, so the first report of each meter always counts as a
    // change.
    c->level_led = c->gain_led = -1;
    return c;
}
