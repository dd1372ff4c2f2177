// "sync_delay": a mono delay without feedback whose length is a division of
// a measured sync clock (input 1), gliding to each new length. Its clock
// measurement also serves the ping-pong delay's one-sample form.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/effects/delay_glide.h"

// Line of "sync_delay": 131072 samples up to 24 kHz, doubled per rate band up
// to 1048576 above 96 kHz; the longest delay is five seconds.
constexpr int kSyncDelayBaseLength = 131072;

// The clock measurement over 62 periods. A rising edge is a sample of at
// least 0.1 after one below 0.1; every 62nd edge measures.
struct t_period_clock {
    int counter;      // samples since the last rising edge (saturating)
    int period_sum;   // samples of the periods summed since the last measurement (saturating)
    int edges;        // rising edges since the last measurement
    int gate;         // 1 while the clock is high
};

// Audio thread. One clock sample; true when it measured: period_sum then
// holds the last 62 periods (the first time, the samples since creation up
// to the 62nd edge) and the caller takes it with period_clock_restart.
bool period_clock_step(t_period_clock* clock, float x);
// Audio thread. Starts the next measurement (period_sum and edges to 0).
void period_clock_restart(t_period_clock* clock);
// Any thread. The delay a measurement gives: trunc(period_sum x division) in
// samples when it lies below max_delay (fits 1), else max_delay (fits 0).
float period_clock_target(int period_sum, float division, float max_delay, int* fits);

// Any thread. The division of a step index, or false for an index outside the
// 25 divisions (which the delays ignore).
bool sync_division_of(int steps, float* division);

struct t_sync_delay : t_module {
    float sample_rate;          // Hz
    int steps_param;            // division index 0..24; 7
    t_gliding_line line;        // by rate; delay 0, settled, at creation
    float max_delay;            // samples: 5 x the creation rate
    float division;             // beats: sync_division_beats()[steps_param]
    t_period_clock clock;       // all 0 at creation
    int fits;                   // 1 when the last measured length fitted under max_delay
};

// UI thread. Creation text: sample rate, block size (not kept), instance
// name. Inputs 1 sync clock, 2 audio; output 1 audio. Null, with "can't
// allocate memory for delay line\n" reported, when the line cannot be had;
// null for a rate that is not above 0.
t_module* create_sync_delay(const char* text);
extern const t_type_record sync_delay_type;
