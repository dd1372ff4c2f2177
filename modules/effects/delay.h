// The mono delay lines: "delay", a feedback delay of up to about a second
// whose time comes from its knob or, with tempo sync on, from a note length
// at the sync port's tempo; and "static_delay", a delay of up to five seconds
// without feedback that glides to each new time.
#pragma once
#include "modular/module.h"
#include "modular/type_record.h"
#include "modules/effects/delay_glide.h"

#include <cstdint>

class CSyncInputPort;

// "delay" keeps at least a second of line at its creation rate, in a power of
// two: 131072 samples up to 131072 Hz, 262144 at 192 kHz.
constexpr int kDelayMinLineLength = 131072;

struct t_delay : t_module {
    float sample_rate;           // Hz
    float delay_time;            // s, the free time: (position / 128)^2
    float feedback;              // gain of each output sample written back into the line
    float* line;                 // line_length floats, owned
    int read_position;           // 0 .. line_length - 1
    int write_position;          // 0 .. line_length - 1
    int on;                      // 0: the input passes and the line fills with zeros
    CSyncInputPort* sync_port;   // from attach kind 8; null
    uint8_t sync;                // tempo sync on (only with a port that provides a tempo)
    float sync_beats;            // beats: the synced delay length; 1
    uint8_t recheck;             // recompute the synced length at the next block
    float last_tempo;            // BPM: the tempo of the last synced length; 120
    int line_length;             // samples, a power of two >= kDelayMinLineLength
    int mask;                    // line_length - 1
};

// UI thread. Creation text: sample rate, block size (not kept), delay
// time in seconds, feedback, instance name. One input, one output; off.
// Null, with "can't allocate memory for delay line\n" reported, when the line
// cannot be had; null without a line for a rate that is not above 0 or a
// time or feedback that is not finite.
t_module* create_delay(const char* text);
extern const t_type_record delay_type;
// Any thread. The line length of "delay" at a rate: a power of two of at
// least kDelayMinLineLength samples and one second.
int delay_line_length(float rate);

// "static_delay" lines: 131072 samples up to 24 kHz, then doubled per rate
// band up to 1048576 at 192 kHz; five seconds always fit.
constexpr int kStaticDelayBaseLength = 131072;
constexpr float kStaticDelayMaxRate = 192000.0f;

struct t_static_delay : t_module {
    float sample_rate;      // Hz
    int time_param;         // the delay-time position 0..127: 5 (v / 127)^2 s
    t_gliding_line line;    // by rate; the delay starts at 0 with a glide of trunc(rate) samples
};

// UI thread. Creation text: sample rate, block size (not kept), instance
// name. One input, one output, delay 0. Null, with "can't allocate memory for
// delay line\n" reported, above 192000 Hz or when the line cannot be had;
// null for a negative or non-finite rate.
t_module* create_static_delay(const char* text);
extern const t_type_record static_delay_type;
