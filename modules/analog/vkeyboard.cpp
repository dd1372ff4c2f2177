// "vkeyboard": monophonic MIDI keyboard with velocity, high-note priority.
#include "modules/analog/vkeyboard.h"

#include "framework/kyt_report.h"
#include "modular/audio_rand.h"
#include "modular/midi_state.h"
#include "modules/analog/keyboard.h"
#include "modules/module_support.h"

namespace {

t_vkeyboard* as_vkeyboard(t_module* m) { return static_cast<t_vkeyboard*>(m); }

// A note of 0 marks a free slot. Pitch, velocity and current_note stay as they were, so the pitch
// output does not jump when the gate falls.
void clear_held(t_vkeyboard* k)
{
    for (int i = 0; i < kVkeyboardHeldNotes; ++i)
        k->held_notes[i] = k->held_velocity[i] = 0;
    k->gate = 0.0f;
    k->gap = 0;
}

// The wheel: a running segment advances; a finished one takes the wheel's
// position as the next segment's aim.
void step_bend(t_vkeyboard* k, const t_midi_channel& slot)
{
    if (ramp_advance(&k->bend))
        return;
    // 8192 is the wheel's centre, so 0 gives -1, 8192 gives 0 and 12288 gives 0.5, each then
    // multiplied by the wheel range. Movements during a segment are seen only when it ends.
    const float t = static_cast<float>((slot.pitch_bend - 8192) * (1.0 / 8192.0));
    ramp_start(&k->bend, t * k->bend_range);
}

// The slot's note events due now into the held notes, then the highest held
// note decides gate, pitch and velocity.
void take_events(t_vkeyboard* k, const t_midi_channel& slot)
{
    // With no event due, gate, pitch and velocity keep their values and the scan of held notes is
    // skipped.
    if (k->in.event_index >= slot.note_count || slot.notes[k->in.event_index].time > k->in.clock)
        return;
    // Stops at the first event that is not yet due, so the slot's events must be in order of time.
    // event_index stays in the module, so each event is taken once.
    while (k->in.event_index < slot.note_count && slot.notes[k->in.event_index].time <= k->in.clock) {
        const t_note_event& e = slot.notes[k->in.event_index++];
        for (int i = 0; i < kVkeyboardHeldNotes; ++i) {
            // A note-on takes the first free slot and is dropped when none is free.
            if (e.velocity > 0 && k->held_notes[i] == 0) {
                k->held_notes[i] = static_cast<uint16_t>(e.note);
                k->held_velocity[i] = static_cast<uint16_t>(e.velocity);
                break;
            }
            // Velocity 0 means key up. One matching slot is freed, so a note that was pressed
            // twice must be released twice.
            if (e.velocity == 0 && k->held_notes[i] == e.note && e.note != 0) {
                k->held_notes[i] = k->held_velocity[i] = 0;
                break;
            }
        }
    }
    int top = -1;
    for (int i = 0; i < kVkeyboardHeldNotes; ++i)
        if (k->held_notes[i] > 0 && (top < 0 || k->held_notes[i] > k->held_notes[top]))
            top = i;
    // With no key held only the gate falls; pitch and velocity stay, so a release tail keeps its
    // note.
    if (top < 0) {
        k->gate = 0.0f;
        k->gap = 0;
        return;
    }
    const int note = k->held_notes[top];
    // Set before the check for an unchanged note, so pressing the same key again still updates the
    // velocity.
    k->velocity = key_velocity(k->held_velocity[top], k->curve);
    k->gate = 1.0f;
    // The same top note keeps its pitch, including the random error drawn earlier, and starts no
    // gap.
    if (note == k->current_note)
        return;
    // The factor is about 2^-31, which brings a 31-bit random integer into 0..1.
    const float r = static_cast<float>(audio_rand() * 4.656612870908988e-10);
    // Worked out only when the note changes, so new stretch and error settings are heard from the
    // next note. Stretch scales the distance from note 60: at 1, note 72 gives twelve semitones,
    // and at 1.01 slightly more.
    k->pitch = r * k->error + static_cast<float>(note - 60) * kSemitoneVolts * k->stretch;
    // Moving from one held key to another would otherwise leave the gate high; the short drop lets
    // an envelope start again.
    k->gap = k->gap_length;
    k->current_note = note;
}

// One sample, shared by tick and process so that both give the same output. Without an input slot
// no events are read, but the outputs hold and the clock runs on.
inline void vkeyboard_step(t_vkeyboard* k, float* gate, float* pitch, float* velocity)
{
    if (const t_midi_channel* slot = key_input_slot(k->in)) {
        step_bend(k, *slot);
        // Clearing comes before take_events, so a note that starts on this very sample is kept.
        if (k->reset_request || key_input_notes_off_due(&k->in, *slot, k->in.clock)) {
            clear_held(k);
            k->reset_request = 0;
        }
        take_events(k, *slot);
    }
    // The gap holds only the gate output at 0, for gap samples; the pitch has already moved to the
    // new note when the gate rises.
    if (k->gap > 0) {
        *gate = 0.0f;
        --k->gap;
    } else {
        *gate = k->gate;
    }
    *pitch = k->bend.current + k->pitch;
    *velocity = k->velocity;
    // Advanced last, so events are compared with the time of the sample being written.
    ++k->in.clock;
}

void vkeyboard_tick(t_module* m)
{
    vkeyboard_step(as_vkeyboard(m), m->buffers[0].samples, m->buffers[1].samples, m->buffers[2].samples);
}

void vkeyboard_process(t_module* m, int n)
{
    t_vkeyboard* k = as_vkeyboard(m);
    float* gate = m->buffers[0].samples;
    float* pitch = m->buffers[1].samples;
    float* velocity = m->buffers[2].samples;
    for (int i = 0; i < n; ++i)
        vkeyboard_step(k, gate + i, pitch + i, velocity + i);
}

void apply_stretch(t_module* m, const t_position& p) { as_vkeyboard(m)->stretch = mono_stretch_from_position(p.value); }
void apply_error(t_module* m, const t_position& p) { as_vkeyboard(m)->error = mono_error_from_position(p.value); }
// Used the next time an event is taken; the velocity already on the output does not change.
void apply_curve(t_module* m, const t_position& p) { as_vkeyboard(m)->curve = key_curve_from_position(p.value); }
int report_stretch(t_module* m) { return key_stretch_position(as_vkeyboard(m)->stretch); }
int report_error(t_module* m) { return key_error_position(as_vkeyboard(m)->error); }
int report_curve(t_module* m) { return key_curve_position(as_vkeyboard(m)->curve); }

// Only leaves a request. The next step that has an input slot clears the notes, and the request
// waits until then.
void vkeyboard_reset(t_module* m) { as_vkeyboard(m)->reset_request = 1; }

int vkeyboard_attach(t_module* m, int kind, void* value, intptr_t a, intptr_t)
{
    return key_input_attach(&as_vkeyboard(m)->in, kind, value, a);
}

int vkeyboard_wants(t_module* m, int kind) { return key_input_wants(as_vkeyboard(m)->in, kind); }

int vkeyboard_set_midi_channel(t_module* m, int channel)
{
    key_input_set_channel(&as_vkeyboard(m)->in, channel);
    return 0;
}

// The channel is stored one lower than the number shown to the user.
int vkeyboard_get_midi_channel(t_module* m) { return as_vkeyboard(m)->in.channel + 1; }

// The order matters: create_vkeyboard reads handling, wheel range and channel by their positions
// 1, 2 and 3.
constexpr t_type_argument kArguments[] = {
    kMidiSampleRateArgument,
    kMidiChannelHandlingArgument,
    float_argument("Pitch Wheel Range", 1.0f, -2.0f, 2.0f, true),
    kMidiChannelArgument,
};

constexpr t_param_row kRows[] = {
    {2, "stretch", apply_stretch, report_stretch, write_float<&t_vkeyboard::stretch>,
     read_float<&t_vkeyboard::stretch>},
    {3, "error", apply_error, report_error, write_float<&t_vkeyboard::error>, read_float<&t_vkeyboard::error>},
    {4, "velocity_curve", apply_curve, report_curve, write_float<&t_vkeyboard::curve>,
     read_float<&t_vkeyboard::curve>},
};

// The catalogue entry.
constexpr t_type_entry kVkeyboardEntry = {
    .category = "In/Out:MIDI",
    .name = "VKeyboard",
    .help =
        "{{\\b VKeyboard} \\par A monophonic MIDI keyboard with high-note priority and a velocity "
        "output. \\par The gate output is 0 V without a key and 1 V while one or more keys are held. "
        "\\par The pitch output follows 1 V per octave (1/12 V per semitone), with middle C (C3) at 0 V. "
        "\\par The stretch knob stretches the octaves; the error knob adds a random error to the pitch "
        "of each new note; the velocity knob sets the curve of the velocity output. \\par The pitch "
        "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} ",
    .controls = kKeyboardControls,
    .outlets = kKeyboardOutlets,
    .layout = kVelocityKeyboardPanelLayout,
};

}  // namespace

const t_type_record vkeyboard_type = {
    .name = "vkeyboard",
    .create = create_vkeyboard,
    .outputs = 3,
    .arguments = kArguments,
    .slots = {.tick = vkeyboard_tick,
              .process = vkeyboard_process,
              .attach = vkeyboard_attach,
              .wants = vkeyboard_wants,
              .reset = vkeyboard_reset,
              .set_midi_channel = vkeyboard_set_midi_channel,
              .get_midi_channel = vkeyboard_get_midi_channel},
    .shared = shared_rand,
    .rows = kRows,
    .state = {.width = 18, .words = t_state_words::next_pairs, .max_word = 127},
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kVkeyboardEntry,
};

t_module* create_vkeyboard(const char* text)
{
    const t_creation_fields args = creation_read(vkeyboard_type, text);
    const float rate = args.rate, range = args.real(2);
    const int handling = args.whole(1), channel = args.whole(3);
    const char* const name = args.name;
    t_key_input in{};
    // Checked on a local copy before the module is allocated, so a bad channel leaves nothing to
    // free.
    if (!key_input_init(&in, handling, channel)) {
        KytReportError(nullptr, "modules/analog/vkeyboard", __LINE__, "vkeyboard %s: MIDI channel %d is not 0..16\n",
                       name, channel);
        return nullptr;
    }
    // No inputs and three outputs, so buffers 0, 1 and 2 are gate, pitch and velocity, as the
    // step's callers expect.
    auto* k = module_new<t_vkeyboard>(vkeyboard_type, name, 0, 3);
    if (!k)
        return nullptr;
    k->sample_rate = rate;
    k->in = in;
    k->gap_length = kKeyGateGap;
    k->stretch = 1.0f;
    k->curve = 1.0f;
    k->bend_range = range;
    // Starts with no bend; the first steps then move towards the wheel's actual position.
    ramp_init(&k->bend, 0.0f, kVkeyboardBendRamp);
    return k;
}
