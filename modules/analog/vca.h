// "vca": the product of its two inputs; no parameters and no state.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_vca : t_module {
    float fs;   // sample rate, Hz
};

// UI thread. Creation text: sample rate, block size, instance name. Null when
// memory runs out or the sample rate is not above 0.
t_module* create_vca(const char* spec);

extern const t_type_record vca_type;
