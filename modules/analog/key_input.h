// What the MIDI keyboards share: the channel they read and how the instrument
// hands them its MIDI state, the stretch, error and velocity-curve laws, and
// the 1/12 V semitone.
#pragma once
#include "modular/midi_state.h"
#include "modular/type_record.h"

#include <cstdint>

constexpr float kSemitoneVolts = 0.0833333358f;   // 1/12 V in single precision
constexpr int kKeyGateGap = 16;                   // samples of gate 0 before a new note

// The channel part of a keyboard's record.
struct t_key_input {
    t_midi_state* midi;       // the instrument's MIDI state, from attach kind 0
    uint8_t follow;           // 1: the channel follows the state's current channel
    int channel;              // 0..15, or 16 for the shared omni slot
    uint32_t clock;           // samples since the start of the render call
    int event_index;          // next unread note event of the slot
    uint8_t notes_off_done;   // the slot's all-notes-off of this render call has been applied
};

// UI thread. The channel of a creation text: with a channel-handling field
// other than 1, channel 1 follows the instrument (the MOM machine passes its
// block size there). False for a channel outside 0..16.
bool key_input_init(t_key_input* k, int handling, int channel);

// Audio thread. The slot the keyboard reads, or null without a MIDI state or
// while the slot is not held.
inline const t_midi_channel* key_input_slot(const t_key_input& k)
{
    return k.midi ? k.midi->slots[k.channel] : nullptr;
}

// The slots every keyboard shares, given where its t_key_input lives.
// attach kind 0: the state, the followed channel, the clock at time, the
// first event; wants kind 0: channel + 1; get_midi_channel: channel + 1;
// set_midi_channel (1..17, others ignored): releases the slot it held and
// acquires the new one.
int key_input_attach(t_key_input* k, int kind, void* value, intptr_t time);
int key_input_wants(const t_key_input& k, int kind);
void key_input_set_channel(t_key_input* k, int channel);

// All notes off (controller 123 or a controllers reset) acts once per render
// call, at its own time: true when it is due at or before sample time `at`
// and has not acted yet (and marks it done).
bool key_input_notes_off_due(t_key_input* k, const t_midi_channel& slot, uint32_t at);

// Position laws of the keyboards' panel knobs, and their inverses. The
// polyphonic keyboards compute in single precision, the monophonic ones
// partly in double: the results differ in the last bit for some positions.
float key_stretch_from_position(float p);        // 0.98 at 0, 1 at 64, 1.0196875 at 127
float key_error_from_position(float p);          // volts, 0 .. 0.02
float mono_stretch_from_position(float p);
float mono_error_from_position(float p);
float key_curve_from_position(float p);          // p / 64
int key_stretch_position(float stretch);    // not clamped
int key_error_position(float error);
int key_curve_position(float curve);

// Velocity (1..127) through the curve: (velocity / 128) ^ curve.
float key_velocity(int velocity, float curve);

constexpr t_type_argument kKeyVoicesArgument = int_argument("Number of Voices", 2, 2, 32, true);
