// "transport": the master clock. It runs at a tempo set on its panel, by tap
// tempo or by a sync input port that follows an outside clock, and drives the
// sequencers with three signals: a clock square wave of 240 periods per beat,
// a running gate and a one-sample restart pulse. "transport_slave" repeats
// the master's three signals inside an instrument.
#pragma once
#include "framework/kyt_time.h"
#include "modular/module.h"
#include "modular/type_record.h"
#include "platform/mac_types.h"

#include <cstdint>

class CSyncInputPort;

constexpr float kTransportMaxTempo = 999.9f;   // BPM, the panel's largest
constexpr float kTransportMinTempo = 1.0f;     // BPM, keeps the half period finite

// The microsecond clock the tap tempo reads; tests put a virtual one in.
struct t_transport_clock {
    UInt64 (*now)(void* context);   // microseconds, monotonic; null: Microseconds()
    void* context;
};

struct t_transport : t_module {
    float sample_rate;          // fs, Hz
    float tempo;                // BPM, 1..999.9
    float clock_counter;        // samples since the last clock toggle
    float half_period;          // samples between toggles: 30 fs / (240 tempo)
    float clock_level;          // clock output, 0 or 1
    uint8_t running;            // the transport runs
    uint8_t restart_pending;    // the next block starts with the restart pulse
    CSyncInputPort* sync_port;  // from attach kind 8; null
    uint8_t sync_requested;     // external sync wanted, no port able to sync attached
    uint8_t synced;             // tempo and running follow the sync port
    uint8_t resync;             // take the port's state at the next block
    uint8_t was_playing;        // the port's playing flag at the last resync
    float tempo_seen;           // the port's tempo at the last resync
    double position_seen;       // the port's song position at the last resync (beats)
    KytTimestamp* tap_time;     // time of the last tap (owned)
    float tap_intervals[3];     // the last tempo measurements, BPM
    int tap_count;              // taps in the current measurement, 1..4
    uint8_t tap_restart;        // the next tap starts a new measurement
    uint8_t tap_key_down;       // the tap message is held
    t_transport_clock clock;    // where tap times come from
};

struct t_transport_slave : t_module {
    const float* clock;         // the master's clock buffer; null
    const float* running;       // the master's running buffer; null
    const float* restart;       // the master's restart buffer; null
};

// UI thread. Creation text: sample rate, block size (not kept), instance name.
// No inputs; outputs 1 clock, 2 running gate, 3 restart pulse. Stopped at
// 120 BPM. Null when memory runs out.
t_module* create_transport(const char* text);
// UI thread. Tap tempo reads clock.now(clock.context) instead of the system's
// microsecond clock; null now restores it.
void transport_set_clock(t_module* transport, t_transport_clock clock);

// UI thread. Creation text: rate, block, name (only the name is kept). Three outputs that
// copy the master's clock, running and restart buffers, handed over as the
// output bus publishes them: attach(m, 9, buffers, count, size), buffers
// pointing at the transport's output buffer pointers (clock, running,
// restart), count how many there are (3) and size their length; zeros while
// a buffer is missing. Null when memory runs out.
t_module* create_transport_slave(const char* text);

extern const t_type_record transport_type;
extern const t_type_record master_sync_input_type;
