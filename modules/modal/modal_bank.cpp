// The resonator bank shared by the struck and the bowed modal resonators.
#include "modules/modal/modal_bank.h"

#include "framework/kyt_report.h"
#include "modular/denormal_guard.h"
#include "modules/module_support.h"
#include "modules/fast_math.h"

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace {

// Reduces the matrices of an object to a list of audible modes and runs each as a two-pole
// recursion, summing the outputs. modal_resonator_build selects the modes, then a design function
// turns pitch factor u and decay factor s into coefficients, and the bank functions apply them to
// the states y1 and y2. Both designs write the same a1 and a2, so the latest one is in force, but
// each has its own input gain. A design must run after the build, as the gains start at zero. The
// remaining functions convert between control positions and parameters.
constexpr int kLanes = 8;              // modes per step of the recursion
// Must match the number of pointers listed in modal_modes_alloc, as it sizes their common storage.
constexpr int kModeVectors = 10;

double shape(const t_modal_data* data, int point, int mode)
{
    return data->shapes[static_cast<size_t>(point) * data->n + mode];
}

// Entry (i, i) of X^T (A X), with A X formed in full (every entry of the
// product summed in index order).
bool modal_diagonal(const t_modal_data* data, const double* a, double* out)
{
    const int n = data->n;
    // The matrix need not be diagonal in the modes; only the diagonal of the result is kept, and
    // the full product is dropped again.
    double* ax = matrix_multiply(a, data->shapes, n);
    if (!ax)
        return false;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < n; ++k)
            s += shape(data, k, i) * ax[static_cast<size_t>(k) * n + i];
        out[i] = s;
    }
    free(ax);
    return true;
}

// 2 tan(theta/2) / theta rounded to single precision: the pre-warping of the
// bilinear design. Its limit 1 at theta = 0 (a pitch factor that underflowed)
// keeps the coefficients finite.
float prewarp(float theta)
{
    if (theta == 0.0f)
        return 1.0f;
    // The factor grows with the angle: theta = 1 gives about 1.093. Multiplied by theta it yields
    // 2 tan(theta/2), which the bilinear transform maps back to exactly theta.
    return static_cast<float>(2.0 * std::tan(theta / 2.0) / theta);
}

// One sample of `active` recursions with input difference e and the guard
// offsets g[0 ..]; the outputs summed in mode order. GCC honours restrict on
// parameters only, so the arrays come in as parameters.
template <bool Bowed>
inline float bank_sample(int active, float e, const float* __restrict g, const float* __restrict b,
                         const float* __restrict a1, const float* __restrict a2, float* __restrict y1,
                         float* __restrict y2)
{
    float sum = 0.0f;
    for (int j = 0; j < active; ++j) {
        // Both forms compute e b - a1 y1 - a2 y2 + g and differ only in the order of the
        // additions. Float sums depend on that order, so regrouping either one changes its low
        // bits.
        const float y = Bowed ? ((e * b[j] - y1[j] * a1[j]) - y2[j] * a2[j]) + g[j]
                              : (g[j] - y2[j] * a2[j]) + (e * b[j] - y1[j] * a1[j]);
        // y2 has to take the old y1 before y1 is overwritten.
        y2[j] = y1[j];
        y1[j] = y;
        sum += y;
    }
    return sum;
}

template <bool Bowed>
float bank_step(t_modal_modes& m, float e, const float* g)
{
    return bank_sample<Bowed>(m.active, e, g, m.b_block, m.a1, m.a2, m.y1, m.y2);
}

// n samples of the struck bank; the guard offsets of sample k start at
// guard[next + k active] (modulo the table).
void struck_block(int active, int n, const float* __restrict e, float* __restrict sums,
                  const float* __restrict guard, int32_t& next, const float* __restrict b,
                  const float* __restrict a1, const float* __restrict a2, float* __restrict y1,
                  float* __restrict y2)
{
    int32_t g = next;
    for (int k = 0; k < n; ++k) {
        sums[k] = bank_sample<false>(active, e[k], guard + g, b, a1, a2, y1, y2);
        // Only the start index is wrapped. The reads of one sample run on for `active` entries
        // from there, past the end of a single table, so the guard must be the repeated copy made
        // by modal_guard_snapshot.
        g = (g + active) & kDenormalGuardMask;
    }
    next = g;
}

}  // namespace

bool modal_reduce(const t_modal_data* data, t_modal_reduction* r)
{
    const int n = data->n;
    r->n = n;
    // All three pointers are assigned before the first test, so the cleanup below never frees an
    // unset one.
    r->m = create_vector(n);
    r->k = create_vector(n);
    r->c = create_vector(n);
    if (r->m && r->k && r->c && modal_diagonal(data, data->mass, r->m) && modal_diagonal(data, data->stiffness, r->k) &&
        modal_diagonal(data, data->damping, r->c))
        return true;
    modal_reduction_free(r);
    return false;
}

void modal_reduction_free(t_modal_reduction* r)
{
    free(r->m);
    free(r->k);
    free(r->c);
    r->m = r->k = r->c = nullptr;
}

float modal_coupling(const t_modal_data* data, int excitation, int pickup, int i)
{
    // The factor 1/3 is applied in double before rounding; modal_select_modes puts the same factor
    // into its threshold.
    return static_cast<float>(shape(data, excitation, i) * shape(data, pickup, i) * (1.0 / 3.0));
}

bool modal_modes_alloc(t_modal_modes* modes, int capacity)
{
    // Rounds up to a multiple of 8, so that a step of 8 modes stays inside its own vector:
    // capacity 50 gives a stride of 56 and 560 floats in all.
    const int stride = (capacity + kLanes - 1) / kLanes * kLanes;
    float* storage = create_float_vector(stride * kModeVectors);
    if (!storage)
        return false;
    modes->capacity = capacity;
    modes->kept = modes->active = 0;
    modes->storage = storage;
    float** vectors[kModeVectors] = {&modes->decay_per_sample, &modes->decay, &modes->omega_per_sample,
                                     &modes->mode_amplitude, &modes->b_block, &modes->b_sample,
                                     &modes->a1, &modes->a2, &modes->y1, &modes->y2};
    for (int v = 0; v < kModeVectors; ++v)
        *vectors[v] = storage + static_cast<size_t>(v) * stride;
    return true;
}

void modal_modes_free(t_modal_modes* modes)
{
    // All vectors point into this one block, so it is the only thing to free.
    free(modes->storage);
    *modes = t_modal_modes{};
}

void modal_select_modes(t_modal_modes* modes, const t_modal_data* data, const t_modal_reduction& r, int excitation,
                        int pickup, float sample_rate)
{
    // The strongest product is sought over all modes first, because the threshold is relative to
    // it.
    float strongest = 0.0f;
    for (int i = 0; i < data->n; ++i) {
        const float product = static_cast<float>(shape(data, excitation, i) * shape(data, pickup, i));
        if (std::fabs(product) > strongest)
            strongest = std::fabs(product);
    }
    // A mode is kept above a thousandth of the strongest. With a strongest product of 0.9 the
    // threshold is 0.0003, so a product of 0.0006, amplitude 0.0002, is dropped. If every product
    // is 0, no amplitude exceeds the threshold and no mode is kept.
    const double threshold = static_cast<float>(strongest * 0.001) * (1.0 / 3.0);
    int kept = 0;
    for (int i = 0; i < data->n && kept < modes->capacity; ++i) {
        const float omega = modal_omega_per_sample(r.k[i], r.m[i], sample_rate);
        const float decay = modal_decay(r.c[i], r.m[i]);
        const float amplitude = modal_coupling(data, excitation, pickup, i);
        // The candidate is written to the next free slot at once; if it is refused, kept does not
        // move and the next candidate overwrites it. The loop's capacity test keeps that slot in
        // range, and when the bank is full the remaining modes are left out.
        modes->omega_per_sample[kept] = omega;
        modes->decay[kept] = decay;
        modes->decay_per_sample[kept] = decay / sample_rate;
        modes->mode_amplitude[kept] = amplitude;
        modes->y1[kept] = modes->y2[kept] = 0.0f;
        if (std::fabs(amplitude) > threshold && std::isfinite(omega) && std::isfinite(decay))
            ++kept;
    }
    modes->kept = modes->active = kept;
}

// Makes damping depend on frequency relative to the lowest kept mode. At four times omega0 the
// root is 2, so damp_freq = 1 doubles the decay, 0 leaves it alone and -1 halves it. theta
// includes the pitch factor, so a higher pitch shifts the decay of every mode, the lowest
// included.
float modal_decay_factor(float theta, float omega0, float damp_freq)
{
    const float root = std::sqrt(theta / omega0);
    return fast_exp2((root - 1.0f) * damp_freq);
}

namespace {

// Calls design(j, theta, decay factor) for the kept modes from the first one
// while their shifted angle stays below the limit; the first one above it
// and all later ones fall silent (active = its index).
template <class Design>
void design_modes(t_modal_resonator* r, float u, Design design)
{
    t_modal_modes& m = r->modes;
    // Starts again from kept on every design, so modes silenced by a high pitch return when it
    // falls. Their y1 and y2 stay as they were in the meantime.
    m.active = m.kept;
    for (int j = 0; j < m.active; ++j) {
        const float theta = u * m.omega_per_sample[j];
        // Stopping at the first mode above the limit relies on the modes being in ascending
        // frequency.
        if (theta > kModalThetaMax) {
            m.active = j;
            break;
        }
        design(j, theta, modal_decay_factor(theta, m.omega_per_sample[0], r->damp_freq));
    }
}

}  // namespace

// Applies the bilinear transform to s^2 + 2 c s + w, with c the decay and w the squared pre-warped
// angle per sample. For theta = 0.1 and c = 0.001, a1 is about -1.988 and a2 about 0.998.
void modal_design_block(t_modal_resonator* r, float u, float s, bool bowed)
{
    t_modal_modes& m = r->modes;
    design_modes(r, u, [&](int j, float theta, float d) {
        const float p = prewarp(theta);
        // The product is held in double until c is formed, so rounding to float happens once.
        const double p4 = static_cast<double>(d) * p * p * p * p;
        const float c = static_cast<float>(p4 * (m.decay_per_sample[j] * s));
        const float pt = p * theta;
        const float w = pt * pt;
        if (bowed) {
            const float den = 4.0f * c + (4.0f + w);
            // The bowed gain is also divided by the sample rate, which the struck gain is not, so
            // the two cannot be exchanged.
            m.b_block[j] = 2.0f * u * m.mode_amplitude[j] / (den * r->sample_rate);
            m.a1[j] = (w - 4.0f) * 2.0f / den;
            m.a2[j] = (4.0f + w - 4.0f * c) / den;
        } else {
            const float g = 1.0f / (4.0f * c + (4.0f + w));
            m.b_block[j] = 2.0f * u * m.mode_amplitude[j] * g;
            m.a1[j] = (w - 4.0f) * 2.0f * g;
            m.a2[j] = g * (4.0f + w - 4.0f * c);
        }
    });
}

void modal_design_sample(t_modal_resonator* r, float u, float s)
{
    t_modal_modes& m = r->modes;
    design_modes(r, u, [&](int j, float theta, float d) {
        // The pole radius is a power of two of the negative decay, so a positive decay keeps it
        // below 1 and the recursion stable. A decay of 0.001 per sample gives about 0.9993.
        const float radius = fast_exp2(-(d * s * m.decay_per_sample[j]));
        // Places the pole pair directly at angle theta, without pre-warping. The gain goes to
        // b_sample, while the bank functions in this file read b_block, so they do not go with
        // this design.
        m.b_sample[j] = std::sin(theta) * radius * m.mode_amplitude[j];
        m.a1[j] = std::cos(theta) * -2.0f * radius;
        m.a2[j] = radius * radius;
    });
}

float modal_bank_struck(t_modal_modes& modes, float e, const float* guard)
{
    return bank_step<false>(modes, e, guard);
}

float modal_bank_bowed(t_modal_modes& modes, float e, const float* guard)
{
    return bank_step<true>(modes, e, guard);
}

void modal_bank_struck_block(t_modal_modes& modes, const float* e, float* sums, int n, const float* guard_triple,
                             int32_t& guard_next)
{
    // States and guard index carry over, so with unchanged coefficients two calls of 32 samples
    // give the same result as one of 64.
    struck_block(modes.active, n, e, sums, guard_triple, guard_next, modes.b_block, modes.a1, modes.a2, modes.y1,
                 modes.y2);
}

int32_t modal_guard_snapshot(float* guard_triple)
{
    const int32_t next = denormal_guard_snapshot(guard_triple);
    // Each entry is copied from one table length earlier, so the table repeats up to the end and
    // reads can run over its edge without wrapping. The caller's array must hold kModalGuardTriple
    // floats.
    for (int k = kDenormalGuardSize; k < kModalGuardTriple; ++k)
        guard_triple[k] = guard_triple[k - kDenormalGuardSize];
    return next;
}

float modal_amplitude_law(float p)
{
    // The factor is 1/90: position 90 gives amplitude 1, position 45 gives 0.25.
    const float q = p * 0.011111111f;
    return q * q;
}

float modal_damping_law(float p)
{
    // Falls by a factor e every 14 positions: 1024 at 0, about 377 at 14 and about 0.12 at 127.
    return static_cast<float>(std::exp(-p * 0.07142857142857142) * 1024.0);
}

float modal_damp_freq_law(float p)
{
    // Position 32 is neutral: it gives 0, which makes modal_decay_factor 1 for every mode.
    // Position 0 gives -1.
    return static_cast<float>(p * 0.03125 - 1.0);
}

float modal_amp_freq_law(float p)
{
    // Position 64 gives 0, with half the slope of the damping law above.
    return static_cast<float>(p * 0.015625 - 1.0);
}

int modal_amplitude_position(float amplitude)
{
    return clamp_to_position(double_to_int(std::sqrt(static_cast<double>(amplitude)) * 90.0 + 0.5));
}

int modal_damping_position(float decay)
{
    // The constant is 1/1024, which undoes the scale of modal_damping_law before the logarithm;
    // 0.5 is added for rounding.
    return clamp_to_position(double_to_int(std::log(decay * 0.0009765625) * -14.0 + 0.5));
}

int modal_damp_freq_position(float damp_freq)
{
    return clamp_to_position(double_to_int((1.0 + damp_freq) * 32.0 + 0.5));
}

int modal_amp_freq_position(float amp_freq)
{
    return clamp_to_position(double_to_int((1.0 + amp_freq) * 64.0 + 0.5));
}

int modal_depth_position(float depth)
{
    return clamp_to_position(double_to_int(modulation_depth_position(depth)));
}

// Gives every mode the same decay, replacing those derived from the damping matrix. It covers kept
// and not active modes, so silenced ones have the new value when they return. The coefficients
// change only when a design next runs.
void modal_set_damping(t_modal_resonator* r, float d)
{
    t_modal_modes& m = r->modes;
    for (int j = 0; j < m.kept; ++j) {
        m.decay[j] = d;
        m.decay_per_sample[j] = d / r->sample_rate;
    }
    r->update = 1;
}

void modal_set_sample_rate(t_modal_resonator* r, int rate)
{
    if (rate < 1)
        return;
    // Angles per sample scale with the old rate over the new one: from 48000 to 96000 Hz, 0.1
    // becomes 0.05. The decay per second needs no change, and the selection of modes is not
    // repeated.
    const float ratio = r->sample_rate / static_cast<float>(rate);
    t_modal_modes& m = r->modes;
    for (int j = 0; j < m.kept; ++j) {
        m.omega_per_sample[j] *= ratio;
        m.decay_per_sample[j] *= ratio;
    }
    r->sample_rate = static_cast<float>(rate);
}

// Takes ownership of data and frees it on every path, refusals included, so the caller must not
// use it afterwards.
bool modal_resonator_build(t_modal_resonator* r, t_modal_data* data, float sample_rate, int capacity, int excitation,
                           int pickup, int extra)
{
    // data is tested first because the range checks of the two points read its n.
    bool ok = data && valid_rate(sample_rate) && capacity >= 1 && capacity <= kModalModesMax && excitation >= 0 &&
              excitation < data->n && pickup >= 0 && pickup < data->n;
    t_modal_reduction reduction;
    ok = ok && modal_reduce(data, &reduction);
    if (ok) {
        r->sample_rate = sample_rate;
        r->excitation_point = excitation;
        r->pickup_point = pickup;
        r->extra_point = extra;
        ok = modal_modes_alloc(&r->modes, capacity);
        if (ok)
            modal_select_modes(&r->modes, data, reduction, excitation, pickup, sample_rate);
        // Freed only inside this branch: after a refusal the reduction was never filled, and
        // modal_reduce cleans up after its own failure.
        modal_reduction_free(&reduction);
    }
    free_modal_data(data);
    return ok;
}

void modal_refuse_text_creation(const char* source, const char* type_name, const char* spec)
{
    // The instance name after the rate, the block size and five arguments.
    char name[kModuleNameSize] = "";
    creation_word(spec, 7, name);
    KytReportError(nullptr, source, __LINE__,
                   "%s: the modal data of a resonator are made by an object module (plate, membrane, beam, "
                   "marimba, string or their bowed forms); module %s cannot be created from text\n",
                   type_name, name);
}
