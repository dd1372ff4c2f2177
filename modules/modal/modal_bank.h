// The modal resonator bank that the struck and the bowed resonators share:
// the reduction of modal data to one frequency, decay and amplitude per mode
// for an excitation and a pick-up point, the per-mode vectors, the
// coefficient designs, the per-sample recursion and the parameter laws and
// state lines the two module types have in common.
#pragma once
#include "framework/kyt_queue.h"
#include "modules/modal/modal.h"

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>

// Diagonals of the modal mass, stiffness and damping matrices X^T M X,
// X^T K X and X^T C X of modal data (each entry as the full product gives it).
struct t_modal_reduction {
    int n = 0;
    double* m = nullptr;
    double* k = nullptr;
    double* c = nullptr;
};

// UI thread. Fills r from data; false after an allocation failure (reported).
bool modal_reduce(const t_modal_data* data, t_modal_reduction* r);
// Releases what modal_reduce allocated.
void modal_reduction_free(t_modal_reduction* r);

// A mode's frequency sqrt(k/m) rounded to single precision, in radians per
// sample at `rate`, and its decay 2c/m per second.
inline float modal_omega_per_sample(double k, double m, float rate);
inline float modal_decay(double c, double m);

// Coupling of mode i between the excitation and the pick-up point:
// X[e][i] X[p][i] / 3 in single precision.
float modal_coupling(const t_modal_data* data, int excitation, int pickup, int i);

// Per-mode vectors of one resonator bank, `capacity` entries each, padded so
// that the recursion may run eight modes at a time.
struct t_modal_modes {
    int capacity = 0;           // entries per vector: the object's mode count
    int kept = 0;               // modes kept at creation: 0..capacity
    int active = 0;             // kept modes below the frequency limit since the last update
    float* decay_per_sample = nullptr;   // decay / sample rate
    float* decay = nullptr;              // 1/s; 4 d after creation
    float* omega_per_sample = nullptr;   // radians per sample, unshifted
    float* mode_amplitude = nullptr;     // coupling of the two points
    float* b_block = nullptr;            // input coefficient of the block design
    float* b_sample = nullptr;           // input coefficient of the one-sample design
    float* a1 = nullptr;                 // feedback coefficients
    float* a2 = nullptr;
    float* y1 = nullptr;                 // last two outputs
    float* y2 = nullptr;
    float* storage = nullptr;            // one allocation behind all ten
};

// UI thread. Zero-filled vectors for capacity modes; false after an
// allocation failure (reported as the dense routines do).
bool modal_modes_alloc(t_modal_modes* modes, int capacity);
void modal_modes_free(t_modal_modes* modes);

// UI thread. The mode selection: walks the modes in frequency order and keeps
// those whose coupling exceeds 1/1000 of the strongest (the threshold taken
// as ((max |X[e][i] X[p][i]|) * 0.001 in single precision) / 3), at most
// capacity of them, with their frequency, decay and amplitude. A mode whose
// frequency or decay is not finite is not kept. Sets kept = active.
void modal_select_modes(t_modal_modes* modes, const t_modal_data* data, const t_modal_reduction& r, int excitation,
                        int pickup, float sample_rate);

// Shared parameters of both resonators, after the record's base.
struct t_modal_resonator {
    float sample_rate = 0.0f;   // Hz
    float modulation = 1.0f;    // octaves of pitch shift per unit of the pitch input
    int excitation_point = 0;   // grid point driven
    int pickup_point = 0;       // grid point heard
    int extra_point = 0;        // kept, never read
    float damp_freq = 0.0f;     // growth of the decay with frequency; 0 = none
    float amp_freq = 0.0f;      // saved and reported only
    float freq_dev = 0.2f;      // saved and reported only
    int update = 0;             // recompute the coefficients at the next sample
    float amplitude = 1.0f;     // output gain
    int countdown = 20;         // samples until the pitch input is looked at again
    float last_modulation = 0.0f;   // pitch input x modulation at the last update
    t_modal_modes modes;
};

// Audio thread. One step of the countdown to the next look at the pitch
// input; returns its previous value. Once run out it stays negative.
inline int modal_countdown_step(t_modal_resonator& r)
{
    const int c = r.countdown;
    r.countdown = c > 0 ? c - 1 : -1;
    return c;
}

// Samples between two looks at the pitch input once it has been looked at.
constexpr int kModalCountdown = 20;

// Frequency-dependent decay factor of a mode at theta radians per sample:
// 2^((sqrt(theta / omega0) - 1) damp_freq), omega0 the first kept mode's
// unshifted frequency.
float modal_decay_factor(float theta, float omega0, float damp_freq);

// Angles above this (0.9 pi) silence the mode and every later one.
constexpr double kModalThetaMax = 2.8274333133294083;

// Audio thread. The block design (bilinear transform with pre-warping) of
// every kept mode for the pitch factor u and the damper scale s; stops at
// the first mode above the limit (active = its index). bowed gives the
// input coefficient the factor 1/sample_rate of the bowed resonator.
void modal_design_block(t_modal_resonator* r, float u, float s, bool bowed);

// Audio thread. The one-sample design (impulse invariance) into b_sample.
void modal_design_sample(t_modal_resonator* r, float u, float s);

// Audio thread. One sample of the `active` recursions of the struck bank,
// y = g - y2 a2 + (e b - y1 a1), with e the input difference x - x2 and g
// the guard offsets of the modes (guard[j] for mode j); the sum of the mode
// outputs in mode order.
float modal_bank_struck(t_modal_modes& modes, float e, const float* guard);
// As modal_bank_struck with the bowed order y = e b - y1 a1 - y2 a2 + g.
float modal_bank_bowed(t_modal_modes& modes, float e, const float* guard);

// Audio thread. The struck bank over n samples of input differences e[],
// sums into sums[]; the guard offsets of the denormal guard table continue
// from guard_next (the entry of the first mode of the first sample, 0..127)
// and guard_next is left where the next module continues.
void modal_bank_struck_block(t_modal_modes& modes, const float* e, float* sums, int n, const float* guard_triple,
                             int32_t& guard_next);

// Audio thread. The guard table three times in a row, so that the offsets of
// up to kModalModesMax modes from any start index are contiguous; returns the
// index of the next entry to use.
int32_t modal_guard_snapshot(float* guard_triple);
constexpr int kModalGuardTriple = 384;
static_assert(kModalGuardTriple >= 127 + kModalModesMax);

// Parameter laws both resonators share (position p as the message gives it).
float modal_amplitude_law(float p);          // (p 0.011111111)^2
float modal_damping_law(float p);            // 1024 e^(-p/14)
float modal_damp_freq_law(float p);          // p/32 - 1
float modal_amp_freq_law(float p);           // p/64 - 1
int modal_amplitude_position(float amplitude);
int modal_damping_position(float decay);
int modal_damp_freq_position(float damp_freq);
int modal_amp_freq_position(float amp_freq);
int modal_depth_position(float depth);       // the modulation-depth law's inverse, truncated

// Any thread. Sets every kept mode's decay to d per second and asks for an update.
void modal_set_damping(t_modal_resonator* r, float d);
// UI thread. Rescales the kept modes' frequencies and decays from the old
// rate to `rate`; the coefficients follow at the next update. Ignores a rate
// below 1.
void modal_set_sample_rate(t_modal_resonator* r, int rate);

// Audio thread. The position of a message as both resonators read it: the
// integer of kind 1, the float of kind 2, 0 for any other kind (an owned
// text is released). False for a float that is not finite: the message is
// dropped.
bool modal_message_position(t_message* message, float* p);

// Audio thread. Takes the message's position (modal_message_position) into
// *p and applies the indices both resonators take alike: 1 amplitude, 3
// damping, 4 damp_freq, 6 modulation. True when the message is left to the
// type: another index with a finite position.
bool modal_common_message(t_modal_resonator* r, t_message* message, float* p);
// Any thread. The positions both resonators answer alike (indices 1, 3, 4,
// 6), clamped to 0..127; false for other indices.
bool modal_common_answer(const t_modal_resonator* r, int index, int* position);

// UI thread. State keywords both resonators read: "damping", "damp_freq",
// "amp_freq", "amplitude", "modulation", "freq_dev". True when keyword is
// one of them (a value that is not finite is refused and changes nothing).
bool modal_read_common_state(t_modal_resonator* r, const std::string& keyword, const std::string& value);
// UI thread. The first six state lines; amp_freq_literal is the type's own.
void modal_write_common_state(const t_modal_resonator* r, std::ostream& out, const char* indent,
                              const char* amp_freq_literal);

// UI thread. The part of both creators after the record exists: takes over
// `data` (freed in every case), checks the points, reduces, allocates and
// selects the modes. False after a failure (reported).
bool modal_resonator_build(t_modal_resonator* r, t_modal_data* data, float sample_rate, int capacity, int excitation,
                           int pickup, int extra);

// UI thread. What a resonator's creator does when called from instrument
// text: modal data cannot travel as an address in text, so it reports the
// refusal and returns null (a run error of the instrument program).
void modal_refuse_text_creation(const char* source, const char* type_name, const char* spec);

inline float modal_omega_per_sample(double k, double m, float rate)
{
    return static_cast<float>(std::sqrt(k / m)) / rate;
}

inline float modal_decay(double c, double m)
{
    return static_cast<float>(2.0 * c / m);
}
