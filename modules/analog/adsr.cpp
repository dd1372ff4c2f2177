// The "adsr" module: the per-sample state machine (the same in tick and block
// form), messages, parameter reports and state text.
#include "modules/analog/envelope.h"

#include "modules/analog/envelope_segment.h"
#include "modules/gate_scan.h"

#include <string>

#include "modular/lane_isa.h"

#if defined(__SSE2__)
#include "modules/x86_vectors.h"
#endif

using namespace envelope_segment;

namespace {

t_adsr* as_adsr(t_module* m)
{
    return static_cast<t_adsr*>(m);
}

// What one sample of the state machine reads and changes. The block form
// works on a copy in locals (the output buffer could alias the record, which
// would reload every field after each stored sample) and stores it back once.
template <class K>
struct t_adsr_run {
    float sample_rate, attack, decay, sustain, release;
    int state;
    typename K::Segment g;
};

template <class K>
inline t_adsr_run<K> adsr_load(t_adsr* s)
{
    return {s->sample_rate, s->attack, s->decay, s->sustain, s->release, s->state, K::of(s)};
}

template <class K>
inline void adsr_store(const t_adsr_run<K>& r, t_adsr* s)
{
    s->state = r.state;
    K::of(s) = r.g;
}

template <class K>
inline void start_release(t_adsr_run<K>& s)
{
    K::start(s.g, 0.0f, s.release, s.sample_rate);
    s.state = envelope_release;
}

// One sample for gate value `gate`; returns the envelope.
template <class K>
inline float adsr_step(t_adsr_run<K>& s, float gate)
{
    typename K::Segment& g = s.g;
    switch (s.state) {
    case envelope_attack:
        if (gate <= kGate) {
            start_release<K>(s);
        } else if (!K::step(g)) {
            K::finish(g);
            K::start(g, s.sustain, s.decay, s.sample_rate);
            s.state = envelope_decay;
        }
        break;
    case envelope_decay:
        if (gate <= kGate) {
            start_release<K>(s);
        } else if (!K::step(g)) {
            K::set(g, s.sustain);
            s.state = envelope_sustain;
        }
        break;
    case envelope_sustain:
        if (gate < kGate)
            start_release<K>(s);
        else
            K::follow(g, s.sustain);
        break;
    default:   // release
        if (!(gate < kGate)) {
            K::start(g, 1.0f, s.attack, s.sample_rate);
            s.state = envelope_attack;
        } else if (!K::step(g)) {
            K::finish(g);
        }
        break;
    }
    return K::out(g);
}

template <class K>
void adsr_tick(t_module* m)
{
    t_adsr* s = as_adsr(m);
    if (!m->buffers || !m->buffers[0].samples || !m->buffers[1].samples)
        return;
    t_adsr_run<K> r = adsr_load<K>(s);
    m->buffers[1].samples[0] = adsr_step<K>(r, m->buffers[0].samples[0]);
    adsr_store<K>(r, s);
    report_leds(s);
}

// The end of a sustain run from i: the first sample whose gate is below
// kGate (a NaN gate holds), or n.
inline int sustain_run_end(const float* gate, int i, int n)
{
    return gate_scan(gate, i, n, t_gate_level::below);
}

// The end of a segment run from i (at most `end`): the first sample whose
// gate stops the attack or decay (at or below kGate; a NaN gate holds), or
// for Release the release (not below kGate).
template <bool Release>
inline int segment_run_end(const float* gate, int i, int end)
{
    static_assert(kGate == 0.1f, "the gate scan's threshold");
    return gate_scan(gate, i, end, Release ? t_gate_level::not_below : t_gate_level::at_or_below);
}

inline void fill_level(float* out, int count, float level)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(level);
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_ps(out + i, v);
        _mm_storeu_ps(out + i + 4, v);
        _mm_storeu_ps(out + i + 8, v);
        _mm_storeu_ps(out + i + 12, v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, v);
#endif
    for (; i < count; ++i)
        out[i] = level;
}

// Where the run of the state machine from sample i ends (at most n) in
// which no step of it is needed: a sustain while the gate holds (every sample
// the level) or a segment under way while the gate lets it go on (every
// sample one step); i when neither.
template <class K>
inline int run_end(const t_adsr_run<K>& r, const float* gate, int i, int n)
{
    if (r.state == envelope_sustain)
        return sustain_run_end(gate, i, n);
    if (r.g.remaining <= 0)
        return i;
    const int end = r.g.remaining < n - i ? i + r.g.remaining : n;
    const bool release = r.state != envelope_attack && r.state != envelope_decay;
    return release ? segment_run_end<true>(gate, i, end) : segment_run_end<false>(gate, i, end);
}

// Samples i..end-1 of a run that run_end found.
template <class K>
inline void run_samples(t_adsr_run<K>& r, float* out, int i, int end)
{
    if (r.state == envelope_sustain) {
        fill_level(out + i, end - i, r.sustain);
        if (end > i)
            K::follow(r.g, r.sustain);
    } else {
        segment_run<K>(r.g, out + i, end - i);
    }
}

// Samples i..n-1: runs where they reach, the state machine between them.
template <class K>
void adsr_block(t_adsr_run<K>& r, const float* gate, float* out, int i, int n)
{
    while (i < n) {
        const int end = run_end(r, gate, i, n);
        if (end > i) {
            run_samples(r, out, i, end);
            i = end;
            continue;
        }
        out[i] = adsr_step<K>(r, gate[i]);
        ++i;
    }
}

inline bool bound(const t_module* m)
{
    return m->buffers && m->buffers[0].samples && m->buffers[1].samples;
}

template <class K>
void adsr_process(t_module* m, int n)
{
    t_adsr* s = as_adsr(m);
    if (!bound(m))
        return;
    t_adsr_run<K> r = adsr_load<K>(s);
    adsr_block(r, m->buffers[0].samples, m->buffers[1].samples, 0, n);
    adsr_store<K>(r, s);
    report_leds(s);
}

constexpr int kAdsrLanes = 8;

// Where the runs of one gate buffer from sample 0 stop, each found once for
// all the lanes that read the buffer: below kGate (a sustain's end), at or
// below it (an attack's or decay's), not below it (a release's). -1: not
// scanned yet.
struct t_gate_scan {
    const float* gate = nullptr;
    int below = -1, at_or_below = -1, not_below = -1;
};

// run_end from sample 0, with the gate scans shared through `scan`: a
// segment's run is its scan cut at its remaining count.
template <class K>
inline int lane_run_end(const t_adsr_run<K>& r, const float* gate, int n, t_gate_scan& scan)
{
    if (gate != scan.gate)
        scan = {gate};
    if (r.state == envelope_sustain) {
        if (scan.below < 0)
            scan.below = sustain_run_end(gate, 0, n);
        return scan.below;
    }
    if (r.g.remaining <= 0)
        return 0;
    int stop;
    if (r.state == envelope_attack || r.state == envelope_decay) {
        if (scan.at_or_below < 0)
            scan.at_or_below = segment_run_end<false>(gate, 0, n);
        stop = scan.at_or_below;
    } else {
        if (scan.not_below < 0)
            scan.not_below = segment_run_end<true>(gate, 0, n);
        stop = scan.not_below;
    }
    return r.g.remaining < stop ? r.g.remaining : stop;
}

#if defined(__SSE2__)
// Four segments' values in SSE lanes, with the operations of K::advance.
template <class K>
struct t_segment_quad;

template <>
struct t_segment_quad<Linear> {
    __m128 level, step;
    explicit t_segment_quad(Linear::Segment* const* g)
        : level(_mm_setr_ps(g[0]->level, g[1]->level, g[2]->level, g[3]->level)),
          step(_mm_setr_ps(g[0]->step, g[1]->step, g[2]->step, g[3]->step))
    {
    }
    __m128 advance() { return level = _mm_add_ps(level, step); }
    void store(Linear::Segment* const* g) const
    {
        alignas(16) float v[4];
        _mm_store_ps(v, level);
        for (int q = 0; q < 4; ++q)
            g[q]->level = v[q];
    }
};

template <>
struct t_segment_quad<Exponential> {
    __m128 y, target, a, a_minus_1;
    explicit t_segment_quad(Exponential::Segment* const* g)
        : y(_mm_setr_ps(g[0]->y, g[1]->y, g[2]->y, g[3]->y)),
          target(_mm_setr_ps(g[0]->target, g[1]->target, g[2]->target, g[3]->target)),
          a(_mm_setr_ps(g[0]->a, g[1]->a, g[2]->a, g[3]->a)),
          a_minus_1(_mm_setr_ps(g[0]->a_minus_1, g[1]->a_minus_1, g[2]->a_minus_1, g[3]->a_minus_1))
    {
    }
    __m128 advance() { return y = _mm_sub_ps(_mm_mul_ps(target, a), _mm_mul_ps(y, a_minus_1)); }
    void store(Exponential::Segment* const* g) const
    {
        alignas(16) float v[4];
        _mm_store_ps(v, y);
        for (int q = 0; q < 4; ++q)
            g[q]->y = v[q];
    }
};

// k steps of four segments (their counts are left to the caller), four
// samples at a time turned from lanes into each output's samples.
template <class K>
void segment_quad(typename K::Segment* const* g, float* const* out, int k)
{
    t_segment_quad<K> quad(g);
    int j = 0;
    for (; j + 4 <= k; j += 4) {
        __m128 v0 = quad.advance(), v1 = quad.advance(), v2 = quad.advance(), v3 = quad.advance();
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        _mm_storeu_ps(out[0] + j, v0);
        _mm_storeu_ps(out[1] + j, v1);
        _mm_storeu_ps(out[2] + j, v2);
        _mm_storeu_ps(out[3] + j, v3);
    }
    for (; j < k; ++j) {
        alignas(16) float v[4];
        _mm_store_ps(v, quad.advance());
        for (int q = 0; q < 4; ++q)
            out[q][j] = v[q];
    }
    quad.store(g);
}
#endif

// Up to kAdsrLanes envelopes side by side: first the samples every one of
// them runs without a step of the state machine, the segments' recursions
// four at a time in SSE lanes (each alone is a chain of dependent
// operations), then each the rest of its block and its reports, in order.
template <class K>
void adsr_lanes(t_module* const* modules, int count, int n)
{
    t_adsr_run<K> r[kAdsrLanes];
    const float* gate[kAdsrLanes];
    float* out[kAdsrLanes];
    int common = n;
    // Voices usually share one gate buffer, scanned once for all of them:
    // nothing is written before every lane's run is known.
    t_gate_scan scan;
    for (int v = 0; v < count; ++v) {
        r[v] = adsr_load<K>(as_adsr(modules[v]));
        gate[v] = modules[v]->buffers[0].samples;
        out[v] = modules[v]->buffers[1].samples;
        const int end = lane_run_end(r[v], gate[v], n, scan);
        common = end < common ? end : common;
    }
    if (common > 0) {
        int segments[kAdsrLanes];
        int moving = 0;
        for (int v = 0; v < count; ++v) {
            if (r[v].state == envelope_sustain)
                run_samples(r[v], out[v], 0, common);
            else
                segments[moving++] = v;
        }
        int t = 0;
#if defined(__SSE2__)
        for (; t + 4 <= moving; t += 4) {
            typename K::Segment* g[4];
            float* o[4];
            for (int q = 0; q < 4; ++q) {
                g[q] = &r[segments[t + q]].g;
                o[q] = out[segments[t + q]];
            }
            segment_quad<K>(g, o, common);
        }
#endif
        if (t < moving)
            for (int j = 0; j < common; ++j)
                for (int u = t; u < moving; ++u)
                    out[segments[u]][j] = K::advance(r[segments[u]].g);
        for (int u = 0; u < moving; ++u)
            r[segments[u]].g.remaining -= common;
    }
    for (int v = 0; v < count; ++v) {
        t_adsr* s = as_adsr(modules[v]);
        if (common < n)
            adsr_block(r[v], gate[v], out[v], common, n);
        adsr_store<K>(r[v], s);
        report_leds(s);
    }
}

#if defined(__x86_64__)
CORVANE_TARGET_AVX2_BEGIN
// fill_level in 32-byte stores (the same samples).
inline void fill_level_avx2(float* out, int count, float level)
{
    const __m256 v = _mm256_set1_ps(level);
    if (count == 64) {   // the usual sub-block, without the loops' tests
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8)
            _mm256_storeu_ps(out + i, v);
        return;
    }
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        _mm256_storeu_ps(out + i, v);
        _mm256_storeu_ps(out + i + 8, v);
        _mm256_storeu_ps(out + i + 16, v);
        _mm256_storeu_ps(out + i + 24, v);
    }
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(out + i, v);
    for (; i < count; ++i)
        out[i] = level;
}

// fill_levels with fill_level_avx2.
void fill_levels_avx2(float* const* outs, const float* levels, int lanes, int count)
{
    for (int l = 0; l < lanes; ++l)
        fill_level_avx2(outs[l], count, levels[l]);
}
CORVANE_TARGET_END
#endif

// Each lane's output filled with its level, in lane order. One call for a
// set of sustains: called once per envelope, the call cost about as much as
// the stores.
void fill_levels(float* const* outs, const float* levels, int lanes, int count)
{
    for (int l = 0; l < lanes; ++l)
        fill_level(outs[l], count, levels[l]);
}

using t_fill_levels = void (*)(float* const*, const float*, int, int);

// Envelopes of curve K held in their sustain through the whole block, as
// voices on a held gate are most of the time: what adsr_lanes would do for
// them (every sample the level, the segment following it, no state step),
// without carrying each record through the lanes. False, with nothing
// written, when one of them is in another state or its gate falls below the
// threshold within the block. `held`: a gate buffer known to hold through the
// block (null: none), kept from one call to the next of a group pass while
// no envelope writes into it.
template <class K>
bool adsr_sustains(t_module* const* modules, int count, int n, t_fill_levels fill, const float*& held,
                   const float* const* gates, float* const* outs)
{
    for (int v = 0; v < count; ++v) {
        const t_adsr* s = as_adsr(modules[v]);
        if (s->state != envelope_sustain)
            return false;
        const float* gate = gates[v];
        if (gate != held) {
            if (sustain_run_end(gate, 0, n) < n)
                return false;
            held = gate;
        }
    }
    float levels[kAdsrLanes];
    for (int v = 0; v < count; ++v) {
        t_adsr* s = as_adsr(modules[v]);
        const float sustain = s->sustain;
        levels[v] = sustain;
        if (outs[v] == held)
            held = nullptr;
        K::follow(K::of(s), sustain);
        report_leds(s);
    }
    fill(outs, levels, count, n);
    return true;
}

// What the group pass keeps for its run between renders: the gate and output
// buffers, read once from the tables (null in both: unbound). A table
// changes only when the wires are bound or the render schedule is built, and
// the schedule gives its blocks back (adsr_group_release) before either; the
// records and tables of a run over many voices are cold at every block.
constexpr int kKeptEnvelopes = 16;
struct t_adsr_group_state {
    int ready;   // 1: `gate` and `out` hold the run's buffers
    const float* gate[kKeptEnvelopes];
    float* out[kKeptEnvelopes];
};

// The group pass: bound envelopes of one curve, up to kAdsrLanes in a row,
// side by side; the others alone, in module order.
void adsr_group(t_module* const* modules, int count, int n, void* state)
{
#if defined(__x86_64__)
    const t_fill_levels fill = lane_isa() >= t_lane_isa::avx2 ? fill_levels_avx2 : fill_levels;
#else
    const t_fill_levels fill = fill_levels;
#endif
    // The buffers: those kept for the run, else read from the tables a set
    // at a time.
    auto* kept = static_cast<t_adsr_group_state*>(state);
    if (kept && count > kKeptEnvelopes)
        kept = nullptr;
    if (kept && !kept->ready) {
        for (int k = 0; k < count; ++k) {
            const bool b = bound(modules[k]);
            kept->gate[k] = b ? modules[k]->buffers[0].samples : nullptr;
            kept->out[k] = b ? modules[k]->buffers[1].samples : nullptr;
        }
        kept->ready = 1;
    }
    const float* gates[kAdsrLanes];
    float* outs[kAdsrLanes];
    const float* held = nullptr;
    for (int k = 0; k < count;) {
        t_module* m = modules[k];
        const t_process_slot slot = m->slots.process;
        const bool linear = slot == adsr_process<Linear>;
        const auto is_bound = [&](int j) { return kept ? kept->gate[j] != nullptr : bound(modules[j]); };
        if (n <= 0 || !is_bound(k) || (!linear && slot != adsr_process<Exponential>)) {
            if (slot)
                slot(m, n);
            held = nullptr;
            ++k;
            continue;
        }
        int lanes = 1;
        while (lanes < kAdsrLanes && k + lanes < count && modules[k + lanes]->slots.process == slot &&
               is_bound(k + lanes))
            ++lanes;
        const float* const* g = gates;
        float* const* o = outs;
        if (kept) {
            g = kept->gate + k;
            o = kept->out + k;
        } else {
            for (int l = 0; l < lanes; ++l) {
                gates[l] = modules[k + l]->buffers[0].samples;
                outs[l] = modules[k + l]->buffers[1].samples;
            }
        }
        if (linear) {
            if (!adsr_sustains<Linear>(modules + k, lanes, n, fill, held, g, o)) {
                adsr_lanes<Linear>(modules + k, lanes, n);
                held = nullptr;
            }
        } else if (!adsr_sustains<Exponential>(modules + k, lanes, n, fill, held, g, o)) {
            adsr_lanes<Exponential>(modules + k, lanes, n);
            held = nullptr;
        }
        k += lanes;
    }
}

// UI thread, while nothing renders: the pass reads the buffers from the
// tables again at its next call.
void adsr_group_release(t_module* const*, int, void* state)
{
    static_cast<t_adsr_group_state*>(state)->ready = 0;
}

void install(t_adsr* s, bool linear)
{
    s->slots.tick = linear ? adsr_tick<Linear> : adsr_tick<Exponential>;
    s->slots.process = linear ? adsr_process<Linear> : adsr_process<Exponential>;
}

bool is_linear(const t_adsr* s)
{
    return s->slots.process == adsr_process<Linear>;
}

// Rows: the stage times by the time law, the sustain level, the curve.
template <float t_adsr::*Time>
void apply_time(t_module* m, const t_position& p)
{
    as_adsr(m)->*Time = time_of_position(p.value);
}
template <float t_adsr::*Time>
int report_time(t_module* m)
{
    return position_of_time(as_adsr(m)->*Time);
}
void apply_sustain(t_module* m, const t_position& p)
{
    as_adsr(m)->sustain = p.value * 0.007874016f;
}
int report_sustain(t_module* m)
{
    return clamp_to_position(double_to_int(127.0f * as_adsr(m)->sustain + 0.5f));
}
using law = law_row<t_adsr, install, is_linear>;

// Silent, in release, with both segment kinds at 0.
void adsr_reset(t_module* m)
{
    t_adsr* s = as_adsr(m);
    reset_segments(s);
}

constexpr t_type_argument kArguments[] = {
    kSampleRateArgument,
    kBlockSizeArgument,
    float_argument("Attack (s)", 0.1f, 0.01f, 10.0f, true),
    float_argument("Decay (s)", 0.1f, 0.01f, 10.0f, true),
    float_argument("Sustain (v)", 1.0f, 0.0f, 1.0f, true),
    float_argument("Release (s)", 0.1f, 0.01f, 10.0f, true),
};

constexpr t_param_row kRows[] = {
    {1, "attack", apply_time<&t_adsr::attack>, report_time<&t_adsr::attack>, write_float<&t_adsr::attack>,
     read_float_or_zero<&t_adsr::attack>},
    {2, "decay", apply_time<&t_adsr::decay>, report_time<&t_adsr::decay>, write_float<&t_adsr::decay>,
     read_float_or_zero<&t_adsr::decay>},
    {3, "sustain", apply_sustain, report_sustain, write_float<&t_adsr::sustain>, read_float_or_zero<&t_adsr::sustain>},
    {4, "release", apply_time<&t_adsr::release>, report_time<&t_adsr::release>, write_float<&t_adsr::release>,
     read_float_or_zero<&t_adsr::release>},
    {5, "linear", law::apply, law::report, law::write, law::read},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kAdsrControls[] = {
    {"attack", "Attack", "Set attack parameter"},
    {"decay", "Decay", "Set decay parameter"},
    {"sustain", "Sustain", "Set sustain parameter"},
    {"release", "Release", "Set release parameter"},
    {"linear", "Linear / Exponential", "Set the curve type"},
};
constexpr const char* kAdsrInlets[] = {"Input Trig Signal"};
constexpr const char* kAdsrOutlets[] = {"Ouput Envelope Signal"};
constexpr t_type_entry kAdsrEntry = {
    .category = "Envelopes",
    .name = "Adsr",
    .help =
        "{{\\b Adsr} \\par An attack, decay, sustain, release envelope driven by the gate on its inlet."
        " \\par When the gate rises, the output climbs to its peak within the attack time, then falls "
        "to the sustain level within the decay time. \\par It stays at the sustain level while the "
        "gate stays positive. \\par When the gate falls, the output returns to zero within the release"
        " time. \\par Each stage is a straight line or an exponential curve. \\par} ",
    .controls = kAdsrControls,
    .inlets = kAdsrInlets,
    .outlets = kAdsrOutlets,
    .layout =
        "WIDTH 100\n"
        "SMALL_BLACK_KNOB     12, 9, 0, 127, 1\n"
        "SMALL_BLACK_KNOB     12, 41, 0, 127, 2\n"
        "SMALL_BLACK_KNOB     12, 73, 0, 127, 3\n"
        "SMALL_BLACK_KNOB     12, 105, 0, 127, 4\n"
        "LED                  35, 9, 0, 1, 11, red\n"
        "LED                  35, 40, 0, 1, 12, red\n"
        "LED                  35, 71, 0, 0, 13, red\n"
        "LED                  35, 102, 0, 0, 14, red\n"
        "WORD                 14, 32, 0, 0, 0, attack\n"
        "WORD                 15, 64, 0, 0, 0, decay\n"
        "WORD                 14, 96, 0, 0, 0, sustain\n"
        "WORD                 13, 128, 0, 0, 0, release\n"
        "SELECTOR2            69, 99, 0, 2, 5\n"
        "WORD                 56, 101, 0, 0, 0, lin\n"
        "WORD                 56, 107, 0, 0, 0, exp\n",
};

const t_type_record adsr_type = {
    .name = "adsr",
    .create = create_adsr,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = adsr_tick<Exponential>,
              .process = adsr_process<Exponential>,
              .set_sample_rate = keep_sample_rate<t_adsr>,
              .reset = adsr_reset},
    .shared = shared_gui,
    .group = adsr_group,
    .group_any_process = true,
    .fills_outputs = true,
    .group_state_bytes = sizeof(t_adsr_group_state),
    .group_release = adsr_group_release,
    .rows = kRows,
    .state = {.width = 11},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = true,
    .entry = &kAdsrEntry,
};

t_module* create_adsr(const char* spec)
{
    const t_creation_fields args = creation_read(adsr_type, spec);
    if (!args.complete())
        return nullptr;
    const float rate = args.rate, attack = args.real(2), decay = args.real(3), sustain = args.real(4),
                release = args.real(5);
    const char* const name = args.name;
    t_adsr* s = module_new<t_adsr>(adsr_type, name, 1, 1);   // exponential segments
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->attack = attack;
    s->decay = decay;
    s->sustain = sustain;
    s->release = release;
    adsr_reset(s);
    return s;
}
