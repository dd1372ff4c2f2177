// "compressor": a feed-forward compressor whose gain follows the level of a
// separate control input (side chain), with a level and a gain-reduction LED
// meter reported to the panel.
#pragma once

struct t_compressor_dsp {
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

// LED reports a block asks for: index (10 level, 8 gain) and value 0..15.
struct t_compressor_report {
    int index;
    int value;
};

// UI thread. A fresh compressor: switched out, out_gain 0 (silent).
void compressor_dsp_init(t_compressor_dsp* c, float sample_rate);
// Audio thread. n samples: audio in, control in. LED changes are handed to
// report (at most one of each per 2002 samples); null drops them.
void compressor_dsp_run(t_compressor_dsp* c, const float* in, const float* control, float* out, int n,
                        void (*report)(void* context, int index, int value), void* context);

// Any thread. The (o, m) pair of a time in seconds at the compressor's rate.
void compressor_time_pair(float sample_rate, float time, float* o, float* m);
// Any thread. threshold^(1 - ratio), kept whenever either changes.
void compressor_update_factor(t_compressor_dsp* c);
// Shortest times state text may give: the shortest the controls set.
constexpr float kCompressorMinAttack = 0.0001f;
constexpr float kCompressorMinRelease = 0.01f;

// Laws of the controls (v a position) and their reports (clamped to 0..127).
float compressor_gain(float v);
int compressor_gain_position(float gain);
float compressor_threshold(float v);
int compressor_threshold_position(float threshold);
float compressor_ratio(float v);
int compressor_ratio_position(float ratio);
float compressor_attack(float v);
int compressor_attack_position(float attack);
float compressor_release(float v);
int compressor_release_position(float release);
