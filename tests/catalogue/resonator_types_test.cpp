// The "Resonators" category and the exciters as the repository holds them
// after registration: order, hidden engines, ports, arguments, controls,
// layouts, and the tubes and a plate made through their catalogue entries
// from the creation texts the interpreter writes for them.
#include "modular/module.h"
#include "modular/module_tree.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "synth/type_repository.h"

#include "catalogue/module_catalogue.h"
#include "catalogue/type_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Lists the names by position, so comparing the result with another list checks order and count as
// well as content.
Names type_names(KYTCategoryUse* category)
{
    Names names;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        names.push_back(category->GetModuleType(static_cast<unsigned>(i))->GetTypeName());
    return names;
}

Names inlets(CModuleType* type)
{
    Names names;
    for (int i = 0; i < type->GetInletCount(); ++i)
        names.push_back(type->GetInletName(static_cast<unsigned>(i)));
    return names;
}

// Ids in the order the controls were registered, which need not be ascending; the expected lists
// in the tests keep that order.
std::vector<int> message_ids(CModuleType* type)
{
    std::vector<int> ids;
    for (int i = 0; i < type->GetMessageCount(); ++i)
        ids.push_back(type->GetMessage(static_cast<unsigned>(i))->GetId());
    return ids;
}

// Turns each argument into one line of name, kind, default, minimum, maximum and flag, for example
// "Buffer Size int 1024 256 4096 0". Whole argument lists can then be compared in one check that
// prints readable differences.
std::vector<std::string> describe(CModuleType* type)
{
    std::vector<std::string> out;
    for (int k = 0; k < type->GetArgumentCount(); ++k) {
        CParameter* a = type->GetArgument(k);
        char line[160];
        // The kind decides which getters are read; anything that is not a float is read as an int.
        // %g keeps six significant digits, so a float 0.01 prints as "0.01" and not with the
        // digits of its binary rounding.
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

// Compared character by character with the registered text, so the padding counts: the keyword
// fills 20 columns and one blank follows before the numbers.
const char kTubePanel[] = "WIDTH 70\n"
                          "MEDIUM_BLUE_KNOB     6, 30, 0, 127, 1\n"
                          "WORD                 15, 70, 0, 1, 0, decay\n";

// A type of the whole catalogue: the driver marks the hidden ones.
CModuleType* catalogue_type(const char* name)
{
    // Built on the first call and shared by the later ones, since the initialiser of a static
    // local runs once. The repository is not deleted, so the types returned stay valid until the
    // process ends.
    static CTypeRepository* whole = [] {
        auto* r = new CTypeRepository;
        register_builtin_module_types(*r);
        return r;
    }();
    return whole->FindModuleType(name);
}

// Every test starts with a fresh repository holding two categories. The order of registration is
// part of the setup: it puts "Resonators" at index 1, and "Generators" supplies the exciters that
// some of the tests look up.
struct Resonators : ::testing::Test {
    void SetUp() override
    {
        register_catalogue_category(repository, "Generators");
        register_catalogue_category(repository, "Resonators");
    }
    CModuleType* type(const char* name) { return repository.FindModuleType(name); }
    CTypeRepository repository;
};

// The types in each group share ports, control ids, panel width and widget count, so the tests
// loop over the names. The two multi-mode engines are left out because they have no ports and are
// hidden.
const char* const kStruck[] = {"string", "beam", "marimba", "membrane", "plate"};
const char* const kBowed[] = {"bowed_string", "bowed_beam", "bowed_marimba", "bowed_membrane", "bowed_plate"};

TEST_F(Resonators, OrderAfterTheGeneratorsWithHiddenEngines)
{
    ASSERT_EQ(repository.GetCategoryCount(), 2);
    EXPECT_STREQ(repository.GetCategoryAt(1)->GetName(), "Resonators");
    EXPECT_EQ(type_names(repository.GetCategoryAt(1)), catalogue_type_names("Resonators"));
    // The hidden mark is read from the whole catalogue, the port and argument counts from the
    // fixture's own repository. The two lookups return different objects for the same name.
    for (const char* name : {"multi_mode", "bowed_multi_mode"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(catalogue_type(name)->IsHidden());
        EXPECT_EQ(type(name)->GetInletCount(), 0);
        EXPECT_EQ(type(name)->GetOutletCount(), 0);
        EXPECT_EQ(type(name)->GetArgumentCount(), 0);
    }
    // The bowed engine keeps the struck one's 3, 4, 1 and 6 in the same relative order, with 7 and
    // 8 placed before 6 and 9 at the end.
    EXPECT_EQ(message_ids(type("multi_mode")), (std::vector<int>{3, 4, 1, 6}));
    EXPECT_EQ(message_ids(type("bowed_multi_mode")), (std::vector<int>{3, 4, 1, 7, 8, 6, 9}));
    EXPECT_STREQ(type("bowed_multi_mode")->GetDisplayName(), "Bowed Multi Mode");
    // A second registration adds nothing and keeps the types it has.
    CModuleType* tube = type("tube");
    register_catalogue_category(repository, "Resonators");
    EXPECT_EQ(type_names(repository.GetCategoryAt(1)), catalogue_type_names("Resonators"));
    EXPECT_EQ(type("tube"), tube);
}

// The fork and the noise damper: hidden, no controls of the fork, two of the
// damper, neither with a panel.
TEST_F(Resonators, HiddenForkAndNoiseDamper)
{
    CModuleType* fork = type("fork");
    CModuleType* damper = type("noise_damper");
    // Both pointers are checked together before any use, since everything below dereferences them.
    ASSERT_TRUE(fork && damper);
    EXPECT_TRUE(catalogue_type("fork")->IsHidden());
    EXPECT_TRUE(catalogue_type("noise_damper")->IsHidden());
    EXPECT_STREQ(fork->GetDisplayName(), "Fork");
    EXPECT_EQ(inlets(fork), (Names{"input damper signal", "input force signal", "input pitch signal",
                                   "input fine pitch signal", "input noise pitch signal"}));
    EXPECT_STREQ(fork->GetOutletName(0), "output signal");
    EXPECT_EQ(fork->GetMessageCount(), 0);
    EXPECT_EQ(fork->GetArgumentCount(), 2);
    EXPECT_STREQ(damper->GetDisplayName(), "Noise Damper");
    EXPECT_STREQ(damper->GetHelpText(), "{{\\b Noise Damper} \\par TODO. \\par} ");
    EXPECT_EQ(inlets(damper), (Names{"Trig Signal"}));
    EXPECT_STREQ(damper->GetOutletName(0), "Output signal");
    EXPECT_EQ(message_ids(damper), (std::vector<int>{1, 2}));
    EXPECT_EQ(damper->GetArgumentCount(), 4);
    // A type may report the lack of a panel as null or as an empty string; either passes. Null is
    // tested first, so the first character is read only from a real text.
    for (CModuleType* t : {fork, damper}) {
        const char* layout = t->GetPanelLayout();
        EXPECT_TRUE(!layout || !*layout);
    }
}

TEST_F(Resonators, ObjectsPortsControlsAndLayouts)
{
    for (const char* name : kStruck) {
        SCOPED_TRACE(name);
        CModuleType* t = type(name);
        EXPECT_FALSE(t->IsHidden());
        EXPECT_EQ(inlets(t), (Names{"Input Damper Signal", "Input Force Signal", "Input Pitch Signal"}));
        EXPECT_STREQ(t->GetOutletName(0), "Output Signal");
        EXPECT_EQ(message_ids(t), (std::vector<int>{3, 4, 1, 6}));
        // Asserted because the following lines read through the pointer; a panel text that failed
        // to parse would leave it null.
        ASSERT_TRUE(t->GetParsedLayout());
        EXPECT_EQ(t->GetParsedLayout()->width, 85);
        EXPECT_EQ(t->GetParsedLayout()->widgetCount, 8);
    }
    for (const char* name : kBowed) {
        SCOPED_TRACE(name);
        CModuleType* t = type(name);
        EXPECT_EQ(inlets(t), (Names{"Input Bow Velocity Signal", "Input Bow Force Signal", "Input Pitch Signal"}));
        EXPECT_EQ(message_ids(t), (std::vector<int>{3, 4, 1, 7, 8, 6, 9}));
        ASSERT_TRUE(t->GetParsedLayout());
        // The bowed panels are wider than the struck ones, 103 against 85, and carry six more
        // widgets.
        EXPECT_EQ(t->GetParsedLayout()->width, 103);
        EXPECT_EQ(t->GetParsedLayout()->widgetCount, 14);
    }
    ASSERT_TRUE(type("multi_mode")->GetParsedLayout());
    EXPECT_EQ(type("multi_mode")->GetParsedLayout()->widgetCount, 8);
    EXPECT_EQ(type("bowed_multi_mode")->GetParsedLayout()->widgetCount, 14);
    // The index here is a position, not an id: position 1 is the control with id 4, and position 0
    // the one with id 3, as the id lists above show.
    EXPECT_STREQ(type("plate")->GetMessage(1)->GetHelpText(), "set the augmentation of the damping versus frequency");
    EXPECT_STREQ(type("string")->GetMessage(0)->GetHelpText(), "Set the decay time");
}

TEST_F(Resonators, ArgumentsThatDifferBetweenTheBars)
{
    // The two names differ in the case of one letter, "Of" against "of". The comparison is case
    // sensitive, so making them alike would break one of these lines.
    EXPECT_STREQ(type("beam")->GetArgument(5)->GetName(), "Number Of Modes");
    EXPECT_STREQ(type("marimba")->GetArgument(5)->GetName(), "Number of Modes");
    // Exact float equality is intended: the expected values are float literals, so a default
    // stored from the same literal compares equal with no tolerance.
    EXPECT_EQ(type("beam")->GetArgument(2)->GetFloatDefault(), 1.2f);
    EXPECT_EQ(type("marimba")->GetArgument(6)->GetFloatDefault(), 0.3f);
    for (const char* name : {"bowed_beam", "bowed_marimba"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(type(name)->GetArgument(2)->GetFloatDefault(), 1.0f);
        EXPECT_EQ(type(name)->GetArgument(6)->GetFloatDefault(), 0.2f);
        EXPECT_EQ(type(name)->GetArgument(7)->GetFloatDefault(), 0.2f);
    }
}

TEST_F(Resonators, PlateFromItsDefaultsIsAStruckResonator)
{
    // The text holds the rate, the block size, nine numbers and then the instance name "p".
    t_module* m = type("plate")->CreateModule("44100 1024 1.2 1 261.62 10 25 0.3 0.25 0.3 0.25 p");
    ASSERT_TRUE(m);
    // The module reports the engine's name, not "plate": the catalogue entry builds the shared
    // struck engine. Its three inputs match the damper, force and pitch inlets that the plate type
    // declares, even though the multi_mode type itself declares none.
    EXPECT_STREQ(m->type_name, "multi_mode");
    EXPECT_EQ(m->n_inputs, 3);
    EXPECT_EQ(m->n_outputs, 1);
    module_free_tree(m);
}

TEST_F(Resonators, MalletIsAGeneratorWithTheExciterPanel)
{
    CModuleType* t = type("mallet");
    ASSERT_TRUE(t);
    // Checks the category through the type, because a lookup by name in the repository succeeds
    // whichever category holds it.
    EXPECT_STREQ(t->GetCategory()->GetName(), "Generators");
    EXPECT_EQ(inlets(t), (Names{"Trig Signal", "Stiffness Modulation Signal", "Inverse Stiffness Modulation Signal",
                                "Strength Modulation Signal"}));
    EXPECT_EQ(message_ids(t), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(t->GetParsedLayout());
    EXPECT_EQ(t->GetParsedLayout()->width, 100);
    EXPECT_EQ(t->GetParsedLayout()->widgetCount, 12);
    EXPECT_EQ(t->GetArgumentCount(), 4);
}

TEST_F(Resonators, PlectrumAndNoiseMalletShareTheExciterPanel)
{
    CModuleType* plectre = type("plectre");
    CModuleType* noisy = type("noise_mallet");
    ASSERT_TRUE(plectre && noisy);
    EXPECT_STREQ(plectre->GetDisplayName(), "Plectrum");
    // Equal text is what counts here, not a shared pointer. Changing the mallet's panel therefore
    // means changing this one with it.
    EXPECT_STREQ(plectre->GetPanelLayout(), type("mallet")->GetPanelLayout());
    EXPECT_EQ(inlets(plectre), inlets(type("mallet")));
    EXPECT_EQ(message_ids(plectre), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Without the third modulation knob and its label: eleven lines.
    EXPECT_EQ(noisy->GetParsedLayout()->widgetCount, 10);
    // Compared with the mallet, the inverse stiffness inlet is gone, and so is control 6.
    EXPECT_EQ(inlets(noisy), (Names{"Trig Signal", "Stiffness Modulation Signal", "Strength Modulation Signal"}));
    EXPECT_STREQ(noisy->GetOutletName(0), "Output signal");
    EXPECT_EQ(message_ids(noisy), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ResonatorTypes, WhatEachRegisters)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Resonators");
    using Names = std::vector<std::string>;
    // The two arguments both tube types begin with. Each expected list starts as a copy of this
    // one and has its own lines appended in registration order.
    const Names pair = {"Sampling Rate int 44100 4000 44100 0", "Buffer Size int 1024 256 4096 0"};
    Names tube_args = pair;
    for (const char* a : {"Radius (m) float 0.01 0.0001 1 1", "Length (m) float 1 0.01 1000 1", "Ending Type int 1 0 1 1"})
        tube_args.push_back(a);
    Names tube4_args = pair;
    // The limits are not the same for all four sections: the first length starts at 0.1, the other
    // three at 0.01. The radii start at 0.001, where the single tube allows 0.0001.
    for (const char* a :
         {"Radius Tube 1 (m) float 0.01 0.001 1 1", "Length Tube 1 (m) float 0.5 0.1 1000 1",
          "Radius Tube 2 (m) float 0.01 0.001 1 1", "Length Tube 2 (m) float 0.5 0.01 1000 1",
          "Radius Tube 3 (m) float 0.01 0.001 1 1", "Length Tube 3 (m) float 0.5 0.01 1000 1",
          "Radius Tube 4 (m) float 0.01 0.001 1 1", "Length Tube 4 (m) float 0.5 0.01 1000 1", "Ending Type int 1 0 1 1"})
        tube4_args.push_back(a);
    // The argument lists are held by reference, so the vectors above must outlive this table; they
    // are locals of the same test and do.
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
        // One comparison covers the number, order, names, kinds, defaults, ranges and flags of the
        // arguments.
        EXPECT_EQ(describe(t), c.arguments);
        ASSERT_EQ(t->GetMessageCount(), 1);
        // Looks the control up by its id, 1. By position the same control would be 0.
        EXPECT_STREQ(t->FindMessage(1)->GetName(), "decay");
        EXPECT_STREQ(t->FindMessage(1)->GetHelpText(), "changes the damping coefficient in tubes");
        EXPECT_STREQ(t->GetPanelLayout(), kTubePanel);
        EXPECT_TRUE(t->GetParsedLayout());
    }
}

TEST(ResonatorTypes, CreatorsBuildFromTheInterpretersTexts)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Resonators");
    // Each text follows the argument order of its type and ends with the instance name. For the
    // tube that is rate 44100, block 1024, radius 0.01, length 1 and ending type 1; tube4 has four
    // pairs of radius and length instead of one. The ending type is 1 in the first row and 0 in
    // the second, so both ends of its range are used.
    const struct {
        const char* type;
        const char* text;
    } cases[] = {
        {"tube", "44100 1024 0.010000 1.000000 1 instance"},
        {"tube4", "44100 1024 0.010000 0.500000 0.010000 0.500000 0.010000 0.500000 0.010000 0.500000 0 instance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Goes through the type's CreateModule instead of naming the creator, so the link between
        // catalogue entry and creator is tested as well.
        t_module* m = repository.FindModuleType(c.type)->CreateModule(c.text);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->n_inputs, 1);
        EXPECT_EQ(m->n_outputs, 1);
        // Unlike the plate, a tube reports the same name as its catalogue entry.
        EXPECT_STREQ(m->type_name, c.type);
        EXPECT_STREQ(m->name, "instance");
        // The test owns the module it made and has to release it on each pass of the loop.
        module_free_tree(m);
    }
}

}  // namespace
