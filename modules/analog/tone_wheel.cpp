// The tone wheel: process-wide waves and contact envelopes, the key-state
// machine, the footage controls and the state text.
#include "modules/analog/tone_wheel.h"

#include "modular/audio_rand.h"
#include "modules/analog/vcs.h"
#include "modules/module_support.h"

#include <cmath>
#include <mutex>
#include <string>

namespace {

// Footage ratios 1..9: 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'.
constexpr float kRatios[9] = {0.5f, 1.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f};

// Zero until fill_tables runs. Modules keep bare pointers into these tables and read them while
// processing, so nothing may rewrite or move them once a module exists.
float g_waves[4][kToneWheelWaveSize];
float g_attack[4][kToneWheelEnvelopeSize];
float g_release[4][kToneWheelEnvelopeSize];
// Lets the first caller fill the tables while concurrent callers wait, so the tables are complete
// when tone_wheel_tables returns.
std::once_flag g_tables_once;

// Envelope pairs: attack L, A, B, F, then release L, A, B, F.
constexpr int kEnvelopePairs[4][8] = {
    {60, 83, 153, 60, 48, 83, 153, 60},
    {314, 113, 113, 500, 164, 113, 113, 200},
    {511, 133, 93, 1000, 300, 133, 93, 300},
    {511, 153, 73, 1700, 350, 153, 73, 400},
};
// Waves: harmonics and factor.
constexpr struct {
    // Harmonic j gets the amplitude factor / j relative to the fundamental. Wave 0 therefore adds
    // a second harmonic of 0.01, while wave 3 has 1, 1/2, 1/3, 1/4 and 1/5.
    int harmonics;
    float factor;
} kWaves[4] = {{2, 0.02f}, {2, 0.3f}, {4, 0.8f}, {5, 1.0f}};

// The envelopes are drawn in a fixed order, attack before release for each pair, because each one
// uses up random numbers. Another order would give different tables from the same random sequence.
// The waves draw none.
void fill_tables()
{
    for (int k = 0; k < 4; ++k) {
        const int* p = kEnvelopePairs[k];
        make_attack_envelope(p[0], p[1], p[2], p[3], g_attack[k]);
        make_release_envelope(p[4], p[5], p[6], p[7], g_release[k]);
    }
    for (int k = 0; k < 4; ++k)
        make_wheel_wave(kWaves[k].harmonics, kWaves[k].factor, g_waves[k]);
}

// A uniform number in [0, 1): rand() * 2^-31.
float uniform()
{
    return static_cast<float>(static_cast<double>(audio_rand()) * 0x1p-31);
}

// Contact runs (the contact almost closed) alternate with bounce runs (a
// random value between the ramp and full) over the first `length` entries,
// then the rest is full (attack) or open (release); a one-pole low-pass
// smooths the whole table.
void make_envelope(bool attack, int length, int bounce, int contact, int frequency, float* table)
{
    if (length > kToneWheelEnvelopeSize)
        length = kToneWheelEnvelopeSize;
    // k is the number of entries still to come after the current one, so a run writes k + 1
    // entries: k = 3 writes at 3, 2, 1 and 0. Both tables begin with a contact run.
    int k = static_cast<int>(uniform() * static_cast<float>(contact) + 1.0f);
    bool in_contact = true;
    for (int i = 0; i < length; ++i) {
        if (in_contact) {
            table[i] = 1.0f - 0.005f * uniform();
            if (k == 0) {
                k = static_cast<int>(uniform() * static_cast<float>(bounce) + 1.0f);
                in_contact = false;
            } else {
                --k;
            }
        } else {
            // The ramp f narrows the random range as the attack goes on and widens it as the
            // release does. With length 60 and i = 15, f is 0.25: an attack entry lies between
            // 0.25 and 1, a release entry between 0.75 and 1.
            const float f = static_cast<float>(i) / static_cast<float>(length);
            table[i] = attack ? f + (1.0f - f) * uniform() : 1.0f - f + f * uniform();
            if (k == 0) {
                k = static_cast<int>(uniform() * static_cast<float>(contact) + 1.0f);
                in_contact = true;
            } else {
                --k;
            }
        }
    }
    for (int i = length; i < kToneWheelEnvelopeSize; ++i)
        table[i] = attack ? 1.0f : 0.0f;
    // The share of the remaining distance covered per entry. Frequency 60 gives about 0.0085, so a
    // step takes about 117 entries to get 63% of the way; frequency 1700 gives about 0.24 and
    // leaves the bounces much sharper.
    const float g = static_cast<float>(frequency) * 0.00014247574f;
    // The filter starts from the state the contact is leaving: open for an attack, closed for a
    // release. Starting elsewhere would make the envelope jump at its first entry.
    float y = attack ? 0.0f : 1.0f;
    for (int i = 0; i < kToneWheelEnvelopeSize; ++i) {
        y = y + g * (table[i] - y);
        table[i] = y;
    }
}

t_tone_wheel* as_wheel(t_module* m)
{
    return static_cast<t_tone_wheel*>(m);
}

bool valid_range_id(int id)
{
    return id >= 1 && id <= 18;
}

// The contact delays: 0..1023 samples.
int random_delay()
{
    // Keeps the top 10 bits of a 31-bit number: the largest, 2^31 - 1, gives 1023.
    return static_cast<int>(audio_rand() >> 21);
}

// The sample's oscillator step: the frequency step when due (on the first
// running sample of the block and every 201st after it), then the phase.
struct t_runner {
    // Works on copies of the module's pitch, increment and phase for one block; tone_wheel_process
    // writes increment and phase back at the end. The countdown starts at 0, so the first call to
    // run computes the frequency.
    const float* pitch_in;
    float pitch_mod, pitch, sample_rate;
    float increment, phase;
    int countdown;

    float run(const float* wave, int i)
    {
        if (countdown == 0) {
            // The exponent is in octaves above 1 Hz, and the result is converted from Hz to table
            // entries per sample. With no pitch input and pitch 8.03133 the tone is about 261.6
            // Hz, which at 48000 Hz is about 22.3 entries per sample.
            increment = fast_exp2(pitch_mod * pitch_in[i] + pitch) * 4096.0f / sample_rate;
            // An infinite or NaN step would spoil the phase, which carries over into later samples
            // and blocks. With 0 the phase stands still until the next frequency step.
            if (!std::isfinite(increment))
                increment = 0.0f;
            countdown = kToneWheelStepInterval;
        }
        --countdown;
        float next = phase + increment;
        // The negated comparison also sends a NaN to the wrap. The phase must end up in 0 <= phase
        // < 4096, because the next lines store it and truncate it to a table index without
        // interpolation.
        if (!(next < 4096.0f))
            next = wrap_table_phase(next);
        phase = next;
        return wave[static_cast<int>(next)];
    }
};

// The comparison is made in double on purpose to keep in mind: the float nearest 0.1 is slightly
// above the double 0.1, so a gate of exactly 0.1f counts as down. A NaN gate counts as up.
inline bool key_down(float gate)
{
    return static_cast<double>(gate) > 0.1;
}

// Steady stretches are handled by the two inner loops; a sample where the gate changes, or any
// sample of a transition, goes through the single-sample step below them. The delays and the
// envelope index live in the module, so a transition can span blocks.
void tone_wheel_process(t_module* m, int n)
{
    t_tone_wheel* s = as_wheel(m);
    if (!m->buffers)
        return;
    // The buffers hold the inputs first, then the output: 0 is the gate, 1 the pitch, 2 the tone.
    const float* gate = m->buffers[0].samples;
    float* out = m->buffers[2].samples;
    t_runner r{m->buffers[1].samples, s->pitch_mod, s->pitch, s->sample_rate, s->increment, s->phase, 0};
    const float* wave = s->wave;
    int state = s->key_state;
    int i = 0;
    while (i < n) {
        // The two steady states run in tight loops.
        if (state == tone_wheel_silent) {
            // The oscillator is not run here, so its phase stays frozen and the next key press
            // continues from that point.
            while (i < n && !key_down(gate[i]))
                out[i++] = 0.0f;
            if (i == n)
                break;
        } else if (state == tone_wheel_sounding) {
            while (i < n && key_down(gate[i])) {
                out[i] = r.run(wave, i);
                ++i;
            }
            if (i == n)
                break;
        }
        float y;
        if (key_down(gate[i])) {
            const float w = r.run(wave, i);
            if (state == tone_wheel_silent) {
                // The press sample itself is silent and is not counted in the delay. With a delay
                // of 5, six silent samples precede the first envelope entry. The oscillator
                // already runs during them.
                s->attack_delay = random_delay();
                y = 0.0f;
                state = tone_wheel_transition;
                s->envelope_index = 0;
            } else if (state == tone_wheel_transition) {
                if (s->attack_delay > 0) {
                    y = 0.0f;
                    // The index is shared by both envelopes. A key pressed again at release entry
                    // 100, with no attack delay left, goes on at attack entry 100 instead of
                    // starting over.
                    --s->attack_delay;
                } else if (s->envelope_index <= kToneWheelEnvelopeSize - 1) {
                    y = w * s->attack[s->envelope_index++];
                } else {
                    // Reached when the index is 512, one past the last entry. From here the tone
                    // is passed unscaled.
                    y = w;
                    state = tone_wheel_sounding;
                }
            } else {
                y = w;
            }
        } else if (state == tone_wheel_sounding) {
            // The contact opens late: this sample and the whole release delay still sound at full
            // level before the release envelope starts at entry 0.
            s->release_delay = random_delay();
            y = r.run(wave, i);
            state = tone_wheel_transition;
            s->envelope_index = 0;
        } else if (state == tone_wheel_transition) {
            if (s->release_delay > 0) {
                y = r.run(wave, i);
                // The attack delay is tested after this one: if it is still above 0, the key was
                // let go before the contact ever closed, so the note ends in silence without a
                // release envelope. The leftover count does no harm, since the next press from
                // silence draws a new one.
                --s->release_delay;
            } else if (s->envelope_index > kToneWheelEnvelopeSize - 1 || s->attack_delay > 0) {
                y = 0.0f;
                state = tone_wheel_silent;
            } else {
                y = r.run(wave, i) * s->release[s->envelope_index++];
            }
        } else {
            y = 0.0f;   // silent, or a state no key reaches
        }
        out[i++] = y;
    }
    // The countdown is not kept, so the next block begins with a new frequency step at its first
    // running sample.
    s->key_state = state;
    s->phase = r.phase;
    s->increment = r.increment;
}

// The pitch from the fine tune and the footage.
void pitch_update(t_tone_wheel* s)
{
    // Ids 1..9 and 10..18 share the nine ratios: 3 and 12 both give index 2, ratio 1.0. The id
    // must already be in 1..18. Dividing by ln 2 turns the natural logarithm into octaves.
    s->log2_ratio = std::log(kRatios[(s->range_id - 1) % 9]) / 0.693147182f;
    // Must be recomputed after every change of fine or range_id, since the oscillator reads just
    // this sum. For 16' the ratio 0.5 gives -1 octave, so 7.03133 with fine at 0.
    s->pitch = s->fine + s->log2_ratio + 8.03133f;
}

void select_pair(t_tone_wheel* s)
{
    // A number outside 0..3 stays stored but leaves the earlier tables selected, so the pointers
    // remain usable.
    if (s->switch_quality >= 0 && s->switch_quality <= 3) {
        s->attack = g_attack[s->switch_quality];
        s->release = g_release[s->switch_quality];
    }
}

void select_wave(t_tone_wheel* s)
{
    if (s->sin_quality >= 0 && s->sin_quality <= 3)
        s->wave = g_waves[s->sin_quality];
}

void apply_fine(t_module* m, const t_position& p)
{
    const double v = p.value;
    // Position 64 is the centre. The curve is flat near it and steeper outwards: 0 gives about
    // -0.25 octave (3 semitones down) and 127 about +0.245. The halves are computed apart because
    // pow of a negative base with exponent 1.3 is NaN.
    as_wheel(m)->fine = static_cast<float>(v >= 64.0 ? std::pow((v - 64.0) * 0.036375, 1.3) / 12.0
                                                     : -std::pow((64.0 - v) * 0.036375, 1.3) / 12.0);
    pitch_update(as_wheel(m));
}
int report_fine(t_module* m)
{
    const double fine = as_wheel(m)->fine;
    const double exponent = 0.7692f;
    // Inverts apply_fine: 0.7692 is about 1 / 1.3 and 27.4914 is 1 / 0.036375. Both halves land
    // about 0.4 above the position that was set, 127.4 for 127, so small rounding errors do not
    // reach down to the next lower whole number.
    return double_to_int(fine >= 0.0 ? std::pow(12.0 * fine, exponent) * 27.491408934707906 + 64.4
                                     : 64.4 - std::pow(-12.0 * fine, exponent) * 27.491408934707906);
}

// A footage outside 1..18 would read past the ratios: it is ignored.
void apply_range_id(t_module* m, const t_position& p)
{
    if (!valid_range_id(p.whole))
        return;
    as_wheel(m)->range_id = p.whole;
    pitch_update(as_wheel(m));
}
int report_range_id(t_module* m)
{
    return as_wheel(m)->range_id;
}
// Stores the id without touching the pitch; tone_wheel_after_read recomputes it. A refused id
// leaves the current footage in place.
void read_range_id(t_module* m, const std::string& value)
{
    const int id = state_atoi(value);
    if (valid_range_id(id))
        as_wheel(m)->range_id = id;
}

void apply_switch(t_module* m, const t_position& p)
{
    as_wheel(m)->switch_quality = p.whole;
    select_pair(as_wheel(m));
}
void apply_sin_quality(t_module* m, const t_position& p)
{
    as_wheel(m)->sin_quality = p.whole;
    select_wave(as_wheel(m));
}
void apply_pitch_mod(t_module* m, const t_position& p)
{
    // Needs no further update: tone_wheel_process copies it at the start of each block.
    as_wheel(m)->pitch_mod = p.value;
}
void apply_noise(t_module* m, const t_position& p)
{
    as_wheel(m)->noise = p.value;
}
// Used by the noise and pitch_mod rows, which report 1 whatever is stored; the stored values
// themselves go through the state text.
int report_one(t_module*)
{
    return 1;
}

// The footage buttons: the player switches the previous button off (posted
// first), then the button's footage is selected.
template <int Index>
void apply_footage(t_module* m, const t_position&)
{
    t_tone_wheel* s = as_wheel(m);
    // Has to come before range_id is overwritten, as it needs the old id. Going from 12 to 14
    // posts 0 for 12; pressing 12 again posts 1 for 12, so the button stays on.
    if (m->commit && m->gui)
        m->gui->PushInt(m, s->range_id, s->range_id == Index ? 1 : 0);
    s->range_id = Index;
    pitch_update(s);
}
template <int Index>
int report_footage(t_module* m)
{
    // A footage chosen by value, 1..9, matches no button, so all nine report 0.
    return as_wheel(m)->range_id == Index ? 1 : 0;
}
template <int Index>
constexpr t_param_row footage_row()
{
    // The row has no name and no state functions: the range_id row already saves and restores the
    // selection.
    return {Index, nullptr, apply_footage<Index>, report_footage<Index>, nullptr, nullptr};
}

void tone_wheel_after_read(t_module* m, int)
{
    // Reading state sets plain fields, so the pitch and the table pointers are derived from them
    // here, whatever order the lines came in.
    t_tone_wheel* s = as_wheel(m);
    pitch_update(s);
    select_pair(s);
    select_wave(s);
}

// Row order is the order of the reports after state text (1, 2, the
// buttons, 3, 4, 6, 5) and of the state lines.
constexpr t_param_row kRows[] = {
    {1, "fine_tune", apply_fine, report_fine, write_float<&t_tone_wheel::fine>, read_float<&t_tone_wheel::fine>},
    {2, "range_id", apply_range_id, report_range_id, write_int<&t_tone_wheel::range_id>, read_range_id},
    footage_row<10>(),
    footage_row<11>(),
    footage_row<12>(),
    footage_row<13>(),
    footage_row<14>(),
    footage_row<15>(),
    footage_row<16>(),
    footage_row<17>(),
    footage_row<18>(),
    {3, "switch", apply_switch, report_int_field<&t_tone_wheel::switch_quality>,
     write_int<&t_tone_wheel::switch_quality>, read_int<&t_tone_wheel::switch_quality>},
    {4, "sin_quality", apply_sin_quality, report_int_field<&t_tone_wheel::sin_quality>,
     write_int<&t_tone_wheel::sin_quality>, read_int<&t_tone_wheel::sin_quality>},
    {6, "noise", apply_noise, report_one, write_float<&t_tone_wheel::noise>, read_float<&t_tone_wheel::noise>},
    {5, "pitch_mod", apply_pitch_mod, report_one, write_float<&t_tone_wheel::pitch_mod>,
     read_float<&t_tone_wheel::pitch_mod>},
};

}  // namespace

void make_wheel_wave(int n, float a, float* table)
{
    // s sums the squared amplitudes relative to the fundamental, and dividing by its root gives
    // every wave the same RMS level. For wave 3, s is about 1.464 and d about 0.207. With n = 1
    // the loop is skipped and the result is a plain sine.
    float s = 1.0f;
    for (int j = 2; j <= n; ++j) {
        const float h = a / static_cast<float>(j);
        s = s + h * h;
    }
    const float d = 1.0f / (4.0f * std::sqrt(s));
    for (int i = 0; i < kToneWheelWaveSize; ++i) {
        // The factor is 2 pi / 4096, so the table holds exactly one cycle and the phase can wrap
        // from its end to its start without a jump.
        const float theta = 0.0015339808f * static_cast<float>(i);
        float y = d * std::sin(theta);
        for (int j = 2; j <= n; ++j)
            y = y + a / static_cast<float>(j) * d * std::sin(static_cast<float>(j) * theta);
        table[i] = y;
    }
}

void make_attack_envelope(int length, int bounce, int contact, int frequency, float* table)
{
    make_envelope(true, length, bounce, contact, frequency, table);
}

void make_release_envelope(int length, int bounce, int contact, int frequency, float* table)
{
    make_envelope(false, length, bounce, contact, frequency, table);
}

void tone_wheel_tables()
{
    std::call_once(g_tables_once, fill_tables);
}

const float* tone_wheel_wave(int number)
{
    return g_waves[number];
}
const float* tone_wheel_attack(int pair)
{
    return g_attack[pair];
}
const float* tone_wheel_release(int pair)
{
    return g_release[pair];
}

namespace {

// The panel: fine, switch and waveform knobs, the drawbar footages 10 to 18
// as two columns of square buttons with their labels beside them, the
// chicken heads' dots; made once.
const char* tone_wheel_layout()
{
    // The static string keeps the returned pointer valid after the call.
    static const std::string text = [] {
        std::string t = "WIDTH 142\n";
        // The last number ties a control to its id in kRows: 3 is the switch, 4 the waveform, 1
        // the fine tune. Dots and words use 0.
        t += panel_column_line("MINI_CHICKEN_HEAD", 94, 55, 0, 3, 3);
        t += panel_column_line("MINI_CHICKEN_HEAD", 94, 94, 0, 3, 4);
        t += panel_column_line("SMALL_BLACK_KNOB", 94, 11, 0, 127, 1);
        const char* const buttons[9] = {"BROWN_SQUARE_BUTTON", "BROWN_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON",
                                        "WHITE_SQUARE_BUTTON", "BLACK_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON",
                                        "BLACK_SQUARE_BUTTON", "BLACK_SQUARE_BUTTON", "WHITE_SQUARE_BUTTON"};
        // Buttons 0..4 fill the left column and 5..8 the right, 22 apart, in the order of kRatios.
        // For k = 6 that is x 64, y 33 and id 16.
        for (int k = 0; k < 9; ++k)
            t += panel_column_line(buttons[k], k < 5 ? 20 : 64, 11 + 22 * (k < 5 ? k : k - 5), 0, 3, 10 + k);
        // Four dots around each chicken head.
        for (const int y : {55, 94}) {
            t += panel_column_line("DOT", 94, y, 0, 0, 0);
            t += panel_column_line("DOT", 101, y - 4, 0, 0, 0);
            t += panel_column_line("DOT", 108, y - 4, 0, 0, 0);
            t += panel_column_line("DOT", 115, y, 0, 0, 0);
        }
        t += panel_column_line("WORD", 100, 37, 0, 0, 0, "fine");
        t += panel_column_line("WORD", 95, 79, 0, 0, 0, "switch");
        t += panel_column_line("WORD", 90, 118, 0, 0, 0, "flute");
        t += panel_column_line("WORD", 108, 118, 0, 0, 0, "reed");
        const char* const labels[9] = {"foot16", "foot513", "foot5", "foot4", "foot223",
                                       "foot2", "foot135", "foot113", "foot1"};
        // Follows the button grid, with each label 20 to the left of its button and 5 further
        // down.
        for (int k = 0; k < 9; ++k)
            t += panel_column_line("WORD", k < 5 ? 0 : 44, 16 + 22 * (k < 5 ? k : k - 5), 0, 0, 0, labels[k]);
        return t;
    }();
    return text.c_str();
}

}  // namespace

// The catalogue entry.
constexpr t_type_control kToneWheelControls[] = {
    {"fine_tune", "Fine", "Set the fine frequency offset"},
    {"sin_quality", "Wave Type", "Set the Tone Wheel waveform"},
    {"switch", "Switch Quality", "Set the quality of the note switch"},
    {nullptr, "16'", "Set tone wheel to 16'", 10},
    {nullptr, "5' 1/3", "Set tone wheel to 5' 1/3", 11},
    {nullptr, "8'", "Set tone wheel to 8'", 12},
    {nullptr, "4'", "Set tone wheel to 4'", 13},
    {nullptr, "2' 2/3", "Set tone wheel to 2' 2/3", 14},
    {nullptr, "2'", "Set tone wheel to 2'", 15},
    {nullptr, "1' 2/3", "Set tone wheel to 1' 2/3", 16},
    {nullptr, "1' 1/3", "Set tone wheel to 1' 1/3", 17},
    {nullptr, "1'", "Set tone wheel to 1'", 18},
};
constexpr const char* kToneWheelInlets[] = {"Gate Signal", "Pitch Signal"};
constexpr const char* kToneWheelOutlets[] = {"Output Signal"};
constexpr t_type_entry kToneWheelEntry = {
    .category = "Generators",
    .name = "Tone Wheel",
    .help =
        "{{\\b Tone Wheel} \\par A tone-wheel generator for combo organs, from flute-like to reed-like "
        "tones. \\par Inlet 1 is the key gate, inlet 2 the pitch (one volt per octave). A key contact "
        "switches the tone on and off with a short random delay and a bouncing contact. \\par The "
        "panel selects the footage, the waveform and the quality of the key switch. \\par} ",
    .controls = kToneWheelControls,
    .inlets = kToneWheelInlets,
    .outlets = kToneWheelOutlets,
    .make_layout = tone_wheel_layout,
};

// The input and output counts must agree with the buffer order in tone_wheel_process and with the
// counts passed to module_new.
const t_type_record tone_wheel_type = {
    .name = "tone_wheel",
    .create = create_tone_wheel,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.process = tone_wheel_process, .set_sample_rate = keep_sample_rate<t_tone_wheel>},
    .shared = shared_rand,
    .rows = kRows,
    .state = {.width = 16, .after_read = tone_wheel_after_read},
    .keeps_silence = true,
    .block_steps = true,
    .entry = &kToneWheelEntry,
};

t_module* create_tone_wheel(const char* text)
{
    const t_creation_fields c = creation_read(tone_wheel_type, text);
    if (!c.complete())
        return nullptr;
    // Done before the module exists, so the table pointers set below already lead to finished
    // data.
    tone_wheel_tables();
    t_tone_wheel* s = module_new<t_tone_wheel>(tone_wheel_type, c.name, 2, 1);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    // Starting silent makes the first key press go through the contact delay and the attack.
    s->key_state = tone_wheel_silent;
    s->fine = 0.0f;
    // The value pitch_update would give for fine 0 and footage 12, whose ratio is 1.0; these
    // defaults have to change together.
    s->pitch = 8.03133f;
    s->log2_ratio = 0.0f;
    s->range_id = 12;
    s->noise = 0.0f;
    s->pitch_mod = 1.0f;
    s->phase = 0.0f;
    s->wave = g_waves[0];
    s->sin_quality = 0;
    s->switch_quality = 0;
    s->envelope_index = 0;
    s->attack = g_attack[0];
    s->release = g_release[0];
    s->attack_delay = 0;
    s->release_delay = 0;
    s->increment = 0.0f;
    return s;
}
