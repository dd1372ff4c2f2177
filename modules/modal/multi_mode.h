// "multi_mode": the struck modal resonator bank. A bank of two-pole
// resonators, one per kept mode of an object's modal data, driven by an
// excitation input, with a damper gate, a pitch input and an optional
// high-passed share of the excitation. Inputs: 1 damper gate (above 0.1 =
// free decay), 2 excitation, 3 pitch in octaves; output 1 the mode sum.
#pragma once
#include "modular/module.h"
#include "modular/position_law.h"
#include "modular/type_record.h"
#include "modular/linear_ramp.h"
#include "modules/modal/modal_bank.h"

struct t_multi_mode : t_module {
    t_modal_resonator bank;
    int gate;             // 1 while input 1 is above 0.1; a closed gate damps 500 times faster
    float factor;         // pitch factor of the last one-sample update; 1.1 at first
    float x1, x2;         // the last two excitation samples of the block path
    t_ramp hp_b0, hp_b1, hp_b2, hp_a0, hp_a1, hp_a2;   // high-pass coefficients, 30-step ramps
    float hp_y1, hp_y2;   // the last two high-pass outputs
    // 0..4, square law; message 9, no state line.
    SquareFloatLaw amp_highpass;
};

// UI thread. A resonator for `data` (taken over and freed in every case),
// keeping at most `capacity` modes, heard at grid point `pickup` and driven
// at `excitation`. Null after a failure (reported).
t_module* multi_mode_create(float sample_rate, int capacity, t_modal_data* data, int excitation, int pickup,
                            int extra, const char* name);

// UI thread. The creator instrument text reaches: modal data never travel
// as an address in text, so it reports and returns null.
t_module* create_multi_mode(const char* spec);

// The record of the modules the struck objects make (catalogue: hidden, made
// only by them).
extern const t_type_record multi_mode_type;
// The struck panel of multi_mode and the struck objects: amplitude and decay
// knobs, the pitch modulation knob (centre indicator) and the
// damping-versus-frequency knob.
inline constexpr const char* kStruckPanelLayout =
    "WIDTH 85\n"
    "MEDIUM_BLUE_KNOB     14, 4, 0, 127, 1\n"
    "MEDIUM_BLUE_KNOB     14, 50, 0, 127, 3\n"
    "SMALL_BLACK_KNOB     6, 96, 0, 127, 6, 1\n"
    "SMALL_BLACK_KNOB     41, 105, 0, 127, 4\n"
    "WORD                 24, 41, 0, 127, 0, amp\n"
    "WORD                 22, 88, 0, 127, 0, decay\n"
    "WORD                 10, 129, 0, 127, 0, mod\n"
    "WORD                 37, 129, 0, 127, 0, dampfrq\n";
// Its parameters, which the struck objects' records list too (the catalogue
// names their panel controls by them).
constexpr int kMultiModeRows = 7;
extern const t_param_row multi_mode_rows[kMultiModeRows];
