// "start_stop_send" (the catalogue's master_recorder_trig): passes a gate
// from inside an instrument to the output bus's start/stop buffer, the gate
// input of the master recorder. No output wire.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

struct t_start_stop_send : t_module {
    float sample_rate;   // Hz
    int block_size;      // from the creation text; not used
    float* buffer;       // the bus's start/stop buffer (1024 samples), from attach kind 5; null before
};

// UI thread. Creation text: sample rate, block size, instance name. Input 1
// the gate. Null when memory runs out.
t_module* create_start_stop_send(const char* text);

extern const t_type_record master_recorder_trig_type;
