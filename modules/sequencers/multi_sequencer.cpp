// The multi sequencer on the step sequencer core.
//
// The core's two variant words are the gate's timer: variant_words[0] the
// pulses since the gate last fired, variant_words[1] the pulses it stays high.
// Pattern line step words (after the core's two): sixteen step words, step s
// holding its note in bits 24..31, its fine tuning in 16..23, (int)(128 *
// delay) in 8..15 and (int)(127 * velocity) in 0..7; then the gate word, bit
// 31 - 2s for step s's gate and 30 - 2s for its slide. A new pattern is
// "p 7f fff " + 16 x "3c3f0063 " + "0 ".
#include "modules/sequencers/multi_sequencer.h"

#include "modules/sequencers/sequencer_entry.h"
#include "modules/sequencers/step_sequencer_run.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace {

// The gate word follows the sixteen step words, at index kSeqSteps.
constexpr int kStepWords = kSeqSteps + 1;
constexpr int kWordBits = 15;   // the pitch word: note, fine << 7, display << 14

t_multi_sequencer* as_multi(t_step_sequencer* s) { return static_cast<t_multi_sequencer*>(s); }
const t_multi_sequencer* as_multi(const t_step_sequencer* s) { return static_cast<const t_multi_sequencer*>(s); }

float& gate_count(t_step_sequencer* s) { return s->variant_words[0]; }
float& gate_length(t_step_sequencer* s) { return s->variant_words[1]; }

// Panel codes go through here to the edited pattern, while playing reads steps[playing_pattern]
// directly, so editing one pattern does not disturb another that is sounding.
t_multi_step& edited_step(t_step_sequencer* s, int d) { return as_multi(s)->steps[s->edited_pattern][d]; }

// Kept to 0..max (NaN 0), so that the panel word and the pattern bytes hold it.
float clamp_fraction(float x, float max)
{
    // The test is false for NaN, which therefore takes the 0 branch along with negatives. Delays
    // are held to kMultiDelayMax and velocities to 1.
    return x > 0.0f ? std::min(x, max) : 0.0f;
}

int clamp_7bit(int x)
{
    return std::clamp(x, 0, 127);
}

// The step's pattern-line bytes of delay and velocity (a negative product 0).
int delay_byte(float d) { return std::max(0, seq_int(128.0f * d)); }
// The product is cut, not rounded: the initial velocity 0.7874 gives 99.9998 and is stored as 99,
// the 63 (hex) at the end of a new pattern's step words.
int velocity_byte(float v) { return std::max(0, seq_int(127.0f * v)); }

// The step at the playing position plays when its gate is 1; the edited
// pattern's gate button of this position shows the inverse of its setting
// until the step ends.
void multi_fire(t_step_sequencer* s)
{
    t_multi_sequencer* m = as_multi(s);
    const t_multi_step& e = m->steps[s->playing_pattern][s->position];
    // A step that does not play leaves all four outputs alone, so pitch, velocity and slide hold
    // the values of the last step that did.
    if (e.step_gate == 1) {
        m->gate_out = 1.0f;
        m->pitch_out = multi_pitch(e.step_note, e.step_fine);
        m->velocity_out = e.step_velocity;
        m->slide_out = static_cast<float>(e.step_slide);
        // A slide step's gate lasts 60 pulses, so it reaches the same point of the next step,
        // where it can join that step's gate without a gap.
        const int pulses = e.step_slide == 0 ? kMultiGatePulses : kMultiSlidePulses;
        seq_gate_fire(gate_count(s), gate_length(s), static_cast<float>(pulses));
    }
    // Posted for silent steps as well. The setting comes from the edited pattern even when a
    // different one is playing, because the panel shows the edited one.
    seq_post_int(s, multi_code_gate + s->position, edited_step(s, s->position).step_gate == 1 ? 0 : 1);
}

// Each pulse while running: the gate's timer, then the step at its output time.
void multi_pulse(t_step_sequencer* s)
{
    // The timer has to come before the fire. When a slide gate runs out on the pulse where the
    // next step fires, gate_out goes to 0 and back to 1 within this call and ends at 1; the other
    // order could cut off the new note.
    if (seq_gate_timer_ends(gate_count(s), gate_length(s)))
        as_multi(s)->gate_out = 0.0f;
    const t_multi_step& e = as_multi(s)->steps[s->playing_pattern][s->position];
    if (s->pulse == seq_delay_output_time(s, e.step_delay))
        multi_fire(s);
}

// Shows the button's real setting again after multi_fire inverted it. s->position must still be
// the ending step when this is called.
void multi_step_end(t_step_sequencer* s)
{
    seq_post_int(s, multi_code_gate + s->position, edited_step(s, s->position).step_gate == 1 ? 1 : 0);
}

// A reset: gate and slide fall; pitch and velocity keep their values.
void multi_reset_outputs(t_step_sequencer* s)
{
    // The timer's two words are not cleared. If the old gate's time runs out later, that only
    // writes 0 to a gate that is already low, and a new fire starts the timer afresh.
    as_multi(s)->gate_out = 0.0f;
    as_multi(s)->slide_out = 0.0f;
}

// The display setting is a bit inside each of the 16 pitch words, so a change to it makes all of
// them out of date on the panel.
void post_pitch_words(t_step_sequencer* s)
{
    for (int d = 0; d < kSeqSteps; ++d)
        seq_post(s, multi_code_pitch + d);
}

void multi_pattern_refresh(t_step_sequencer* s)
{
    // The unary plus turns the enumerators, which come from different enums, into int, so that the
    // braced list has a single element type. Six codes for each of 16 steps make 96 posts.
    for (int d = 0; d < kSeqSteps; ++d)
        for (int base : {+multi_code_pitch, +multi_code_velocity, +multi_code_delay, +multi_code_slide,
                         +multi_code_gate, +seq_code_end_marker})
            seq_post(s, base + d);
}

// The step of a per-step code of group base, or -1.
int step_of(int code, int base)
{
    // With base 32, code 35 gives step 3, while code 48 gives -1 because it already belongs to the
    // next group.
    return code >= base && code < base + kSeqSteps ? code - base : -1;
}

int multi_handle_code(t_step_sequencer* s, int code, float v)
{
    t_multi_sequencer* m = as_multi(s);
    if (code == multi_code_pitch_display) {
        m->pitch_display = seq_int(v);
        post_pitch_words(s);
        return 0;
    }
    int d;
    // The groups do not overlap, so at most one branch matches and d is then its step. Code 18
    // with v = 24508 sets step 2 to note 60 (24508 & 127) and fine 63 (bits 7 to 13), with the
    // display bit 14 set.
    if ((d = step_of(code, multi_code_pitch)) >= 0) {
        const int n = seq_int(v);
        edited_step(s, d).step_note = n & 127;
        edited_step(s, d).step_fine = (n >> 7) & 127;
        // The display setting is one value for the whole module, though it arrives with a single
        // step's pitch. The other pitch words are not posted again here, unlike on
        // multi_code_pitch_display.
        m->pitch_display = (n >> 14) & 1;
    } else if ((d = step_of(code, multi_code_velocity)) >= 0) {
        edited_step(s, d).step_velocity = clamp_fraction(v / 127.0f, 1.0f);
    } else if ((d = step_of(code, multi_code_delay)) >= 0) {
        edited_step(s, d).step_delay = clamp_fraction(v / 128.0f, kMultiDelayMax);
    } else if ((d = step_of(code, multi_code_slide)) >= 0) {
        edited_step(s, d).step_slide = seq_int(v);
    } else if ((d = step_of(code, multi_code_gate)) >= 0) {
        edited_step(s, d).step_gate = seq_int(v);
    } else {
        // 1 tells the caller that the code is not one of this variant's and that nothing was
        // changed.
        return 1;
    }
    return 0;
}

int multi_answer_code(t_step_sequencer* s, int code, int* value)
{
    if (code == multi_code_pitch_display) {
        *value = as_multi(s)->pitch_display;
        return 0;
    }
    int d;
    if ((d = step_of(code, multi_code_pitch)) >= 0) {
        // Adding works as bit packing here because note and fine are kept to 0..127, so neither
        // carries into the next field. The mask limits the answer to the word's 15 bits.
        const t_multi_step& e = edited_step(s, d);
        *value = (e.step_note + 128 * e.step_fine + 16384 * (as_multi(s)->pitch_display & 1)) & ((1 << kWordBits) - 1);
    } else if ((d = step_of(code, multi_code_velocity)) >= 0) {
        *value = seq_int(127.0f * edited_step(s, d).step_velocity);
    } else if ((d = step_of(code, multi_code_delay)) >= 0) {
        *value = seq_int(128.0f * edited_step(s, d).step_delay);
    } else if ((d = step_of(code, multi_code_slide)) >= 0) {
        *value = edited_step(s, d).step_slide;
    } else if ((d = step_of(code, multi_code_gate)) >= 0) {
        *value = edited_step(s, d).step_gate;
    } else {
        // *value is left unwritten for a code that is not known here.
        return 1;
    }
    return 0;
}

// The words array needs room for kStepWords entries. Note 60, fine 63, delay 0 and velocity byte
// 99 pack to 3c, 3f, 00 and 63 (hex), which is the step word 3c3f0063.
void multi_step_words(const t_step_sequencer* s, int p, uint32_t* words)
{
    const t_multi_step* steps = as_multi(s)->steps[p];
    uint32_t gates = 0;
    for (int d = 0; d < kSeqSteps; ++d) {
        const t_multi_step& e = steps[d];
        words[d] = (static_cast<uint32_t>(e.step_note) & 0xFF) << 24 | (static_cast<uint32_t>(e.step_fine) & 0xFF) << 16 |
                   (static_cast<uint32_t>(256 * delay_byte(e.step_delay) + velocity_byte(e.step_velocity)) & 0xFFFF);
        if (e.step_gate != 0)
            gates |= seq_gate_pair_bit(d, 0);
        if (e.step_slide != 0)
            gates |= seq_gate_pair_bit(d, 1);
    }
    words[kSeqSteps] = gates;
}

void multi_set_step_words(t_step_sequencer* s, int p, const uint32_t* words, const bool* present)
{
    t_multi_step* steps = as_multi(s)->steps[p];
    for (int d = 0; d < kSeqSteps; ++d) {
        // A step word that is absent leaves that step's note, tuning, delay and velocity
        // unchanged.
        if (!present[d])
            continue;
        t_multi_step& e = steps[d];
        // The byte can be as high as 255 and is clamped, not masked: 0x80 becomes 127, whereas a
        // masked value would wrap to 0.
        e.step_note = clamp_7bit(static_cast<int>(words[d] >> 24 & 0xFF));
        e.step_fine = clamp_7bit(static_cast<int>(words[d] >> 16 & 0xFF));
        e.step_delay = clamp_fraction(static_cast<float>(words[d] >> 8 & 0xFF) / 128.0f, kMultiDelayMax);
        e.step_velocity = clamp_fraction(static_cast<float>(words[d] & 0xFF) / 127.0f, 1.0f);
    }
    // The gate word is handled apart from the step words, so either can be present without the
    // other. Without it, gates and slides keep their settings.
    if (present[kSeqSteps])
        for (int d = 0; d < kSeqSteps; ++d) {
            steps[d].step_gate = (words[kSeqSteps] & seq_gate_pair_bit(d, 0)) != 0 ? 1 : 0;
            steps[d].step_slide = (words[kSeqSteps] & seq_gate_pair_bit(d, 1)) != 0 ? 1 : 0;
        }
}

// Positional form, per step: gate, note, fine (integers), delay (the
// fraction itself), slide (integer), velocity (0..1).
bool multi_read_legacy_steps(t_step_sequencer* s, int p, t_seq_words& words)
{
    for (int d = 0; d < kSeqSteps; ++d) {
        int gate = 0, note = 0, fine = 0, slide = 0;
        float delay = 0.0f, velocity = 0.0f;
        bool ok[6] = {};
        // The || chain reads strictly from left to right, which fixes the order of the six words.
        // It stops at the first word that cannot be had; steps stored earlier keep their new
        // values.
        if (!words.next_int(&gate, &ok[0]) || !words.next_int(&note, &ok[1]) || !words.next_int(&fine, &ok[2]) ||
            !words.next_float(&delay, &ok[3]) || !words.next_int(&slide, &ok[4]) ||
            !words.next_float(&velocity, &ok[5]))
            return false;
        // Steps of surplus patterns are read and dropped, so that the reader does not lose its
        // place in the text.
        if (p >= kSeqPatterns)
            continue;
        t_multi_step& e = as_multi(s)->steps[p][d];
        // Each setting is stored only if its own word gave a value, so one bad word does not spoil
        // the rest of the step. Gate and slide are stored as read; the others are limited to their
        // ranges.
        if (ok[0])
            e.step_gate = gate;
        if (ok[1])
            e.step_note = clamp_7bit(note);
        if (ok[2])
            e.step_fine = clamp_7bit(fine);
        if (ok[3])
            e.step_delay = clamp_fraction(delay, kMultiDelayMax);
        if (ok[4])
            e.step_slide = slide;
        if (ok[5])
            e.step_velocity = clamp_fraction(velocity, 1.0f);
    }
    return true;
}

// Positional form, after the edited pattern: the pitch display and one word
// that is read and ignored.
bool multi_read_legacy_header(t_step_sequencer* s, t_seq_words& words)
{
    int x = 0;
    bool ok = false;
    if (!words.next_int(&x, &ok))
        return false;
    if (ok)
        as_multi(s)->pitch_display = x;
    std::string ignored;
    // The ignored word must still be there: without it the result is false, although pitch_display
    // may already have been set.
    return words.next(ignored);
}

void multi_write_first_keys(const t_step_sequencer* s, std::ostream& out, const char* indent)
{
    // Only the lowest bit is saved, since a panel code can store any integer in pitch_display;
    // multi_read_key applies the same mask when loading.
    seq_write_key(out, indent, "pitch_display", std::to_string(as_multi(s)->pitch_display & 1));
}

bool multi_read_key(t_step_sequencer* s, const std::string& key, const std::string& value)
{
    // false means the key is not this variant's, and the sequencer is left untouched.
    if (key != "pitch_display")
        return false;
    as_multi(s)->pitch_display = state_atoi(value) & 1;
    return true;
}

// The per-sample hooks of the core's loop: outputs 4..7.
struct MultiHot {
    // Stopping takes pitch and velocity to 0 as well, unlike a reset, which lets them hold. On the
    // pitch output, 0 V is the voltage of note 60.
    static void stopped(t_step_sequencer* s)
    {
        t_multi_sequencer* m = as_multi(s);
        m->gate_out = m->pitch_out = m->velocity_out = m->slide_out = 0.0f;
    }
    static void per_sample(t_step_sequencer*) {}
    static void outputs(t_step_sequencer* s, t_slot_buffer* out, int i)
    {
        const t_multi_sequencer* m = as_multi(s);
        out[3].samples[i] = m->gate_out;
        out[4].samples[i] = m->pitch_out;
        out[5].samples[i] = m->velocity_out;
        out[6].samples[i] = m->slide_out;
    }
    // Fills a whole run from a single reading of the four values, so no pulse, stop or reset may
    // fall inside the run.
    static void span(t_step_sequencer* s, t_slot_buffer* out, int first, int count)
    {
        const t_multi_sequencer* m = as_multi(s);
        std::fill_n(out[3].samples + first, count, m->gate_out);
        std::fill_n(out[4].samples + first, count, m->pitch_out);
        std::fill_n(out[5].samples + first, count, m->velocity_out);
        std::fill_n(out[6].samples + first, count, m->slide_out);
    }
};

constexpr int kStatePosts[] = {
    seq_code_play,      seq_code_clock_source,    seq_code_tempo_coarse,   seq_code_tempo_fine,
    seq_code_swing,     seq_code_play_mode,       multi_code_pitch_display, seq_code_pattern_select,
    seq_code_song_select, seq_code_mode,          seq_code_once,
};

constexpr t_seq_variant make_variant()
{
    t_seq_variant v{};
    v.has_end_marker = true;
    v.end_marker_release_lights_15 = true;
    v.other_kinds_are_zero = true;
    v.state_posts = kStatePosts;
    // Taken from the array itself, so the count follows when a code is added to or removed from
    // kStatePosts.
    v.n_state_posts = static_cast<int>(std::size(kStatePosts));
    v.n_step_words = kStepWords;
    v.pulse = multi_pulse;
    v.step_end = multi_step_end;
    // A reset and a pattern change both redraw the complete edited pattern, hence the same
    // function for both hooks.
    v.reset_display = multi_pattern_refresh;
    v.reset_outputs = multi_reset_outputs;
    v.pattern_refresh = multi_pattern_refresh;
    v.handle_code = multi_handle_code;
    v.answer_code = multi_answer_code;
    v.step_words = multi_step_words;
    v.set_step_words = multi_set_step_words;
    v.read_legacy_steps = multi_read_legacy_steps;
    v.read_legacy_header = multi_read_legacy_header;
    v.write_first_keys = multi_write_first_keys;
    v.read_key = multi_read_key;
    return v;
}

constexpr t_seq_variant kMultiVariant = make_variant();

// The catalogue entry.
constexpr const char* kMultiOutlets[] = {"Sync Signal", "Start / Stop Signal", "Reset Signal", "Gate Signal",
                                         "Pitch Signal", "Velocity Signal", "Slide Signal"};
constexpr t_seq_look kMultiLook = {
    "Multi Sequencer", "Multi Sequencer", "full_blown_single_gate_control_voltage_with_songs", t_seq_steps::multi,
    900, "Multi Sequencer", "16 notes, one per step",
    "The fourth to sixth outputs act like those of a Vkeyboard module (gate, pitch, velocity); the last is a gate "
    "that can trigger a Portamento module for slides between notes.",
    true, kSeqInlets, kMultiOutlets,
};
constexpr t_type_entry kMultiEntry = seq_entry<kMultiLook>();

}  // namespace

// The 7 must match kMultiOutlets and the count passed to seq_create, because MultiHot writes up to
// out[6].
const t_type_record sequencer_type =
    seq_type_record("sequencer", create_sequencer, 7, seq_gate_record_slots<MultiHot>(), &kMultiEntry);

float multi_pitch(int note, int fine)
{
    // The offset 0.0525 is 63 / 1200, so fine 63 adds about nothing: note 60 gives 60 / 12 - 5 = 0
    // V and note 69 gives 0.75 V. Fine 0 lowers the pitch by 0.0525 V, which is 63 cents.
    const float fine_term = static_cast<float>(static_cast<double>(static_cast<float>(fine) * (1.0f / 1200.0f)) - 0.0525);
    return static_cast<float>(note) * (1.0f / 12.0f) - 5.0f + fine_term;
}

t_module* create_sequencer(const char* spec)
{
    auto* m = seq_create<t_multi_sequencer>(sequencer_type, spec, 7, &kMultiVariant, true);
    if (!m)
        return nullptr;
    // Each step of every pattern gets its starting values before the caller sees the module. Steps
    // left at zero would mean note 0, about -5 V, with no velocity. The braces follow the field
    // order of t_multi_step, so the two must change together; the last two zeros are gate and
    // slide, both off.
    for (auto& pattern : m->steps)
        for (t_multi_step& e : pattern)
            e = t_multi_step{kMultiNoteInitial, kMultiFineInitial, kMultiVelocityInitial, 0.0f, 0, 0};
    return m;
}
