// The linear ramp: a value that moves to a new target in a fixed number of
// equal steps, so that a change of setting makes no zipper noise. The one
// ramp of the system: module settings (filters, gains, switches, pan, the
// oscillator's period, the player's volume) and ramped parameters
// (ParameterSmoothValue) all step with it. A target is reached exactly on the
// length-th step.
#pragma once

struct t_ramp {
    float current;   // the value in use
    float target;    // the value the ramp heads for
    float step;      // added per advance while count > 1
    int count;       // advances left; 0 = idle
    int length;      // advances from one target to the next
};

// Any thread. current = target = value, nothing to ramp.
inline void ramp_init(t_ramp* r, float value, int length)
{
    r->current = r->target = value;
    r->step = 0.0f;
    r->count = 0;
    r->length = length;
}

// Audio thread. Heads for target over length advances; an unchanged target
// stops the ramp where it is.
inline void ramp_start(t_ramp* r, float target)
{
    if (target != r->current) {
        r->step = (target - r->current) / static_cast<float>(r->length);
        r->count = r->length;
    } else {
        r->count = 0;
    }
    r->target = target;
}

// Audio thread. current = target = value at once.
inline void ramp_jump(t_ramp* r, float value)
{
    r->current = r->target = value;
    r->count = 0;
}

// Audio thread. One advance; true when current moved.
inline bool ramp_advance(t_ramp* r)
{
    if (r->count <= 0)
        return false;
    if (r->count == 1) {
        r->current = r->target;
        r->count = 0;
    } else {
        r->current += r->step;
        --r->count;
    }
    return true;
}
