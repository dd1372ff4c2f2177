// The jet drive of the blown pipes (the flute and the organ): an air jet
// leaves a flue, crosses the mouth of a pipe, is deflected by the acoustic
// flow and hits the labium; the part that enters the pipe drives its bore.
// The module record is t_flute; both types share its tables, its per-sample
// step, its parameters and its state text.
#pragma once
#include "modular/audio_rand.h"
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/render_reports.h"
#include "modules/wave_guide/flute_common.h"
#include "modules/wave_guide/resonator_module.h"
#include "modules/wave_guide/wave_guide_limits.h"


// Jet filter table: rows of flue-labium distances, columns of jet velocities
// (column c for c + 1 m/s). Every row past the first holds the numbers of
// row 1 (see flute_fill_jet_table), so only rows 0 and 1 are stored: a
// flute's creation no longer clears and copies 79 rows (24 pages) nobody
// reads apart.
constexpr int kJetRows = 81;
constexpr int kJetStoredRows = 2;
constexpr int kJetColumns = 100;

struct t_jet_coef {
    float b0, a1, a2;
};

// The values of one note of the inner network (record k for note k + 1).
struct t_flute_control {
    int note;
    int delay_at_min_velocity;   // cells, with the instrument's distance
    float delta_d;
    float pressure_scale;
    float output_gain;           // 0.002 until the organ sets its own
    float jet_width;             // W
    float flue_labium_dist;      // d
    float hbW, inv_Sm, hW;
    float bore_area;             // A
    float YLp, Cm, Y, Cd, Sv, C4, C5, C6;
};

// What the jet meets on the audio thread, each reported once per onset
// through the render report queue (modules/render_reports.h), with the
// texts of the module that runs it (t_flute::reports).
enum t_jet_condition : int {
    jet_too_fast = 0,     // the free jet velocity above 100 m/s or not a number
    jet_line_short = 1,   // shortening brought the read position onto the write position
    jet_line_long = 2,    // lengthening did
    kJetConditions = 3,
};

struct t_flute : t_module {
    // Instrument-wide settings (m, m/s, Hz); "state" marks the state-text values.
    int block_size;
    int current_column;          // -1: no coefficients loaded yet
    int current_delay;           // cells between write and read, plus one
    int delay_at_min_velocity;
    int n_jet_cells;             // the jet line's cells in use
    int current_row;             // the jet filter row of the present distance
    float fs;
    float canal_length, canal_length_range, canal_length_min;             // state
    float canal_height;                                                   // state: h
    float delta_d, delta_d_range;                                         // state
    float hW, Sm;
    float flue_labium_dist, fld_min, fld_max, fld_spacing;                // state: d
    float jet_width, jet_width_max, jet_width_min;                        // state: W
    float bore_area;
    float delta_c, delta_m;                                               // state: end corrections
    float labium_position, labium_range;                                  // state: y0
    float x_max, min_jet_velocity;
    float convection_factor;                                              // state
    float jet_ampli_cst, jet_ampli_range;                                 // state
    float b_constant;                                                     // state: b
    float vortex_ampli, vortex_range, V;                                  // state
    float noise_ampli, noise_range, noise_scale, noise_gain;              // state
    float rand_scale, noise_freq_factor;
    // The noise filter's denominator and feedback coefficients of the last
    // w = Uj0 noise_freq_factor (w is NaN until the first sample): w holds
    // for a block, so its two divisions are made once, not every sample.
    float noise_w, noise_D, noise_c1, noise_c2;
    float max_jet_velocity, first_column_velocity;
    float St_max_noise;                                                   // state
    float lower_deflection, upper_deflection;                             // +-2h at creation
    float Uj, Uf, columns_per_velocity;
    float Pm;                                                             // mouth pressure
    float ny1, ny2, nx1, nx2;                                             // noise filter
    float inv_hb, hbW, tanh_scale, inv_Sm, ku;
    float convection_delay_factor;
    float Lp, YLp, M, Cm, Y, Cd, Sv, C4, C5, C6;
    float G, Gp;
    float pm1, pm2, pp1, pp2;                                             // p- and p+ histories
    float Q1, Q2;
    float fx1, fx2;                                                       // jet filter input history
    float a1, a2, b0;
    float X;                                                              // acoustic flow at the mouth
    float pressure_scale, output_gain;
    float delta_jet_filter;                                               // state
    float kappa;                                                          // bore loss at the mouth
    // Tables and lines, sized at creation for the limits.
    float* tanh_table;
    int tanh_count, tanh_capacity;
    t_jet_coef* jet_table;       // kJetStoredRows x kJetColumns; read through flute_jet_coef
    t_chained_list_float* jet_line;   // its first n_jet_cells cells form the ring in use
    int jet_capacity;                 // cells of its block
    t_cell_float* jet_read;
    t_cell_float* jet_write;
    t_flute_control* controls;   // kWaveGuideNotes records
    t_resonator_module* inner;   // the bore network
    // The module's own clock: samples since the last start of a block of the
    // creation's block size. What the jet takes once per block (the noise
    // frequency's velocity, the filter row, the organ's lengthening) it takes
    // on this clock, so the samples do not depend on how the engine splits
    // its blocks.
    int clock;
    float Uj0;                   // Uj at the clock's last start
    t_cell_float* bore_read;     // the bore's cells at the mouth
    t_cell_float* bore_write;
    t_cell_float* pipe_before_middle;   // the organ's sounding pipe (first, last: bore_write, bore_read)
    t_ending* pipe_ending;
    unsigned state_dirty;        // recomputations triggered by the block of state text being read
    t_condition_flags conditions;              // the t_jet_condition bits that hold
    const t_render_condition* reports;         // kJetConditions reports of the module's type
};

// The instrument-wide defaults of each type.
struct t_flute_defaults {
    float canal_length, canal_height, flue_labium_dist, jet_width, jet_width_max, delta_c, delta_m, labium_range,
        jet_ampli_cst, jet_ampli_range, b_constant, vortex_ampli, vortex_range, noise_ampli, noise_range, kappa;
};
extern const t_flute_defaults kFluteDefaults;
extern const t_flute_defaults kOrganDefaults;

// UI thread. Fills a cleared record with the defaults and their derived
// coefficients (bore area 2.1e-4 m^2), allocates the tables, the jet line
// (for the limits) and the per-note records and fills them; the jet line's
// positions are set by the caller. False when memory runs out (reported);
// the record's destroy slot frees what was had.
bool flute_init(t_flute* f, const t_flute_defaults& d, float fs, int block_size);

// Any thread. The derived coefficients.
void flute_mouth_coefficients(t_flute* f);   // 1/S_m, L', Y L', M, C_m, Y, C_d, S_v, C_4..C_6, V
void flute_bore_area(t_flute* f, float area);   // Y, Y L', C_4, C_5, C_6 with a new bore area
void flute_update_control(const t_flute* f, t_flute_control* c);
// The jet filter table and the tanh table, refilled in place.
void flute_fill_jet_table(t_flute* f);
void flute_fill_tanh_table(t_flute* f);
// The jet line reset to floor(0.009 fs / convection_factor) cells, cleared,
// the delay at the minimum velocity and the read position that many cells
// minus one along next of the write position at its first cell.
void flute_reset_jet_line(t_flute* f);

// Audio thread. The jet filter row of the present distance.
int flute_jet_row(const t_flute* f);
// Any thread. The coefficients of row 0..kJetRows - 1, column
// 0..kJetColumns - 1 (rows past 1 read row 1, whose numbers they hold).
inline const t_jet_coef& flute_jet_coef(const t_flute* f, int row, int column)
{
    return f->jet_table[(row < kJetStoredRows ? row : kJetStoredRows - 1) * kJetColumns + column];
}

// Audio thread. One sample of the jet drive: gate, blowing pressure, the
// bore's cells at the mouth (p- read, p+ written), lengthening allowed or
// not; answers the output sample (output gain x mouth pressure). Uj0 is Uj
// at the start of the block, draw the sample's number of audio_rand() (the
// turbulence noise), which the caller takes for a block at once.
float jet_drive_step(t_flute* f, float gate, float pressure, t_cell_float* bore_read, t_cell_float* bore_write,
                     bool may_lengthen, float Uj0, int32_t draw);

// Audio thread. The jet and mouth state at rest: velocities, mouth pressure
// and flow, jet flows, wave and flow histories, filter and noise memories 0.
void flute_jet_rest(t_flute* f);

// The reports of a blown pipe type, at its own source file and table line:
// its text for a too fast jet, then the two jet-line texts both types share.
struct t_jet_reports {
    t_render_condition condition[kJetConditions];
};
constexpr t_jet_reports jet_reports(const char* path, int line, const char* too_fast)
{
    return {{{path, line, report_log, too_fast},
             {path, line, report_log, "!!! Problems with jet delay line, program ended 3 !!!\n"},
             {path, line, report_log, "!!! Problems with jet delay line, program ended 4 !!!\n"}}};
}

// The rows both types declare (messages 1..14, the 15 state values): the
// state values in the order of the state text, then the reports in the order
// the panel is told after state text is read.
constexpr int kFluteRowCount = 25;
extern const t_param_row kFluteRows[kFluteRowCount];
// The state form: after reading, the per-block recomputation flags clear.
void flute_after_read(t_module* m, int pairs);
// Frees the tables, the line, the records and the inner module.
void flute_destroy(t_module* m);

// The record of a blown pipe type: its name, creator and process slot with
// the jet's rows, state form and slots.
constexpr t_type_record blown_pipe_record(const char* name, t_module* (*create)(const char*),
                                          void (*process)(t_module*, int), const t_type_entry* entry = nullptr)
{
    return {
        .name = name,
        .create = create,
        .inputs = 3,
        .outputs = 1,
        .arguments = kStandardArguments,
        .slots = {.process = process, .destroy = flute_destroy},
        .shared = shared_rand,
        .rows = kFluteRows,
        .state = {.words = t_state_words::next_pairs, .max_word = 127, .after_read = flute_after_read},
        .finite_positions = true,
        .unknown = t_unknown_report::zero_refused,
        .keeps_silence = false,
        .entry = entry,
    };
}

// UI thread. The part both creators share: the creation text (sample
// rate, block size, name), the module with 3 inputs and 1 output, the
// defaults and tables (flute_init), the inner resonator ("%f %d 1 1 <type>")
// whose network build() replaces, and the bore area from the impedance of the
// network's input. Null (reported, nothing left allocated) on a bad text or
// when memory runs out.
t_flute* flute_create(const t_type_record& record, const char* text, const t_flute_defaults& defaults,
                      const char* source, const char* who, bool (*build)(t_resonator* r),
                      const t_render_condition* reports);

// Audio thread. The module clock's per-block values at the clock's start
// (Uj0, the jet filter row); answers whether this sample starts a block.
inline bool flute_clock_start(t_flute* f)
{
    if (f->clock != 0)
        return false;
    f->Uj0 = f->Uj;
    f->current_row = flute_jet_row(f);
    return true;
}
inline void flute_clock_tick(t_flute* f)
{
    if (++f->clock >= f->block_size)
        f->clock = 0;
}

// Audio thread. The sample loop of both types: per sample the module clock,
// the note of the pitch input (voice.Note answers whether the jet may grow
// one cell longer on this sample), the jet on the bore's cells at the mouth,
// the rest of the instrument (voice.Step), then the mouth's cells move on.
template <class Voice>
inline void blown_pipe_run(t_flute* f, int n, Voice& voice)
{
    const float* gate = f->buffers[0].samples;
    const float* pressure = f->buffers[1].samples;
    const float* pitch = f->buffers[2].samples;
    float* out = f->buffers[3].samples;
    AudioRandDraws draws(n);
    for (int i = 0; i < n; ++i) {
        const bool block_start = flute_clock_start(f);
        const bool lengthen = voice.Note(resonator_note_of_pitch(pitch[i]), block_start);
        out[i] = jet_drive_step(f, gate[i], pressure[i], f->bore_read, f->bore_write, lengthen, f->Uj0, draws.Next());
        voice.Step();
        f->bore_read = f->bore_read->previous;
        f->bore_write = f->bore_write->previous;
        flute_clock_tick(f);
    }
}
