// Module types for building test instruments from MOM text: the engine test
// modules registered in a repository, plus a send that writes to the output
// bus (kinds 4, 5 and 9) and a gate that plays from the MIDI channel state.
//
// MOM names, inputs and outputs; every type takes "Sampling Rate" and
// "Buffer Size" first:
//   test_source 0 1    counts 0, 1, 2, ... across blocks
//   test_amp    1 1    gain * in (parameter 1, 0.5)
//   test_mixer  n 1    gain * sum; third argument: input count
//   test_probe  1 0    records its input (kTestProbeCapacity samples)
//   test_send   1 0    bus pair: left = in, right = -in; third send = 2 * in
//   test_gate   0 2    channel 1: out 1 = velocity / 127 while a note is held,
//                      out 2 = the last note number, at the note's sample
#pragma once
#include "modular/module.h"

#include <cstdint>

class KYTTypeRepositoryFill;
struct t_midi_state;

struct t_test_send : t_module {
    float** pair;          // kind 4: left, right
    float* third;          // kind 5
    void* transport;       // kind 9 and its two numbers
    intptr_t transport_a, transport_b;
    int transport_attaches;
};

struct t_test_gate : t_module {
    t_midi_state* midi;    // kind 0, channel 0
    int held;              // notes down
    float level;           // velocity / 127 of the last note on
    float note;            // last note number
};

t_module* create_test_send(const char* spec);
t_module* create_test_gate(const char* spec);

// Registers the six types in the category "Test".
void register_test_instrument_types(KYTTypeRepositoryFill& repository);
