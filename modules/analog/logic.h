// The logic gates on gate signals ("and", "or", "nand", "nor", "xor", "not",
// "less") and "toggle", an edge-triggered flip-flop with a reset input. An
// input above 0.1 is true; every output is exactly 1.0 or 0.0.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_logical : t_module {
    float sample_rate;   // Hz; kept, not used
};

struct t_toggle : t_module {
    float sample_rate;
    int state;           // 1: the output is 1.0
    int toggle_edge;     // input 1 seen high and not yet fallen below 0.1
    int reset_edge;      // the same for input 2
};

// UI thread. Creation text: sample rate, block size (not kept), instance name.
// "not" has input 1, the others inputs 1 and 2 (toggle: 1 toggles, 2
// resets); all have output 1. Null when memory runs out.
t_module* create_logical_and(const char* text);
t_module* create_logical_or(const char* text);
t_module* create_logical_nand(const char* text);
t_module* create_logical_nor(const char* text);
t_module* create_logical_xor(const char* text);
t_module* create_logical_not(const char* text);
t_module* create_logical_less(const char* text);
t_module* create_toggle(const char* text);

extern const t_type_record and_type;
extern const t_type_record or_type;
extern const t_type_record nand_type;
extern const t_type_record nor_type;
extern const t_type_record xor_type;
extern const t_type_record not_type;
extern const t_type_record less_type;
extern const t_type_record toggle_type;
