// The single-gate sequencers on the step sequencer core.
//
// The core's two variant words are the gate's timer: variant_words[0] the
// pulses the gate has lasted, variant_words[1] the pulses it is to last.
// Pattern line step word (after the core's two): one 16-bit mask, step 0 in
// bit 15 down to step 15 in bit 0, any step that is not 0 written as set.
#include "modules/sequencers/sg_sequencer.h"

#include "modules/sequencers/sequencer_entry.h"
#include "modules/sequencers/step_sequencer_run.h"

#include <algorithm>

namespace {

t_sg_sequencer* as_sg(t_step_sequencer* s) { return static_cast<t_sg_sequencer*>(s); }
const t_sg_sequencer* as_sg(const t_step_sequencer* s) { return static_cast<const t_sg_sequencer*>(s); }

float& gate_count(t_step_sequencer* s) { return s->variant_words[0]; }
float& gate_length(t_step_sequencer* s) { return s->variant_words[1]; }

bool edited_step_on(t_step_sequencer* s, int d)
{
    return as_sg(s)->steps[s->edited_pattern][d] == 1;
}

// Each pulse while running: the gate's timer, then the step's gate at its
// output time. The button of the playing position shows the inverse of the
// edited pattern's step until the step ends.
void sg_pulse(t_step_sequencer* s)
{
    if (seq_gate_timer_ends(gate_count(s), gate_length(s)))
        s->step_out = 0.0f;
    if (s->pulse != seq_output_time(s))
        return;
    if (as_sg(s)->steps[s->playing_pattern][s->position] == 1) {
        s->step_out = 1.0f;
        seq_gate_fire(gate_count(s), gate_length(s), static_cast<float>(kSgGatePulses));
    }
    seq_post_int(s, sg_code_step + s->position, edited_step_on(s, s->position) ? 0 : 1);
}

void sg_step_end(t_step_sequencer* s)
{
    seq_post_int(s, sg_code_step + s->position, edited_step_on(s, s->position) ? 1 : 0);
}

void sg_pattern_refresh(t_step_sequencer* s)
{
    for (int d = 0; d < kSeqSteps; ++d)
        seq_post(s, sg_code_step + d);
}

int sg_handle_code(t_step_sequencer* s, int code, float v)
{
    if (code >= sg_code_step && code < sg_code_step + kSeqSteps) {
        as_sg(s)->steps[s->edited_pattern][code - sg_code_step] = seq_int(v);
        return 0;
    }
    return 1;
}

int sg_answer_code(t_step_sequencer* s, int code, int* value)
{
    if (code >= sg_code_step && code < sg_code_step + kSeqSteps) {
        *value = as_sg(s)->steps[s->edited_pattern][code - sg_code_step];
        return 0;
    }
    return 1;
}

void sg_step_words(const t_step_sequencer* s, int p, uint32_t* words)
{
    uint32_t mask = 0;
    for (int d = 0; d < kSeqSteps; ++d)
        if (as_sg(s)->steps[p][d] != 0)
            mask |= 1u << (kSeqSteps - 1 - d);
    words[0] = mask;
}

void sg_set_step_words(t_step_sequencer* s, int p, const uint32_t* words, const bool* present)
{
    if (!present[0])
        return;
    for (int d = 0; d < kSeqSteps; ++d)
        as_sg(s)->steps[p][d] = static_cast<int>(words[0] >> (kSeqSteps - 1 - d) & 1u);
}

bool sg_read_legacy_steps(t_step_sequencer* s, int p, t_seq_words& words)
{
    for (int d = 0; d < kSeqSteps; ++d) {
        int x = 0;
        bool ok = false;
        if (!words.next_int(&x, &ok))
            return false;
        if (ok && p < kSeqPatterns)
            as_sg(s)->steps[p][d] = x;
    }
    return true;
}

// The per-sample hooks of the core's loop: output 4 is the gate.
struct SgHot {
    static void stopped(t_step_sequencer*) {}
    static void per_sample(t_step_sequencer*) {}
    static void outputs(t_step_sequencer* s, t_slot_buffer* out, int i) { out[3].samples[i] = s->step_out; }
    static void span(t_step_sequencer* s, t_slot_buffer* out, int first, int count)
    {
        std::fill_n(out[3].samples + first, count, s->step_out);
    }
};

// The song type posts the song before the pattern after reading state.
constexpr int kSongPosts[] = {
    seq_code_play,       seq_code_clock_source, seq_code_tempo_coarse,   seq_code_tempo_fine, seq_code_swing,
    seq_code_play_mode,  seq_code_song_select,  seq_code_pattern_select, seq_code_mode,       seq_code_once,
};
constexpr t_seq_variant make_variant(bool songs)
{
    t_seq_variant v{};
    v.state_posts = songs ? kSongPosts : kSeqPatternStatePosts;
    v.n_state_posts = songs ? static_cast<int>(std::size(kSongPosts)) : static_cast<int>(std::size(kSeqPatternStatePosts));
    v.n_step_words = 1;
    v.pulse = sg_pulse;
    v.step_end = sg_step_end;
    v.reset_display = sg_pattern_refresh;
    v.pattern_refresh = sg_pattern_refresh;
    v.handle_code = sg_handle_code;
    v.answer_code = sg_answer_code;
    v.step_words = sg_step_words;
    v.set_step_words = sg_set_step_words;
    v.read_legacy_steps = sg_read_legacy_steps;
    return v;
}

constexpr t_seq_variant kSgSongVariant = make_variant(true);
constexpr t_seq_variant kSgPatternVariant = make_variant(false);

// The catalogue entries.
constexpr const char* kSgOutlets[] = {"Sync Signal", "Start / Stop Signal", "Reset Signal", "Gate Signal"};
constexpr const char* kSgLast = "The fourth output is the gate: use it to trigger envelopes and other modules.";
constexpr t_seq_look kSgSongLook = {
    "Single Gate with Songs", "Single Gate Sequencer with Songs", "single_gate_with_songs", t_seq_steps::single_gate,
    455, "Single Gate Sequencer with Song Mode", "one gate per step", kSgLast, true, kSeqInlets, kSgOutlets,
};
constexpr t_seq_look kSgPatternLook = {
    "Single Gate Sequencer", "Single Gate Sequencer", "single_gate", t_seq_steps::single_gate, 315,
    "Single Gate Sequencer", "one gate per step", kSgLast, false, kSeqInlets, kSgOutlets,
};
constexpr t_type_entry kSgSongEntry = seq_entry<kSgSongLook>();
constexpr t_type_entry kSgPatternEntry = seq_entry<kSgPatternLook>();

}  // namespace

const t_type_record sequencer_sg_s_type =
    seq_type_record("sequencer_sg_s", create_sequencer_sg_s, 4, seq_gate_record_slots<SgHot>(), &kSgSongEntry);

const t_type_record sequencer_sg_type =
    seq_type_record("sequencer_sg", create_sequencer_sg, 4, seq_gate_record_slots<SgHot>(), &kSgPatternEntry);

t_module* create_sequencer_sg_s(const char* spec)
{
    return seq_create<t_sg_sequencer_s>(sequencer_sg_s_type, spec, 4, &kSgSongVariant, true);
}

t_module* create_sequencer_sg(const char* spec)
{
    return seq_create<t_sg_sequencer>(sequencer_sg_type, spec, 4, &kSgPatternVariant, false);
}
