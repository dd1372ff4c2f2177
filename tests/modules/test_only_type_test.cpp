// A module type that exists only in this file: its record, registered here,
// is all the system needs. The MOM compiler builds it from text, voice
// clones of it render stage by stage, its state text round-trips, and the
// property table (type_properties_test.cpp) checks it with every other type.
#include "catalogue/type_entry.h"
#include "framework/kyt_queue.h"
#include "modules/analog/constant.h"
#include "modules/module_support.h"
#include "modules/module_types.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "test_smoother": y moves towards the input by `amount` of the way each sample.
struct t_test_smoother : t_module {
    float sample_rate;
    float amount;   // 0..1
    float y;
};

t_test_smoother* smoother(t_module* m)
{
    return static_cast<t_test_smoother*>(m);
}

inline float smoother_step(t_test_smoother* s, float x)
{
    s->y = s->y + s->amount * (x - s->y);
    return s->y;
}

void smoother_tick(t_module* m)
{
    m->buffers[1].samples[0] = smoother_step(smoother(m), m->buffers[0].samples[0]);
}

void smoother_process(t_module* m, int n)
{
    for (int i = 0; i < n; ++i)
        m->buffers[1].samples[i] = smoother_step(smoother(m), m->buffers[0].samples[i]);
}

void smoother_reset(t_module* m)
{
    smoother(m)->y = 0.0f;
}

void apply_amount(t_module* m, const t_position& p)
{
    smoother(m)->amount = std::clamp(p.value, 0.0f, 127.0f) / 127.0f;
}

int report_amount(t_module* m)
{
    return static_cast<int>(smoother(m)->amount * 127.0f + 0.5f);
}

t_module* create_test_smoother(const char* text);

constexpr t_type_argument kArguments[] = {kSampleRateArgument, kBlockSizeArgument,
                                          float_argument("Amount", 0.5f, 0.0f, 1.0f, true)};
constexpr t_param_row kRows[] = {
    {1, "amount", apply_amount, report_amount, write_float<&t_test_smoother::amount>,
     read_float<&t_test_smoother::amount>},
};

const t_type_record test_smoother_type = {
    .name = "test_smoother",
    .create = create_test_smoother,
    .inputs = 1,
    .outputs = 1,
    .arguments = kArguments,
    .slots = {.tick = smoother_tick, .process = smoother_process, .reset = smoother_reset},
    .shared = shared_none,
    .rows = kRows,
    .state = {.width = 10},
    .keeps_silence = true,
};
const t_type_registration registration(test_smoother_type);

t_module* create_test_smoother(const char* text)
{
    float rate = 0.0f, amount = 0.0f;
    int block = 0;
    char name[kModuleNameSize] = "";
    if (creation_scan(text, "%f %d %f %63s", &rate, &block, &amount, name) != 4)
        return nullptr;
    auto* s = module_new<t_test_smoother>(test_smoother_type, name, 1, 1);
    if (!s)
        return nullptr;
    s->sample_rate = rate;
    s->amount = amount;
    return s;
}

// Four voices of a smoother, clones of the first, fed by one constant.
const char kInstrument[] =
    "module voice(1 in, 1 out)(float amount)\n"
    "{\n"
    "    test_smoother s(1)(44100, 1024, 0.25);\n"
    "    wire(in, 1, s, 1);\n"
    "    wire(s, 1, out, 1);\n"
    "}\n"
    "module main(0 in, 0 out)(test)\n"
    "{\n"
    "    constant src(0)(1, 1024, 0.75);\n"
    "    voice v1(1)(1.0);\n"
    "    voice v2(0)(1.0);\n"
    "    voice v3(0)(1.0);\n"
    "    voice v4(0)(1.0);\n"
    "    enslave(v1, v2);\n"
    "    enslave(v1, v3);\n"
    "    enslave(v1, v4);\n"
    "    wire(src, 1, v1, 1);\n"
    "    wire(src, 1, v2, 1);\n"
    "    wire(src, 1, v3, 1);\n"
    "    wire(src, 1, v4, 1);\n"
    "}\n";

// The repository a program with this type would have: the record registered
// in a category, its inlet and outlet named.
void register_types(CTypeRepository& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Test");
    for (const t_type_record* r : {&test_smoother_type, &constant_type}) {
        KYTModuleTypeFill* type = catalogue::add_type(category, *r);
        ASSERT_NE(type, nullptr);
        for (int k = 0; k < r->inputs; ++k)
            type->AddInlet("in");
        for (int k = 0; k < r->outputs; ++k)
            type->AddOutlet("out");
    }
}

struct Rendered {
    std::vector<float> samples;   // every voice's output, voice after voice, block after block
    int groups = 0;
    std::string state;
};

Rendered render(bool lockstep)
{
    CTypeRepository repository;
    register_types(repository);
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader(&gui);
    CorvSynth synth;
    CorvSynthBuildOptions options;
    options.log = [](const std::string&) {};
    options.alert_first_error = false;
    synth.SetBuildOptions(options);
    Rendered r;
    if (!synth.Initialize(kInstrument, repository, &gui, nullptr, 44100, nullptr, nullptr, nullptr)) {
        std::string errors;
        for (const std::string& line : synth.BuildErrors())
            errors += line;
        ADD_FAILURE() << errors;
        return r;
    }
    EXPECT_TRUE(synth.SetCloneLockstep(lockstep));
    r.groups = synth.LockstepGroups();
    std::vector<t_module*> voices;
    for (const char* v : {"v1", "v2", "v3", "v4"}) {
        voices.push_back(synth.FindModuleByPath({"test", v, "s"}));
        if (!voices.back()) {
            ADD_FAILURE() << "no smoother in " << v;
            return r;
        }
    }
    for (int block = 0; block < 8; ++block) {
        if (block == 3)   // through the master: the clones follow
            synth.SendPosition(voices[0]->index, 1, 100);
        synth.Render(nullptr, nullptr, 128, nullptr);
        for (t_module* m : voices)
            r.samples.insert(r.samples.end(), m->buffers[1].samples, m->buffers[1].samples + 128);
    }
    std::ostringstream state;
    synth.WriteState(1, state);
    r.state = state.str();
    std::istringstream back(r.state);
    synth.ReadState(1, back, false);
    std::ostringstream again;
    synth.WriteState(1, again);
    EXPECT_EQ(again.str(), r.state);
    synth.Release();
    t_message m;
    while (reader.Pop(m))
        if (m.kind == message_text_copy)
            free(m.value.text);
    return r;
}

TEST(TestOnlyType, RegisteredForThePropertyTable)
{
    EXPECT_EQ(module_type_find("test_smoother"), &test_smoother_type);
    const std::vector<const t_type_record*> all = module_type_records();
    EXPECT_NE(std::find(all.begin(), all.end(), &test_smoother_type), all.end());
}

TEST(TestOnlyType, CompiledFromTextRenderedInLockstepWithItsState)
{
    const Rendered listed = render(false);
    const Rendered lockstep = render(true);
    EXPECT_EQ(listed.groups, 0);
    EXPECT_EQ(lockstep.groups, 1);
    ASSERT_EQ(lockstep.samples.size(), 8u * 4 * 128);
    ASSERT_EQ(lockstep.samples.size(), listed.samples.size());
    EXPECT_EQ(std::memcmp(lockstep.samples.data(), listed.samples.data(), listed.samples.size() * sizeof(float)), 0);
    // The voices follow the constant: 0.75 (1 - 0.75^n) at a quarter a
    // sample, then 100/127 of the way.
    EXPECT_FLOAT_EQ(lockstep.samples[0], 0.1875f);
    EXPECT_NEAR(lockstep.samples[8 * 4 * 128 - 1], 0.75f, 1e-6f);
    // The committed smoother of the first voice writes its amount (100/127).
    EXPECT_NE(lockstep.state.find(" amount    0.787402\n"), std::string::npos) << lockstep.state;
}

}  // namespace
