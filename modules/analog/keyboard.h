// "keyboard": a monophonic MIDI keyboard with high-note priority that turns the
// notes of one channel into a gate and a pitch (1 V per octave, 0 V at note 60),
// with pitch bend, octave stretch and a random pitch error.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

#include <cstdint>

struct t_midi_state;

constexpr int kKeyboardHeldNotes = 4;
constexpr int kKeyboardGateGap = 16;     // samples of gate 0 before a new highest note
constexpr int kKeyboardBendRamp = 500;   // bend glide length; bend is sampled once per glide

struct t_keyboard : t_module {
    float sample_rate;          // Hz; not used by the algorithm
    t_midi_state* midi;         // the instrument's MIDI state, from attach kind 0
    uint8_t follow;             // 1: the channel follows the MIDI state's current channel
    int channel;                // 0..15, or 16 for the shared omni slot
    int clock;                  // samples since the block start, compared with note times
    uint8_t notes_off_done;     // the slot's all-notes-off of this block has been applied
    int gate_gap;               // samples; 16
    int gap_remaining;          // samples of the current gap still to come
    float stretch;              // octave stretch factor, 0.98..1.0197
    float error;                // random pitch error amount, 0..0.02 V
    float gate;                 // 1 while a key is held
    float note_pitch;           // V, pitch of the sounding note without bend
    t_ramp bend;                // V; one step per sample, 500 steps
    float bend_range;           // V for a full bend
    int last_note;              // note number of the sounding note; 0 none
    int event_index;            // next unread note event of the slot in this block
    uint16_t held_notes[kKeyboardHeldNotes];     // 0 marks a free entry
    uint16_t held_velocity[kKeyboardHeldNotes];  // stored, not output
    uint8_t pending_reset;      // set by reset; clears the held notes at the next sample
};

// UI thread. Creation text: sample rate, block size, bend range (V), MIDI
// channel (0 follows the instrument's channel, 1..16 fixed; with a block size
// other than 1, channel 1 is taken as 0), instance name. No inputs; outputs
// 1 gate, 2 pitch. Null for a channel outside 0..16 or when memory runs out.
t_module* create_keyboard(const char* text);

extern const t_type_record keyboard_type;

// The arguments every MIDI type starts with: the sample rate, and the marker
// of new MIDI channel handling, which the creators read where other types
// have the block size.
constexpr t_type_argument kMidiSampleRateArgument = kSampleRateArgument;
constexpr t_type_argument kMidiChannelHandlingArgument = int_argument("New MIDI Channel Handling", 1, 0, 4096, false);
constexpr t_type_argument kMidiChannelArgument = int_argument("MIDI Channel", 0, 0, 16, true);

// What the keyboards' catalogue entries share: the stretch and error knobs
// and the gate and pitch outlets, then the velocity curve knob and the
// velocity outlet of the keyboards with a velocity output (the others take
// the first two of each); their panels.
inline constexpr t_type_control kKeyboardControls[] = {
    {"stretch", "Stretch", "Stretches octaves"},
    {"error", "Error", "Adds a random error to the pitch"},
    {"velocity_curve", "Velocity", "Makes the velocity curve sharper"},
};
inline constexpr const char* kKeyboardOutlets[] = {"Output Gate Signal", "Output Pitch Signal",
                                                   "Output Velocity Signal"};
inline constexpr const char* kKeyboardPanelLayout = "WIDTH 70\n"
                                                    "SMALL_BLACK_KNOB 12, 29, 0, 127, 2\n"
                                                    "SMALL_BLACK_KNOB 12, 71, 0, 127, 3\n"
                                                    "WORD 14, 52, 0, 0, 0, stretch\n"
                                                    "WORD 17, 94, 0, 0, 0, error\n";
inline constexpr const char* kVelocityKeyboardPanelLayout = "WIDTH 70\n"
                                                            "SMALL_BLACK_KNOB 12, 19, 0, 127, 2\n"
                                                            "SMALL_BLACK_KNOB 12, 56, 0, 127, 3\n"
                                                            "SMALL_BLACK_KNOB 12, 93, 0, 127, 4\n"
                                                            "WORD 14, 42, 0, 0, 0, stretch\n"
                                                            "WORD 17, 81, 0, 0, 0, error\n"
                                                            "WORD 18, 116, 0, 0, 0, velo\n";
