// "level": a meter with one input and no output. It follows the signal's
// envelope and peak and posts to the interface: 1..15 its lights (0/1), 20
// the meter position 0..127 (four positions per dB, 0 dB at 127), 21 the
// over light (0/1), 22 the peak position 0..127.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

constexpr int kLevelLights = 15;
constexpr int kLevelCountdownReload = 1057;   // a light update every 1059 samples

// Post indices.
enum {
    kLevelPostMeter = 20,
    kLevelPostOver = 21,
    kLevelPostPeak = 22,
};

struct t_level : t_module {
    float fs;                    // sample rate, Hz
    float a;                     // smoothing coefficient 2 pi / fs, at most 1
    float b;                     // a - 1
    float envelope;              // e, the smoothed magnitude
    float peak;                  // p, decays towards e
    int lights[kLevelLights];    // last posted state of lights 1..15
    int pending[kLevelLights];   // states gathered for the next light update
    int last_meter;              // last meter position posted
    int last_peak;               // last peak position (0 after a block without change)
    int last_over;               // last over state posted
    int countdown;               // samples to the next light update, 1057 .. -1
};

// UI thread. Creation text: sample rate, block size, instance name. Null when
// memory runs out or the sample rate is not above 0.
t_module* create_level(const char* spec);

extern const t_type_record level_type;

// Audio thread. The blocks of two meters whose process slot is their
// record's, first then second: the same samples, states and posts, in the
// same order, as the two process calls, in about the time of one.
void level_process_pair(t_module* first, t_module* second, int n);
