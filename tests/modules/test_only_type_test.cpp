// A module type that exists only in a test file pair (test_only_type.h):
// its record, with its catalogue entry, registered there, is all the system
// needs. The catalogue lists it under its entry's category, the module
// reference describes it, the MOM compiler builds it from text, voice clones
// of it render stage by stage, its state text round-trips, and the property
// table (type_properties_test.cpp) checks it with every other type.
#include "catalogue/module_catalogue.h"
#include "framework/kyt_queue.h"
#include "modules/analog/constant.h"
#include "synth/module_type.h"
#include "tests/modules/test_only_type.h"
#include "tools/corv-render/type_reference.h"
#include "catalogue/type_list.h"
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

// The repository a program with this type has: the catalogue's, which
// registers the type from its entry.
void register_types(CTypeRepository& repository)
{
    register_builtin_module_types(repository);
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

TEST(TestOnlyType, ListedByTheCatalogueFromItsEntryAndInTheReference)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    CModuleType* type = repository.FindModuleType("test_smoother");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetTypeRecord(), &test_smoother_type);
    EXPECT_STREQ(type->GetCategory()->GetName(), "Filters");
    EXPECT_STREQ(type->GetDisplayName(), "Test Smoother");
    ASSERT_EQ(type->GetInletCount(), 1);
    EXPECT_STREQ(type->GetInletName(0), "Input Signal");
    ASSERT_EQ(type->GetMessageCount(), 1);
    EXPECT_EQ(type->GetMessage(0)->GetId(), 1);   // the "amount" row's index
    EXPECT_NE(type->GetParsedLayout(), nullptr);
    // Last of its category: after every type of the catalogue's list.
    KYTCategoryUse* filters = type->GetCategory();
    EXPECT_EQ(filters->GetModuleType(static_cast<unsigned>(filters->GetModuleTypeCount() - 1)), type);

    std::ostringstream reference;
    ASSERT_TRUE(write_type_reference(repository, "test_smoother", reference));
    EXPECT_NE(reference.str().find("Test Smoother"), std::string::npos) << reference.str();
    EXPECT_NE(reference.str().find("Amount"), std::string::npos) << reference.str();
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
