// The "vco" module: the audio-rate oscillator. Sine, band-limited pulse and
// sawtooth (integrated band-limited steps read from a shared windowed-sinc
// table), white noise and band-limited impulse trains, tuned by coarse, fine
// and range controls and moved by two one-volt-per-octave inputs.
//
// Inputs: 1 and 2 frequency modulation in volts (octaves, scaled by freq_mod1
// and freq_mod2), 3 pulse-width modulation. Output 1: the wave.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

// Sinc table: 32 points per sample over 12 samples, centre at kVcoSincCentre.
constexpr int kVcoSincSize = 385;
constexpr int kVcoSincCentre = 192;
constexpr int kVcoRampLength = 100;     // control updates per base-period or pulse-width glide
constexpr int kVcoControlInterval = 21; // samples per control update

enum t_vco_wave : int {
    vco_sine = 0,
    vco_pulse = 1,
    vco_sawtooth = 2,
    vco_noise = 3,
    vco_impulses = 4,
};

// One band-limited step: a windowed-sinc impulse centred 6 samples after the
// moment its position crosses 0.
struct vco_edge {
    float amplitude;   // +1 or -1: height of the step
    float position;    // samples since the edge was armed; negative while still ahead
    float fraction;    // 32 * position - index at arming, 0..1
    int index;         // floor(32 * position) at arming; +32 per sample
    float gap;         // samples to the next edge (per-sample scheduling)
    int gap_index;     // entry of gap_pair the block scheduling uses after this edge: 0 or 1
    vco_edge* next;    // ring 1 -> 2 -> 3 -> 4 -> 1
};

struct t_vco : t_module {
    // Null, or the render schedule's block (vco_group) whose lanes hold this
    // oscillator's running state: the fields below are then stale until an
    // entry point other than the group pass takes the state back.
    void* lanes_state = nullptr;
    float sample_rate;     // fs, Hz
    int wave_type;         // t_vco_wave; other values are stored but install nothing
    float range;           // octaves, -2..2
    float fine;            // octaves, -0.25..0.25
    float coarse;          // octaves above 1 Hz, 0..12
    float log2_rate;       // log2 fs
    t_ramp base_period;   // samples per period of the unmodulated pitch; one step per control update
    float freq_mod1;       // gain of input 1
    float freq_mod2;       // gain of input 2
    t_ramp pulse_width;   // 0.0365..0.5 of the period; one step per control update
    float saw_offset_d;    // block sawtooth: 1/P; per-sample sawtooth: the offset the next edge brings (1.107/P)
    float saw_offset;      // the offset the per-sample sawtooth is applying
    float pulse_width_mod; // gain of input 3, 0..1
    float integrator;      // leaky integrator of the pulse and sawtooth
    vco_edge edges[4];
    vco_edge* current_edge;   // the edge whose successor the block scheduling arms next
    int countdown;         // samples to the next control update
    float period;          // P: current period in samples
    float sine_phase;      // 0..1
    float sine_increment;  // 1/P
    float gap_pair[2];     // block pulse: (P - g, g)
};

// UI thread. Makes a "vco" from its creation text (sample rate, block size, not
// kept, instance name). Null when the text does not hold the three fields or
// memory runs out.
t_module* create_vco(const char* spec);

extern const t_type_record vco_type;

// Any thread. The shared sinc table (built on first use, once per process).
const float* vco_sinc_table();

// Any thread. 2^x through the cubic the oscillator uses for every exponential:
// continuous at each octave, within 0.08% of exp2.
float vco_pow2(float x);
