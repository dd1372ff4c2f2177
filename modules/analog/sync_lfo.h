// The "sync_lfo" module: a low-frequency oscillator whose cycle is a whole
// number of clock ticks (a tempo division), counted on its own clock (240
// ticks per beat of its tempo) or on a clock signal on input 1. At every
// rising clock edge it measures the clock period and sets its phase
// increment so that the phase reaches the end of the cycle on the cycle's
// last tick. Input 2 (a rising edge) or reset message 9 restarts the cycle.
//
// Outputs: 1 the clock, 2 a one-sample reset pulse, 3 the wave (triangle
// with adjustable symmetry, square, a cubic sine, or a random value held
// for each cycle).
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

enum t_sync_lfo_wave : int {
    sync_lfo_triangle = 0,
    sync_lfo_square = 1,
    sync_lfo_sine = 2,
    sync_lfo_random = 3,
};

struct t_sync_lfo : t_module {
    float sample_rate;          // Hz
    int clock_source;           // 0 own clock, 1 input 1
    int tempo_coarse;           // beats per minute, 1..999
    int tempo_fine;             // tenths, 0..9
    int steps;                  // division index, 0..24
    int wave_type;              // t_sync_lfo_wave as set
    int polarity;               // 0 positive, 1 inverted
    int pulse_width;            // 0..127
    float tempo;                // coarse + fine * 0.1
    float amplitude;            // +1 or -1
    float pulse_fraction;       // pulse width / 127
    float square_threshold;     // 0.05..0.95
    float fall, rise, rise_offset, start;   // triangle coefficients
    float phase;                // 0..1 within the cycle
    float increment;            // phase per sample
    int samples_since_edge;
    int ticks_per_cycle;        // trunc(60 * division)
    int tick_count;             // rising edges in the current cycle
    float random_value;         // the random wave's value for the cycle
    int reset_input_latch;
    int reset_request;
    int reset_message_latch;
    float clock_level;
    int edge_latch;
    float half_period;          // own clock: samples between level changes
    float clock_counter;
    float last_output;          // the wave's last value, held once the phase reaches 1
};

// UI thread. Recomputes every derived value and the wave's slots.
void sync_lfo_update(t_module* m);

// UI thread. Creation text: rate, block (not kept), instance name. Null for a
// text without them or when memory runs out.
t_module* create_sync_lfo(const char* text);
extern const t_type_record sync_lfo_type;
