// The "tone_wheel" module: one tone wheel of an electromechanical organ as
// heard through one key contact. An oscillator at one of nine footage ratios
// of middle C (moved by a fine tune and an exponential pitch input) is
// switched by the key gate through a bouncing contact: a random delay of up
// to 1023 samples, then a 512-sample attack envelope; on release another
// random delay, then a 512-sample release envelope.
//
// Inputs: 1 key gate, 2 pitch (octaves, scaled by pitch_mod). Output 1: the tone.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

constexpr int kToneWheelWaveSize = 4096;
constexpr int kToneWheelEnvelopeSize = 512;
constexpr int kToneWheelStepInterval = 201;   // running samples between frequency steps

enum t_tone_wheel_key : int {
    tone_wheel_sounding = 0,    // key held, envelope done
    tone_wheel_silent = 1,
    tone_wheel_transition = 2,  // contact delay or attack/release envelope
};

struct t_tone_wheel : t_module {
    float sample_rate;      // Hz
    int key_state;          // t_tone_wheel_key
    float fine;             // octaves
    float pitch;            // fine + log2 ratio + 8.03133, octaves above 1 Hz
    float log2_ratio;       // of the selected footage
    int range_id;           // 1..9 chosen by value, 10..18 by button
    float noise;            // stored, saved and reported only
    float pitch_mod;        // octaves per unit of input 2
    float phase;            // wave position, 0 <= phase < 4096
    const float* wave;      // selected wave table
    int sin_quality;        // wave number as set (0..3 select)
    int switch_quality;     // envelope pair number as set (0..3 select)
    int envelope_index;     // 0..512
    const float* attack;    // selected envelope pair
    const float* release;
    int attack_delay;       // silent samples left before the attack envelope
    int release_delay;      // full-tone samples left before the release envelope
    float increment;        // wave entries per sample since the last frequency step
};

// Any thread. Fills the process-wide tables once (std::call_once): the
// envelope pairs 0..3, attack before release, then the waves 0..3. The
// envelopes draw from the calling thread's random numbers (audio_rand).
void tone_wheel_tables();
// The tables, after tone_wheel_tables: wave 0..3 (4096 floats), envelope
// pair 0..3 (512 floats each).
const float* tone_wheel_wave(int number);
const float* tone_wheel_attack(int pair);
const float* tone_wheel_release(int pair);

// Any thread. The builders: a wave of n harmonics with factor a at the RMS
// level 1/(4 sqrt 2); an attack or release envelope of contact length L,
// bounce bound A, contact bound B and smoothing frequency F, drawing from
// audio_rand.
void make_wheel_wave(int n, float a, float* table);
void make_attack_envelope(int length, int bounce, int contact, int frequency, float* table);
void make_release_envelope(int length, int bounce, int contact, int frequency, float* table);

// UI thread. Creation text: rate, block (not kept), instance name. Null for a
// text without them or when memory runs out.
t_module* create_tone_wheel(const char* text);
extern const t_type_record tone_wheel_type;
