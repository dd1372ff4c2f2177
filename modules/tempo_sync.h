// Tables and the small tempo clock shared by tempo-synced modules (LFOs,
// tremolo, phaser, delays, sequencer clocks): sync divisions with their panel
// labels, note lengths with controller-position conversions, and samples per beat.
#pragma once

struct t_sync_state;

// Tempo clock of one module, owned and touched only by that module's slots.
// Field order is fixed; tempo_clock_init gives the values noted.
struct t_tempo_clock {
    float sample_rate;         // Hz
    float phase;               // 0..1, advanced by increment per sample; 0
    float increment;           // beats per sample = min(rate / 2, tempo / 60) / rate
    void* reserved_ptr;        // null
    int tempo_int;             // integer part of the tempo; 120
    int tempo_tenths;          // rounded tenths of the tempo, 0..9; 0
    float tempo;               // beats per minute; 120
    float sync_length;         // cycle factor: a synced module stores its division's beats x 0.25; 1.0
    unsigned char reset_option;    // 0
    int last_reset_sample;     // 0
    unsigned char running;     // 1
    unsigned char restart;     // skip the first clock edge after switching to external sync; 0
    unsigned char external_sync;   // follows a division of the transport tempo, not its own; 0
    int counter;               // clock edges since external sync was switched on; 0
};

constexpr int kSyncDivisionCount = 25;
constexpr int kSyncNoteCount = 24;

// The 25 sync divisions in beats (0.25 .. 64).
const float* sync_division_beats();
// 25.0, as the panels expect a float.
float sync_division_count();
// The 25 division labels, each right-aligned in 3 characters, inside double quotes
// (77 characters). Built once, before any module exists.
const char* sync_division_labels();

// The 24 note lengths in beats, triplet / plain / dotted from the 1/32 note to four bars.
extern const float sync_note_lengths[kSyncNoteCount];
// Index 0..23 of the note length closest to beats; on a tie the lower index.
int sync_note_nearest(float beats);
// Controller position 0..127 -> note index 0..23 (out-of-range positions clamp).
int sync_note_from_position(float position);
// Note index -> the centre of the positions that map back to it.
float sync_note_to_position(int index);
// Samples per beat at the transport tempo of state: rate / tempo x 60.
float sync_samples_per_beat(const t_sync_state* state, float sampleRate);

void tempo_clock_init(t_tempo_clock* clock, float sampleRate);
// Sets the tempo (a negative bpm becomes 0), splits it into integer part and
// rounded tenths, and unless externally synced recomputes the increment.
// Returns the tenths.
int tempo_clock_set_tempo(t_tempo_clock* clock, float bpm);
// Switching on from off restarts the clock (restart flag set, counter cleared).
// Returns on.
bool tempo_clock_set_external(t_tempo_clock* clock, bool on);
