// "keyboard": monophonic MIDI keyboard, high-note priority.
#include "modules/analog/keyboard.h"

#include "modular/audio_rand.h"
#include "modular/midi_state.h"
#include "modules/analog/module_support.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>

static t_keyboard* as_keyboard(t_module* m) { return static_cast<t_keyboard*>(m); }

// Stretch position law: 64 is no stretch; 0.98 .. 1.0197.
static float stretch_from_position(float v)
{
    return static_cast<float>((static_cast<double>(v) - 64.0) * 0.0003125 + 1.0);
}

// Error position law: 0 .. 0.02 V.
static float error_from_position(float v)
{
    return static_cast<float>((static_cast<double>(v) * 0.007874016) * 0.02);
}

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
    if (k->bend_steps > 0) {
        if (k->bend_steps == 1) {
            k->bend_current = k->bend_target;
            k->bend_steps = 0;
        } else {
            k->bend_current += k->bend_step;
            --k->bend_steps;
        }
        return;
    }
    const float c = static_cast<float>(static_cast<double>(slot->pitch_bend - 8192) * (1.0 / 8192.0) * k->bend_range);
    if (c != k->bend_current) {
        k->bend_target = c;
        k->bend_step = (c - k->bend_current) / static_cast<float>(k->bend_length);
        k->bend_steps = k->bend_length;
    }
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
    while (k->event_index < slot->note_count &&
           slot->notes[k->event_index].time <= static_cast<uint32_t>(k->clock)) {
        const t_note_event& e = slot->notes[k->event_index];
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
    if (f == k->last_note) {
        k->gate = 1.0f;
        return;
    }
    bool is_new = false;
    for (int i = 0; i < n_pressed; ++i)
        if (pressed[i] == f)
            is_new = true;
    k->note_pitch = static_cast<float>(static_cast<double>(audio_rand()) * 4.656612870908988e-10 * k->error +
                                       static_cast<double>(f - 60) * 0.083333336 * k->stretch);
    k->gate = 1.0f;
    if (is_new)
        k->gap_remaining = k->gate_gap;
    k->last_note = f;
}

// One sample: MIDI in, gate and pitch out.
static inline void keyboard_step(t_keyboard* k, float* gate_out, float* pitch_out)
{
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
    if (k->gap_remaining > 0) {
        *gate_out = 0.0f;
        --k->gap_remaining;
    } else {
        *gate_out = k->gate;
    }
    *pitch_out = k->bend_current + k->note_pitch;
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

static int keyboard_handle_message(t_module* m, t_message* message)
{
    t_keyboard* k = as_keyboard(m);
    const t_position p = message_position(message);
    if (!p.valid)
        return 0;
    switch (message->index) {
    case 1: k->clock = message->value.i; break;
    case 2: k->stretch = stretch_from_position(p.value); break;
    case 3: k->error = error_from_position(p.value); break;
    default: break;
    }
    return 0;
}

static int keyboard_get_parameter_message(t_module* m, int index, t_message* out)
{
    t_keyboard* k = as_keyboard(m);
    switch (index) {
    case 2:
        report_int(m, index, double_to_int((static_cast<double>(k->stretch) - 1.0) * 3200.0 + 64.5), out);
        return 0;
    case 3:
        report_int(m, index, double_to_int(6350.0 * static_cast<double>(k->error) + 0.5), out);
        return 0;
    default:
        return 1;
    }
}

static int keyboard_write_state(t_module* m, std::ostream& out, const char* indent)
{
    t_keyboard* k = as_keyboard(m);
    state_write_line(out, indent, " stretch           ", k->stretch);
    state_write_line(out, indent, " error             ", k->error);
    return 0;
}

static int keyboard_read_state(t_module* m, std::istream& in)
{
    t_keyboard* k = as_keyboard(m);
    std::string keyword, value;
    while (state_next_pair(in, keyword, value)) {
        if (keyword == "stretch")
            state_read_float(value, &k->stretch);
        else if (keyword == "error")
            state_read_float(value, &k->error);
    }
    if (m->commit && m->gui) {
        m->gui->PushParameter(m, 2);
        m->gui->PushParameter(m, 3);
    }
    return 0;
}

static void keyboard_reset(t_module* m)
{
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
    if (k->follow && k->midi)
        k->channel = midi_state_is_omni(k->midi) ? kMidiOmniSlot : midi_state_current_channel(k->midi);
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

t_module* create_keyboard(const char* text)
{
    float rate = 0.0f, range = 0.0f;
    int block = 0, channel = 0;
    char name[kModuleNameSize] = "";
    creation_scan(text, "%f %d %f %d %63s", &rate, &block, &range, &channel, name);
    if (block != 1 && channel == 1)
        channel = 0;
    if (channel < 0 || channel > 16)
        return nullptr;

    auto* k = analog_module_new<t_keyboard>("keyboard", name, 0, 2);
    if (!k)
        return nullptr;
    k->sample_rate = rate;
    k->follow = channel == 0;
    k->channel = channel == 0 ? 0 : channel - 1;
    k->gate_gap = kKeyboardGateGap;
    k->stretch = 1.0f;
    k->bend_length = kKeyboardBendRamp;
    k->bend_range = range;
    k->slots.tick = keyboard_tick;
    k->slots.process = keyboard_process;
    k->slots.handle_message = keyboard_handle_message;
    k->slots.get_parameter_message = keyboard_get_parameter_message;
    k->slots.write_state = keyboard_write_state;
    k->slots.read_state = keyboard_read_state;
    k->slots.reset = keyboard_reset;
    k->slots.wants = keyboard_wants;
    k->slots.attach = keyboard_attach;
    k->slots.set_midi_channel = keyboard_set_midi_channel;
    k->slots.get_midi_channel = keyboard_get_midi_channel;
    return k;
}
