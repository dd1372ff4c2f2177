// "plus": the sum of n inputs.
#include "modules/analog/plus.h"

#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modules/analog/lane_kernels.h"
#include "modules/module_support.h"

#include <algorithm>
#include <istream>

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

// Input 1 plus a denormal guard offset, then inputs 2..n in order, in runs
// of up to a table's length that read the doubled guard view contiguously.
static void plus_process(t_module* m, int n)
{
    const int inputs = m->n_inputs;
    float* out = m->buffers[inputs].samples;
    float scratch[kDenormalGuardRunViewSize];
    const float* table = denormal_guard_run_view(scratch);
    int32_t guard = denormal_guard_load_index();
    const t_lane_isa isa = lane_isa();
    const auto sum = isa == t_lane_isa::avx512 ? guarded_sum_avx512
                     : isa == t_lane_isa::avx2 ? guarded_sum_avx2
                                               : guarded_sum_baseline;
    const float* x[kMaxModuleInputs];
    for (int start = 0; start < n; start += kDenormalGuardSize) {
        const int count = std::min(n - start, kDenormalGuardSize);
        const float* g = table + ((guard + 1) & kDenormalGuardMask);
        for (int k = 0; k < inputs; ++k)
            x[k] = m->buffers[k].samples + start;
        const int i = sum(x, inputs, g, out + start, count);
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

constexpr const char* kPlusInlets[] = {"plus input #1", "plus input #2"};
constexpr const char* kPlusOutlets[] = {"mix output"};
constexpr t_type_entry kPlusEntry = {
    .category = "Mixers",
    .name = "",
    .help = "{{\\b Plus} \\par The sum of its inputs (Number Of Inputs, 2 to 32), without gain. The "
            "catalogue offers it as Mix2 to Mix5.\\par} ",
    .inlets = kPlusInlets,
    .outlets = kPlusOutlets,
};

constexpr const char* kMixInlets[] = {"Input Signal #1", "Input Signal #2", "Input Signal #3", "Input Signal #4",
                                      "Input Signal #5"};
constexpr const char* kMixOutlets[] = {"signal output"};
// The entry of mix2 .. mix5: a sum of that many inputs.
#define MIX_ENTRY(N) \
    constexpr t_type_entry kMix##N##Entry = { \
        .category = "Mixers", \
        .name = "Mix" #N, \
        .help = "{{\\b Mix" #N "} \\par This module adds " #N " signals together, without relative gain " \
                "coefficients. \\par The output is the sum of the inputs. \\par There is no panel control.\\par} ", \
        .inlets = std::span<const char* const>(kMixInlets, N), \
        .outlets = kMixOutlets, \
    };
MIX_ENTRY(2)
MIX_ENTRY(3)
MIX_ENTRY(4)
MIX_ENTRY(5)
#undef MIX_ENTRY

constexpr const char* kPolymixerInlets[] = {"Input Polyphonic Signal"};
constexpr const char* kPolymixerOutlets[] = {"Output Signal"};
constexpr t_type_entry kPolymixerEntry = {
    .category = "Mixers",
    .name = "Polymixer",
    .help = "{{\\b Polymixer} \\par This module sums the outputs of the voices of a polyphonic patch. \\par "
            "It is always used with a polykey or a polyvkey module: the modules inserted between the "
            "keyboard and the polymixer form the polyphonic patch.\\par} ",
    .inlets = kPolymixerInlets,
    .outlets = kPolymixerOutlets,
    .voice_mixer = true,
};

// A catalogue name for create_plus with n inputs.
constexpr t_type_record mix_record(const char* name, int n, std::span<const t_type_argument> arguments,
                                   const t_type_entry& entry)
{
    return {.name = name,
            .type_name = "plus",
            .create = create_plus,
            .inputs = n,
            .outputs = 1,
            .arguments = arguments,
            .shared = shared_undeclared,
            .keeps_silence = false,
            .entry = &entry};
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
    .entry = &kPlusEntry,
};
const t_type_record mix2_type = mix_record("mix2", 2, kMixArguments<2>, kMix2Entry);
const t_type_record mix3_type = mix_record("mix3", 3, kMixArguments<3>, kMix3Entry);
const t_type_record mix4_type = mix_record("mix4", 4, kMixArguments<4>, kMix4Entry);
const t_type_record mix5_type = mix_record("mix5", 5, kMixArguments<5>, kMix5Entry);
// One inlet that the voices of a polyphonic patch are wired to; the module
// has one input per voice.
const t_type_record polymixer_type = mix_record("polymixer", 1, kPolymixerArguments, kPolymixerEntry);

t_module* create_plus(const char* text)
{
    const t_creation_fields args = creation_read(plus_type, text);
    const float rate = args.rate;
    const int count = args.whole(2);
    const char* const name = args.name;
    if (count < 1 || count > kMaxModuleInputs)
        return nullptr;
    auto* p = module_new<t_plus>(plus_type, name, count, 1);
    if (!p)
        return nullptr;
    p->sample_rate = rate;
    return p;
}
