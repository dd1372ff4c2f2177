// Tempo-sync tables and the tempo clock.
#include "modules/tempo_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "port_manager/sync_input_port.h"

namespace {

// Entry i here and entry i of kDivisionLabels describe the same division, so the two tables must
// be edited together and keep one order.
const float kDivisionBeats[kSyncDivisionCount] = {
    0.25f, 0.5f, 1.0f, 4.0f / 3.0f, 2.0f, 8.0f / 3.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f,
    10.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 20.0f, 24.0f, 28.0f, 32.0f, 48.0f, 64.0f,
};

const char* const kDivisionLabels[kSyncDivisionCount] = {
    "1/4", "1/2", "1", "4/3", "2", "8/3", "3", "4", "5", "6", "7", "8", "9",
    "10", "12", "13", "14", "15", "16", "20", "24", "28", "32", "48", "64",
};

// Joins the labels without separators into one quoted string. No label exceeds three characters,
// so each takes exactly three, right-aligned: "1/2" then "1" gives "1/2  1".
std::string BuildDivisionLabels()
{
    std::string text = "\"";
    for (const char* label : kDivisionLabels) {
        char cell[8];
        snprintf(cell, sizeof cell, "%3s", label);
        text += cell;
    }
    text += '"';
    return text;
}

}  // namespace

// Lengths in beats, three per note value, so index is row * 3 + column. The list is not ascending:
// a dotted 1/32 (3/16) precedes the longer-named 1/16 triplet (1/6).
const float sync_note_lengths[kSyncNoteCount] = {
    1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f,   // 1/32 triplet, plain, dotted
    1.0f / 6.0f, 1.0f / 4.0f, 3.0f / 8.0f,
    1.0f / 3.0f, 1.0f / 2.0f, 3.0f / 4.0f,
    2.0f / 3.0f, 1.0f, 3.0f / 2.0f,            // quarter notes
    4.0f / 3.0f, 2.0f, 3.0f,
    8.0f / 3.0f, 4.0f, 6.0f,                   // one bar
    16.0f / 3.0f, 8.0f, 12.0f,
    32.0f / 3.0f, 16.0f, 24.0f,                // four bars
};

const float* sync_division_beats() { return kDivisionBeats; }

float sync_division_count() { return float(kSyncDivisionCount); }

const char* sync_division_labels()
{
    static const std::string labels = BuildDivisionLabels();
    return labels.c_str();
}

// Built during static start-up, before any module exists, so no module thread
// ever builds it; the function-local static keeps it safe for earlier callers.
[[maybe_unused]] static const char* const g_divisionLabelsAtStart = sync_division_labels();

// Scans the whole table because it is not sorted. The strict comparison lets the lower index win a
// tie: 1.75 lies 0.25 from both 1.5 and 2, and gives index 11 (1.5). NaN gives 0.
int sync_note_nearest(float beats)
{
    int best = 0;
    float bestDistance = std::fabs(beats - sync_note_lengths[0]);
    for (int i = 1; i < kSyncNoteCount; ++i) {
        const float distance = std::fabs(beats - sync_note_lengths[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int sync_note_from_position(float position)
{
    const float index = std::trunc(position * 24.0f / 127.0f);
    if (!(index >= 0.0f))   // also catches NaN
        return 0;
    // Position 127 computes to 24, one past the last note, hence the limit; comparing as float
    // first also keeps huge values out of the int conversion.
    return index > float(kSyncNoteCount - 1) ? kSyncNoteCount - 1 : int(index);
}

// Returns the middle of the index's band, so rounding cannot tip it into a neighbour: 11 gives
// about 60.85, which sync_note_from_position scales to 11.5 and truncates to 11.
float sync_note_to_position(int index) { return (float(index) * 127.0f + 63.5f) / 24.0f; }

float sync_samples_per_beat(const t_sync_state* state, float sampleRate)
{
    return sampleRate / state->tempo * 60.0f;
}

// Cycles per sample, one cycle per beat, at most 0.5.
static float ClockIncrement(float sampleRate, float bpm)
{
    if (sampleRate <= 0.0f)
        return 0.0f;
    return std::min(sampleRate * 0.5f, bpm / 60.0f) / sampleRate;
}

void tempo_clock_init(t_tempo_clock* clock, float sampleRate)
{
    clock->sample_rate = sampleRate;
    clock->phase = 0.0f;
    clock->tempo = 120.0f;
    clock->increment = ClockIncrement(sampleRate, clock->tempo);
    clock->reserved_ptr = nullptr;
    clock->tempo_int = 120;
    clock->tempo_tenths = 0;
    clock->sync_length = 1.0f;
    clock->reset_option = 0;
    clock->last_reset_sample = 0;
    clock->running = 1;
    clock->restart = 0;
    clock->external_sync = 0;
    clock->counter = 0;
}

int tempo_clock_set_tempo(t_tempo_clock* clock, float bpm)
{
    if (!(bpm >= 0.0f))   // negative (or NaN) stops the clock
        bpm = 0.0f;
    clock->tempo = bpm;
    // Above 2^24 a float has no fraction; the cap keeps the conversion defined.
    int whole = bpm < 16777216.0f ? int(bpm) : 16777216;
    // Adding 0.4 rounds up only from about 0.06. For 120.97 this yields 10 tenths, which the carry
    // below turns into 121 and 0.
    int tenths = bpm < 16777216.0f ? int((bpm - float(whole)) * 10.0f + 0.4f) : 0;
    if (tenths >= 10) {
        tenths -= 10;
        whole += 1;
    }
    clock->tempo_int = whole;
    clock->tempo_tenths = tenths;
    // Under external sync the new tempo is stored but the increment stays as it was.
    if (!clock->external_sync)
        clock->increment = ClockIncrement(clock->sample_rate, bpm);
    return tenths;
}

bool tempo_clock_set_external(t_tempo_clock* clock, bool on)
{
    // Only the change from off to on requests a restart; repeating "on" leaves the counter
    // running.
    if (on && !clock->external_sync) {
        clock->restart = 1;
        clock->counter = 0;
    }
    clock->external_sync = on ? 1 : 0;
    return on;
}
