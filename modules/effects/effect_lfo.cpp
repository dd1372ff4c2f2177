// The effect LFO's speed and sync controls.
#include "modules/effects/effect_lfo.h"

#include "framework/kyt_report.h"

// Switches a tempo clock between its own speed and the length of a sync division, and skips a
// speed equal to the tempo the clock already has.
void effect_lfo_speed(t_tempo_clock* clock, float speed)
{
    if (speed != clock->tempo)
        tempo_clock_set_tempo(clock, speed);
}

void effect_lfo_sync(t_tempo_clock* clock, int index, float speed)
{
    if (index >= 1 && index < kSyncDivisionCount) {
        // A table entry of 4 beats gives a sync_length of 1.
        clock->sync_length = sync_division_beats()[index] * 0.25f;
        tempo_clock_set_external(clock, true);
    } else if (clock->external_sync) {
        // Only a clock leaving external sync takes speed here; one already internal is left
        // unchanged.
        tempo_clock_set_external(clock, false);
        tempo_clock_set_tempo(clock, speed);
    }
}

t_module* effect_report_no_memory(const char* path, int line, const char* type)
{
    KytReportError(nullptr, path, line, "can't allocate memory for the module %s\n", type);
    return nullptr;
}
