// "inverter": output = -input (the sign bit flipped, so +0 gives -0).
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_inverter : t_module {
    float sample_rate;   // from the creation string, not used
};

// UI thread. Creation text (the skip_one rule's): the block size (kept as
// the sample rate), an integer (not kept), instance name. One input, one output. Null when memory runs out.
t_module* create_inverter(const char* text);

extern const t_type_record inverter_type;
