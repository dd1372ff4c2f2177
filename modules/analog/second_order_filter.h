// The resonant second-order filters "lowpass2" and "bandpass2": one signal in,
// one out; parameter 1 the cutoff (centre) frequency, 2 the resonance. Cutoff
// and damping move along 100-step ramps advanced every 12 samples.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

// Ramp lengths and the control period (a control update every 12th sample:
// the countdown runs from 10 down to -1).
constexpr int kFilterRampLength = 100;
constexpr int kFilterControlReload = 10;

// Damping ratios outside this range make the filter invalid (above 1 the
// pole angle is the square root of a negative number) or unstable (below 0);
// every damping is clamped into it. The resonance laws give 0.0001 .. 0.9901.
constexpr float kFilterMinDamping = 0.0001f;
constexpr float kFilterMaxDamping = 1.0f;

struct t_lowpass2 : t_module {
    float fs;             // sample rate, Hz
    float fc;             // cutoff, Hz
    t_ramp cutoff;        // pole frequency w, radians per sample
    t_ramp resonance;     // damping ratio d, 0.0001..1
    float c0;             // input gain 1 + b1 + b2 (unity gain at DC)
    float b1, b2;         // feedback
    float x1;             // previous input
    float y1, y2;         // previous outputs
    int countdown;        // samples to the next control update, 10 .. -1
};

struct t_bandpass2 : t_module {
    float fs;             // sample rate, Hz
    float fc;             // from the creation string (Hz), or a "cutoff" state value (cycles per sample)
    t_ramp cutoff;        // centre w, radians per sample
    t_ramp resonance;     // damping ratio d
    float a;              // input gain r sin(theta)
    float b1, b2;         // feedback
    float s1, s2;         // first-stage outputs
    float t1, t2;         // second-stage outputs
    float x1;             // previous input
    int countdown;        // as t_lowpass2
};

// UI thread. Creation text: sample rate, block size (not kept), cutoff
// (centre) in Hz, resonance 0.001..50, instance name. Values missing from the
// text keep the catalogue's defaults (44100, 1024, 500, 1). Null when memory
// runs out, or for a sample rate that is not above 0, a cutoff that is
// negative or not finite, or a resonance that is not finite.
t_module* create_lowpass2(const char* spec);
t_module* create_bandpass2(const char* spec);

extern const t_type_record lowpass2_type;
extern const t_type_record bandpass2_type;

// Any thread. 2^x as the cutoff laws approximate it: a cubic in the fraction,
// scaled by the integer part.
float filter_pow2(float x);
