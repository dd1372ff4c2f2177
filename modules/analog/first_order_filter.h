// The one-pole filters "highpass1" and "lowpass1": one signal in, one out,
// parameter 1 the cutoff, 16 Hz at position 0, doubling every 13 positions.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_highpass1 : t_module {
    float fs;   // sample rate, Hz
    float fc;   // cutoff, Hz
    float g;    // gain 1 / (1 + u), u = pi fc / fs
    float k;    // feedback u - 1
    float x1;   // previous input
    float y1;   // previous output
};

struct t_lowpass1 : t_module {
    float fs;   // sample rate, Hz
    float fc;   // cutoff, Hz
    float a;    // input gain 2 pi fc / fs, at most 1 (then the output is the input)
    float b;    // feedback a - 1
    float y1;   // previous output
};

// UI thread. Creation text: sample rate, block size (not kept), cutoff in
// Hz, instance name. Values missing from the text keep the catalogue's
// defaults (44100, 1024, 500). Null when memory runs out, or for a sample rate
// that is not above 0 or a cutoff that is negative or not finite.
t_module* create_highpass1(const char* spec);
t_module* create_lowpass1(const char* spec);

extern const t_type_record highpass1_type;
extern const t_type_record lowpass1_type;

// Any thread. The first-order cutoff law: 2^(v/13 + 4) Hz.
float filter1_cutoff_from_position(float v);
