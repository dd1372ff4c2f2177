// The multi sequencer ("sequencer"): 16 note steps with songs, played in
// place of a keyboard. Each step holds a note with a fine tuning, a velocity,
// a delay inside the step, a gate switch and a slide switch. Inputs 1..3
// clock, run gate, reset; outputs 1..3 clock, run, reset pulse, 4 the gate,
// 5 the pitch (1 V per octave, 0 V at note 60), 6 the velocity (0..1),
// 7 the slide value of the step that played.
#pragma once
#include "modular/type_record.h"
#include "modules/sequencers/step_sequencer.h"

constexpr int kMultiGatePulses = 30;    // a normal step's gate
constexpr int kMultiSlidePulses = 60;   // a slide step's gate: a whole step
constexpr int kMultiNoteInitial = 60;
constexpr int kMultiFineInitial = 63;   // cents + 63
constexpr float kMultiVelocityInitial = 0.7874f;
constexpr float kMultiDelayMax = 127.0f / 128.0f;

// Panel codes (s = step 0..15 of the edited pattern).
enum t_multi_code : int {
    multi_code_pitch_display = 12,   // the pitch words are reposted
    multi_code_pitch = 16,           // + s: note | fine << 7 | pitch display << 14
    multi_code_velocity = 32,        // + s, position 0..127 = velocity * 127
    multi_code_delay = 48,           // + s, position 0..127 = delay * 128
    multi_code_slide = 80,           // + s
    multi_code_gate = 96,            // + s
};

struct t_multi_step {
    int step_note;         // 0..127, 60 = 0 V
    int step_fine;         // 0..127, cents + 63
    float step_velocity;   // 0..1
    float step_delay;      // 0..127/128 of the step's 60 pulses
    int step_gate;         // 1: the step plays; other values: it does not
    int step_slide;        // not 0: the gate lasts a whole step, output 7 carries the value
};

struct t_multi_sequencer : t_step_sequencer {
    t_multi_step steps[kSeqPatterns][kSeqSteps];
    int pitch_display;   // the panel's way of showing pitches; kept, saved and sent back
    float gate_out, pitch_out, velocity_out, slide_out;   // outputs 4..7
    t_seq_song song_storage[kSeqSongs];
};

extern const t_type_record sequencer_type;

// UI thread. Creation text: sample rate (finite, > 0), block size (not used),
// instance name. Null when refused or out of memory.
t_module* create_sequencer(const char* spec);

// Any thread. The pitch of a note and fine tuning in volts: note / 12 - 5
// plus the fine term (fine / 1200 - 0.0525, the subtraction in double).
float multi_pitch(int note, int fine);
