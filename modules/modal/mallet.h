// "mallet": the force of a mallet striking a vibrating object. A rising gate
// starts a strike; after a contact delay one impulse enters four one-pole
// low-pass stages whose corner follows the mallet's stiffness, so the output
// is a smooth force pulse. Inputs: 1 gate, 2 stiffness modulation (also
// shortens the contact delay), 3 inverse stiffness modulation, 4 strength
// modulation; output 1 the force.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_mallet : t_module {
    float sample_rate;   // Hz
    float log2_rate;     // log2(sample_rate)
    float strength;      // impulse height
    float mod1, mod2, mod3;   // depths of inputs 2, 3 and 4
    float a1, b1;        // gain and feedback of stages 1 and 2
    float a2, b2;        // gain and feedback of stages 3 and 4
    int trigger;         // message 3: the next block's first sample is an edge
    int gate;            // 1 while the gate input is held above 0.1
    int counting;        // 1 between an edge and its strike
    int delay_base;      // contact delay in samples at input 2 = 0: 111
    int delay_counter;   // samples left before the strike
    float cutoff;        // stiffness: base corner of the pulse stages, Hz (>= 0)
    float s1, s2, s3, s4;   // stage outputs
};

// UI thread. Creation text: sample rate, block size,
// cutoff in Hz, strength, instance name. Null, after the report "error when
// creating module %s\n", for a short text, a rate below 1 or values that are
// not finite (or a negative cutoff).
t_module* create_mallet(const char* spec);

extern const t_type_record mallet_type;
// The exciter panel of the mallet and the plectrum: stiffness and strength
// knobs, the trigger button and three modulation depths ("strengh" is the
// word vocabulary's spelling).
inline constexpr const char* kExciterPanelLayout =
    "WIDTH 100\n"
    "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
    "MEDIUM_BLUE_KNOB     5, 51, 0, 127, 2\n"
    "CLEAR_SQUARE_BUTTON  58, 19, 0, 1, 3\n"
    "SMALL_BLACK_KNOB     10, 95, 0, 127, 4, 1\n"
    "SMALL_BLACK_KNOB     55, 104, 0, 127, 5\n"
    "SMALL_BLACK_KNOB     55, 52, 0, 127, 6, 1\n"
    "WORD                 7, 44, 0, 127, 0, stiffness\n"
    "WORD                 9, 89, 0, 127, 0, strengh\n"
    "WORD                 61, 41, 0, 127, 0, trig\n"
    "WORD                 12, 128, 0, 127, 0, mod1\n"
    "WORD                 57, 128, 0, 127, 0, mod2\n"
    "WORD                 57, 88, 0, 127, 0, mod3\n";
// The noise mallet's: the same without the strength's modulation depth.
inline constexpr const char* kExciterTwoModPanelLayout =
    "WIDTH 100\n"
    "MEDIUM_BLUE_KNOB     5, 6, 0, 127, 1\n"
    "MEDIUM_BLUE_KNOB     5, 51, 0, 127, 2\n"
    "CLEAR_SQUARE_BUTTON  58, 19, 0, 1, 3\n"
    "SMALL_BLACK_KNOB     10, 95, 0, 127, 4, 1\n"
    "SMALL_BLACK_KNOB     55, 104, 0, 127, 5\n"
    "WORD                 7, 44, 0, 127, 0, stiffness\n"
    "WORD                 9, 89, 0, 127, 0, strengh\n"
    "WORD                 61, 41, 0, 127, 0, trig\n"
    "WORD                 12, 128, 0, 127, 0, mod1\n"
    "WORD                 57, 128, 0, 127, 0, mod2\n";

// What the other exciters share with the mallet's strike.

// One pole pair of a pulse: y <- a x - b y.
struct t_pulse_stage {
    float a;
    float b;
};

// Any thread. Corner h of a strike: 2 pi cutoff 2^octaves (the product with
// 2 pi in double, rounded to float), octaves already including -log2(rate).
float mallet_strike_corner(float cutoff, float octaves);
// The slow stages of a strike at corner h: a = sqrt(h)/(1+h), b = -1/(1+h).
t_pulse_stage mallet_slow_stage(float h);
// The fast stages, 27 times higher: a = 27h/(1+27h), b = -1/(1+27h).
t_pulse_stage mallet_fast_stage(float h);
// Coefficients before the first strike: x = 2 pi cutoff / rate,
// a = x/(x+1), b = -1/(x+1) (factor 1) or 7x/(7x+1), -1/(7x+1) (factor 7).
t_pulse_stage mallet_initial_stage(float cutoff, float rate, float factor);

// Cutoff of position v: 10 2^(v/128 log2 800): 10 Hz at 0, about 7600 Hz at 127.
float mallet_cutoff_law(float v);
int mallet_cutoff_position(float cutoff);
