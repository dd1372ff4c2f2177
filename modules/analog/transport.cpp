// Transport modules: the master clock and its slave copy.
#include "modules/analog/transport.h"

#include "modules/module_support.h"
#include "port_manager/sync_input_port.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Produces three control signals block by block, a square clock, a running gate and a one-sample
// restart pulse, and lets a second module repeat them. Panel messages, taps and the sync port
// change fields of the transport, and transport_process turns those fields into samples at the
// next block. After creation every tempo change goes through set_tempo, which keeps half_period
// matched to tempo. While synced, the port's state is taken before the block's outputs are
// written. The slave only keeps pointers into the master's buffers, so it repeats the current
// block only when the master was processed before it.
static t_transport* as_transport(t_module* m) { return static_cast<t_transport*>(m); }

// Message and report indices.
enum {
    kTempoWhole = 2,
    kTempoTenths = 3,
    kClockSource = 4,
    kOnOff = 5,
    kStop = 6,
    kTap = 7,
};

constexpr double kTapTimeout = 2.0;         // s between taps before a measurement starts over
constexpr double kTapHoldMicros = 1.0e6;    // a key held longer starts a new measurement

// Has to run after any change of tempo or sample_rate, since the clock loop reads only
// half_period. At 48000 Hz and 120 BPM it gives 1440000 / 28800 = 50 samples, so a full period is
// 100 samples, or 480 periods in each second of two beats.
static void update_half_period(t_transport* t)
{
    t->half_period = 30.0f * t->sample_rate / (240.0f * t->tempo);
}

// Every tempo passes here: finite, 1..999.9 BPM, so the half period stays finite.
static void set_tempo(t_transport* t, float tempo)
{
    // A tempo that is NaN or infinite leaves the previous one in force. The clamp below could not
    // stop NaN, because both of its comparisons are false for it.
    if (!std::isfinite(tempo))
        return;
    t->tempo = tempo < kTransportMinTempo ? kTransportMinTempo : tempo > kTransportMaxTempo ? kTransportMaxTempo : tempo;
    update_half_period(t);
}

static int whole_part(float tempo) { return static_cast<int>(tempo); }
static float fraction(float tempo) { return tempo - std::floor(tempo); }

// The tempo's tenths digit, rounded.
static int tenths_digit(float tempo)
{
    // For 120.26 f is about 2.6, d is 2 and the remainder lifts it to 3. For 119.97 the digit
    // rounds to 10 and the modulo returns 0; the carry into the whole BPM is made by
    // report_tempo_whole and apply_tempo_tenths, which test the fraction against 0.9499.
    const float f = fraction(tempo) * 10.0f;
    int d = static_cast<int>(f);
    if (f - static_cast<float>(d) > 0.499f)
        ++d;
    return d % 10;
}

static bool port_can_sync(const CSyncInputPort* port)
{
    return port && port->IsExternal();
}

static void report(t_module* m, int index)
{
    if (m->gui)
        m->gui->PushParameter(m, index);
}

static void report_tempo_block(t_module* m)
{
    // The group is sent only while commit is set. apply_on_off and apply_stop call report directly
    // and so do not depend on it.
    if (!m->commit)
        return;
    report(m, kClockSource);
    report(m, kTempoWhole);
    report(m, kTempoTenths);
    report(m, kOnOff);
}

static void stamp(t_transport* t)
{
    if (t->clock.now) {
        // The 64-bit microsecond count is split into the two 32-bit halves of the timestamp;
        // micros_since_stamp splits its reading the same way, so the two can be subtracted.
        const UInt64 now = t->clock.now(t->clock.context);
        t->tap_time->lo = static_cast<UInt32>(now);
        t->tap_time->hi = static_cast<UInt32>(now >> 32);
    } else {
        KytTimestampSet(t->tap_time);
    }
}

static double micros_since_stamp(const t_transport* t)
{
    // Must read the same clock that stamp used, hence the same test on clock.now.
    // transport_set_clock stamps again after a switch to keep this true.
    if (!t->clock.now)
        return KytTimestampElapsed(t->tap_time);
    const UInt64 now = t->clock.now(t->clock.context);
    UnsignedWide wide;
    wide.lo = static_cast<UInt32>(now);
    wide.hi = static_cast<UInt32>(now >> 32);
    return KytTimestampDifference(t->tap_time, wide);
}

// Tap tempo: the mean of the last three tap intervals at most; a pause of more
// than 2 s or a key held more than 1 s starts a new measurement.
static void tap(t_transport* t, float v)
{
    // Written as a negated comparison so that NaN is dropped together with the negative values.
    if (!(v >= 0.0f))
        return;   // negative values are ignored
    if (float_to_int(v) >= 1) {
        // A repeated press without a release in between is ignored, so one held key counts as one
        // tap.
        if (t->tap_key_down)
            return;
        t->tap_key_down = 1;
        // The elapsed time has to be read before stamp overwrites the previous tap's time.
        const double e = micros_since_stamp(t) * 1e-6;
        stamp(t);
        // The first tap only sets the reference time: tap_count becomes 1 and no tempo is derived
        // until the next one.
        if (e > kTapTimeout || t->tap_restart) {
            t->tap_count = 1;
            t->tap_intervals[0] = t->tap_intervals[1] = t->tap_intervals[2] = 0.0f;
        } else {
            ++t->tap_count;
            // From the fifth tap on, the oldest of the three measurements is shifted out and the
            // count stays at 4, so the index below never exceeds 2.
            if (t->tap_count > 4) {
                t->tap_count = 4;
                t->tap_intervals[0] = t->tap_intervals[1];
                t->tap_intervals[1] = t->tap_intervals[2];
            }
            if (t->tap_count < 2)
                t->tap_count = 2;
            // The slot holds a tempo, not a duration: taps 0.5 s apart store 60 / 0.5 = 120 BPM.
            // The second tap writes slot 0, the third slot 1, the fourth and later ones slot 2.
            t->tap_intervals[t->tap_count - 2] = static_cast<float>(60.0 / e);
        }
        t->tap_restart = 0;
        if (t->tap_count > 1) {
            float sum = 0.0f;
            for (int i = 0; i <= t->tap_count - 2; ++i)
                sum += t->tap_intervals[i];
            // Averages the tap_count - 1 measurements in use; 120 and 100 BPM after three taps
            // give 110. A sum that is not positive leaves the tempo alone.
            if (sum > 0.0f) {
                // The limit is applied here as well because two taps with no measurable time
                // between them give an infinite value, which set_tempo would refuse; this way it
                // becomes the largest tempo.
                float tempo = sum / static_cast<float>(t->tap_count - 1);
                if (tempo > kTransportMaxTempo)
                    tempo = kTransportMaxTempo;
                set_tempo(t, tempo);
            }
            report_tempo_block(t);
        }
    } else {
        // On release the stamp still holds the time of the press, so the elapsed time is how long
        // the key was down.
        t->tap_key_down = 0;
        if (micros_since_stamp(t) > kTapHoldMicros)
            t->tap_restart = 1;
    }
}

// Follows the sync port: a change of its playing flag or tempo (or a pending
// resync) takes its state; starting to play asks for the restart pulse.
static void follow_port(t_transport* t)
{
    const t_sync_state* s = t->sync_port->GetState();
    // tempo_seen keeps the port's own value rather than the clamped tempo. A port at 1200 BPM sets
    // the tempo to 999.9 once and then compares equal, instead of being taken again at every
    // block. It also means that a tempo or running state set from the panel while synced lasts
    // until the port changes.
    if (t->resync || s->playing != static_cast<bool>(t->was_playing) || t->tempo_seen != s->tempo) {
        // Has to be tested before was_playing is updated below, or the start would no longer be
        // visible.
        if (!t->was_playing && s->playing)
            t->restart_pending = 1;
        t->running = s->playing;
        set_tempo(t, s->tempo);
        t->resync = 0;
        report_tempo_block(t);
        t->was_playing = s->playing;
        t->tempo_seen = s->tempo;
        t->position_seen = s->position;
    } else {
        t->resync = 0;
    }
    if (t->was_playing && !s->playing)
        t->was_playing = 0;
}

// n samples of value, four at a time.
static void fill(float* out, int n, float value)
{
    // With n = 10 the vector loop writes eight samples and the scalar loop the last two; without
    // SSE2 the scalar loop writes them all. The stores are unaligned because runs start at
    // arbitrary positions in the clock buffer.
    int i = 0;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(value);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, v);
#endif
    for (; i < n; ++i)
        out[i] = value;
}

static void transport_process(t_module* m, int n)
{
    t_transport* t = as_transport(m);
    // An empty block returns before anything is consumed, so a pending restart pulse waits for a
    // block that has a first sample to carry it.
    if (n <= 0)
        return;
    // Comes first so that a start seen on the port raises the gate and the restart pulse in this
    // same block.
    if (t->synced && t->sync_port)
        follow_port(t);
    float* clock = m->buffers[0].samples;
    float* running = m->buffers[1].samples;
    float* restart = m->buffers[2].samples;

    memset(restart, 0, static_cast<size_t>(n) * sizeof(float));
    if (t->restart_pending)
        restart[0] = 1.0f;
    t->restart_pending = 0;

    // The gate has one value for the whole block; a change between blocks shows from the next
    // block's first sample. The clock below runs whether or not the gate is up.
    fill(running, n, t->running ? 1.0f : 0.0f);

    // The counter steps one sample at a time (its float sums are the clock);
    // the level between two of its turns is filled afterwards.
    float counter = t->clock_counter, level = t->clock_level;
    const float half = t->half_period;
    for (int i = 0; i < n;) {
        int turn = i;
        // Looks for the sample at which the counter passes half. Reaching n first means the level
        // holds to the end of the block, and the counter already includes those samples.
        for (; turn < n; ++turn) {
            counter += 1.0f;
            if (counter > half)
                break;
        }
        fill(clock + i, turn - i, level);
        if (turn == n)
            break;
        // Subtracting half rather than clearing the counter keeps the fraction, so the mean period
        // stays right when half is not whole. With half = 45.9375 the first toggle comes at count
        // 46 and carries 0.0625 into the next half period.
        counter -= half;
        level = level != 1.0f ? 1.0f : 0.0f;
        clock[turn] = level;
        i = turn + 1;
    }
    // Counter and level carry over to the next block, so the toggles do not depend on the block
    // size.
    t->clock_counter = counter;
    t->clock_level = level;
}

// Rows. The tempo is set by its whole BPM (2) and its tenths (3).
static void apply_tempo_whole(t_module* m, const t_position& p)
{
    // Position 0 is 1 BPM, and the tenths are kept: position 119 at a tempo of 97.5 gives 120.5.
    t_transport* t = as_transport(m);
    set_tempo(t, p.value + 1.0f + static_cast<float>(tenths_digit(t->tempo)) * 0.1f);
}
static int report_tempo_whole(t_module* m)
{
    t_transport* t = as_transport(m);
    const int w = whole_part(t->tempo);
    // The inverse of apply_tempo_whole, with the rounding carry: 119.97 reports 119, which stands
    // for 120, next to a tenths digit of 0.
    return fraction(t->tempo) > 0.9499f ? w : w - 1;
}
static void read_tempo(t_module* m, const std::string& value)
{
    set_tempo(as_transport(m), state_atof(value));
}

static void apply_tempo_tenths(t_module* m, const t_position& p)
{
    t_transport* t = as_transport(m);
    int w = whole_part(t->tempo);
    // Uses the whole part the panel shows: at 119.97 it shows 120, so position 3 gives 120.3 and
    // not 119.3.
    if (fraction(t->tempo) > 0.9499f)
        ++w;
    set_tempo(t, p.value * 0.1f + static_cast<float>(w));
}
static int report_tempo_tenths(t_module* m)
{
    return tenths_digit(as_transport(m)->tempo);
}

// The clock source: external sync, taken when a port able to sync is
// attached, or wanted until one is.
static void apply_clock_source(t_module* m, const t_position& p)
{
    t_transport* t = as_transport(m);
    // Asking for resync makes the next block take the port's state even if it has not changed.
    // Turning sync off leaves the tempo and the running flag as the port last set them.
    if (p.whole > 0 && port_can_sync(t->sync_port)) {
        t->synced = 1;
        t->resync = 1;
    } else {
        t->synced = 0;
        t->sync_requested = p.whole > 0;
    }
    if (m->commit) {
        report(m, kTempoWhole);
        report(m, kTempoTenths);
    }
}
static int report_clock_source(t_module* m)
{
    t_transport* t = as_transport(m);
    // A request still waiting for a port reports and saves as 1, so the wish survives a save made
    // before a port is attached.
    return t->synced ? 1 : t->sync_requested;
}
static bool write_clock_source(t_module* m, std::string& value)
{
    value = std::to_string(report_clock_source(m));
    return true;
}
static void read_clock_source(t_module* m, const std::string& value)
{
    t_transport* t = as_transport(m);
    const bool wanted = state_atoi(value) > 0;
    if (!port_can_sync(t->sync_port)) {
        t->synced = 0;
        t->sync_requested = wanted;
    } else {
        t->synced = wanted;
        t->sync_requested = 0;
        if (t->synced)
            t->resync = 1;
    }
}

static void apply_on_off(t_module* m, const t_position& p)
{
    as_transport(m)->running = p.whole > 0;
    report(m, kOnOff);
}
static int report_on_off(t_module* m)
{
    return as_transport(m)->running;
}

static void apply_stop(t_module* m, const t_position&)
{
    // Queues the pulse for the next block, whose gate is already low, so followers are reset as
    // they stop.
    t_transport* t = as_transport(m);
    t->running = 0;
    t->restart_pending = 1;
    report(m, kOnOff);
    report(m, kStop);
}

static void apply_tap(t_module* m, const t_position& p)
{
    tap(as_transport(m), p.value);
}

static void transport_after_read(t_module* m, int)
{
    report_tempo_block(m);
}

static int transport_wants(t_module*, int kind)
{
    return kind == attach_sync_input;
}

static int transport_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_sync_input)
        return 0;
    t_transport* t = as_transport(m);
    t->sync_port = static_cast<CSyncInputPort*>(value);
    // Fulfils a request made earlier by the panel or by saved state. The port is borrowed, as
    // transport_destroy does not delete it. With a null port transport_process skips follow_port,
    // and tempo and running keep their last values.
    if (t->sync_requested && port_can_sync(t->sync_port)) {
        t->synced = 1;
        t->resync = 1;
        t->sync_requested = 0;
    }
    return 1;
}

static void transport_set_sample_rate(t_module* m, int rate)
{
    t_transport* t = as_transport(m);
    t->sample_rate = static_cast<float>(rate);
    update_half_period(t);
}

static void transport_destroy(t_module* m)
{
    t_transport* t = as_transport(m);
    KytTimestampDelete(t->tap_time);
    t->tap_time = nullptr;
}

// Tenths have no text of their own in the state, because the tempo row writes the full float. The
// on/off row has none either, so the running flag is not saved.
static constexpr t_param_row kRows[] = {
    {kTempoWhole, "tempo", apply_tempo_whole, report_tempo_whole, write_float<&t_transport::tempo>, read_tempo,
     row_quiet},
    {kTempoTenths, "tempo_tenths", apply_tempo_tenths, report_tempo_tenths, nullptr, nullptr, row_quiet},
    {kClockSource, "sync_on_off", apply_clock_source, report_clock_source, write_clock_source, read_clock_source,
     row_quiet},
    {kOnOff, "on_off", apply_on_off, report_on_off, nullptr, nullptr, row_quiet},
    {kStop, "stop", apply_stop, nullptr, nullptr, nullptr},
    {kTap, "tap", apply_tap, nullptr, nullptr, nullptr},
};

const t_type_record transport_type = {
    .name = "transport",
    .create = create_transport,
    .outputs = 3,
    .arguments = kStandardArguments,
    .slots = {.process = transport_process,
              .destroy = transport_destroy,
              .attach = transport_attach,
              .wants = transport_wants,
              .set_sample_rate = transport_set_sample_rate},
    .shared = shared_undeclared,
    .rows = kRows,
    .state = {.width = 12, .words = t_state_words::next_pairs, .after_read = transport_after_read},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
};

t_module* create_transport(const char* text)
{
    const t_creation_fields c = creation_read(transport_type, text);
    auto* t = module_new<t_transport>(transport_type, c.name, 0, 3);
    if (!t)
        return nullptr;
    t->tap_time = KytTimestampNew();
    if (!t->tap_time) {
        module_free_tree(t);
        return nullptr;
    }
    t->sample_rate = c.rate;
    t->tempo = 120.0f;
    // The factor is 30 / (240 * 120), the value update_half_period would compute for 120 BPM.
    t->half_period = c.rate * 0.0010416667f;
    t->resync = 1;
    // Makes the first tap start a measurement even when it comes within 2 s of creation.
    t->tap_restart = 1;
    KytTimestampSet(t->tap_time);
    return t;
}

void transport_set_clock(t_module* transport, t_transport_clock clock)
{
    t_transport* t = as_transport(transport);
    t->clock = clock;
    // The old stamp may come from another clock and its difference to the new one would mean
    // nothing, so time is counted from here.
    stamp(t);
}

// Slave ------------------------------------------------------------------------

static t_transport_slave* as_slave(t_module* m) { return static_cast<t_transport_slave*>(m); }

static void copy_or_clear(float* out, const float* in, int n)
{
    // An output without a source is silent rather than left with old samples. memmove also permits
    // the source and the destination to overlap.
    if (in)
        memmove(out, in, static_cast<size_t>(n) * sizeof(float));
    else
        memset(out, 0, static_cast<size_t>(n) * sizeof(float));
}

static void slave_process(t_module* m, int n)
{
    t_transport_slave* s = as_slave(m);
    if (n <= 0)
        return;
    copy_or_clear(m->buffers[0].samples, s->clock, n);
    copy_or_clear(m->buffers[1].samples, s->running, n);
    copy_or_clear(m->buffers[2].samples, s->restart, n);
}

static int slave_wants(t_module*, int kind)
{
    return kind == attach_transport;
}

// Kind 9: value points at the master's output buffer pointers, a of them.
static int slave_attach(t_module* m, int kind, void* value, intptr_t a, intptr_t)
{
    if (kind != attach_transport)
        return 0;
    t_transport_slave* s = as_slave(m);
    const float* const* buffers = static_cast<const float* const*>(value);
    // The count is checked before each pointer is read: with two buffers the restart pointer
    // becomes null and that output is zeros. A null value detaches all three. The buffers stay the
    // master's and must outlive the attachment.
    const intptr_t count = buffers ? a : 0;
    s->clock = count > 0 ? buffers[0] : nullptr;
    s->running = count > 1 ? buffers[1] : nullptr;
    s->restart = count > 2 ? buffers[2] : nullptr;
    return 1;
}

// The catalogue entry: the three sync outlets, no panel.
static constexpr const char* kSyncInputOutlets[] = {"Sync Signal", "Start / Stop Signal", "Reset Signal"};
static constexpr t_type_entry kSyncInputEntry = {
    .category = "In/Out:Sync",
    .name = "Master Sync Input",
    .help = "{{\\b Master Sync Input} \\par The synchronisation signals of the Sync module in the player's "
            "first row, whose clock comes from the host sequencer or from external MIDI when that module is "
            "set to ext. \\par Output 1 is a clock for the modules with a sync input, output 2 a gate that "
            "is 1 V while play is active, output 3 a reset. \\par The module has no input and no panel "
            "control.\\par} ",
    .outlets = kSyncInputOutlets,
};

// Registered as the catalogue's master_sync_input.
const t_type_record master_sync_input_type = {
    .name = "master_sync_input",
    .type_name = "transport_slave",
    .create = create_transport_slave,
    .outputs = 3,
    .arguments = kStandardArguments,
    .slots = {.process = slave_process, .attach = slave_attach, .wants = slave_wants},
    .shared = shared_undeclared,
    .keeps_silence = false,
    .entry = &kSyncInputEntry,
};

t_module* create_transport_slave(const char* text)
{
    // The creation rate is not needed here, since the slave copies samples and computes no timing.
    const t_creation_fields c = creation_read(master_sync_input_type, text);
    return module_new<t_transport_slave>(master_sync_input_type, c.name, 0, 3);
}
