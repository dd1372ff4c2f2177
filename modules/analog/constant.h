// The "constant" module: one output holding a value fixed at creation. Its
// block operation writes the output buffer only when it no longer holds the
// value. No inputs; the other slots keep the module record's defaults.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_constant : t_module {
    float sample_rate;   // Hz; kept, not used
    float value;         // the output value
    int filled;          // output samples known to hold the value; 0 at creation
};

// UI thread. Makes a "constant" from its creation text (the first value, block
// size, output value, instance name). Null when the text does not scan or
// memory runs out.
t_module* create_constant(const char* spec);

extern const t_type_record constant_type;
