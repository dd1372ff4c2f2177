// What the MIDI keyboards share.
#include "modules/analog/key_input.h"

#include "modules/module_support.h"

#include <cmath>

// Keeps the state by which a keyboard reads one MIDI slot, and converts knob positions to values
// and back. key_input_init settles the channel first; key_input_attach then supplies the MIDI
// state, the clock and a fresh event index, and key_input_set_channel moves the hold from one slot
// to another. A following channel starts as slot 0 and is resolved at each attach that brings a
// state.
bool key_input_init(t_key_input* k, int handling, int channel)
{
    if (handling != 1 && channel == 1)
        channel = 0;
    if (channel < 0 || channel > 16)
        return false;
    k->follow = channel == 0;
    k->channel = channel == 0 ? 0 : channel - 1;
    return true;
}

int key_input_attach(t_key_input* k, int kind, void* value, intptr_t time)
{
    if (kind != attach_midi_state)
        return 0;
    k->midi = static_cast<t_midi_state*>(value);
    if (k->follow && k->midi)
        k->channel = midi_state_is_omni(k->midi) ? kMidiOmniSlot : midi_state_current_channel(k->midi);
    k->clock = static_cast<uint32_t>(time);
    k->event_index = 0;
    k->notes_off_done = 0;
    return 1;
}

int key_input_wants(const t_key_input& k, int kind)
{
    return kind == attach_midi_state ? k.channel + 1 : 0;
}

void key_input_set_channel(t_key_input* k, int channel)
{
    // Channels here run from 1 to 17 while k->channel runs from 0 to 16. Asking for the current
    // channel returns early, so its hold is not dropped and taken again.
    if (channel < 1 || channel > kMidiSlots || channel == k->channel + 1)
        return;
    midi_state_release_channel(k->midi, k->channel);
    k->channel = channel - 1;
    midi_state_acquire_channel(k->midi, k->channel);
}

bool key_input_notes_off_due(t_key_input* k, const t_midi_channel& slot, uint32_t at)
{
    if (!slot.all_notes_off || k->notes_off_done || slot.all_notes_off_time > at)
        return false;
    k->notes_off_done = 1;
    return true;
}

float key_stretch_from_position(float p)
{
    return (p - 64.0f) * 0.0003125f + 1.0f;
}

float key_error_from_position(float p)
{
    return p * 0.000157480317f;
}

float mono_stretch_from_position(float p)
{
    return static_cast<float>((static_cast<double>(p) - 64.0) * 0.0003125 + 1.0);
}

float mono_error_from_position(float p)
{
    return static_cast<float>(static_cast<double>(p * 0.007874016f) * 0.02);
}

float key_curve_from_position(float p)
{
    return (p - 64.0f) * 0.015625f + 1.0f;
}

int key_stretch_position(float stretch)
{
    return double_to_int((static_cast<double>(stretch) - 1.0) * 3200.0 + 64.5);
}

int key_error_position(float error)
{
    return double_to_int(6350.0 * static_cast<double>(error) + 0.5);
}

int key_curve_position(float curve)
{
    return double_to_int(64.0 * static_cast<double>(curve) + 0.5);
}

float key_velocity(int velocity, float curve)
{
    // 0.0078125 is 1/128, so velocity 64 with curve 2 gives 0.5 squared, 0.25, and velocity 127
    // stays just below 1 for positive curves.
    return static_cast<float>(std::pow(velocity * 0.0078125, static_cast<double>(curve)));
}
