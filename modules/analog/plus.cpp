// "plus": the sum of n inputs.
#include "modules/analog/plus.h"

#include "modular/denormal_guard.h"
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

// Input 1 plus a denormal guard offset, then inputs 2..n in order. Summed
// one input at a time into a local run of samples (so the additions
// vectorise) and copied out at the end of each run, so an output wired back
// to one of the inputs still reads the old block.
static void plus_process(t_module* m, int n)
{
    constexpr int kRun = 256;
    const int inputs = m->n_inputs;
    const t_slot_buffer* in = m->buffers;
    float* out = m->buffers[inputs].samples;
    float scratch[kDenormalGuardSize];
    const float* table = denormal_guard_view(scratch);
    int32_t guard = denormal_guard_load_index();
    float sum[kRun];
    for (int start = 0; start < n; start += kRun) {
        const int count = n - start < kRun ? n - start : kRun;
        const float* first = in[0].samples + start;
        // The offsets in runs that read the table contiguously.
        for (int i = 0; i < count;) {
            const int32_t k = (guard + 1) & kDenormalGuardMask;
            const int run = std::min(count - i, static_cast<int>(kDenormalGuardSize - k));
            int j = 0;
#if defined(__SSE2__)
            for (; j + 4 <= run; j += 4)
                _mm_storeu_ps(sum + i + j, _mm_add_ps(_mm_loadu_ps(first + i + j), _mm_loadu_ps(table + k + j)));
#endif
            for (; j < run; ++j)
                sum[i + j] = first[i + j] + table[k + j];
            i += run;
            guard = k + run - 1;
        }
        // Eight samples at a time through every input, in input order.
        int i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= count; i += 8) {
            __m128 a = _mm_loadu_ps(sum + i), b = _mm_loadu_ps(sum + i + 4);
            for (int k = 1; k < inputs; ++k) {
                const float* x = in[k].samples + start + i;
                a = _mm_add_ps(a, _mm_loadu_ps(x));
                b = _mm_add_ps(b, _mm_loadu_ps(x + 4));
            }
            _mm_storeu_ps(sum + i, a);
            _mm_storeu_ps(sum + i + 4, b);
        }
#endif
        for (int k = 1; k < inputs; ++k) {
            const float* x = in[k].samples + start;
            for (int j = i; j < count; ++j)
                sum[j] += x[j];
        }
        std::copy(sum, sum + count, out + start);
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
