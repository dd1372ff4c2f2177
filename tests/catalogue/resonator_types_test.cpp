// The "Resonators" family of this build (tube, tube4): its place after the
// "Generators", what each type registers, and creators that build from the
// creation texts the interpreter writes for them.
#include "catalogue/generator_types.h"
#include "catalogue/resonator_types.h"
#include "modular/module.h"
#include "modular/module_tree.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


std::vector<std::string> describe(CModuleType* type)
{
    std::vector<std::string> out;
    for (int k = 0; k < type->GetArgumentCount(); ++k) {
        CParameter* a = type->GetArgument(k);
        char line[160];
        if (a->GetKind() == kParameterKindFloat)
            snprintf(line, sizeof line, "%s float %g %g %g %d", a->GetName(), static_cast<double>(a->GetFloatDefault()),
                     static_cast<double>(a->GetFloatMin()), static_cast<double>(a->GetFloatMax()), a->GetFlag() ? 1 : 0);
        else
            snprintf(line, sizeof line, "%s int %d %d %d %d", a->GetName(), a->GetIntDefault(), a->GetIntMin(),
                     a->GetIntMax(), a->GetFlag() ? 1 : 0);
        out.push_back(line);
    }
    return out;
}

const char kTubePanel[] = "WIDTH 70\n"
                          "MEDIUM_BLUE_KNOB     6, 30, 0, 127, 1\n"
                          "WORD                 15, 70, 0, 1, 0, decay\n";

}  // namespace

TEST(ResonatorTypes, AfterTheGeneratorsInOrder)
{
    CTypeRepository repository;
    register_generator_types(repository);
    register_resonator_types(repository);
    ASSERT_EQ(repository.GetCategoryCount(), 2);
    EXPECT_STREQ(repository.GetCategoryAt(1)->GetName(), "Resonators");
    CCategory* resonators = repository.FindCategory("Resonators");
    ASSERT_EQ(resonators->GetModuleTypeCount(), 2);
    EXPECT_STREQ(resonators->GetModuleType(0)->GetTypeName(), "tube");
    EXPECT_STREQ(resonators->GetModuleType(1)->GetTypeName(), "tube4");
    CModuleType* tube = repository.FindModuleType("tube");
    register_resonator_types(repository);   // taken names are skipped
    EXPECT_EQ(resonators->GetModuleTypeCount(), 2);
    EXPECT_EQ(repository.FindModuleType("tube"), tube);
}

TEST(ResonatorTypes, WhatEachRegisters)
{
    CTypeRepository repository;
    register_resonator_types(repository);
    using Names = std::vector<std::string>;
    const Names pair = {"Sampling Rate int 44100 4000 44100 0", "Buffer Size int 1024 256 4096 0"};
    Names tube_args = pair;
    for (const char* a : {"Radius (m) float 0.01 0.0001 1 1", "Length (m) float 1 0.01 1000 1", "Ending Type int 1 0 1 1"})
        tube_args.push_back(a);
    Names tube4_args = pair;
    for (const char* a :
         {"Radius Tube 1 (m) float 0.01 0.001 1 1", "Length Tube 1 (m) float 0.5 0.1 1000 1",
          "Radius Tube 2 (m) float 0.01 0.001 1 1", "Length Tube 2 (m) float 0.5 0.01 1000 1",
          "Radius Tube 3 (m) float 0.01 0.001 1 1", "Length Tube 3 (m) float 0.5 0.01 1000 1",
          "Radius Tube 4 (m) float 0.01 0.001 1 1", "Length Tube 4 (m) float 0.5 0.01 1000 1", "Ending Type int 1 0 1 1"})
        tube4_args.push_back(a);
    const struct {
        const char* type;
        const char* name;
        const Names& arguments;
    } cases[] = {{"tube", "Tube", tube_args}, {"tube4", "Tube4", tube4_args}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CModuleType* t = repository.FindModuleType(c.type);
        ASSERT_TRUE(t);
        EXPECT_STREQ(t->GetDisplayName(), c.name);
        EXPECT_STREQ(t->GetLabel(), c.name);
        EXPECT_EQ(std::string(t->GetHelpText()).rfind(std::string("{{\\b ") + c.name + "} \\par ", 0), 0u);
        ASSERT_EQ(t->GetInletCount(), 1);
        EXPECT_STREQ(t->GetInletName(0), "Input Signal");
        ASSERT_EQ(t->GetOutletCount(), 1);
        EXPECT_STREQ(t->GetOutletName(0), "Output Signal");
        EXPECT_EQ(describe(t), c.arguments);
        ASSERT_EQ(t->GetMessageCount(), 1);
        EXPECT_STREQ(t->FindMessage(1)->GetName(), "decay");
        EXPECT_STREQ(t->FindMessage(1)->GetHelpText(), "changes the damping coefficient in tubes");
        EXPECT_STREQ(t->GetPanelLayout(), kTubePanel);
        EXPECT_TRUE(t->GetParsedLayout());
    }
}

TEST(ResonatorTypes, CreatorsBuildFromTheInterpretersTexts)
{
    CTypeRepository repository;
    register_resonator_types(repository);
    const struct {
        const char* type;
        const char* text;
    } cases[] = {
        {"tube", "44100 1024 0.010000 1.000000 1 instance"},
        {"tube4", "44100 1024 0.010000 0.500000 0.010000 0.500000 0.010000 0.500000 0.010000 0.500000 0 instance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        t_module* m = repository.FindModuleType(c.type)->CreateModule(c.text);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->n_inputs, 1);
        EXPECT_EQ(m->n_outputs, 1);
        EXPECT_STREQ(m->type_name, c.type);
        EXPECT_STREQ(m->name, "instance");
        module_free_tree(m);
    }
}
