// The modal object modules: "plate", "membrane", "beam", "marimba" and
// "string", struck and bowed. Each creator builds the object's modal data,
// tuned so that the first mode sounds at the requested frequency, turns the
// excitation and listening positions into grid points and returns the
// resonator made from them: a "multi_mode" for the struck forms, a
// "bowed_multi_mode" for the bowed forms. The objects have no run-time code
// of their own.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

// Grid point of a position along a side of `length` with `count` points:
// trunc((count + 1) * (position / length) + 0.4) - 1, the product in single
// precision and the 0.4 added in double, limited to 0..count - 1 (NaN gives 0).
int modal_grid_index(float length, float position, int count);

// UI thread. Creation texts (after sample rate and block size, read as integers):
//   plate, membrane:  length width frequency decay modes excitation-x excitation-y listening-x listening-y name
//   beam, marimba:    length frequency decay modes excitation listening name
//   string:           length frequency decay inharmonicity modes excitation listening name
// Sizes and positions in metres, frequency in Hz; every mode decays at 4 x decay
// per second. Null, with the reason given to module_refuse, for
// a text that is short, a mode count outside 1..kModalModesMax, a value that
// is not finite, or modal data that cannot be built.
t_module* create_plate(const char* spec);
t_module* create_bowed_plate(const char* spec);
t_module* create_membrane(const char* spec);
t_module* create_bowed_membrane(const char* spec);
t_module* create_beam(const char* spec);
t_module* create_bowed_beam(const char* spec);
t_module* create_marimba(const char* spec);
t_module* create_bowed_marimba(const char* spec);
t_module* create_string(const char* spec);
t_module* create_bowed_string(const char* spec);

// Their modules are "multi_mode" (struck) and "bowed_multi_mode" (bowed) modules.
extern const t_type_record plate_type;
extern const t_type_record bowed_plate_type;
extern const t_type_record membrane_type;
extern const t_type_record bowed_membrane_type;
extern const t_type_record beam_type;
extern const t_type_record bowed_beam_type;
extern const t_type_record marimba_type;
extern const t_type_record bowed_marimba_type;
extern const t_type_record string_type;
extern const t_type_record bowed_string_type;
