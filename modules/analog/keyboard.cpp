// "keyboard": monophonic MIDI keyboard, high-note priority.
#include "modules/analog/keyboard.h"

#include "modular/audio_rand.h"
#include "modular/midi_state.h"
#include "modules/module_support.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>

// Turns the note events of one MIDI slot into a gate and a pitch, one sample at a time, with the
// highest held note winning. Tick and process both run keyboard_step, which moves the bend,
// applies a waiting reset, then all notes off, then the events due, and only then writes the
// outputs. That order lets a note taken in a sample survive a clear due in the same sample.
// keyboard_attach supplies the MIDI state and restarts the clock and event index. Stretch and
// error take effect when the next pitch is computed.
static t_keyboard* as_keyboard(t_module* m) { return static_cast<t_keyboard*>(m); }

// Stretch position law: 64 is no stretch; 0.98 .. 1.0197.
static float stretch_from_position(float v)
{
    // Position 0 gives 1 - 64 * 0.0003125 = 0.98 and position 127 gives 1.0196875. report_stretch
    // inverts this with 3200, which is 1 / 0.0003125.
    return static_cast<float>((static_cast<double>(v) - 64.0) * 0.0003125 + 1.0);
}

// Error position law: 0 .. 0.02 V.
static float error_from_position(float v)
{
    return static_cast<float>((static_cast<double>(v) * 0.007874016) * 0.02);
}

// Leaves note_pitch and last_note alone, so the pitch output holds its level after a clear.
static void clear_held(t_keyboard* k)
{
    for (int i = 0; i < kKeyboardHeldNotes; ++i) {
        k->held_notes[i] = 0;
        k->held_velocity[i] = 0;
    }
    k->gate = 0.0f;
    k->gap_remaining = 0;
}

// The bend glide: advances a running glide; otherwise samples the wheel and
// starts a glide towards it when it moved.
static void step_bend(t_keyboard* k, const t_midi_channel* slot)
{
    if (ramp_advance(&k->bend))
        return;
    // 8192 is the wheel's centre: a wheel value of 12288 with a range of 2 V gives 4096 / 8192 * 2
    // = 1 V, and 0 gives -2 V.
    const float c = static_cast<float>(static_cast<double>(slot->pitch_bend - 8192) * (1.0 / 8192.0) * k->bend_range);
    if (c != k->bend.current)
        ramp_start(&k->bend, c);
}

// Takes the slot's note events due at the current clock into the held notes.
// A new highest note that was pressed now sets a new pitch (with a new random
// error) and the gate gap; a highest note uncovered by a release only moves
// the pitch, so legato fall-back does not retrigger.
static void take_events(t_keyboard* k, const t_midi_channel* slot)
{
    bool taken = false;
    int pressed[kKeyboardHeldNotes + 1];
    int n_pressed = 0;
    // Events are read in list order up to the first one later than the clock, so an event listed
    // behind a later one waits for it. event_index carries the place over to the next sample.
    while (k->event_index < slot->note_count &&
           slot->notes[k->event_index].time <= static_cast<uint32_t>(k->clock)) {
        const t_note_event& e = slot->notes[k->event_index];
        // Velocity 0 counts as a release. A press takes the first free entry; with all four in use
        // it is dropped and cannot sound later, even when an entry becomes free.
        if (e.velocity != 0) {
            for (int i = 0; i < kKeyboardHeldNotes; ++i) {
                if (k->held_notes[i] == 0) {
                    k->held_notes[i] = static_cast<uint16_t>(e.note);
                    k->held_velocity[i] = static_cast<uint16_t>(e.velocity);
                    if (n_pressed < kKeyboardHeldNotes)
                        pressed[n_pressed++] = e.note;
                    break;
                }
            }
        } else {
            for (int i = 0; i < kKeyboardHeldNotes; ++i) {
                // Frees just the first match, so a note stored twice needs two releases.
                if (k->held_notes[i] == e.note) {
                    k->held_notes[i] = 0;
                    k->held_velocity[i] = 0;
                    break;
                }
            }
        }
        ++k->event_index;
        taken = true;
    }
    if (!taken)
        return;
    int f = 0;
    for (int i = 0; i < kKeyboardHeldNotes; ++i)
        if (k->held_notes[i] > f)
            f = k->held_notes[i];
    if (f == 0) {
        k->gate = 0.0f;
        k->gap_remaining = 0;
        return;
    }
    // last_note outlives the release, so playing the same note again reopens the gate at the same
    // pitch, with no new random error and no gap.
    if (f == k->last_note) {
        k->gate = 1.0f;
        return;
    }
    bool is_new = false;
    for (int i = 0; i < n_pressed; ++i)
        if (pressed[i] == f)
            is_new = true;
    // At stretch 1, note 72 gives 12 / 12 = 1 V and note 48 gives -1 V, before the random part,
    // which is scaled by about 2^-31 and then by error. A fall-back to a lower held note also
    // comes through here and draws a fresh error.
    k->note_pitch = static_cast<float>(static_cast<double>(audio_rand()) * 4.656612870908988e-10 * k->error +
                                       static_cast<double>(f - 60) * 0.083333336 * k->stretch);
    k->gate = 1.0f;
    // A further new highest note pressed during a gap starts the count again from gate_gap.
    if (is_new)
        k->gap_remaining = k->gate_gap;
    k->last_note = f;
}

// One sample: MIDI in, gate and pitch out.
static inline void keyboard_step(t_keyboard* k, float* gate_out, float* pitch_out)
{
    // Without a slot the gate and pitch hold their last values, but a waiting reset, the gap and
    // the clock still proceed.
    const t_midi_channel* slot = k->midi ? k->midi->slots[k->channel] : nullptr;
    if (slot) {
        step_bend(k, slot);
        if (k->pending_reset) {
            clear_held(k);
            k->pending_reset = 0;
        }
        // All notes off acts once, at its own time in the block, so notes
        // played after it in the same block still sound.
        if (slot->all_notes_off == 1 && !k->notes_off_done &&
            slot->all_notes_off_time <= static_cast<uint32_t>(k->clock)) {
            clear_held(k);
            k->notes_off_done = 1;
        }
        take_events(k, slot);
    } else if (k->pending_reset) {
        clear_held(k);
        k->pending_reset = 0;
    }
    // The gap overrides the output only; k->gate is already 1 underneath, so the gate rises by
    // itself once the count reaches 0.
    if (k->gap_remaining > 0) {
        *gate_out = 0.0f;
        --k->gap_remaining;
    } else {
        *gate_out = k->gate;
    }
    *pitch_out = k->bend.current + k->note_pitch;
    k->clock = static_cast<int>(static_cast<uint32_t>(k->clock) + 1u);   // wraps, never overflows
}

static void keyboard_tick(t_module* m)
{
    t_keyboard* k = as_keyboard(m);
    keyboard_step(k, m->buffers[0].samples, m->buffers[1].samples);
}

static void keyboard_process(t_module* m, int n)
{
    t_keyboard* k = as_keyboard(m);
    float* gate = m->buffers[0].samples;
    float* pitch = m->buffers[1].samples;
    for (int i = 0; i < n; ++i)
        keyboard_step(k, gate + i, pitch + i);
}

// Index 1 sets the clock to the message's integer word as it is.
static void apply_clock(t_module* m, const t_position& p)
{
    as_keyboard(m)->clock = p.raw.i;
}

static void apply_stretch(t_module* m, const t_position& p)
{
    as_keyboard(m)->stretch = stretch_from_position(p.value);
}

static int report_stretch(t_module* m)
{
    return double_to_int((static_cast<double>(as_keyboard(m)->stretch) - 1.0) * 3200.0 + 64.5);
}

static void apply_error(t_module* m, const t_position& p)
{
    as_keyboard(m)->error = error_from_position(p.value);
}

static int report_error(t_module* m)
{
    // 6350 is 127 / 0.02, so an error of 0.01 V gives 63.5 + 0.5 = 64.
    return double_to_int(6350.0 * static_cast<double>(as_keyboard(m)->error) + 0.5);
}

static void keyboard_reset(t_module* m)
{
    // Only raises a flag; keyboard_step does the clearing at its next sample, before it takes any
    // event of that sample.
    as_keyboard(m)->pending_reset = 1;
}

static int keyboard_wants(t_module* m, int kind)
{
    return kind == attach_midi_state ? as_keyboard(m)->channel + 1 : 0;
}

static int keyboard_attach(t_module* m, int kind, void* value, intptr_t a, intptr_t)
{
    if (kind != attach_midi_state)
        return 0;
    t_keyboard* k = as_keyboard(m);
    k->midi = static_cast<t_midi_state*>(value);
    // With a null state the channel stays as it was, and keyboard_step then runs without a slot.
    if (k->follow && k->midi)
        k->channel = midi_state_is_omni(k->midi) ? kMidiOmniSlot : midi_state_current_channel(k->midi);
    // The clock must count from the same origin as the slot's note times. Starting at 32, for
    // example, makes the first sample take every leading event timed 0 to 32.
    k->clock = static_cast<int>(a);
    k->event_index = 0;
    k->notes_off_done = 0;
    return 1;
}

static int keyboard_set_midi_channel(t_module* m, int channel)
{
    t_keyboard* k = as_keyboard(m);
    if (channel < 1 || channel > kMidiSlots)
        return 0;   // not a channel: ignored
    if (channel != k->channel + 1) {
        k->channel = channel - 1;
        midi_state_acquire_channel(k->midi, channel - 1);
    }
    return 1;
}

static int keyboard_get_midi_channel(t_module* m)
{
    return as_keyboard(m)->channel + 1;
}

// The order is part of the creation text's format: create_keyboard fetches the wheel range as
// argument 2 and the channel as argument 3, counting from 0.
static constexpr t_type_argument kArguments[] = {
    kMidiSampleRateArgument,
    kMidiChannelHandlingArgument,
    float_argument("Pitch Wheel Range", 1.0f, -2.0f, 2.0f, true),
    kMidiChannelArgument,
};

static constexpr t_param_row kRows[] = {
    {1, "clock", apply_clock, nullptr, nullptr, nullptr},
    {2, "stretch", apply_stretch, report_stretch, write_float<&t_keyboard::stretch>, read_float<&t_keyboard::stretch>},
    {3, "error", apply_error, report_error, write_float<&t_keyboard::error>, read_float<&t_keyboard::error>},
};

// The catalogue entry.
constexpr t_type_entry kKeyboardEntry = {
    .category = "In/Out:MIDI",
    .name = "Keyboard",
    .help =
        "{{\\b Keyboard} \\par A monophonic MIDI keyboard with high-note priority. \\par The gate output "
        "is 0 V without a key and 1 V while one or more keys are held. \\par The pitch output follows 1 "
        "V per octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par The stretch knob stretches "
        "the octaves; the error knob adds a random error to the pitch of each new note. \\par The pitch "
        "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} ",
    .controls = std::span<const t_type_control>(kKeyboardControls, 2),
    .outlets = std::span<const char* const>(kKeyboardOutlets, 2),
    .layout = kKeyboardPanelLayout,
};

const t_type_record keyboard_type = {
    .name = "keyboard",
    .create = create_keyboard,
    .outputs = 2,
    .arguments = kArguments,
    .slots = {.tick = keyboard_tick,
              .process = keyboard_process,
              .attach = keyboard_attach,
              .wants = keyboard_wants,
              .reset = keyboard_reset,
              .set_midi_channel = keyboard_set_midi_channel,
              .get_midi_channel = keyboard_get_midi_channel},
    .shared = shared_rand,
    .rows = kRows,
    .state = {.width = 18, .words = t_state_words::next_pairs},
    .keeps_silence = false,
    .entry = &kKeyboardEntry,
};

t_module* create_keyboard(const char* text)
{
    const t_creation_fields args = creation_read(keyboard_type, text);
    const float rate = args.rate, range = args.real(2);
    const int block = args.block;
    int channel = args.whole(3);
    const char* const name = args.name;
    // With block 64, channel 1 becomes 0 and follows the instrument; with block 1 it stays fixed
    // and is stored as slot 0. This must come before the range check and the follow flag, which
    // both use the adjusted number.
    if (block != 1 && channel == 1)
        channel = 0;
    if (channel < 0 || channel > 16)
        return nullptr;

    auto* k = module_new<t_keyboard>(keyboard_type, name, 0, 2);
    if (!k)
        return nullptr;
    k->sample_rate = rate;
    k->follow = channel == 0;
    k->channel = channel == 0 ? 0 : channel - 1;
    k->gate_gap = kKeyboardGateGap;
    k->stretch = 1.0f;
    ramp_init(&k->bend, 0.0f, kKeyboardBendRamp);
    k->bend_range = range;
    return k;
}
