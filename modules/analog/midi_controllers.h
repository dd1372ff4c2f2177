// MIDI controller inputs: the sustain pedal ("damper", 0 or 1) and the four
// gliding controllers of one channel: channel pressure ("after_touch", 0..1),
// breath ("breath_ctrl", 0..1), modulation wheel ("mod_wheel", 0..1) and pitch
// wheel ("pitch_wheel", -1..1). The gliding four all carry the type name
// "mod_wheel", as stored instruments expect.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

#include <cstdint>

struct t_midi_state;

constexpr int kControllerGlide = 1000;   // samples of the linear glide after a controller change

struct t_damper : t_module {
    t_midi_state* midi;   // from attach kind 0
    float sample_rate;    // Hz, not used
    uint8_t follow;       // 1: the channel follows the MIDI state's current channel
    int channel;          // 0..15, or 16 for the shared omni slot
};

// Which field of the channel slot a gliding controller reads.
enum t_controller_source : int {
    controller_pressure = 0,
    controller_breath = 1,
    controller_modulation = 2,
    controller_pitch_bend = 3,
};

struct t_midi_controller : t_damper {
    int source;           // t_controller_source
    t_ramp glide;         // the output value; one step per sample, 1000 steps
    int last_value;       // controller value last seen; at first the one whose law gives 0
};

// UI thread. Each reads its creation text: sample rate, block size, MIDI channel
// (0 follows the instrument's channel, 1..16 fixed; with a block size other
// than 1, channel 1 is taken as 0), instance name. No inputs, one output.
// Null for a channel outside 0..16 or when memory runs out.
t_module* create_damper(const char* text);
t_module* create_after_touch(const char* text);
t_module* create_breath_ctrl(const char* text);
t_module* create_mod_wheel(const char* text);
t_module* create_pitch_wheel(const char* text);

extern const t_type_record damper_type;
extern const t_type_record mod_wheel_type;
extern const t_type_record breath_ctrl_type;
extern const t_type_record pitch_wheel_type;
extern const t_type_record after_touch_type;
