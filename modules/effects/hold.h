// "hold": sample and hold. A trigger rising above 0.1 samples the signal once;
// a manual hold samples once and keeps the value whatever the trigger does.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_hold : t_module {
    float sample_rate;   // Hz, set only by the sample-rate slot
    float held;          // the value output
    int manual;          // non-zero: manual hold (message index 1)
    int state;           // 0 waiting for a trigger, 1 sample at the next sample, 2 holding
};

// UI thread. Creation text: block size (not kept), instance name. Inputs 1 trigger,
// 2 signal; output 1. Null when memory runs out.
t_module* create_hold(const char* text);

extern const t_type_record hold_type;
