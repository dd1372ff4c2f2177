// The "lfo" module: a low-frequency oscillator (triangle, square, sine,
// random), free-running or locked to the tempo of the sync input port. No
// inputs; output 1 is the wave, -1..1. Two panel LEDs show the half-period.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

#include <cstdint>

class CSyncInputPort;

constexpr int kLfoLedInterval = 2502;   // samples between LED checks

enum t_lfo_wave : int {
    lfo_triangle = 0,
    lfo_square = 1,
    lfo_sine = 2,
    lfo_random = 3,
};

struct t_lfo : t_module {
    float sample_rate;       // fs, Hz
    float frequency;         // Hz while free-running; 1.0
    float increment;         // phase step per sample
    float phase;             // 0..1
    int led_countdown;       // 2500: see kLfoLedInterval
    int wave_type;           // t_lfo_wave as stored and reported
    float last_output;       // the wave's previous sample; 1.0
    int led_flag;            // 1 while the second half-period's LED is lit
    CSyncInputPort* sync_port;   // from attach kind 8; not owned
    uint8_t sync_on;         // tempo sync active
    float sync_value;        // period in beats while synced; 1.0
    uint8_t resync;          // recompute the increment (and maybe the phase) at the next block; 1
    uint8_t was_playing;     // the port's playing flag at the last resync
    float tempo_seen;        // BPM at the last resync; 120
    double position_seen;    // song position in beats at the last resync
};

// UI thread. Makes an "lfo" from its creation text (sample rate, block size, not
// kept, instance name). A new lfo stores and reports wave type 2 (sine) but
// runs the triangle until the first wave-type message or state text, as
// stored instruments expect. Null when the text does not scan or memory runs out.
t_module* create_lfo(const char* spec);

extern const t_type_record lfo_type;
