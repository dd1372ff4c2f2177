// The effect LFO of the phaser and the tremolo: a tempo clock whose rate is
// a speed in beats per minute (one cycle per beat), which a sync division
// can hand over to external sync.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/tempo_sync.h"

// Audio thread. A new speed (BPM) takes effect unless the clock runs at it.
void effect_lfo_speed(t_tempo_clock* clock, float speed);
// Audio thread. Sync division index (a position): 1..24 follows the
// external clock with that division; 0 or 25 and above returns to the
// internal clock at speed.
void effect_lfo_sync(t_tempo_clock* clock, int index, float speed);

// Audio thread. One sample of the LFO: the phase advances by the clock's
// increment and wraps past 1; returns it, 0..1. effect_lfo_next is the same
// step on a phase a loop keeps in a local.
inline float effect_lfo_next(float phase, float increment)
{
    const float w = phase + increment;
    return w > 1.0f ? w - 1.0f : w;
}
inline float effect_lfo_advance(t_tempo_clock* clock)
{
    clock->phase = effect_lfo_next(clock->phase, clock->increment);
    return clock->phase;
}

// The triangle of phase w: -1 at 0, +1 at 0.5.
inline float effect_lfo_triangle(float w)
{
    return w < 0.5f ? 4.0f * w - 1.0f : 3.0f - 4.0f * w;
}

// UI thread. Reports that a module of type could not be allocated (with
// the type's source path and line) and returns null, for its creator to
// return.
t_module* effect_report_no_memory(const char* path, int line, const char* type);
