// "selector": passes one of its n inputs to its output. The catalogue offers
// it as "selector2" to "selector4"; the record carries "selector" and n.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_selector : t_module {
    float sample_rate;   // Hz, not used
    int count;           // inputs, 1..kMaxModuleInputs
    int selected;        // 0-based input passed on, 0..count-1
};

// UI thread. Creation text: sample rate, block size (not kept), input count
// n, instance name. Null for a count outside 1..kMaxModuleInputs or when
// memory runs out. Message index 1 selects an input by its number from 0
// (not a 0..127 range); the state line is " state      " and that number.
t_module* create_selector(const char* text);

// The catalogue's three, and the record of selectors of other counts.
extern const t_type_record selector2_type;
extern const t_type_record selector3_type;
extern const t_type_record selector4_type;
extern const t_type_record selector_type;
