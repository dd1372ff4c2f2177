// The dual-gate sequencers on the step sequencer core.
//
// Pattern line step words (after the core's two): eight delay words, word k
// holding (int)(128 * delay) of step 2k's first and second gate in bits
// 24..31 and 16..23 and of step 2k + 1's in bits 8..15 and 0..7; then the
// gate word, bit 31 - 2s for step s's first gate and 30 - 2s for its second.
// A new pattern is "p 7f fff 0 0 0 0 0 0 0 0 0 ".
#include "modules/sequencers/dg_sequencer.h"

#include "modules/sequencers/sequencer_entry.h"
#include "modules/sequencers/step_sequencer_run.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDelayWords = 8;
// The gate word comes after the eight delay words, so its index in a word array is kDelayWords,
// and a caller's array must hold nine entries.
constexpr int kStepWords = kDelayWords + 1;

t_dg_sequencer* as_dg(t_step_sequencer* s) { return static_cast<t_dg_sequencer*>(s); }
const t_dg_sequencer* as_dg(const t_step_sequencer* s) { return static_cast<const t_dg_sequencer*>(s); }

// These four accessors let the loops below treat both gates alike: x = 0 is the first gate, and
// anything else picks the second.
int& gate_of(t_dual_gate_step& step, int x) { return x == 0 ? step.gate_a : step.gate_b; }
int gate_of(const t_dual_gate_step& step, int x) { return x == 0 ? step.gate_a : step.gate_b; }
float& delay_of(t_dual_gate_step& step, int x) { return x == 0 ? step.delay_a : step.delay_b; }
float delay_of(const t_dual_gate_step& step, int x) { return x == 0 ? step.delay_a : step.delay_b; }

constexpr int kGateCode[2] = {dg_code_gate_a, dg_code_gate_b};
constexpr int kDelayCode[2] = {dg_code_delay_a, dg_code_delay_b};

// A delay kept to 0..127/128, so that its pattern-line byte holds it; NaN is 0.
float clamp_delay(float d)
{
    // NaN fails the comparison just as a negative does, so both become 0. std::min alone would
    // pass a NaN through.
    return d > 0.0f ? std::min(d, kDgDelayMax) : 0.0f;
}

// The byte of a delay in the pattern line and the panel's position.
int delay_position(float d)
{
    // clamp_delay keeps delays at or below 127/128, so the product is at most 127 and fits its
    // byte; a delay of 0.5 gives 64.
    return std::max(0, seq_int(128.0f * d));
}

// Gate x of the playing step fires; the edited pattern's button of this
// position shows the inverse of its setting until the step ends.
void fire(t_step_sequencer* s, int x)
{
    t_dg_sequencer* g = as_dg(s);
    t_dg_gate& gate = g->gates[x];
    // Only a setting of exactly 1 raises the output. The playing pattern decides this, while the
    // button below follows the edited one, and the two may be different patterns.
    if (gate_of(g->steps[s->playing_pattern][s->position], x) == 1) {
        gate.out = 1.0f;
        seq_gate_fire(gate.count, gate.length, static_cast<float>(kDgGatePulses));
    }
    // The post happens whether or not the gate sounded, so an unset step's button lights (1) and a
    // set one goes dark (0) at the gate's output time. dg_step_end puts the setting back.
    const bool on = gate_of(g->steps[s->edited_pattern][s->position], x) == 1;
    seq_post_int(s, kGateCode[x] + s->position, on ? 0 : 1);
}

// Each pulse while running: both timers, then each gate at its output time.
void dg_pulse(t_step_sequencer* s)
{
    t_dg_sequencer* g = as_dg(s);
    // The timers must run before the fires. A gate that runs out and fires again on the same pulse
    // then ends that pulse at 1; in the reverse order the timer could pull down a gate that has
    // just fired.
    for (t_dg_gate& gate : g->gates)
        if (seq_gate_timer_ends(gate.count, gate.length))
            gate.out = 0.0f;
    // The delay is looked up anew on each pulse, so an edit to the playing step counts at once. A
    // gate may outlast its step: with delay 0.75 and no swing it fires at pulse 45 of 60 and, at
    // 30 pulses long, falls 15 pulses into the next step.
    const t_dual_gate_step& step = g->steps[s->playing_pattern][s->position];
    for (int x = 0; x < 2; ++x)
        if (s->pulse == seq_delay_output_time(s, delay_of(step, x)))
            fire(s, x);
}

// Undoes the inversion that fire put on the panel. It works on s->position, so it has to be called
// while that still names the step that is ending.
void dg_step_end(t_step_sequencer* s)
{
    const t_dual_gate_step& step = as_dg(s)->steps[s->edited_pattern][s->position];
    for (int x = 0; x < 2; ++x)
        seq_post_int(s, kGateCode[x] + s->position, gate_of(step, x) == 1 ? 1 : 0);
}

// Clears count and length as well as the output, so nothing is left of a gate that was running
// before the reset.
void dg_reset_outputs(t_step_sequencer* s)
{
    for (t_dg_gate& gate : as_dg(s)->gates)
        gate = t_dg_gate{};
}

// Posts 80 codes, five for each of the 16 steps, without values. dg_answer_code supplies those of
// the gates and delays; it does not know the end marker codes. The variant uses this both for a
// pattern refresh and for the display after a reset.
void dg_pattern_refresh(t_step_sequencer* s)
{
    for (int d = 0; d < kSeqSteps; ++d) {
        seq_post(s, dg_code_gate_a + d);
        seq_post(s, dg_code_gate_b + d);
        seq_post(s, dg_code_delay_a + d);
        seq_post(s, dg_code_delay_b + d);
        seq_post(s, seq_code_end_marker + d);
    }
}

// Returns 0 when the code belongs to this variant and 1 when it does not, in which case nothing
// has changed. The four groups lie side by side from 176 to 239. Code 210 with v = 64 is in the
// first delay group: step 210 - 208 = 2 gets delay 0.5.
int dg_handle_code(t_step_sequencer* s, int code, float v)
{
    for (int x = 0; x < 2; ++x) {
        if (code >= kGateCode[x] && code < kGateCode[x] + kSeqSteps) {
            gate_of(as_dg(s)->steps[s->edited_pattern][code - kGateCode[x]], x) = seq_int(v);
            return 0;
        }
        if (code >= kDelayCode[x] && code < kDelayCode[x] + kSeqSteps) {
            delay_of(as_dg(s)->steps[s->edited_pattern][code - kDelayCode[x]], x) = clamp_delay(v / 128.0f);
            return 0;
        }
    }
    return 1;
}

// The mirror of dg_handle_code, with the same groups and the same return values. When it returns
// 1, *value has not been written.
int dg_answer_code(t_step_sequencer* s, int code, int* value)
{
    for (int x = 0; x < 2; ++x) {
        if (code >= kGateCode[x] && code < kGateCode[x] + kSeqSteps) {
            *value = gate_of(as_dg(s)->steps[s->edited_pattern][code - kGateCode[x]], x);
            return 0;
        }
        if (code >= kDelayCode[x] && code < kDelayCode[x] + kSeqSteps) {
            *value = seq_int(128.0f * delay_of(as_dg(s)->steps[s->edited_pattern][code - kDelayCode[x]], x));
            return 0;
        }
    }
    return 1;
}

void dg_step_words(const t_step_sequencer* s, int p, uint32_t* words)
{
    const t_dual_gate_step* steps = as_dg(s)->steps[p];
    uint32_t gates = 0;
    // Each turn shifts in one byte, so the first one added ends up highest. Step 0 with delays 0.5
    // and 0 and step 1 with 0.25 and 0 give the bytes 64, 0, 32, 0, and the word is 0x40002000.
    for (int k = 0; k < kDelayWords; ++k) {
        uint32_t w = 0;
        for (int d = 2 * k; d < 2 * k + 2; ++d)
            for (int x = 0; x < 2; ++x)
                w = w << 8 | (static_cast<uint32_t>(delay_position(delay_of(steps[d], x))) & 0xFF);
        words[k] = w;
    }
    for (int d = 0; d < kSeqSteps; ++d)
        for (int x = 0; x < 2; ++x)
            if (gate_of(steps[d], x) != 0)
                gates |= seq_gate_pair_bit(d, x);
    words[kDelayWords] = gates;
}

void dg_set_step_words(t_step_sequencer* s, int p, const uint32_t* words, const bool* present)
{
    t_dual_gate_step* steps = as_dg(s)->steps[p];
    for (int k = 0; k < kDelayWords; ++k) {
        // An absent word leaves the delays of its two steps as they were.
        if (!present[k])
            continue;
        // The shift runs 24, 16, 8, 0, the order in which dg_step_words packs the bytes. A byte
        // above 127 is cut to kDgDelayMax by clamp_delay.
        int shift = 24;
        for (int d = 2 * k; d < 2 * k + 2; ++d)
            for (int x = 0; x < 2; ++x, shift -= 8)
                delay_of(steps[d], x) = clamp_delay(static_cast<float>(words[k] >> shift & 0xFF) / 128.0f);
    }
    if (present[kDelayWords])
        for (int d = 0; d < kSeqSteps; ++d)
            for (int x = 0; x < 2; ++x)
                gate_of(steps[d], x) = (words[kDelayWords] & seq_gate_pair_bit(d, x)) != 0 ? 1 : 0;
}

// Positional form: per step the two gates (integers) and the two delays (the
// fractions themselves).
bool dg_read_legacy_steps(t_step_sequencer* s, int p, t_seq_words& words)
{
    for (int d = 0; d < kSeqSteps; ++d) {
        int gate[2] = {0, 0};
        float delay[2] = {0.0f, 0.0f};
        bool ok[4] = {false, false, false, false};
        // Running out of words ends the read with false, and steps stored before that stay
        // changed. The ok flags are separate: a word without a usable value only leaves its own
        // setting alone.
        if (!words.next_int(&gate[0], &ok[0]) || !words.next_int(&gate[1], &ok[1]) ||
            !words.next_float(&delay[0], &ok[2]) || !words.next_float(&delay[1], &ok[3]))
            return false;
        // Patterns beyond the last one are still read word by word, so that the reader stands at
        // the right place for what follows, but they are not stored.
        if (p >= kSeqPatterns)
            continue;
        t_dual_gate_step& step = as_dg(s)->steps[p][d];
        for (int x = 0; x < 2; ++x) {
            if (ok[x])
                gate_of(step, x) = gate[x];
            if (ok[2 + x])
                delay_of(step, x) = clamp_delay(delay[x]);
        }
    }
    return true;
}

// The per-sample hooks of the core's loop: outputs 4 and 5 are the gates.
struct DgHot {
    // Only the outputs drop here; unlike dg_reset_outputs, this leaves the timers' count and
    // length as they are.
    static void stopped(t_step_sequencer* s)
    {
        for (t_dg_gate& gate : as_dg(s)->gates)
            gate.out = 0.0f;
    }
    static void per_sample(t_step_sequencer*) {}
    static void outputs(t_step_sequencer* s, t_slot_buffer* out, int i)
    {
        out[3].samples[i] = as_dg(s)->gates[0].out;
        out[4].samples[i] = as_dg(s)->gates[1].out;
    }
    // Writes a whole run of samples from one reading of the outputs, so neither gate may change
    // within the run. The gates change on pulses, stops and resets, not from sample to sample,
    // which is also why per_sample is empty.
    static void span(t_step_sequencer* s, t_slot_buffer* out, int first, int count)
    {
        std::fill_n(out[3].samples + first, count, as_dg(s)->gates[0].out);
        std::fill_n(out[4].samples + first, count, as_dg(s)->gates[1].out);
    }
};

constexpr t_seq_variant make_variant(bool songs)
{
    t_seq_variant v{};
    v.has_end_marker = true;
    v.end_marker_release_lights_15 = !songs;
    // The list and its count are chosen by the same flag and must stay paired, or the core would
    // be given a length that belongs to the other list.
    v.state_posts = songs ? kSeqSongStatePosts : kSeqPatternStatePosts;
    v.n_state_posts = songs ? static_cast<int>(std::size(kSeqSongStatePosts))
                            : static_cast<int>(std::size(kSeqPatternStatePosts));
    v.n_step_words = kStepWords;
    v.pulse = dg_pulse;
    v.step_end = dg_step_end;
    v.reset_display = dg_pattern_refresh;
    v.reset_outputs = dg_reset_outputs;
    v.pattern_refresh = dg_pattern_refresh;
    v.handle_code = dg_handle_code;
    v.answer_code = dg_answer_code;
    v.step_words = dg_step_words;
    v.set_step_words = dg_set_step_words;
    v.read_legacy_steps = dg_read_legacy_steps;
    return v;
}

constexpr t_seq_variant kDgSongVariant = make_variant(true);
constexpr t_seq_variant kDgPatternVariant = make_variant(false);

// The catalogue entries.
constexpr const char* kDgOutlets[] = {"Sync Signal", "Start / Stop Signal", "Reset Signal", "First Gate Signal",
                                      "Second Gate Signal"};
constexpr const char* kDgLast =
    "The fourth and fifth outputs are the two gates: use them to trigger envelopes and other modules.";
constexpr t_seq_look kDgSongLook = {
    "Dual Gate with Songs", "Dual Gate Sequencer with Songs", "dual_gate_with_songs", t_seq_steps::dual_gate, 875,
    "Dual Gate Sequencer with Song Mode", "two gates per step", kDgLast, true, kSeqInlets, kDgOutlets,
};
constexpr t_seq_look kDgPatternLook = {
    "Dual Gate", "DG Sequencer", "dual_gate", t_seq_steps::dual_gate, 740,
    "Dual Gate Sequencer", "two gates per step", kDgLast, false, kSeqInlets, kDgOutlets,
};
constexpr t_type_entry kDgSongEntry = seq_entry<kDgSongLook>();
constexpr t_type_entry kDgPatternEntry = seq_entry<kDgPatternLook>();

}  // namespace

// The 5 has to agree with the length of kDgOutlets and with the count given to seq_create, since
// DgHot writes up to out[4].
const t_type_record sequencer_dg_s_type =
    seq_type_record("sequencer_dg_s", create_sequencer_dg_s, 5, seq_gate_record_slots<DgHot>(), &kDgSongEntry);

const t_type_record sequencer_dg_type =
    seq_type_record("sequencer_dg", create_sequencer_dg, 5, seq_gate_record_slots<DgHot>(), &kDgPatternEntry);

// The type with song_storage, the song variant and the final true belong together; the
// pattern-only creator below uses the other choice for all three.
t_module* create_sequencer_dg_s(const char* spec)
{
    return seq_create<t_dg_sequencer_s>(sequencer_dg_s_type, spec, 5, &kDgSongVariant, true);
}

t_module* create_sequencer_dg(const char* spec)
{
    return seq_create<t_dg_sequencer>(sequencer_dg_type, spec, 5, &kDgPatternVariant, false);
}
