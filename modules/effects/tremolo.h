// "tremolo": amplitude modulation of a mono input onto two outputs (equal,
// or opposite in stereo) by the effect LFO as a triangle, a soft-edged
// square or a mix of the two. Its settings are position laws its rows
// serve (served_law_row, modules/module_support.h).
#pragma once
#include "modular/position_law.h"
#include "modular/type_record.h"
#include "modular/linear_ramp.h"
#include "modules/tempo_sync.h"

struct t_tremolo : t_module {
    float sample_rate;       // Hz
    t_ramp square;           // the soft square, -1..1, edges over 53 ms
    unsigned char second_half;   // the LFO phase was in its second half
    int lamp_level;          // the panel's LFO lamp, 0..8
    int lamp_countdown;      // samples to the next lamp check
    t_ramp depth_ramp;       // the working depth, over 20 ms in steps of 5 samples
    int depth_countdown;     // samples to the next depth step, 1..5
    unsigned char fading;    // switched off, the depth still ramping down
    unsigned char speed_read;    // the state block being read had a "speed" line
    LinearIntLaw on_off;            // 0xFFFF
    LinearIntLaw sync_index;         // 10, 0..24
    ExponentialFloatLaw speed;       // 9, 9..1150 BPM
    LinearFloatLaw depth;            // 2, 0..1
    LinearIntLaw mono_stereo;        // 5, 0 mono, 1 stereo (opposite)
    LinearIntLaw wave_type;          // 3, 0 triangle, 1 soft square
    LinearFloatLaw wave_mix;         // 4, internal: follows wave_type
    ExponentialFloatLaw frequency;         // 11, read from older state only (Hz)
    t_tempo_clock clock;
};

// UI thread. Creation text: rate, block, name. Null (reported) when memory
// runs out.
t_module* create_tremolo(const char* text);
extern const t_type_record tremolo_type;
