// "test_smoother": a module type defined only in tests (test_only_type.cpp),
// with its record, catalogue entry and registration. y moves towards the
// input by `amount` of the way each sample.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_test_smoother : t_module {
    float sample_rate;
    float amount;   // 0..1
    float y;
};

// UI thread. Creation text: sample rate, block size, amount, name.
t_module* create_test_smoother(const char* text);

extern const t_type_record test_smoother_type;
