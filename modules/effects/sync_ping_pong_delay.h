// "sync_ping_pong_delay": a stereo delay whose two lines feed each other
// through a one-pole low-pass, so echoes alternate between left and right.
// The delay is a free time or, with sync on, a division of a clock measured
// on input 1. The output bus makes its master delay with make_ping_pong_delay
// over lines of its own.
#pragma once
#include "modular/module.h"
#include "modular/linear_ramp.h"
#include "modular/position_law.h"
#include "modular/type_record.h"
#include "modules/effects/delay_glide.h"
#include "modules/effects/sync_delay.h"

#include <cstdint>

// Each line: 1048576 samples up to 24 kHz, doubled per rate band up to
// 8388608 above 96 kHz (32 MiB); 40 seconds fit up to 192 kHz.
constexpr int kPingPongBaseLength = 1048576;

struct t_ping_pong_delay : t_module {
    float sample_rate;           // Hz
    int steps_param;             // division index 0..24; 7
    float* line_left;            // line_length floats
    float* line_right;
    uint8_t owns_lines;          // destroy frees the lines
    float max_delay;             // samples: 40 x the creation rate
    int line_length;             // samples, a power of two
    int mask;                    // line_length - 1
    int read_position;           // where the last sample was read, 0 .. mask
    int write_position;          // 0 .. mask
    float cutoff;                // Hz, the feedback low-pass; 4000
    float feedback;              // gain of the crossed feedback; 0.33
    uint8_t sync;                // the delay follows the clock; 0
    float division;              // beats: sync_division_beats()[steps_param]
    int counter;                 // samples since the last measurement (saturating)
    int edges;                   // rising edges since the last measurement
    int gate;                    // 1 while the clock is high
    int fits;                    // the one-sample form's lamp: its last length fitted
    float fraction;              // interpolation point of the last read
    SquareFloatLaw dry;          // index 9, 0..2 (2 (v/127)^2), 1
    SquareFloatLaw wet;          // index 10, 0..2, 0.5
    SquareFloatLaw delay;        // index 5, 0.05..3 s, 0.5
    t_delay_glide glide;         // samples; delay x rate at creation
    uint8_t jump;                // the next clock measurement sets the delay without a glide
    float filter_k;              // 2 pi cutoff / rate, at most 1
    float filter_k1;             // filter_k - 1
    float state_left;            // the filtered feedback last written into each line
    float state_right;
    float angle;                 // pan 0..1; 0.5
    t_ramp gain_left;            // input gain of each line, ramped over 100 samples; 0.8525207
    t_ramp gain_right;
    int measured;                // samples of the last 60 clock periods; trunc(rate) / 2
    uint8_t bypass;              // the outputs copy the inputs
    int fresh;                   // samples written since the last restart (up to line_length): older ones read as 0
    t_period_clock tick_clock;   // the one-sample form's 62-period clock
    int names_read;              // while state text is read: known names so far
    uint8_t sync_read;           // ... a "sync" line was read
    uint8_t bypass_read;         // ... a "bypass" line was read
};

// Any thread. The length of each line at a rate (table above).
int ping_pong_line_length(float rate);

// UI thread. Creation text (a rate written as an integer is accepted):
// sample rate, block size (not kept), instance name. Zeroed lines of
// ping_pong_line_length, owned by the module. Null, with "can't allocate
// memory for delay line\n" reported, when they cannot be had; null for a rate
// that is not above 0.
t_module* create_sync_ping_pong_delay(const char* text);
extern const t_type_record sync_ping_pong_delay_type;

// UI thread. A ping-pong delay over two lines of line_length samples (a power
// of two) that the caller keeps or, with owns_lines, hands over. Inputs 1
// sync clock, 2 left, 3 right; outputs 1 left, 2 right; state version 2. Null
// when a line is missing ("can't allocate memory for delay line\n"
// reported), the length is not a power of two of at least 4, the rate is not
// above 0 or memory runs out; the lines then stay the caller's. Whatever the
// lines held reads as silence.
t_module* make_ping_pong_delay(const char* name, float sample_rate, float* line_left, float* line_right,
                               int line_length, int owns_lines);

// Audio thread. Starts the delay afresh: everything in the lines reads as 0
// from now on and the delay moves to its free time, or with sync on to the
// truncated division times the last measurement, in one step. Takes the same
// few operations whatever the line length.
void ping_pong_restart(t_module* m);
