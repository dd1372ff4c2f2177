// Module records that carry a wave-guide network: the damping_coef parameter
// and the slots that "resonator", "tube", "tube4" and "reverb" share, and the
// generic "resonator" module, which the flute and the organ build inside
// themselves (it is not a catalogue type).
//
// Parameter 1, damping_coef: position p (0..127, kind 1 or a finite kind 2)
// gives d = sqrt((1 - cos(p pi / 127)) * 0.4999), 0 at 0 and 0.99990 at 127;
// the answer is trunc(acos(1 - 2 d^2) * 127 / pi), one lower than p for
// 1..126. State text: one line, indent + " damping_coef " + d.
#pragma once
#include "modular/creation_args.h"
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/wave_guide/resonator.h"

#include <span>

// The record: the module, then its network.
struct t_resonator_module : t_module {
    t_resonator network;
};

// Any thread. The damping coefficient of position p: p pi/127 and its cosine
// in double, the cosine rounded to float, then 1 - c, times 0.4999 and the
// square root in float.
float resonator_damping_from_position(float p);
// Any thread. The position reported for coefficient d, truncated and kept
// within 0..127.
int resonator_damping_position(float d);

// The damping_coef row every network-carrying type shares. A message (kind
// 1 or a finite kind 2) sets the coefficient by the law; the report is its
// inverse. A state value within a relative 1e-5 of the current one changes
// nothing; one that is not finite or lies outside -1..1 (a network that
// would grow without bound) is refused.
void resonator_apply_damping(t_module* m, const t_position& position);
int resonator_report_damping(t_module* m);
bool resonator_write_damping(t_module* m, std::string& value);
void resonator_read_damping(t_module* m, const std::string& value);
// UI thread. Frees the network.
void resonator_module_destroy(t_module* m);

inline constexpr t_param_row kResonatorRows[] = {
    {1, "damping_coef", resonator_apply_damping, resonator_report_damping, resonator_write_damping,
     resonator_read_damping},
};

// The record of a network-carrying type: its rows, state form and reports
// are the shared ones; process runs the network.
constexpr t_type_record resonator_type_record(const char* name, t_module* (*create)(const char*), int inputs,
                                              int outputs, std::span<const t_type_argument> arguments,
                                              void (*process)(t_module*, int),
                                              const t_type_entry* entry = nullptr)
{
    return {
        .name = name,
        .create = create,
        .inputs = inputs,
        .outputs = outputs,
        .arguments = arguments,
        .slots = {.process = process, .destroy = resonator_module_destroy},
        // The networks touch no shared sequence: voice clones run in lockstep.
        .shared = shared_none,
        .rows = kResonatorRows,
        .state = {.words = t_state_words::next_pairs, .max_word = 127},
        .finite_positions = true,
        .unknown = t_unknown_report::zero_refused,
        .keeps_silence = false,
        .entry = entry,
    };
}

// UI thread. A module of the record with n_inputs and n_outputs slots, named,
// its network empty with this rate and block size. Null (nothing left
// allocated) when memory runs out.
t_resonator_module* resonator_module_new(const t_type_record& record, const char* name, int n_inputs, int n_outputs,
                                         float sample_rate, int block_size);
// UI thread. resonator_module_new with one input and one output, once
// resonator_check_sections has accepted the n sections; null (reported) otherwise.
t_resonator_module* resonator_module_with_sections(const t_type_record& record, const char* name, float sample_rate,
                                                   int block_size, int n, const float* radii, const float* lengths,
                                                   const char* source);
// UI thread. The radius and length of each of n sections from a creation
// text whose fields from the third on pair them (radius, then length).
void resonator_read_sections(const t_creation_fields& args, int n, float* radii, float* lengths);
// UI thread. True when the rate is finite and above 0 and each of the n
// sections can be built: radius within the limits, length finite and above
// 0 with its ring within kWaveGuideMaxCells cells at this rate. Otherwise
// gives the value and its range to module_refuse and answers false.
bool resonator_check_sections(float sample_rate, int n, const float* radii, const float* lengths, const char* source);

// Audio thread. n samples of the network step: note timing, elements,
// inputs, nodes, endings, outputs, reading and writing the network's buffers
// from sample 0.
void resonator_run(t_resonator* r, int n);
// Audio thread. The process slot of a network with one input and one
// output on the module's two slots: n samples of resonator_run, the output
// then multiplied by gain.
void resonator_run_one_to_one(t_module* m, int n, float gain);

// Any thread. The note of a pitch (1 per octave, 0 at note 60):
// trunc(12 x + 60.5), the product in float and the sum in double, 128 above
// 128; 0 (no note) below 1 or for NaN.
int resonator_note_of_pitch(float x);

// UI thread. Creation text: sample rate, block size, number of network
// inputs and outputs (0..kWaveGuideMaxPorts each; one module slot each), name.
// max(inputs, outputs) tubes "init1".. of radius 0.02 m and length 0.3 m with
// radiating right ends, inputs at their left ends, pressure outputs at their
// right ends; 128 notes, damping 0.8. The process slot reads the pitch from
// input 1 once per block (note = trunc(12 pitch + 60.5), 1..128). Null, with
// a report, for a text out of range or when memory runs out.
t_module* create_resonator(const char* text);

extern const t_type_record resonator_type;
