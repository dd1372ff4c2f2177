// The voltage-controlled filters "vlowpass2", "vhighpass2", "vlowpass4" and
// "vbandpass2": a resonant two-pole section whose cutoff (centre) follows a
// parameter and two exponential modulation inputs. Input 1 the signal,
// inputs 2 and 3 the cutoff modulation in octaves times their depths, output
// 1 the filtered signal. Cutoff and damping move along 100-step ramps; the
// coefficients follow once every 12 samples.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

struct t_vfilter : t_module {
    float sample_rate;   // Hz
    float cutoff_hz;     // the low-pass members' cutoff; vbandpass2 keeps none
    t_ramp omega;        // cutoff (centre) w, radians per sample
    t_ramp damping;      // damping ratio d: 0.0001 very resonant .. 0.9901 none
    float b0, a1, a2;    // the section's coefficients
    float x1;            // previous input
    float u1, u2;        // vlowpass4: previous outputs of the first section
    float y1, y2;        // previous outputs of the (last) section
    float mod1;          // octaves per unit of input 2
    float mod2;          // octaves per unit of input 3, with the sign of inv
    float inv;           // +1 or -1
    int countdown;       // samples before the next coefficient step, 10 .. -1
    // What the coefficients were last made from: a step that finds the same
    // w and d keeps them (they would come out the same).
    float made_w, made_d;
};

// UI thread. Creation text: sample rate, block size (not kept), cutoff
// (centre) in Hz, resonance r (0.001 .. 50), instance name. Null when the
// text does not scan, the rate is not above 0, the cutoff is negative or not
// finite, or memory runs out.
t_module* create_vlowpass2(const char* spec);
t_module* create_vhighpass2(const char* spec);
t_module* create_vlowpass4(const char* spec);
t_module* create_vbandpass2(const char* spec);

extern const t_type_record vlowpass2_type;
extern const t_type_record vhighpass2_type;
extern const t_type_record vlowpass4_type;
extern const t_type_record vbandpass2_type;
