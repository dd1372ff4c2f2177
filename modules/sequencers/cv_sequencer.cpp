// The control-voltage sequencers: the step voltages and their glide on the
// step sequencer core.
//
// Pattern line step words (after the core's two): four hex words, word k
// holding step 4k in bits 24..31, 4k + 1 in 16..23, 4k + 2 in 8..15 and
// 4k + 3 in 0..7. A new pattern is "p 7f fff 40404040 40404040 40404040 40404040 ".
#include "modules/sequencers/cv_sequencer.h"

#include "modules/sequencers/sequencer_entry.h"
#include "modules/sequencers/step_sequencer_run.h"

#include <algorithm>

namespace {

// Supplies the voltage-specific hooks of a shared step sequencer core, through a t_seq_variant
// table and, for the per-sample work, through CvHot. A pulse at the output time fires a step,
// which sets the held voltage and starts a linear glide toward the next one; CvHot advances that
// glide and writes output 4. Interface codes and pattern text work on the same steps array that
// firing reads. Both create functions fill the steps and the step length once the core has built
// the object.
constexpr int kStepWords = 4;

// The downcast is unchecked: it holds only for objects built by the two create functions below,
// whose variants install these hooks.
t_cv_sequencer* as_cv(t_step_sequencer* s) { return static_cast<t_cv_sequencer*>(s); }
const t_cv_sequencer* as_cv(const t_step_sequencer* s) { return static_cast<const t_cv_sequencer*>(s); }

// The step's output: its voltage, and the glide toward the following step in
// the pattern's order (whatever the play mode) over one step at the set tempo.
void cv_fire(t_step_sequencer* s)
{
    t_cv_sequencer* c = as_cv(s);
    const int* steps = c->steps[s->playing_pattern];
    const float v = cv_step_voltage(steps[s->position]);
    // The modulo makes the last step glide toward step 0 of the same pattern, even if another
    // pattern plays next.
    const float next = cv_step_voltage(steps[(s->position + 1) % kSeqSteps]);
    c->glide_value = v;
    // The glide length is fixed when the step fires: 0.125 s at 48000 Hz gives 6000 samples. A
    // tempo change during the step alters only later glides.
    c->glide_samples = seq_int(c->step_seconds * s->sample_rate);
    c->glide_target = next;
    // A step shorter than one sample would divide by zero below, so the glide lands on its target
    // at once.
    if (c->glide_samples == 0)
        c->glide_value = next;
    else
        c->glide_step = (next - v) / static_cast<float>(c->glide_samples);
    s->step_out = v;
    // The interface shows the edited pattern's steps, so a step of another pattern must not light
    // up there.
    if (s->edited_pattern == s->playing_pattern)
        seq_post_int(s, cv_code_step_light + s->position, 1);
}

void cv_pulse(t_step_sequencer* s)
{
    if (s->pulse == seq_output_time(s))
        cv_fire(s);
}

// Serves as both step_end and reset_display. It does not compare patterns as cv_fire does, so a
// light is put out even if the edited pattern changed while it was on.
void cv_step_light_off(t_step_sequencer* s)
{
    seq_post_int(s, cv_code_step_light + s->position, 0);
}

void cv_reset_outputs(t_step_sequencer* s)
{
    t_cv_sequencer* c = as_cv(s);
    // With the sample count at 0 the glide output rests at 0 until a step fires.
    c->glide_value = 0.0f;
    c->glide_target = 0.0f;
    c->glide_samples = 0;
}

void cv_pattern_refresh(t_step_sequencer* s)
{
    for (int d = 0; d < kSeqSteps; ++d) {
        seq_post(s, cv_code_step_value + d);
        seq_post(s, seq_code_end_marker + d);
        seq_post(s, cv_code_step_light + d);
    }
    seq_post(s, cv_code_smooth);
}

void cv_tempo_changed(t_step_sequencer* s)
{
    // A step lasts a quarter of a beat: tempo 120 gives 0.125 s.
    as_cv(s)->step_seconds = 15.0f / s->tempo;
}

// Returns 0 when the code is one of this sequencer's and 1 when it is not. A step value out of
// range is dropped but still counts as handled.
int cv_handle_code(t_step_sequencer* s, int code, float v)
{
    if (code >= cv_code_step_value && code < cv_code_step_value + kSeqSteps) {
        const int x = seq_int(v);
        if (seq_in_range(x, kCvStepMax))
            as_cv(s)->steps[s->edited_pattern][code - cv_code_step_value] = x;
        return 0;
    }
    if (code == cv_code_smooth) {
        seq_edited(s).smooth = v > 0.0f ? 1 : 0;
        return 0;
    }
    return 1;
}

int cv_answer_code(t_step_sequencer* s, int code, int* value)
{
    if (code >= cv_code_step_value && code < cv_code_step_value + kSeqSteps) {
        *value = as_cv(s)->steps[s->edited_pattern][code - cv_code_step_value];
        return 0;
    }
    // Lights are not stored, so a query answers dark; the next fired step lights its own.
    if (code >= cv_code_step_light && code < cv_code_step_light + kSeqSteps) {
        *value = 0;
        return 0;
    }
    if (code == cv_code_smooth) {
        *value = seq_edited(s).smooth;
        return 0;
    }
    return 1;
}

void cv_step_words(const t_step_sequencer* s, int p, uint32_t* words)
{
    const int* steps = as_cv(s)->steps[p];
    for (int k = 0; k < kStepWords; ++k) {
        uint32_t w = 0;
        // Earlier steps are pushed toward the top byte: steps 1, 2, 3, 4 become 0x01020304.
        for (int j = 0; j < 4; ++j)
            w = w << 8 | (static_cast<uint32_t>(steps[4 * k + j]) & 0xFF);
        words[k] = w;
    }
}

void cv_set_step_words(t_step_sequencer* s, int p, const uint32_t* words, const bool* present)
{
    int* steps = as_cv(s)->steps[p];
    for (int k = 0; k < kStepWords; ++k) {
        // An absent word leaves its four steps as they were, and a byte above kCvStepMax leaves
        // just its own step.
        if (!present[k])
            continue;
        for (int j = 0; j < 4; ++j) {
            const int x = static_cast<int>(words[k] >> (24 - 8 * j) & 0xFF);
            if (x <= kCvStepMax)
                steps[4 * k + j] = x;
        }
    }
}

bool cv_read_legacy_steps(t_step_sequencer* s, int p, t_seq_words& words)
{
    for (int d = 0; d < kSeqSteps; ++d) {
        int x = 0;
        bool ok = false;
        // A failed read ends the pattern but keeps the steps already stored. A word that is not ok
        // or is out of range still uses up its step, so later words stay aligned.
        if (!words.next_int(&x, &ok))
            return false;
        if (ok && seq_in_range(x, kCvStepMax) && p < kSeqPatterns)
            as_cv(s)->steps[p][d] = x;
    }
    return true;
}

// The per-sample hooks of the core's loop.
struct CvHot {
    static void stopped(t_step_sequencer*) {}
    static void per_sample(t_step_sequencer* s)
    {
        t_cv_sequencer* c = as_cv(s);
        // The count, not a comparison with glide_target, ends the glide, so rounding in the
        // additions cannot make it overrun.
        if (c->glide_samples != 0) {
            c->glide_value += c->glide_step;
            --c->glide_samples;
        }
    }
    static void outputs(t_step_sequencer* s, t_slot_buffer* out, int i)
    {
        out[3].samples[i] = seq_playing(s).smooth == 0 ? s->step_out : as_cv(s)->glide_value;
    }
    // The glide in registers; while smooth is off output 4 holds the step's voltage.
    static void span(t_step_sequencer* s, t_slot_buffer* out, int first, int count)
    {
        // State is read once and written back at the end, so no step may fire inside the span.
        // Each sample adds the step before writing, as per_sample followed by outputs does.
        t_cv_sequencer* c = as_cv(s);
        float* o4 = out[3].samples + first;
        float value = c->glide_value;
        int left = c->glide_samples;
        const float step = c->glide_step;
        const int gliding = std::min(left, count);
        if (seq_playing(s).smooth == 0) {
            // The glide runs on unheard, so switching smooth on mid-step joins it where it would
            // have been. Adding one step at a time rounds as per_sample does; a multiplication
            // could differ.
            for (int k = 0; k < gliding; ++k)
                value += step;
            std::fill_n(o4, count, s->step_out);
        } else {
            for (int k = 0; k < gliding; ++k) {
                value += step;
                o4[k] = value;
            }
            // With 3 samples left and a count of 8, samples 0 to 2 glide and 3 to 7 hold the value
            // reached.
            std::fill_n(o4 + gliding, count - gliding, value);
        }
        c->glide_value = value;
        c->glide_samples = left - gliding;
    }
};

// Both sequencers share every hook; songs changes only the rewind at the pass end, the meaning of
// a nonzero clock and the list of state posts.
constexpr t_seq_variant make_variant(bool songs)
{
    t_seq_variant v{};
    v.rewinds_song_at_pass_end = songs;
    v.nonzero_clock_is_external = !songs;
    v.handles_rate_code = true;
    v.has_end_marker = true;
    v.legacy_has_smooth = true;
    v.state_posts = songs ? kSeqSongStatePosts : kSeqPatternStatePosts;
    v.n_state_posts = songs ? static_cast<int>(std::size(kSeqSongStatePosts))
                            : static_cast<int>(std::size(kSeqPatternStatePosts));
    v.n_step_words = kStepWords;
    v.pulse = cv_pulse;
    v.step_end = cv_step_light_off;
    v.reset_display = cv_step_light_off;
    v.reset_outputs = cv_reset_outputs;
    v.pattern_refresh = cv_pattern_refresh;
    v.tempo_changed = cv_tempo_changed;
    v.handle_code = cv_handle_code;
    v.answer_code = cv_answer_code;
    v.step_words = cv_step_words;
    v.set_step_words = cv_set_step_words;
    v.read_legacy_steps = cv_read_legacy_steps;
    return v;
}

constexpr t_seq_variant kCvSongVariant = make_variant(true);
constexpr t_seq_variant kCvPatternVariant = make_variant(false);

// Must run after seq_create, since it reads the tempo. It sets step_seconds itself, so the first
// glide has a length without waiting for a tempo change.
void init_steps(t_cv_sequencer* c)
{
    for (auto& pattern : c->steps)
        for (int& x : pattern)
            x = kCvStepInitial;
    c->step_seconds = 15.0f / c->tempo;
}

// The catalogue entries; the pattern-only type writes "signal" of its
// second inlet in lower case.
constexpr const char* kCvPatternInlets[] = {"Sync Signal", "Start / Stop signal", "Reset Signal"};
constexpr const char* kCvOutlets[] = {"Sync Signal", "Start / Stop Signal", "Reset Signal", "CV Signal"};
constexpr const char* kCvLast =
    "The fourth output is the step voltage: use it as an envelope, an LFO or any control signal.";
constexpr t_seq_look kCvSongLook = {
    "Control Voltage with Songs", "Control Voltage Sequencer with Songs", "control_voltage_with_songs",
    t_seq_steps::control_voltage, 585, "Control Voltage Sequencer with Song Mode", "one voltage per step", kCvLast,
    true, kSeqInlets, kCvOutlets,
};
constexpr t_seq_look kCvPatternLook = {
    "Control Voltage", "Control Voltage Sequencer", "control_voltage", t_seq_steps::control_voltage, 443,
    "Control Voltage Sequencer", "one voltage per step", kCvLast, false, kCvPatternInlets, kCvOutlets,
};
constexpr t_type_entry kCvSongEntry = seq_entry<kCvSongLook>();
constexpr t_type_entry kCvPatternEntry = seq_entry<kCvPatternLook>();

}  // namespace

const t_type_record sequencer_cv_s_type =
    seq_type_record("sequencer_cv_s", create_sequencer_cv_s, 4, seq_record_slots<CvHot>(), &kCvSongEntry);

// Five output slots, of which MOM text wires four (the fifth is never written).
const t_type_record sequencer_cv_type =
    seq_type_record("sequencer_cv", create_sequencer_cv, 4, seq_record_slots<CvHot>(), &kCvPatternEntry);

t_module* create_sequencer_cv_s(const char* spec)
{
    // A null result goes back to the caller as it is, because init_steps would dereference it.
    auto* c = seq_create<t_cv_sequencer_s>(sequencer_cv_s_type, spec, 4, &kCvSongVariant, true);
    if (c)
        init_steps(c);
    return c;
}

t_module* create_sequencer_cv(const char* spec)
{
    auto* c = seq_create<t_cv_sequencer>(sequencer_cv_type, spec, 5, &kCvPatternVariant, false);
    if (c)
        init_steps(c);
    return c;
}
