// The step sequencer core that every sequencer type shares: the 16-step
// patterns, the songs of the song types, the clock, the transport (start,
// stop, reset, once), pattern passes and play modes, the song player and
// editor, the panel codes, the state text and the pattern and song copy text.
//
// A sequencer type ("variant") adds its step data and its step output. It
// plugs into the core in two ways:
// - the cold hooks of t_seq_variant (function pointers, called at pulses,
//   step ends, resets, refreshes, messages and while reading and writing
//   text), and
// - the hot hooks of a small class H with three static functions, which the
//   per-sample loop seq_process<H>/seq_tick<H> (step_sequencer_run.h)
//   inlines:
//     static void stopped(t_step_sequencer*)     // step 7 while stopped: outputs 4.. low
//     static void per_sample(t_step_sequencer*)  // step 11, running or not
//     static void outputs(t_step_sequencer*, t_slot_buffer* out, int i)
//                                                // step 13: write outputs 4.. at sample i;
//                                                // out points at the first output's buffer
//     static void span(t_step_sequencer*, t_slot_buffer* out, int first, int count)
//                                                // per_sample and outputs for count samples
//                                                // in which nothing else happens (the core's
//                                                // outputs and fields stay as they are);
//                                                // seq_span_each<H> does it sample by sample
//
// A variant's record derives from t_step_sequencer, holds its steps for the
// kSeqPatterns patterns and, for a song type, the kSeqSongs songs that
// `songs` points at: the record is the module's one allocation. Its creator
// calls seq_create<T>, then sets its own initial values; its type record's
// slots are seq_record_slots<H>().
//
// Threads: the per-sample loop, the message handler and the answers run on
// the audio thread and neither allocate nor lock; the panel hears of changes
// through the module's GUI writer (dropped when its queue is full). State and
// extra text are read and written on the interface thread while the synth
// does not render.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"

#include <cstdint>
#include <iosfwd>
#include <string>

constexpr int kSeqSteps = 16;
constexpr int kSeqPatterns = 33;         // 0..31 the user's; 32 played by a song entry without a pattern
constexpr int kSeqSavedPatterns = 32;    // pattern 32 is never saved
constexpr int kSeqEmptyPattern = 32;
constexpr int kSeqSongs = 8;
constexpr int kSeqSongEntries = 1000;
constexpr int kSeqLastEntryMax = kSeqSongEntries - 1;
constexpr int kSeqEditorRows = 9;        // rows of the song editor
constexpr int kSeqViewFirstMax = kSeqSongEntries - kSeqEditorRows - 1;   // 990: the rows stay in the song
constexpr int kSeqPulsesPerStep = 60;
constexpr int kSeqSwingPulses = 60;      // swing 0..0.5 delays odd steps by (int)(swing * 60) pulses
constexpr float kSeqHigh = 0.1f;         // an input is high from this level on
constexpr int kSeqPlayModes = 5;         // forward, backward, pendulum, random order, random
constexpr int kSeqWordMax = 127;         // longest word of state text a reader takes
// Clock sources a state text may give: 0 internal, 1 external, and the other
// panel positions up to 127, which some types read as external and others
// as "hold the clock" (a message may set them, so a saved one comes back).
constexpr int kSeqClockSourceMax = 127;

// Play modes.
enum t_seq_play_mode : int {
    seq_forward = 0,
    seq_backward = 1,
    seq_pendulum = 2,
    seq_random_order = 3,
    seq_random = 4,
};

// Panel codes of the core. r = row 0..8 of the song editor, d = step 0..15.
enum t_seq_code : int {
    seq_code_sample_rate = 0,
    seq_code_play = 1,
    seq_code_stop = 2,
    seq_code_tempo_coarse = 4,
    seq_code_tempo_fine = 5,
    seq_code_swing = 6,
    seq_code_play_mode = 7,
    seq_code_new_random_order = 8,
    seq_code_clock_source = 10,
    seq_code_mode = 11,
    seq_code_once = 14,
    seq_code_play_from_position = 15,
    seq_code_end_marker = 112,         // + d
    seq_code_row_entry = 304,          // + r, answer only
    seq_code_row_pattern = 320,        // + r
    seq_code_row_loop_mark = 336,      // + r
    seq_code_row_loop_times = 352,     // + r
    seq_code_row_unused_368 = 368,     // + r, answers nothing
    seq_code_row_repeats = 384,        // + r
    seq_code_row_unused_400 = 400,     // + r, answers nothing
    seq_code_row_mode_change = 416,    // + r
    seq_code_song_entry = 1000,        // answers 1000..1005
    seq_code_song_entry_pattern = 1001,
    seq_code_song_repeat_pass = 1002,
    seq_code_song_repeat_count = 1003,
    seq_code_song_loop_pass = 1004,
    seq_code_song_loop_count = 1005,
    seq_code_scroll_up = 1006,
    seq_code_scroll_down = 1007,
    seq_code_insert_entry = 1008,
    seq_code_delete_entry = 1009,
    seq_code_scroll_to = 1010,
    seq_code_pattern_select = 10000,
    seq_code_song_select = 10001,
};

// The codes most types post after reading state, before the refreshes: with
// songs, and without.
inline constexpr int kSeqSongStatePosts[] = {
    seq_code_play,      seq_code_clock_source,   seq_code_tempo_coarse, seq_code_tempo_fine, seq_code_swing,
    seq_code_play_mode, seq_code_pattern_select, seq_code_song_select,  seq_code_mode,       seq_code_once,
};
inline constexpr int kSeqPatternStatePosts[] = {
    seq_code_play,  seq_code_clock_source, seq_code_tempo_coarse,   seq_code_tempo_fine,
    seq_code_swing, seq_code_play_mode,    seq_code_pattern_select, seq_code_once,
};

// Selectors of the extra text (the panel's copy and paste).
constexpr int kSeqExtraPattern = 10000;   // one pattern line: the playing pattern
constexpr int kSeqExtraSong = 10001;      // one song: the current song

// One pattern's control words; the steps live in the variant's record.
struct t_seq_pattern {
    int last_step;           // 0..15, last step of a pass, in force
    int pending_last_step;   // 0..15, chosen while running; taken at the end of a pass
    int end_marker_code;     // 112 + step of the lit end-marker button, 127 none
    int random_length;       // 0..15, the last_step the random order table was drawn for
    int smooth;              // 0/1, the variant's flag (control voltage: glide)
};

struct t_seq_song_entry {
    int pattern;       // 0 = none (end of song), n = pattern n - 1; 0..32
    int loop_mark;     // 0 none, 1 loop start, 2 loop end
    int loop_times;    // 0..99 passes of the loop from a loop start (0 and 1: once)
    int repeats;       // 0..99 passes of the entry (0 and 1: once)
    int mode_change;   // 0..5: 1..4 select play mode 0..3, 0 and 5 keep it
};

struct t_seq_song {
    t_seq_song_entry entries[kSeqSongEntries];
    int entry;          // the entry playing; may stand at 1000 after the last entry ran out
    int view_first;     // 0..990, first entry of the editor's nine rows
    int loop_start;     // the entry a loop end jumps back to
    int loop_count;     // passes of the current loop
    int loop_pass;      // loop passes done, from 1
    int repeat_count;   // passes of the current entry
    int repeat_pass;    // passes of the current entry done, from 1 (0 after a reset)
    int last_entry;     // 0..999, highest entry in use (what the text holds)
    int start_entry;    // 0..999, where the song starts after a reset and when it wraps
};

struct t_seq_variant;

// The core's fields after the module record. Field meanings, ranges and
// initial values are those the core keeps; see seq_init for the start state.
struct t_step_sequencer : t_module {
    const t_seq_variant* variant;        // the type's hooks (static table)
    t_seq_pattern patterns[kSeqPatterns];
    t_seq_song* songs;                   // kSeqSongs songs inside the record; null: no songs
    float sample_rate;                   // Hz, finite and > 0
    int mode;                            // 0 pattern mode, 1 song mode (other values: no pass starts)
    int pass_started;                    // 1 while a pass of the playing pattern is under way
    int step_started;                    // 1 while a step's 60 pulses are under way
    bool clock_level;                    // the clock now
    bool previous_clock_level;           // and one sample ago
    float half_period;                   // samples per half period: 30 fs / (240 tempo)
    float clock_phase;                   // internal clock accumulator, samples
    int pulse;                           // pulses counted in the current step, 0..59
    int edge_high;                       // rising-edge detection of the clock while running
    int edge_pending;
    float tempo;                         // BPM = tempo_coarse + 0.1 tempo_fine
    float tempo_coarse;                  // 1..999
    float tempo_fine;                    // 0..9
    float swing;                         // 0..0.5 of a step
    float variant_words[2];              // the variant's, cleared by a reset
    int clock_source;                    // 0 internal, 1 external (input 1); see t_seq_variant
    int play_mode;                       // t_seq_play_mode
    int requested_play_mode;             // taken at the next pass start
    int pendulum_down;                   // 0 up, 1 down
    int random_order[kSeqSteps];         // positions 0..last_step
    int random_regenerate;               // 1: draw the table before it is next used
    int random_index;                    // next entry of random_order
    int random_count;                    // steps of the current pass in random mode
    int once;                            // 1: stop after one pass (pattern mode) or song
    int current_song;                    // 0..7 (song types)
    int requested_song;                  // 0..7, stored, never applied while running
    int playing_pattern;                 // 0..32
    int requested_pattern;               // 0..32, played from the next pass start
    int edited_pattern;                  // 0..32, the one the panel edits
    int position;                        // step of the playing pattern, 0..15
    float clock_out, run_out, reset_out, step_out;   // outputs 1..4
    bool previous_run_input;
    bool previous_reset_input;
    int run_state;                       // 0 stopped, 1 running (others: neither)
    bool reset_request;                  // carry out a reset at the next look
    bool run_change_pending;             // pending_run_state waits for a rising clock edge
    int pending_run_state;
};

// Words of a state or extra text block, read one by one on the interface
// thread. A word is at most kSeqWordMax characters (a longer one is read
// whole and refused); the block ends at a "}" (consumed) or the end of text.
class t_seq_words {
public:
    explicit t_seq_words(std::istream& in) : in(in) {}
    // The next word; false at the block's end (from then on always false).
    bool next(std::string& word);
    // The next word as a decimal integer (atoi: leading digits, clamped to
    // the int range) into *out; false at the block's end. *ok tells whether
    // the word was a number at all.
    bool next_int(int* out, bool* ok = nullptr);
    // The next word as a float (atof, C locale); a word that is not a finite
    // number leaves *out and sets *ok false. False at the block's end.
    bool next_float(float* out, bool* ok = nullptr);
    bool ended() const { return done; }
    std::istream& stream() { return in; }

private:
    std::istream& in;
    bool done = false;
};

// The hex words of a pattern line after "p" (end marker, packed word, then
// the variant's step words). present[k] is false for a missing word or one
// that is not a hexadecimal number of at most 32 bits.
constexpr int kSeqMaxLineWords = 2 + 24;
struct t_seq_hex_line {
    uint32_t value[kSeqMaxLineWords];
    bool present[kSeqMaxLineWords];
};

// What a sequencer type adds to the core. Every hook gets the module record.
// Null hooks do nothing (answer hooks: answer nothing).
struct t_seq_variant {
    // The type's behaviour where the sequencer types differ.
    bool rewinds_song_at_pass_end;     // a pattern-mode pass end sets the song's entry to its start (cv_s)
    bool nonzero_clock_is_external;    // every clock_source other than 0 is external (cv)
    bool handles_rate_code;            // code 0 sets the sample rate
    bool has_end_marker;               // codes 112 + d
    bool end_marker_release_lights_15; // releasing the end marker posts PostInt(127, 1)
    bool other_kinds_are_zero;         // a message of another kind counts as v = 0 (multi)
    bool legacy_has_smooth;            // the positional form has a smooth word per pattern
    const int* state_posts;            // codes posted after reading state, before the refreshes
    int n_state_posts;
    int n_step_words;                  // hex words of the steps in a pattern line

    // Step 10 of the per-sample order, on each pulse while running: the
    // variant's per-pulse work and, at its output time, the step's output
    // (seq_step_fire). seq_output_time gives the core's output time.
    void (*pulse)(t_step_sequencer* s);
    // After a step's 60th pulse (seq_step_end), position still that step's.
    void (*step_end)(t_step_sequencer* s);
    // At a reset, before position becomes 0 (seq_reset_display).
    void (*reset_display)(t_step_sequencer* s);
    // At a reset, after the core's work: the variant clears its output state.
    void (*reset_outputs)(t_step_sequencer* s);
    // The panel codes of the edited pattern (seq_pattern_refresh).
    void (*pattern_refresh)(t_step_sequencer* s);
    // After every change of tempo or sample rate: the variant's tempo-derived values.
    void (*tempo_changed)(t_step_sequencer* s);
    // A code the core does not know; 0 handled, 1 not. v as the core reads it.
    int (*handle_code)(t_step_sequencer* s, int code, float v);
    // The answer of get_parameter_message for a code the core does not
    // answer; 0 with *value set, 1 for none.
    int (*answer_code)(t_step_sequencer* s, int code, int* value);
    // The n_step_words words of pattern p's steps.
    void (*step_words)(const t_step_sequencer* s, int p, uint32_t* words);
    // Sets pattern p's steps from its words (words[k] is the k-th step word;
    // a word not present leaves its steps).
    void (*set_step_words)(t_step_sequencer* s, int p, const uint32_t* words, const bool* present);
    // Positional form: reads pattern p's step values (p may be >= 32: read
    // and drop). False when the block ended.
    bool (*read_legacy_steps)(t_step_sequencer* s, int p, t_seq_words& words);
    // Positional form: the type's words between edited_pattern and
    // current_song. False when the block ended.
    bool (*read_legacy_header)(t_step_sequencer* s, t_seq_words& words);
    // Keyword form: the type's own lines before the core's, and a key it
    // takes before the core looks (true when taken).
    void (*write_first_keys)(const t_step_sequencer* s, std::ostream& out, const char* indent);
    bool (*read_key)(t_step_sequencer* s, const std::string& key, const std::string& value);
};

// Record ----------------------------------------------------------------------

// UI thread. The core's start state, with kSeqSongs songs at songs (null:
// a type without songs): stopped, pattern mode, pattern 0, song 0, 120 BPM,
// internal clock, forward; patterns with their initial control words.
void seq_init(t_step_sequencer* s, const t_seq_variant* variant, t_seq_song* songs, float sample_rate);

// The panel's transport controls every sequencer type offers, as rows of its
// type record (the catalogue's control entries name them by key): 4
// "tempo_coarse", 5 "tempo_fine", 10 "clock_source", 6 "swing", 1 "play",
// 2 "stop", 14 "once". They apply and answer as the core's message and
// report slots do; the state text is the core's own.
constexpr int kSeqControlRowCount = 7;
extern const t_param_row kSeqControlRows[kSeqControlRowCount];

// The core's slots, which every sequencer type's record sets
// (seq_record_slots<H>, step_sequencer_run.h). Audio thread: messages and
// answers; UI thread: state and extra text.
int seq_handle_message(t_module* m, t_message* message);
int seq_get_parameter_message(t_module* m, int index, t_message* out);
int seq_write_state(t_module* m, std::ostream& out, const char* indent);
int seq_read_state(t_module* m, std::istream& in);
// UI thread. The older positional form of a block (its first word begins
// with a digit), which seq_read_state reads in place of the keyword form;
// every sequencer type's record names it as its positional reader.
void seq_read_positional(t_module* m, std::istream& in);
int seq_write_extra(t_module* m, std::ostream& out, const char* indent, int flag);
int seq_read_extra(t_module* m, std::istream& in, int flag);

// UI thread. A set_sample_rate slot for the types without code 0: a rate
// that is finite and above 0 becomes the sample rate, and the clock's half
// period follows it as code 0 would make it.
void seq_set_sample_rate(t_module* m, int rate);

// Per-sample pieces the loop calls (step_sequencer_run.h) ---------------------

// Audio thread. Step 4: the reset, carried out at once.
void seq_do_reset(t_step_sequencer* s);
// Audio thread. Step 8: the pass start of the current mode.
void seq_pass_start(t_step_sequencer* s);
// Audio thread. Step 9: the step start with its advance and the end-of-pass look.
void seq_step_start(t_step_sequencer* s);
// Audio thread. Step 10 for a pending edge: the variant's pulse, then the count.
void seq_count_pulse(t_step_sequencer* s);

// Helpers for variants --------------------------------------------------------

// The core's output time of the playing step: (int)(swing * 60) pulses on
// odd positions, 0 on even ones.
int seq_output_time(const t_step_sequencer* s);
// Audio thread. (int)v: truncated towards zero, saturating, NaN 0.
int seq_int(float v);
// The output time of a gate that starts at delay (a fraction of the step's
// 60 pulses) with the swing of odd positions added: (int)(60 * delay + w),
// the sum in float truncated once. Above 59 the gate never fires.
inline int seq_delay_output_time(const t_step_sequencer* s, float delay)
{
    const float w = (s->position & 1) ? static_cast<float>(kSeqSwingPulses) * s->swing : 0.0f;
    return seq_int(static_cast<float>(kSeqSwingPulses) * delay + w);
}
// A gate's timer on each pulse, before the output times: true when the gate
// ends (its length reached), otherwise one more pulse counted.
inline bool seq_gate_timer_ends(float& count, float length)
{
    if (length <= count)
        return true;
    count += 1.0f;
    return false;
}
// A gate fires: it lasts the larger of pulses and what was left of it.
inline void seq_gate_fire(float& count, float& length, float pulses)
{
    length = length - count > pulses ? length - count : pulses;
    count = 1.0f;
}
// The gate word of a pattern line: two bits per step, step 0 in the top two
// (bit 31 - 2s the first flag, 30 - 2s the second).
inline uint32_t seq_gate_pair_bit(int step, int second)
{
    return 1u << (31 - 2 * step - second);
}
// The playing and the edited pattern's control words.
inline t_seq_pattern& seq_playing(t_step_sequencer* s) { return s->patterns[s->playing_pattern]; }
inline const t_seq_pattern& seq_playing(const t_step_sequencer* s) { return s->patterns[s->playing_pattern]; }
inline t_seq_pattern& seq_edited(t_step_sequencer* s) { return s->patterns[s->edited_pattern]; }
// Audio thread. Queue {1, code, module, value} / the module's answer for code.
void seq_post_int(t_step_sequencer* s, int code, int value);
void seq_post(t_step_sequencer* s, int code);
// Audio thread. The song editor's codes (seq_song_refresh) and the variant's
// pattern codes (seq_pattern_refresh).
void seq_song_refresh(t_step_sequencer* s);
void seq_pattern_refresh(t_step_sequencer* s);
// True when 0 <= v <= max.
inline bool seq_in_range(int v, int max) { return v >= 0 && v <= max; }
// Any thread. The pattern line of pattern p, "p " + hex words each followed
// by a blank, with its new line.
std::string seq_pattern_line(const t_step_sequencer* s, int p);
// UI thread. Reads one pattern line into pattern p (p >= kSeqPatterns: read
// and dropped). A line whose first word is not "p" is skipped. Stops before
// a "}" so that the block's end is left to the caller. False when no line
// was left in the block.
bool seq_read_pattern_line(t_step_sequencer* s, int p, std::istream& in);
// Hex text of v, lower case, no prefix.
std::string seq_hex(uint32_t v);
// UI thread. One key line of the state text: indent, the key padded with
// blanks to 18 characters, the value, a new line.
void seq_write_key(std::ostream& out, const char* indent, const char* key, const std::string& value);
