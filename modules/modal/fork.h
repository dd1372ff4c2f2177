// "fork": a struck tuning fork. Four two-pole resonators share one
// excitation: the tone (the body), two tine partials and a noise resonator,
// their frequencies and decays taken from one-mode strings. A damper gate
// switches the tone and tine decays between a playing and a release law, a
// pitch input transposes tone and tines, `noise_pitch` the noise resonator.
// Inputs: 1 damper gate (above 0.1 = playing), 2 excitation, 3 pitch in
// octaves, 4 and 5 offered to wiring and never read; output 1 the sum.
#pragma once
#include "modular/midi_state.h"
#include "modular/module.h"
#include "modular/position_law.h"
#include "modular/type_record.h"

#include <cstdint>

struct t_fork_resonator {
    int on;
    float b, a1, a2;
    float y1, y2;
    // The last design made: its angle and decay term (bits), and s and den
    // of it, so that a design at the same angle and term (the noise
    // resonator's, while only the pitch moves) recomputes only the gain.
    bool designed;
    uint32_t theta_bits, t_bits;
    float s, den;
};

struct t_fork : t_module {
    float sample_rate;   // Hz
    int gate;            // damper state
    int countdown;       // 20, 19, ... 0, then 20 again, one step per sample
    float release_time;
    float x1, x2;        // the last two excitation samples
    float amplitude_tone;
    float tone_decay_per_sample;
    float damping_tone;      // the decay, 1/s
    float tone_omega;        // radians per sample
    t_fork_resonator tone;
    float damp_freq_tine;
    float amplitude_tine;
    float tine1_amplitude, tine2_amplitude;
    float tine_decay_per_sample;
    float damping_tine;
    float tine_omega;
    t_fork_resonator tine1, tine2;
    float damp_freq_noise;
    float amplitude_noise;
    float noise_decay_per_sample;
    float damping_noise;
    float noise_omega;
    t_fork_resonator noise;
    float last_pitch;         // input 3 at the previous sample
    float last_noise_pitch;   // noise_pitch at the previous sample
    float noise_ratio_of, noise_ratio;   // 2^noise_ratio_of, kept for the next update
    // Kept from block to block, so that no change waits for a gate change
    // and the samples do not depend on the block size: the pitch or
    // noise_pitch moved since the last update; the gate fell while the pitch
    // moved (until the gate rises again).
    uint8_t pitch_changed, noise_changed, release_mode;
    int midi_channel;         // learned at attach; the sound does not use it
    t_midi_state* midi;
    // Linear position laws (modular/position_law.h); the rows give their
    // indexes and keys.
    LinearIntLaw old_new;          // 0..1
    LinearFloatLaw tine_balance;   // 0..1
    LinearFloatLaw noise_pitch;    // -4.5..5.5 octaves
};

// UI thread. Creation text: sample rate, block size, instance
// name. Null after a report when the text is short or a string cannot be
// built ("error when creating tone in fork", ... "tine", "tone noise") or the
// record cannot be allocated.
t_module* create_fork(const char* spec);

extern const t_type_record fork_type;

// The tine frequency an old_new value selects, radians per sample.
float fork_tine_omega(int old_new, float sample_rate);
