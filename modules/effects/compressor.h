// "compressor": a feed-forward compressor whose gain follows the level of a
// separate control input (side chain), with a level and a gain-reduction LED
// meter reported to the panel.
#pragma once
#include "modular/type_record.h"

struct t_compressor : t_module {
    float sample_rate;       // Hz
    int on;                  // 1 compressing, 0 switched out
    float in_gain, out_gain; // linear
    float threshold;         // linear level
    float ratio;             // gain exponent: 1 none, 0.5 for 2:1
    float threshold_factor;  // threshold^(1 - ratio)
    float attack, release;   // seconds
    float attack_o, attack_m;    // o = 2 pi / (time * rate), m = o - 1
    float release_o, release_m;
    float active_m, active_o;    // the pair in use
    float gain;              // smoothed gain t
    float detector_e, detector_e1;   // e = 2 pi 4000 / rate and e - 1
    float envelope;          // detector state
    int phase;               // 0 initial, 1 above threshold, 2 below
    int level_in_out;        // level LED source: 1 detector, 0 output
    float meter_b, meter_b1;     // b = 2 pi 1000 / rate and 1 - b
    float level_meter, gain_meter;
    int level_countdown, gain_countdown, report_countdown;
    int level_led, gain_led;     // last values reported; -1 none yet
};

// UI thread. Creation text: rate, block, name. A fresh compressor is
// switched out with out_gain 0: silent until messages or state set it.
t_module* create_compressor(const char* text);
extern const t_type_record compressor_type;

// Audio thread. The loop behind the process slot. LED changes are handed
// to report (index 10 level, 8 gain; value 0..15; at most one of each per
// 2002 samples); null drops them.
void compressor_run(t_compressor* c, const float* in, const float* control, float* out, int n,
                    void (*report)(t_module* m, int index, int value));

// Shortest times state text may give: the shortest the controls set.
constexpr float kCompressorMinAttack = 0.0001f;
constexpr float kCompressorMinRelease = 0.01f;
