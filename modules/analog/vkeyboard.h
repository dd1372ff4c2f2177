// "vkeyboard": a monophonic MIDI keyboard with high-note priority and a
// velocity output: gate, pitch (1 V per octave, 0 V at note 60) and velocity.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/analog/key_input.h"

#include <cstdint>

constexpr int kVkeyboardHeldNotes = 4;
constexpr int kVkeyboardBendRamp = 500;   // the wheel is read once per 500-sample segment

struct t_vkeyboard : t_module {
    float sample_rate;       // Hz; kept, not used
    t_key_input in;
    int gap_length;          // 16
    int gap;                 // samples of gate 0 still to come
    float stretch;
    float error;             // largest random pitch error, V
    float curve;             // velocity curve exponent
    float gate;              // 0 or 1.0
    float pitch;             // V, without the wheel offset
    float velocity;          // (velocity / 128) ^ curve
    t_ramp bend;             // wheel offset, V
    float bend_range;        // V at full wheel deflection
    int current_note;        // the note whose pitch is output; 0 none yet
    uint16_t held_notes[kVkeyboardHeldNotes];      // 0 marks a free entry
    uint16_t held_velocity[kVkeyboardHeldNotes];
    uint8_t reset_request;
};

// UI thread. Creation text: sample rate, channel handling, bend range
// (V), MIDI channel (0 follows the instrument, 1..16; with a handling field
// other than 1, channel 1 follows too), instance name. Outputs 1 gate,
// 2 pitch, 3 velocity. Null, with a report, for a channel outside 0..16.
t_module* create_vkeyboard(const char* text);

extern const t_type_record vkeyboard_type;
