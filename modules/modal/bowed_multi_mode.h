// "bowed_multi_mode": the modal resonator bank driven by a bow. A friction
// law turns the difference between the bow velocity and the velocity fed
// back from the modes into a force on every mode. Inputs: 1 bow velocity,
// 2 bow force, 3 pitch in octaves; output 1 the mode sum.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/modal/modal_bank.h"

struct t_bowed_multi_mode : t_module {
    t_modal_resonator bank;
    float force;      // bow force scale, 0..595.3125 from positions
    float velocity;   // bow velocity scale, 0..0.7056
    float noise;      // friction noise, 0..595.3125
    float feedback;   // the mode sum of the previous sample
    float f1, f2;     // bow forces of the last two samples
};

// UI thread. As multi_mode_create, for the bowed bank.
t_module* bowed_multi_mode_create(float sample_rate, int capacity, t_modal_data* data, int excitation, int pickup,
                                  int extra, const char* name);

// UI thread. The creator instrument text reaches: reports and returns null.
t_module* create_bowed_multi_mode(const char* spec);

// The record of the modules the bowed objects make (catalogue: listed, made
// only by them).
extern const t_type_record bowed_multi_mode_type;
// The bowed panel of bowed_multi_mode and the bowed objects: the struck
// panel's four knobs plus bow force, velocity and noise.
inline constexpr const char* kBowedPanelLayout =
    "WIDTH 103\n"
    "MEDIUM_BLUE_KNOB     5, 4, 0, 127, 1\n"
    "MEDIUM_BLUE_KNOB     5, 50, 0, 127, 3\n"
    "SMALL_BLACK_KNOB     10, 96, 0, 127, 6, 1\n"
    "SMALL_BLACK_KNOB     55, 105, 0, 127, 4\n"
    "SMALL_BLACK_KNOB     55, 6, 0, 127, 7\n"
    "SMALL_BLACK_KNOB     55, 39, 0, 127, 8\n"
    "SMALL_BLACK_KNOB     55, 71, 0, 127, 9\n"
    "WORD                 15, 42, 0, 127, 0, amp\n"
    "WORD                 12, 88, 0, 127, 0, decay\n"
    "WORD                 15, 129, 0, 127, 0, mod\n"
    "WORD                 51, 129, 0, 127, 0, dampfrq\n"
    "WORD                 57, 31, 0, 127, 0, force\n"
    "WORD                 53, 64, 0, 127, 0, velocity\n"
    "WORD                 57, 96, 0, 127, 0, noise\n";
// Its parameters, which the bowed objects' records list too.
constexpr int kBowedMultiModeRows = 9;
extern const t_param_row bowed_multi_mode_rows[kBowedMultiModeRows];
