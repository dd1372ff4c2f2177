// "volume" (also made for the "slider" and, renamed, the "knob" types): a gain
// 0..2 held in a square-law parameter "amplitude", followed by a 4000-sample
// ramp, with a unity command that leaves the parameter alone.
#pragma once
#include "modular/module.h"
#include "modular/linear_ramp.h"
#include "modular/position_law.h"
#include "modular/type_record.h"

struct t_volume : t_module {
    float fs;                        // sample rate, Hz
    SquareFloatLaw amplitude;  // index 1, 0..2, shown in dB
    t_ramp ramp;                     // the gain in use; starts at the parameter's value
};

// UI thread. Creation text: sample rate, block size, initial gain, then an
// older text's unused integer (optional, dropped) and the instance name.
// Null when memory runs out, the sample rate is not above 0 or the gain is
// not finite.
t_module* create_volume(const char* spec);
// UI thread. create_volume, then the type name "knob".
t_module* create_knob(const char* spec);

extern const t_type_record volume_type;
extern const t_type_record slider_type;   // create_volume under another name
extern const t_type_record knob_type;
