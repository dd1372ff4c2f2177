// "on_off" to "on_off4": one to four signals switched on and off, each with a
// 4000-sample fade. A switch that is off (gain below 0.1) writes zeros; one
// that is on passes its input bit for bit.
#pragma once
#include "modular/linear_ramp.h"
#include "modular/module.h"
#include "modular/type_record.h"

constexpr int kOnOffFade = 4000;   // samples of a switch fade
constexpr int kOnOffMaxSwitches = 4;

struct t_on_off : t_module {
    float sample_rate;                         // Hz, not used
    int switches;                              // 1..4: input k to output k
    t_ramp gains[kOnOffMaxSwitches];           // switch 1 first; 0 off .. 1 on
};

// UI thread. Each reads its creation text: sample rate, block size (not kept),
// instance name. Null when memory runs out.
t_module* create_on_off(const char* text);
t_module* create_on_off2(const char* text);
t_module* create_on_off3(const char* text);
t_module* create_on_off4(const char* text);

extern const t_type_record on_off_type;
extern const t_type_record on_off2_type;
extern const t_type_record on_off3_type;
extern const t_type_record on_off4_type;
