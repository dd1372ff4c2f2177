// "plus": adds any number of inputs. The catalogue offers it as "plus",
// "mix2" to "mix5" and "polymixer"; the record always carries "plus".
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_plus : t_module {
    float sample_rate;   // Hz, not used
};

// UI thread. Creation text: sample rate, block size (not kept), input count
// n, instance name. n inputs, one output. Null for a count outside
// 1..kMaxModuleInputs (a mixer without inputs has nothing to add) or when
// memory runs out.
t_module* create_plus(const char* text);

// "plus" is the modules' own record; the others register the same creator
// with their own input counts and arguments.
extern const t_type_record plus_type;
extern const t_type_record mix2_type;
extern const t_type_record mix3_type;
extern const t_type_record mix4_type;
extern const t_type_record mix5_type;
extern const t_type_record polymixer_type;
