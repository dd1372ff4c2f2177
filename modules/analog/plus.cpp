// "plus": the sum of n inputs.
#include "modules/analog/plus.h"

#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modules/module_support.h"

#include <algorithm>
#include <istream>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

static void plus_tick(t_module* m)
{
    float s = 0.0f;
    for (int k = 0; k < m->n_inputs; ++k)
        s += m->buffers[k].samples[0];
    m->buffers[m->n_inputs].samples[0] = s;
}

// One run of samples i..count-1 (count at most kDenormalGuardSize, so its
// guard offsets g lie one after another): input 1 plus the offset, then
// inputs 2..n in input order. Each sample's inputs are all read before its
// output is stored, so an output wired back to an input still reads the old
// block.
static void plus_tail(const float* const* x, int inputs, const float* g, float* out, int i, int count)
{
    for (; i < count; ++i) {
        float s = x[0][i] + g[i];
        for (int k = 1; k < inputs; ++k)
            s += x[k][i];
        out[i] = s;
    }
}

#if defined(__SSE2__)
// The run from sample 0, sixteen and then four samples at a time in SSE
// registers; returns the samples done.
static int plus_run_sse(const float* const* x, int inputs, const float* g, float* out, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128 s0 = _mm_add_ps(_mm_loadu_ps(x[0] + i), _mm_loadu_ps(g + i));
        __m128 s1 = _mm_add_ps(_mm_loadu_ps(x[0] + i + 4), _mm_loadu_ps(g + i + 4));
        __m128 s2 = _mm_add_ps(_mm_loadu_ps(x[0] + i + 8), _mm_loadu_ps(g + i + 8));
        __m128 s3 = _mm_add_ps(_mm_loadu_ps(x[0] + i + 12), _mm_loadu_ps(g + i + 12));
        for (int k = 1; k < inputs; ++k) {
            const float* p = x[k] + i;
            s0 = _mm_add_ps(s0, _mm_loadu_ps(p));
            s1 = _mm_add_ps(s1, _mm_loadu_ps(p + 4));
            s2 = _mm_add_ps(s2, _mm_loadu_ps(p + 8));
            s3 = _mm_add_ps(s3, _mm_loadu_ps(p + 12));
        }
        _mm_storeu_ps(out + i, s0);
        _mm_storeu_ps(out + i + 4, s1);
        _mm_storeu_ps(out + i + 8, s2);
        _mm_storeu_ps(out + i + 12, s3);
    }
    for (; i + 4 <= count; i += 4) {
        __m128 s = _mm_add_ps(_mm_loadu_ps(x[0] + i), _mm_loadu_ps(g + i));
        for (int k = 1; k < inputs; ++k)
            s = _mm_add_ps(s, _mm_loadu_ps(x[k] + i));
        _mm_storeu_ps(out + i, s);
    }
    return i;
}
#endif

#if defined(__x86_64__)
// The run from sample 0, 32 and then eight samples at a time in AVX2
// registers; only where lane_isa() says the processor has it.
__attribute__((target("avx2"))) static int plus_run_avx2(const float* const* x, int inputs, const float* g,
                                                          float* out, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256 s0 = _mm256_add_ps(_mm256_loadu_ps(x[0] + i), _mm256_loadu_ps(g + i));
        __m256 s1 = _mm256_add_ps(_mm256_loadu_ps(x[0] + i + 8), _mm256_loadu_ps(g + i + 8));
        __m256 s2 = _mm256_add_ps(_mm256_loadu_ps(x[0] + i + 16), _mm256_loadu_ps(g + i + 16));
        __m256 s3 = _mm256_add_ps(_mm256_loadu_ps(x[0] + i + 24), _mm256_loadu_ps(g + i + 24));
        for (int k = 1; k < inputs; ++k) {
            const float* p = x[k] + i;
            s0 = _mm256_add_ps(s0, _mm256_loadu_ps(p));
            s1 = _mm256_add_ps(s1, _mm256_loadu_ps(p + 8));
            s2 = _mm256_add_ps(s2, _mm256_loadu_ps(p + 16));
            s3 = _mm256_add_ps(s3, _mm256_loadu_ps(p + 24));
        }
        _mm256_storeu_ps(out + i, s0);
        _mm256_storeu_ps(out + i + 8, s1);
        _mm256_storeu_ps(out + i + 16, s2);
        _mm256_storeu_ps(out + i + 24, s3);
    }
    for (; i + 8 <= count; i += 8) {
        __m256 s = _mm256_add_ps(_mm256_loadu_ps(x[0] + i), _mm256_loadu_ps(g + i));
        for (int k = 1; k < inputs; ++k)
            s = _mm256_add_ps(s, _mm256_loadu_ps(x[k] + i));
        _mm256_storeu_ps(out + i, s);
    }
    return i;
}
#endif

// Input 1 plus a denormal guard offset, then inputs 2..n in order, in runs
// of up to a table's length that read the doubled guard view contiguously.
static void plus_process(t_module* m, int n)
{
    const int inputs = m->n_inputs;
    float* out = m->buffers[inputs].samples;
    float scratch[kDenormalGuardRunViewSize];
    const float* table = denormal_guard_run_view(scratch);
    int32_t guard = denormal_guard_load_index();
#if defined(__x86_64__)
    const bool avx2 = lane_isa() >= t_lane_isa::avx2;
#endif
    const float* x[kMaxModuleInputs];
    for (int start = 0; start < n; start += kDenormalGuardSize) {
        const int count = std::min(n - start, kDenormalGuardSize);
        const float* g = table + ((guard + 1) & kDenormalGuardMask);
        for (int k = 0; k < inputs; ++k)
            x[k] = m->buffers[k].samples + start;
        int i = 0;
#if defined(__x86_64__)
        if (avx2)
            i = plus_run_avx2(x, inputs, g, out + start, count);
        else
#endif
#if defined(__SSE2__)
            i = plus_run_sse(x, inputs, g, out + start, count);
#endif
        plus_tail(x, inputs, g, out + start, i, count);
        guard += count;
    }
    denormal_guard_store_index(guard);
}

namespace {

constexpr t_type_argument kPlusArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                              int_argument("Number Of Inputs", 2, 2, 32, true)};
template <int N>
constexpr t_type_argument kMixArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                             int_argument("Number of Input", N, N, N, false)};
constexpr t_type_argument kPolymixerArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                                   int_argument("Number of Voices", 2, 2, 32, false)};

// A catalogue name for create_plus with n inputs.
constexpr t_type_record mix_record(const char* name, int n, std::span<const t_type_argument> arguments)
{
    return {.name = name, .type_name = "plus", .create = create_plus, .inputs = n, .outputs = 1, .arguments = arguments};
}

}  // namespace

const t_type_record plus_type = {
    .name = "plus",
    .create = create_plus,
    .inputs = 2,
    .outputs = 1,
    .arguments = kPlusArguments,
    .slots = {.tick = plus_tick, .process = plus_process},
    .shared = shared_guard,
    .keeps_silence = true,
};
const t_type_record mix2_type = mix_record("mix2", 2, kMixArguments<2>);
const t_type_record mix3_type = mix_record("mix3", 3, kMixArguments<3>);
const t_type_record mix4_type = mix_record("mix4", 4, kMixArguments<4>);
const t_type_record mix5_type = mix_record("mix5", 5, kMixArguments<5>);
// One inlet that the voices of a polyphonic patch are wired to; the module
// has one input per voice.
const t_type_record polymixer_type = mix_record("polymixer", 1, kPolymixerArguments);

t_module* create_plus(const char* text)
{
    float rate = 0.0f;
    int block = 0, count = 0;
    char name[kModuleNameSize] = "";
    creation_scan(text, "%f %d %d %63s", &rate, &block, &count, name);
    if (count < 1 || count > kMaxModuleInputs)
        return nullptr;
    auto* p = module_new<t_plus>(plus_type, name, count, 1);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    return p;
}
