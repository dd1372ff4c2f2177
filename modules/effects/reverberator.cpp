// "reverberator". Threads: process and the rows' laws and reports run on the
// audio thread; the creator, state text and set_sample_rate on the UI
// thread; reset wherever the owner resets the synth.
//
// State text, in this order (values in their units):
//   " decay            " s           " cutoff           " 0.05..0.5
//   " diffusion        " -0.01..-0.63 " size             " 0..1
//   " size_ratio       " room factor " low_freq_cutoff  " Hz
//   " mix              " rad         " bypass           " 1 when off
// A text without a "bypass" line switches the module on.
#include "modules/effects/reverberator.h"
#include "modules/finite_scan.h"
#include "modules/x86_vectors.h"

#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modules/module_support.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <string>


namespace {

// Message and report indices.
enum {
    kSize = 1,
    kDecay = 2,
    kLowFreqCutoff = 3,
    kCutoff = 4,
    kDiffusion = 5,
    kMix = 6,
    kBypass = 7,
};

constexpr float kHalfPi = 1.5707963705062866f;
constexpr float kQuarterPi = 0.7853981852531433f;

// Lengths: constant x base, the constants being sample counts at 44.1 kHz
// divided by 44100. Pre-delay taps and lines scale with the room (base
// size_ratio x rate), the all-passes with the rate alone.
constexpr float kTapA = 0.030090703f;                     // 1327 / 44100
constexpr float kTapB = 0.0423356f;                       // 1867 / 44100
constexpr float kLineFactor[kReverbLines] = {0.058480725f, 0.06952381f, 0.08269841f, 0.09834467f};
constexpr float kAllpassFactor[kReverbLines] = {0.0058276644f, 0.0076643988f, 0.01430839f, 0.020022675f};

// The room sizes: the quarters of the size selector and their factors.
constexpr float kRoomRatio[4] = {0.65f, 1.0f, 1.5f, 2.0f};

// Lengths stay inside the buffers at any rate: a line shorter than its
// buffer, a tap less than the pre-delay's 32768 frames.
constexpr int kLongestLine = kReverbBufferSize - 1;
constexpr int kLongestTap = kReverbBufferSize / 2 - 1;

t_reverberator* as_reverberator(t_module* m) { return static_cast<t_reverberator*>(m); }

int ramp_length(float rate)
{
    const int n = float_to_int(0.1f * rate);
    return n > 1 ? n : 1;   // a ramp of no steps would never arrive
}

float dry_of(float mix) { return static_cast<float>(std::cos(static_cast<double>(mix))); }
float wet_of(float mix) { return static_cast<float>(0.25 * std::sin(static_cast<double>(mix))); }

// prime_floor of the product, kept within lo..hi.
int bounded_prime(float product, int lo, int hi)
{
    int n = prime_floor(product > static_cast<float>(hi) ? static_cast<float>(hi) : product);
    return n < lo ? lo : n;
}

// One sample's input and its two pre-delay taps, left and right.
struct t_reverb_input {
    float xl, xr, al, ar, bl, br;
};

// The mask of the smallest power of two above `longest` (below the buffer
// size). A ring longer than a delay returns each entry it reads as it was
// written that delay ago, as the whole buffer did: the read at a position
// that is a line's length (or a tap's) behind its write meets no later
// write before it, and the entries read before their first write are the
// cleared ones. So the samples are the same for any ring that size or
// larger, and the small one keeps a block's lines in a few cache lines.
int ring_mask(int longest)
{
    int ring = 1;
    while (ring <= longest)
        ring *= 2;
    return ring - 1;
}

// The lengths follow from the room factor and the rate alone: an update
// that finds both as they were when the lengths were last computed (each
// state read of a block makes one) keeps them. The rings follow the
// lengths; the update cleared the old ones before.
void compute_lengths(t_reverberator* r)
{
    if (r->size_ratio == r->lengths_ratio && r->sample_rate == r->lengths_rate)
        return;
    r->lengths_ratio = r->size_ratio;
    r->lengths_rate = r->sample_rate;
    const float f = r->size_ratio * r->sample_rate;
    r->m_frames = bounded_prime(kTapA * f, 1, kLongestTap);
    r->n_frames = bounded_prime(kTapB * f, 1, kLongestTap);
    for (int k = 0; k < kReverbLines; ++k) {
        r->length[k] = bounded_prime(kLineFactor[k] * f, 2, kLongestLine);
        r->allpass_length[k] = bounded_prime(kAllpassFactor[k] * r->sample_rate, 1, r->length[k] - 1);
    }
    int longest = r->length[0];
    for (int k = 1; k < kReverbLines; ++k)
        longest = r->length[k] > longest ? r->length[k] : longest;
    r->line_mask = ring_mask(longest);
    r->predelay_mask = 2 * ring_mask(r->m_frames > r->n_frames ? r->m_frames : r->n_frames) + 1;
}

// g_k = 10^(-3 L_k / (factor rate decay)): a pass through line k loses 60 dB
// over decay x factor seconds. Exponent in float, power in double.
void compute_gains(t_reverberator* r, float factor)
{
    const float decay = r->decay.GetValue();
    for (int k = 0; k < kReverbLines; ++k) {
        const float e = -3.0f * static_cast<float>(r->length[k]) / (factor * r->sample_rate * decay);
        r->gain[k] = static_cast<float>(std::pow(10.0, static_cast<double>(e)));
    }
}

// The damping low-pass of each line: its DC gain is the line gain, and its
// pole makes the highs decay faster the lower the cutoff.
void compute_damping(t_reverberator* r)
{
    const double c = r->cutoff.GetValue();
    const double q = (1.0 - c) / c;
    for (int k = 0; k < kReverbLines; ++k) {
        const float t = static_cast<float>(std::pow(static_cast<double>(r->gain[k]), q));
        const float u = ((1.0f - t) / (-1.0f - t) + 1.0f) * -44100.0f / r->sample_rate + 1.0f;
        r->damp_pole[k] = u;
        r->damp_gain[k] = (1.0f - u) * r->gain[k];
    }
}

void compute_highpass(t_reverberator* r)
{
    r->highpass = 1.0f / (r->low_freq_cutoff.GetValue() * 6.2f / r->sample_rate + 1.0f);
}

float squared_ratio(float ratio)
{
    return static_cast<float>(static_cast<double>(ratio) * static_cast<double>(ratio));
}

// The nearest of the four room factors (a state text may hold any number).
float snap_ratio(float ratio)
{
    float best = kRoomRatio[0];
    for (float candidate : kRoomRatio)
        if (std::fabs(ratio - candidate) < std::fabs(ratio - best))
            best = candidate;
    return best;
}

// True when v lies in quarter q (0..3) of 0..1, ends included.
bool in_quarter(float v, int q)
{
    return v >= 0.25f * static_cast<float>(q) && v <= 0.25f * static_cast<float>(q + 1);
}

// The first quarter that holds v, or -1.
int quarter_of(float v)
{
    for (int q = 0; q < 4; ++q)
        if (in_quarter(v, q))
            return q;
    return -1;
}

void retarget_mix(t_reverberator* r)
{
    const float mix = r->mix.GetValue();
    ramp_start(&r->dry, dry_of(mix));
    ramp_start(&r->wet, wet_of(mix));
}

void switch_on(t_module* m)
{
    t_reverberator* r = as_reverberator(m);
    reverberator_update(m);
    const int length = ramp_length(r->sample_rate);
    ramp_init(&r->dry, 1.0f, length);
    ramp_init(&r->wet, 0.0f, length);
    retarget_mix(r);
    r->bypassed = 0;
}

void switch_off(t_reverberator* r)
{
    ramp_start(&r->dry, 1.0f);
    ramp_start(&r->wet, 0.0f);
    r->fading_out = 1;
    r->bypassed = 1;
}

void set_size(t_module* m, float v)
{
    t_reverberator* r = as_reverberator(m);
    const float before = r->size.GetValue();
    r->size.SetPosition(float_to_int(32.0f * v + 16.0f));
    const int q = quarter_of(r->size.GetValue());
    if (q >= 0 && !in_quarter(before, q)) {
        r->size_ratio = kRoomRatio[q];
        reverberator_update(m);
    }
}

#if defined(__SSE2__)
// Samples the lane loop takes at a time: its stack arrays' length.
constexpr int kLaneChunk = 64;

// How many samples `position` moves on by `step` before it passes its
// ring's last entry `mask` (at least one), or `run` when fewer.
__attribute__((always_inline)) inline int room(int run, int position, int step, int mask)
{
    const int left = (mask - position) / step + 1;
    return left < run ? left : run;
}

// analog_finite of four samples: the finite ones as they are, the others 0.
__attribute__((always_inline)) inline __m128 finite4(__m128 x)
{
    return _mm_and_ps(finite_mask4(x), x);
}

// The positions a block moved on, back into the record (the lane and the
// plain loop keep them in locals).
__attribute__((always_inline)) inline void store_positions(t_reverberator* r, int pw, int ta, int tb, int rp,
                                                           const int (&write)[4], const int (&allpass)[4])
{
    r->predelay_write = pw;
    r->tap_a = ta;
    r->tap_b = tb;
    r->read_position = rp;
    for (int k = 0; k < 4; ++k) {
        r->write[k] = write[k];
        r->allpass_position[k] = allpass[k];
    }
}

// The four lines side by side in SSE lanes (lane k is line k + 1), each lane
// with the float operations of its line's own expressions in the plain
// loop's order (x - y as x + -y, which is the same), so every sample and
// every line entry is the plain loop's. The block goes in chunks within
// which no position reaches the end of its buffer and the guard offsets (four
// entries in a row of the doubled table a sample) need no wrap. A chunk
// first takes its inputs (analog_finite four at a time), then runs the lines
// sample by sample, then forms its outputs four samples at a time from the
// damping states it kept, and writes its inputs into the pre-delay last:
// a chunk is no longer than either tap's delay, so every tap it reads was
// written before the chunk, as in the plain loop. Within a sample the reads
// and writes of a line are at distinct entries (the write runs P ahead of
// the all-pass, which runs L - P ahead of the read), so their order there
// does not matter; from sample to sample it is the plain loop's.
__attribute__((always_inline)) inline void reverb_lanes(t_reverberator* r, const float* in_left,
                                                        const float* in_right, float* out_left, float* out_right,
                                                        int n, float k, bool ramping)
{
    float* const pre = r->predelay;
    float* const lines = &r->line[0][0];
    static_assert(sizeof(r->line[0]) == kReverbBufferSize * sizeof(float));
    constexpr int B = kReverbBufferSize;
    int pw = r->predelay_write, ta = r->tap_a, tb = r->tap_b, rp = r->read_position;
    int w1 = r->write[0], w2 = r->write[1], w3 = r->write[2], w4 = r->write[3];
    int t1 = r->allpass_position[0], t2 = r->allpass_position[1];
    int t3 = r->allpass_position[2], t4 = r->allpass_position[3];
    const int longest_chunk = r->m_frames < r->n_frames ? r->m_frames : r->n_frames;
    const int mask = r->line_mask, pre_mask = r->predelay_mask;
    const __m128 kv = _mm_set1_ps(k), cv = _mm_set1_ps(r->highpass);
    const __m128 av = _mm_loadu_ps(r->damp_gain), uv = _mm_loadu_ps(r->damp_pole);
    __m128 dv = _mm_loadu_ps(r->damp_state), hv = _mm_loadu_ps(r->hp_state), ov = _mm_loadu_ps(r->previous_out);
    const __m128 half = _mm_set_ss(0.5f);
    const __m128 odd_negated = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    t_ramp dry = r->dry, wet = r->wet;
    int32_t guard = denormal_guard_load_index();
    float scratch[kDenormalGuardRunViewSize];
    const float* const view = denormal_guard_run_view(scratch);
    alignas(16) float xl[kLaneChunk], xr[kLaneChunk], sum[kLaneChunk];
    alignas(16) float dry_at[kLaneChunk], wet_at[kLaneChunk];
    alignas(16) float d_at[kLaneChunk][4];

    for (int i = 0; i < n;) {
        const int first = (guard + 1) & kDenormalGuardMask;
        int run = n - i < kLaneChunk ? n - i : kLaneChunk;
        run = run < longest_chunk ? run : longest_chunk;
        const int guard_room = (kDenormalGuardRunViewSize - first) / 4;
        run = run < guard_room ? run : guard_room;
        run = room(run, pw, 2, pre_mask), run = room(run, ta, 2, pre_mask), run = room(run, tb, 2, pre_mask);
        run = room(run, rp, 1, mask);
        run = room(run, w1, 1, mask), run = room(run, w2, 1, mask), run = room(run, w3, 1, mask);
        run = room(run, w4, 1, mask);
        run = room(run, t1, 1, mask), run = room(run, t2, 1, mask), run = room(run, t3, 1, mask);
        run = room(run, t4, 1, mask);
        const int whole = run & ~3;

        // The inputs, and the ramps' values sample by sample while they run.
        const float* const x_left = in_left + i;
        const float* const x_right = in_right + i;
        for (int j = 0; j < whole; j += 4) {
            const __m128 l = finite4(_mm_loadu_ps(x_left + j)), rr = finite4(_mm_loadu_ps(x_right + j));
            _mm_store_ps(xl + j, l);
            _mm_store_ps(xr + j, rr);
            _mm_store_ps(sum + j, _mm_add_ps(l, rr));
        }
        for (int j = whole; j < run; ++j) {
            xl[j] = analog_finite(x_left[j]);
            xr[j] = analog_finite(x_right[j]);
            sum[j] = xl[j] + xr[j];
        }
        const bool ramped = ramping;
        if (ramped) {
            for (int j = 0; j < run; ++j) {
                if (ramping) {
                    const bool stepped_dry = ramp_advance(&dry);
                    const bool stepped_wet = ramp_advance(&wet);
                    ramping = stepped_dry || stepped_wet;
                }
                dry_at[j] = dry.current;
                wet_at[j] = wet.current;
            }
        }

        // The lines, one sample at a time.
        const float* const tap_a = pre + ta;
        const float* const tap_b = pre + tb;
        float* const write1 = lines + w1;
        float* const write2 = lines + B + w2;
        float* const write3 = lines + 2 * B + w3;
        float* const write4 = lines + 3 * B + w4;
        float* const pass1 = lines + t1;
        float* const pass2 = lines + B + t2;
        float* const pass3 = lines + 2 * B + t3;
        float* const pass4 = lines + 3 * B + t4;
        const float* const read = lines + rp;
        const float* offsets = view + first;
        for (int j = 0; j < run; ++j) {
            // q = 0.5 (d2 + d1 + d3 + d4), summed in that order in lane 0.
            const __m128 d12 = _mm_add_ss(dv, _mm_shuffle_ps(dv, dv, _MM_SHUFFLE(1, 1, 1, 1)));
            const __m128 d123 = _mm_add_ss(d12, _mm_movehl_ps(dv, dv));
            const __m128 d1234 = _mm_add_ss(d123, _mm_shuffle_ps(dv, dv, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128 q1 = _mm_mul_ss(d1234, half);
            const __m128 qv = _mm_shuffle_ps(q1, q1, 0);
            // al, -ar, bl, -br.
            const __m128 taps = _mm_xor_ps(
                _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(tap_a + 2 * j)),
                             reinterpret_cast<const __m64*>(tap_b + 2 * j)),
                odd_negated);
            const __m128 rv = _mm_setr_ps(pass1[j], pass2[j], pass3[j], pass4[j]);
            // d2, d3, d4, d1: the damping state each line's input starts from.
            const __m128 turned = _mm_shuffle_ps(dv, dv, _MM_SHUFFLE(0, 3, 2, 1));
            const __m128 ev = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_sub_ps(turned, qv), _mm_set1_ps(sum[j])), taps),
                           _mm_mul_ps(kv, rv)),
                _mm_loadu_ps(offsets));
            offsets += 4;
            const __m128 back = _mm_sub_ps(rv, _mm_mul_ps(kv, ev));
            write1[j] = ev[0];
            write2[j] = ev[1];
            write3[j] = ev[2];
            write4[j] = ev[3];
            pass1[j] = back[0];
            pass2[j] = back[1];
            pass3[j] = back[2];
            pass4[j] = back[3];

            const __m128 nv = _mm_setr_ps(read[j], read[j + B], read[j + 2 * B], read[j + 3 * B]);
            hv = _mm_mul_ps(cv, _mm_add_ps(_mm_sub_ps(hv, ov), nv));
            ov = nv;
            dv = _mm_add_ps(_mm_mul_ps(av, hv), _mm_mul_ps(uv, dv));
            _mm_store_ps(d_at[j], dv);
        }

        // The outputs, four samples at a time across the lanes.
        float* const y_left = out_left + i;
        float* const y_right = out_right + i;
        const __m128 fifth = _mm_set1_ps(0.2f), share = _mm_set1_ps(0.88f);
        for (int j = 0; j < whole; j += 4) {
            __m128 d1 = _mm_load_ps(d_at[j]), d2 = _mm_load_ps(d_at[j + 1]);
            __m128 d3 = _mm_load_ps(d_at[j + 2]), d4 = _mm_load_ps(d_at[j + 3]);
            _MM_TRANSPOSE4_PS(d1, d2, d3, d4);
            const __m128 a01 = _mm_loadu_ps(tap_a + 2 * j), a23 = _mm_loadu_ps(tap_a + 2 * j + 4);
            const __m128 b01 = _mm_loadu_ps(tap_b + 2 * j), b23 = _mm_loadu_ps(tap_b + 2 * j + 4);
            const __m128 al = _mm_shuffle_ps(a01, a23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 ar = _mm_shuffle_ps(a01, a23, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 bl = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 br = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 dry_v = ramped ? _mm_load_ps(dry_at + j) : _mm_set1_ps(dry.current);
            const __m128 wet_v = ramped ? _mm_load_ps(wet_at + j) : _mm_set1_ps(wet.current);
            const __m128 left = _mm_sub_ps(
                _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(fifth, bl), al), d1), d3), d2), d4);
            const __m128 right = _mm_sub_ps(
                _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(fifth, ar), br), d1), d2), d3), d4);
            _mm_storeu_ps(y_left + j, _mm_add_ps(_mm_mul_ps(dry_v, _mm_load_ps(xl + j)),
                                                 _mm_mul_ps(_mm_mul_ps(wet_v, share), left)));
            _mm_storeu_ps(y_right + j, _mm_add_ps(_mm_mul_ps(dry_v, _mm_load_ps(xr + j)), _mm_mul_ps(wet_v, right)));
        }
        for (int j = whole; j < run; ++j) {
            const float dry_j = ramped ? dry_at[j] : dry.current, wet_j = ramped ? wet_at[j] : wet.current;
            const float* const d = d_at[j];
            const float al = tap_a[2 * j], ar = tap_a[2 * j + 1], bl = tap_b[2 * j], br = tap_b[2 * j + 1];
            y_left[j] = dry_j * xl[j] + wet_j * 0.88f * (0.2f * bl + al + d[0] + d[2] - d[1] - d[3]);
            y_right[j] = dry_j * xr[j] + wet_j * (0.2f * ar + br + d[0] + d[1] - d[2] - d[3]);
        }

        // The inputs into the pre-delay, after the chunk's taps were read.
        float* const put = pre + pw;
        for (int j = 0; j < whole; j += 4) {
            const __m128 l = _mm_load_ps(xl + j), rr = _mm_load_ps(xr + j);
            _mm_storeu_ps(put + 2 * j, _mm_unpacklo_ps(l, rr));
            _mm_storeu_ps(put + 2 * j + 4, _mm_unpackhi_ps(l, rr));
        }
        for (int j = whole; j < run; ++j) {
            put[2 * j] = xl[j];
            put[2 * j + 1] = xr[j];
        }

        i += run;
        guard = (guard + 4 * run) & kDenormalGuardMask;
        pw = (pw + 2 * run) & pre_mask;
        ta = (ta + 2 * run) & pre_mask;
        tb = (tb + 2 * run) & pre_mask;
        rp = (rp + run) & mask;
        w1 = (w1 + run) & mask;
        w2 = (w2 + run) & mask;
        w3 = (w3 + run) & mask;
        w4 = (w4 + run) & mask;
        t1 = (t1 + run) & mask;
        t2 = (t2 + run) & mask;
        t3 = (t3 + run) & mask;
        t4 = (t4 + run) & mask;
    }

    if (!ramping)
        r->fading_out = 0;
    denormal_guard_store_index(guard);
    store_positions(r, pw, ta, tb, rp, {w1, w2, w3, w4}, {t1, t2, t3, t4});
    _mm_storeu_ps(r->damp_state, dv);
    _mm_storeu_ps(r->hp_state, hv);
    _mm_storeu_ps(r->previous_out, ov);
    r->dry = dry;
    r->wet = wet;
    r->buffers_used = 1;
}

void reverb_lanes_baseline(t_reverberator* r, const float* in_left, const float* in_right, float* out_left,
                           float* out_right, int n, float k, bool ramping)
{
    reverb_lanes(r, in_left, in_right, out_left, out_right, n, k, ramping);
}

#if defined(__x86_64__)
CORVANE_TARGET_AVX2_BEGIN
// The same with the VEX forms (three operands, single-instruction lane
// inserts and extracts).
void reverb_lanes_avx2(t_reverberator* r, const float* in_left, const float* in_right, float* out_left,
                       float* out_right, int n, float k, bool ramping)
{
    reverb_lanes(r, in_left, in_right, out_left, out_right, n, k, ramping);
}
CORVANE_TARGET_END
#endif
#endif


void reverberator_tick(t_module*) {}

void reverberator_process(t_module* m, int n)
{
    t_reverberator* r = as_reverberator(m);
    if (!m->buffers)
        return;
    const float* in_left = m->buffers[0].samples;
    const float* in_right = m->buffers[1].samples;
    float* out_left = m->buffers[2].samples;
    float* out_right = m->buffers[3].samples;

    bool ramping = r->dry.current != r->dry.target || r->wet.current != r->wet.target;
    if (!ramping)
        r->fading_out = 0;
    if (r->bypassed && !r->fading_out) {
        memcpy(out_left, in_left, static_cast<size_t>(n) * sizeof(float));
        memcpy(out_right, in_right, static_cast<size_t>(n) * sizeof(float));
        return;
    }

    const float k = static_cast<float>(static_cast<double>(r->diffusion.GetValue()) *
                                       std::sqrt(static_cast<double>(r->size_ratio)));
    float* const pre = r->predelay;
    float* const l1 = r->line[0];
    float* const l2 = r->line[1];
    float* const l3 = r->line[2];
    float* const l4 = r->line[3];
    int pw = r->predelay_write, ta = r->tap_a, tb = r->tap_b, rp = r->read_position;
    int w1 = r->write[0], w2 = r->write[1], w3 = r->write[2], w4 = r->write[3];
    int t1 = r->allpass_position[0], t2 = r->allpass_position[1];
    int t3 = r->allpass_position[2], t4 = r->allpass_position[3];
    float d1 = r->damp_state[0], d2 = r->damp_state[1], d3 = r->damp_state[2], d4 = r->damp_state[3];
    float h1 = r->hp_state[0], h2 = r->hp_state[1], h3 = r->hp_state[2], h4 = r->hp_state[3];
    float o1 = r->previous_out[0], o2 = r->previous_out[1], o3 = r->previous_out[2], o4 = r->previous_out[3];
    const float a1 = r->damp_gain[0], a2 = r->damp_gain[1], a3 = r->damp_gain[2], a4 = r->damp_gain[3];
    const float u1 = r->damp_pole[0], u2 = r->damp_pole[1], u3 = r->damp_pole[2], u4 = r->damp_pole[3];
    const float c = r->highpass;
    const int mask = r->line_mask, pre_mask = r->predelay_mask;
    t_ramp dry = r->dry, wet = r->wet;
    int32_t guard = denormal_guard_load_index();
    // The four lines' write and all-pass positions move on a sample.
    const auto advance_lines = [&]() __attribute__((always_inline)) {
        w1 = (w1 + 1) & mask;
        w2 = (w2 + 1) & mask;
        w3 = (w3 + 1) & mask;
        w4 = (w4 + 1) & mask;
        t1 = (t1 + 1) & mask;
        t2 = (t2 + 1) & mask;
        t3 = (t3 + 1) & mask;
        t4 = (t4 + 1) & mask;
    };
    // A sample's step of the dry/wet ramps; with it sample i's input and the
    // pre-delay's two taps (the plain loop; the lane loop reads them itself).
    const auto step_ramps = [&]() __attribute__((always_inline)) {
        if (ramping) {
            const bool stepped_dry = ramp_advance(&dry);
            const bool stepped_wet = ramp_advance(&wet);
            ramping = stepped_dry || stepped_wet;
            if (!ramping)
                r->fading_out = 0;
        }
    };
    const auto take_input = [&](int i) __attribute__((always_inline)) {
        step_ramps();
        t_reverb_input in;
        in.xl = analog_finite(in_left[i]);
        in.xr = analog_finite(in_right[i]);
        pre[pw] = in.xl;
        pre[pw + 1] = in.xr;
        in.al = pre[ta], in.ar = pre[ta + 1];
        in.bl = pre[tb], in.br = pre[tb + 1];
        pw = (pw + 2) & pre_mask;
        ta = (ta + 2) & pre_mask;
        tb = (tb + 2) & pre_mask;
        return in;
    };

#if defined(__SSE2__)
    if (lane_isa() != t_lane_isa::scalar) {
#if defined(__x86_64__)
        if (lane_isa() >= t_lane_isa::avx2) {
            reverb_lanes_avx2(r, in_left, in_right, out_left, out_right, n, k, ramping);
            return;
        }
#endif
        reverb_lanes_baseline(r, in_left, in_right, out_left, out_right, n, k, ramping);
        return;
    }
#endif
    {
        for (int i = 0; i < n; ++i) {
            const t_reverb_input in = take_input(i);
            const float xl = in.xl, xr = in.xr, s = xl + xr;
            const float al = in.al, ar = in.ar, bl = in.bl, br = in.br;

            const float q = 0.5f * (d2 + d1 + d3 + d4);
            const float r1 = l1[t1], r2 = l2[t2], r3 = l3[t3], r4 = l4[t4];
            const float g1 = denormal_guard_step(guard), g2 = denormal_guard_step(guard);
            const float g3 = denormal_guard_step(guard), g4 = denormal_guard_step(guard);
            const float e1 = d2 - q + s + al + k * r1 + g1;
            const float e2 = d3 - q + s - ar + k * r2 + g2;
            const float e3 = d4 - q + s + bl + k * r3 + g3;
            const float e4 = d1 - q + s - br + k * r4 + g4;
            l1[w1] = e1;
            l2[w2] = e2;
            l3[w3] = e3;
            l4[w4] = e4;
            l1[t1] = r1 - k * e1;
            l2[t2] = r2 - k * e2;
            l3[t3] = r3 - k * e3;
            l4[t4] = r4 - k * e4;
            advance_lines();

            const float n1 = l1[rp], n2 = l2[rp], n3 = l3[rp], n4 = l4[rp];
            rp = (rp + 1) & mask;
            h1 = c * (h1 - o1 + n1);
            h2 = c * (h2 - o2 + n2);
            h3 = c * (h3 - o3 + n3);
            h4 = c * (h4 - o4 + n4);
            o1 = n1;
            o2 = n2;
            o3 = n3;
            o4 = n4;
            d1 = a1 * h1 + u1 * d1;
            d2 = a2 * h2 + u2 * d2;
            d3 = a3 * h3 + u3 * d3;
            d4 = a4 * h4 + u4 * d4;

            out_left[i] = dry.current * xl + wet.current * 0.88f * (0.2f * bl + al + d1 + d3 - d2 - d4);
            out_right[i] = dry.current * xr + wet.current * (0.2f * ar + br + d1 + d2 - d3 - d4);
        }
    }

    denormal_guard_store_index(guard);
    store_positions(r, pw, ta, tb, rp, {w1, w2, w3, w4}, {t1, t2, t3, t4});
    r->damp_state[0] = d1, r->damp_state[1] = d2, r->damp_state[2] = d3, r->damp_state[3] = d4;
    r->hp_state[0] = h1, r->hp_state[1] = h2, r->hp_state[2] = h3, r->hp_state[3] = h4;
    r->previous_out[0] = o1, r->previous_out[1] = o2, r->previous_out[2] = o3, r->previous_out[3] = o4;
    r->dry = dry;
    r->wet = wet;
    r->buffers_used = 1;
}

// Every row takes any message kind: a kind other than a position counts as
// position 0.
float position_of(const t_position& p) { return p.valid ? p.value : 0.0f; }
int whole_of(const t_position& p) { return p.valid ? p.whole : 0; }

// A parameter's value in the state text, and back (clamped into its range).
template <auto Field>
bool write_value(t_module* m, std::string& value)
{
    value = state_float_text((owner_of<Field>(m).*Field).GetValue());
    return true;
}
template <auto Field>
void read_value(t_module* m, const std::string& value)
{
    (owner_of<Field>(m).*Field).SetValueText(value);
    as_reverberator(m)->names_read = 1;
}
template <auto Field>
int report_position(t_module* m)
{
    return clamp_to_position((owner_of<Field>(m).*Field).GetPosition());
}

// Index 1: the room-size selector 0..3. A position outside it is ignored:
// it would leave a size beyond 1 that the state text cannot hold.
void apply_size(t_module* m, const t_position& p)
{
    const float v = position_of(p);
    if (v >= 0.0f && v <= 3.0f)
        set_size(m, v);
}
int report_size(t_module* m)
{
    const float s = as_reverberator(m)->size.GetValue();
    return s < 0.25f ? 0 : s < 0.5f ? 1 : s < 0.75f ? 2 : 3;
}

// Index 2: the decay; the line gains with the square of the room factor.
void apply_decay(t_module* m, const t_position& p)
{
    t_reverberator* r = as_reverberator(m);
    r->decay.SetPosition(whole_of(p));
    compute_gains(r, squared_ratio(r->size_ratio));
    compute_damping(r);
}

// Index 3: the high-pass of the feedback paths.
void apply_low_freq_cutoff(t_module* m, const t_position& p)
{
    t_reverberator* r = as_reverberator(m);
    r->low_freq_cutoff.SetPosition(whole_of(p));
    compute_highpass(r);
}

// Index 4: high damping, inverted: 0 gives 0.5 (least), 127 gives 0.05 (most).
void apply_cutoff(t_module* m, const t_position& p)
{
    t_reverberator* r = as_reverberator(m);
    r->cutoff.SetPosition(127 - whole_of(p));
    compute_damping(r);
}
int report_cutoff(t_module* m)
{
    return clamp_to_position(127 - as_reverberator(m)->cutoff.GetPosition());
}

// Index 5: the diffusion, taken at the next block.
void apply_diffusion(t_module* m, const t_position& p)
{
    as_reverberator(m)->diffusion.SetPosition(whole_of(p));
}

// Index 6: the mix; both ramps head for the new gains.
void apply_mix(t_module* m, const t_position& p)
{
    t_reverberator* r = as_reverberator(m);
    r->mix.SetPosition(whole_of(p));
    retarget_mix(r);
}
// From state text the gains take the mix at once.
void read_mix(t_module* m, const std::string& value)
{
    t_reverberator* r = as_reverberator(m);
    read_value<&t_reverberator::mix>(m, value);
    const int length = ramp_length(r->sample_rate);
    ramp_init(&r->dry, dry_of(r->mix.GetValue()), length);
    ramp_init(&r->wet, wet_of(r->mix.GetValue()), length);
}

// Index 7: on (not 0) or off; a message that matches the state changes nothing.
void apply_bypass(t_module* m, const t_position& p)
{
    t_reverberator* r = as_reverberator(m);
    const int v = whole_of(p);
    if (v != 0 && r->bypassed)
        switch_on(m);
    else if (v == 0 && !r->bypassed)
        switch_off(r);
}
int report_bypass(t_module* m)
{
    return as_reverberator(m)->bypassed ? 0 : 1;
}
void read_bypass(t_module* m, const std::string& value)
{
    t_reverberator* r = as_reverberator(m);
    r->bypassed = state_atoi(value) > 0 ? 1 : 0;
    r->bypass_read = 1;
    r->names_read = 1;
}

// The room factor, snapped to the four sizes (a text may hold any number).
void read_size_ratio(t_module* m, const std::string& value)
{
    t_reverberator* r = as_reverberator(m);
    float ratio;
    if (state_read_float(value, &ratio))
        r->size_ratio = snap_ratio(ratio);
    r->names_read = 1;
}

// After a block with known names: on unless it said "bypass", and rebuilt.
void after_read(t_module* m, int)
{
    t_reverberator* r = as_reverberator(m);
    if (r->names_read) {
        if (!r->bypass_read && r->bypassed)
            switch_on(m);
        reverberator_update(m);
    }
    r->names_read = r->bypass_read = 0;
}

void reverberator_set_sample_rate(t_module* m, int rate)
{
    as_reverberator(m)->sample_rate = static_cast<float>(rate);
}

void reverberator_reset(t_module* m)
{
    t_reverberator* r = as_reverberator(m);
    ramp_jump(&r->dry, r->dry.target);
    ramp_jump(&r->wet, r->wet.target);
    reverberator_update(m);
}

// In the order of the state lines, which is also the order of the reports
// after state text is read.
constexpr t_param_row kRows[] = {
    {kDecay, "decay", apply_decay, report_position<&t_reverberator::decay>, write_value<&t_reverberator::decay>,
     read_value<&t_reverberator::decay>, row_any_kind},
    {kCutoff, "cutoff", apply_cutoff, report_cutoff, write_value<&t_reverberator::cutoff>,
     read_value<&t_reverberator::cutoff>, row_any_kind},
    {kDiffusion, "diffusion", apply_diffusion, report_position<&t_reverberator::diffusion>,
     write_value<&t_reverberator::diffusion>, read_value<&t_reverberator::diffusion>, row_any_kind},
    {kSize, "size", apply_size, report_size, write_value<&t_reverberator::size>, read_value<&t_reverberator::size>,
     row_any_kind},
    {kStateOnly, "size_ratio", nullptr, nullptr, write_float<&t_reverberator::size_ratio>, read_size_ratio},
    {kLowFreqCutoff, "low_freq_cutoff", apply_low_freq_cutoff, report_position<&t_reverberator::low_freq_cutoff>,
     write_value<&t_reverberator::low_freq_cutoff>, read_value<&t_reverberator::low_freq_cutoff>, row_any_kind},
    {kMix, "mix", apply_mix, report_position<&t_reverberator::mix>, write_value<&t_reverberator::mix>, read_mix,
     row_any_kind, nullptr, row_display<&t_reverberator::mix, kDisplayPercentOfPosition>},
    {kBypass, "bypass", apply_bypass, report_bypass, write_int<&t_reverberator::bypassed>, read_bypass, row_any_kind},
};

}  // namespace

// The catalogue entry.
constexpr t_type_control kReverberatorControls[] = {
    {"size", "Room size", "Set the room size"},
    {"decay", "Decay", "Set the decay time"},
    {"low_freq_cutoff", "Low Freq Damp", "Set the decay time at low frequencies"},
    {"cutoff", "High freq Damp", "Set the high frequency decay time"},
    {"diffusion", "Diffusion", "Set the diffusion"},
    {"mix", "Mix", "Set the ratio of Dry and Wet signal"},
};
constexpr const char* kReverberatorInlets[] = {"Input Left Signal", "Input Right Signal"};
constexpr const char* kReverberatorOutlets[] = {"Output Left Signal", "Output Right Signal"};
constexpr t_type_entry kReverberatorEntry = {
    .category = "Effects",
    .name = "Reverberator",
    .help =
        "{{\\b Reverberator} \\par A stereo room reverberation: inlet and outlet 1 are the left "
        "channel, 2 the right. \\par Room size (four positions) sets the lengths of the delay lines, "
        "Decay how long the room rings. Low Freq Damp and High freq Damp set the high-pass and "
        "low-pass filters in the feedback paths, which shorten the decay of the lowest and of the "
        "highest frequencies. Diffusion sets how soon the echoes blur into a smooth tail. \\par Mix "
        "goes from the dry input alone to the reverberation alone, at equal power. \\par The master "
        "chain of every instrument uses the same reverberation.\\par} ",
    .controls = kReverberatorControls,
    .inlets = kReverberatorInlets,
    .outlets = kReverberatorOutlets,
    .layout =
        "WIDTH 165\n"
        "WORD                 12, 19, 0, 0, 0, 1\n"
        "WORD                 21, 16, 0, 0, 0, 2\n"
        "WORD                 29, 16, 0, 0, 0, 3\n"
        "WORD                 37, 19, 0, 0, 0, 4\n"
        "DOT                  15, 29, 0, 0, 0\n"
        "DOT                  22, 25, 0, 0, 0\n"
        "DOT                  29, 25, 0, 0, 0\n"
        "DOT                  36, 29, 0, 0, 0\n"
        "MINI_CHICKEN_HEAD    15, 29, 0, 3, 1\n"
        "WORD                 21, 60, 0, 0, 0, size\n"
        "MEDIUM_BLUE_KNOB     55, 12, 0, 127, 2, 1\n"
        "WORD                 65, 60, 0, 0, 0, decay\n"
        "SMALL_BLACK_KNOB     15, 81, 0, 127, 3\n"
        "WORD                 9, 110, 0, 0, 0, low\n"
        "WORD                 73, 110, 0, 0, 0, damp\n"
        "SMALL_BLACK_KNOB     61, 81, 0, 127, 4\n"
        "WORD                 58, 110, 0, 0, 0, high\n"
        "WORD                 26, 110, 0, 0, 0, damp\n"
        "MEDIUM_BLUE_KNOB     103, 12, 0, 127, 5, 1\n"
        "WORD                 106, 60, 0, 0, 0, diffusion\n"
        "SMALL_BLACK_KNOB     107, 72, 0, 127, 6, 1\n"
        "WORD                 114, 110, 0, 0, 0, mix\n",
};

const t_type_record reverberator_type = {
    .name = "reverberator",
    .create = create_reverberator,
    .inputs = 2,
    .outputs = 2,
    .arguments = kStandardArguments,
    .slots = {.tick = reverberator_tick,
              .process = reverberator_process,
              .set_sample_rate = reverberator_set_sample_rate,
              .reset = reverberator_reset},
    .shared = shared_guard,
    .rows = kRows,
    .state = {.lead = 1, .width = 17, .after_read = after_read},
    .keeps_silence = true,
    .entry = &kReverberatorEntry,
};

namespace {

// Which numbers below the buffer size are composite, sieved at compile time:
// every length the network takes is below it, and each state read or rate
// change asks for ten of them (trial division was a hooked division and
// comparison at every step in the fuzzers' builds).
struct CompositeTable {
    bool of[kReverbBufferSize] = {};
    constexpr CompositeTable()
    {
        for (int i = 2; i * i < kReverbBufferSize; ++i)
            if (!of[i])
                for (int j = i * i; j < kReverbBufferSize; j += i)
                    of[j] = true;
    }
};
constexpr CompositeTable kComposite;

}  // namespace

int prime_floor(float x)
{
    int e = float_to_int(x);
    if (e < 0)
        e = 0;
    if (e < kReverbBufferSize) {
        while (e >= 4 && kComposite.of[e])
            --e;
        return e;
    }
    // Trial division upwards from the smallest divisor: most composites
    // show a small factor at once, and an even number needs no division.
    // A candidate is prime when nothing from 2 to its square root divides it.
    while (e >= 4) {
        bool prime = e % 2 != 0;
        for (int d = 3; prime && d <= e / d; d += 2)
            prime = e % d != 0;
        if (prime)
            break;
        --e;
    }
    return e;
}

void reverberator_update(t_module* m)
{
    t_reverberator* r = as_reverberator(m);
    if (r->buffers_used) {
        // Only the rings were written.
        memset(r->predelay, 0, static_cast<size_t>(r->predelay_mask + 1) * sizeof(float));
        for (float* line : r->line)
            memset(line, 0, static_cast<size_t>(r->line_mask + 1) * sizeof(float));
        r->buffers_used = 0;
    }
    const float s15 = static_cast<float>(std::pow(static_cast<double>(r->size_ratio), 1.5));
    compute_lengths(r);
    r->predelay_write = 2 * r->n_frames;
    r->tap_a = 2 * (r->n_frames - r->m_frames);
    r->tap_b = 0;
    for (int k = 0; k < kReverbLines; ++k) {
        r->write[k] = r->length[k];
        r->allpass_position[k] = r->length[k] - r->allpass_length[k];
        r->hp_state[k] = r->previous_out[k] = r->damp_state[k] = 0.0f;
    }
    r->read_position = 0;
    compute_gains(r, s15);
    compute_highpass(r);
    compute_damping(r);
}

t_module* create_reverberator(const char* text)
{
    return make_reverberator(text, true);
}

t_module* make_reverberator(const char* text, bool touch_buffers)
{
    const t_creation_fields c = creation_read(reverberator_type, text);
    if (!valid_rate(c.rate))
        return nullptr;
    t_reverberator* r = module_new<t_reverberator>(reverberator_type, c.name, 2, 2);
    if (!r)
        return nullptr;
    r->sample_rate = c.rate;

    r->decay.Init(0.4f, 4.2f, 1.0f);
    r->cutoff.Init(0.05f, 0.5f, 0.25f);
    r->low_freq_cutoff.Init(20.0f, 500.0f, 50.0f);
    r->diffusion.Init(-0.01f, -0.63f, -0.4f);
    r->size.Init(0.0f, 1.0f, 0.33f);
    r->mix.Init(0.0f, kHalfPi, kQuarterPi);
    r->size_ratio = 1.0f;

    const int length = ramp_length(c.rate);
    ramp_init(&r->dry, dry_of(r->mix.GetValue()), length);
    ramp_init(&r->wet, wet_of(r->mix.GetValue()), length);
    // The record is calloc's, its buffers already zero: marked used with
    // rings as large as the buffers, the first update below clears them
    // again only to write their pages through (a later rate may need more of
    // them than the first).
    r->line_mask = r->predelay_mask = kReverbMask;
    r->buffers_used = touch_buffers ? 1 : 0;
    r->bypassed = 0;
    r->fading_out = 0;

    // Two size messages, to the first quarter and back to the second: the
    // module starts at room size 1 with a fresh update and cleared buffers.
    t_message answer{};
    r->slots.get_parameter_message(r, kSize, &answer);
    for (int position : {0, 1}) {
        t_message size{};
        size.kind = message_int;
        size.index = kSize;
        size.value.i = position;
        r->slots.handle_message(r, &size);
    }
    return r;
}
