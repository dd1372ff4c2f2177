// "polykey" and "polyvkey": polyphonic MIDI keyboards. The notes of one
// channel go to voices through the voice allocator; every voice has its own
// gate and pitch (polyvkey: and velocity) outputs, which feed the voice
// clones of a polyphonic patch.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"
#include "modular/voice_allocator.h"
#include "modules/analog/key_input.h"

#include <cstdint>
#include <memory>

constexpr int kPolykeyVoicesMax = 32;
constexpr int kPolykeyBlockEvents = 1024;   // events taken in one block; more are dropped
constexpr int kPolykeyBendRamp = 800;       // samples of the bend glide, restarted every block

struct t_key_voice {
    float gate;        // 0 or 1.0: the gate output when no gap runs
    float pitch;       // V, without the bend offset
    float velocity;    // polyvkey
    int gap;           // samples of gate 0 still to come
    uint8_t steady;    // the output buffers hold the values for the first steady_count samples
    int steady_count;
    uint8_t marked;    // has events (or a release) in the current block
};

// One event taken in the current block; voice -1: none, kAllVoices: the
// release of every voice (all notes off).
struct t_key_event {
    uint32_t time;
    int note;
    int velocity;
    int voice;
};

struct t_polykey : t_module {
    float sample_rate;           // Hz; kept, not used
    int voices;                  // 1..32
    int per_voice;               // outputs per voice: 2, or 3 with velocity
    t_key_input in;
    t_key_voice voice[kPolykeyVoicesMax];
    float stretch;               // octave stretch factor
    float error;                 // largest random pitch error, V
    float curve;                 // velocity curve exponent (polyvkey)
    float bend_range;            // V at full wheel deflection
    t_ramp bend;                 // the wheel offset, V
    uint8_t reset_request;
    std::unique_ptr<t_VoiceAllocator<OptimalVoiceAgeManager>> allocator;
    int block;                   // samples of the block being rendered
    int n_events;
    t_key_event events[kPolykeyBlockEvents + 2];   // the block's events, a reset and an all-notes-off
};

// UI thread. Creation text: sample rate, channel handling, bend
// range (V), MIDI channel (0 follows the instrument, 1..16; with a handling
// field other than 1, channel 1 follows too), voices (clamped to 1..32),
// instance name. polykey: outputs 2v+1 gate, 2v+2 pitch of voice v;
// polyvkey: 3v+1 gate, 3v+2 pitch, 3v+3 velocity. Null, with a report, for a
// channel outside 0..16 or when memory runs out.
t_module* create_polykey(const char* text);
t_module* create_polyvkey(const char* text);

extern const t_type_record polykey_type;
extern const t_type_record polyvkey_type;
