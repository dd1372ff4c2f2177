// The mixer, routing and In/Out families registered into a
// fresh repository: names, categories, ports, arguments, controls, flags,
// panel layouts that scan, and creators that build matching modules.
#include "catalogue/module_catalogue.h"
#include "catalogue/type_list.h"
#include "modular/module.h"
#include "modules/module_support.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Registers category by category instead of running the driver, so hidden marks, which the driver
// sets, have to be tested on a repository filled by register_builtin_module_types.
void register_all(CTypeRepository& repository)
{
    register_catalogue_category(repository, "In/Out");
    register_catalogue_category(repository, "Mixers");
    register_catalogue_category(repository, "Routing");
    register_catalogue_category(repository, "Envelopes");
}

// Returns only the types held directly by the category, in registration order. Sub-categories are
// not entered: for "In/Out" the result would be empty although its six sub-categories hold types.
std::vector<std::string> type_names(KYTCategoryUse* category)
{
    std::vector<std::string> names;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        names.push_back(category->GetModuleType(static_cast<unsigned>(i))->GetTypeName());
    return names;
}

TEST(CatalogueFamilies, CategoriesAndOrder)
{
    // Calls the three registrations itself and leaves out "Envelopes", because the total at the
    // end is summed from these three categories alone.
    CTypeRepository repository;
    register_catalogue_category(repository, "In/Out");
    register_catalogue_category(repository, "Mixers");
    register_catalogue_category(repository, "Routing");

    CCategory* in_out = repository.FindCategory("In/Out");
    ASSERT_TRUE(in_out);
    EXPECT_EQ(in_out->GetModuleTypeCount(), 0);
    const char* subs[] = {"MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"};
    // Has to stop the test on a mismatch, since the loop below dereferences six sub-categories by
    // index.
    ASSERT_EQ(in_out->GetSubCategoryCount(), 6);
    size_t count = 0;
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_STREQ(in_out->GetSubCategoryAt(i)->GetName(), subs[i]);
        // The list addresses a sub-category by its path, for example "In/Out/MIDI", while the
        // repository object carries just the last part as its name.
        const std::vector<std::string> listed = catalogue_type_names(std::string("In/Out/") + subs[i]);
        EXPECT_EQ(type_names(in_out->GetSubCategoryAt(i)), listed) << subs[i];
        count += listed.size();
    }
    EXPECT_EQ(type_names(repository.FindCategory("Mixers")), catalogue_type_names("Mixers"));
    EXPECT_EQ(type_names(repository.FindCategory("Routing")), catalogue_type_names("Routing"));
    count += catalogue_type_names("Mixers").size() + catalogue_type_names("Routing").size();
    // Comparing the total with the summed lists also catches a type registered somewhere the
    // checks above do not look, such as in an extra category.
    EXPECT_EQ(repository.GetModuleTypeCount(), static_cast<int>(count));
}

TEST(CatalogueFamilies, RegisteringTwiceChangesNothing)
{
    CTypeRepository repository;
    register_all(repository);
    // The pointer is kept to show that the second run leaves the same object in place instead of
    // replacing it with an equal one.
    CModuleType* mix3 = repository.FindModuleType("mix3");
    const int count = repository.GetModuleTypeCount();
    register_all(repository);
    EXPECT_EQ(repository.GetModuleTypeCount(), count);
    EXPECT_EQ(repository.FindModuleType("mix3"), mix3);
    // Guards against ports being appended to an existing type: a second round of adding would
    // leave 6 inlets here.
    EXPECT_EQ(mix3->GetInletCount(), 3);
}

// Holds what the catalogue declares beside what the built module has, because the two can differ.
// The polyvkey row declares 3 outlets for one voice, and its module has 3 x 2 voices = 6 outputs;
// polymixer declares 1 inlet and its module has 2 inputs.
struct TypeCase {
    const char* name;
    int inlets, outlets, arguments, controls;
    bool layout;
    int module_inputs, module_outputs;   // of the module its creator builds from the defaults
};

// The creation text the interpreter would write for the defaults: integers
// with "%d ", floats with "%f ", then the instance name.
std::string default_creation_text(CModuleType* type)
{
    std::string text;
    // Large enough for any finite float: the longest has a sign, 39 digits, the point, 6 decimals
    // and the space, 48 characters in all.
    char buf[64];
    for (int i = 0; i < type->GetArgumentCount(); ++i) {
        CParameter* p = type->GetArgument(static_cast<unsigned>(i));
        // Every kind other than int is written as a float. For portamento, whose third argument
        // defaults to 0.1, the text therefore ends in "0.100000 instance".
        if (p->GetKind() == kParameterKindInt)
            snprintf(buf, sizeof buf, "%d ", p->GetIntDefault());
        else
            snprintf(buf, sizeof buf, "%f ", static_cast<double>(p->GetFloatDefault()));
        text += buf;
    }
    return text + "instance";
}

TEST(CatalogueFamilies, PortsArgumentsControlsLayoutsAndCreators)
{
    const TypeCase cases[] = {
        {"polyvkey", 0, 3, 5, 3, true, 0, 6},   // one voice's outlets; the default 2 voices
        {"polykey", 0, 2, 5, 2, true, 0, 4},
        {"keyboard", 0, 2, 4, 2, true, 0, 2},
        {"vkeyboard", 0, 3, 4, 3, true, 0, 3},
        {"damper", 0, 1, 3, 0, false, 0, 1},
        {"mod_wheel", 0, 1, 3, 0, false, 0, 1},
        {"breath_ctrl", 0, 1, 3, 0, false, 0, 1},
        {"pitch_wheel", 0, 1, 3, 0, false, 0, 1},
        {"after_touch", 0, 1, 3, 0, false, 0, 1},
        {"audio_in", 0, 1, 2, 0, false, 0, 1},
        {"stereo_audio_in", 0, 2, 2, 0, false, 0, 2},
        {"audio_out", 1, 0, 2, 1, true, 1, 0},
        {"stereo_audio_out", 2, 0, 2, 1, true, 2, 0},
        {"plus", 2, 1, 3, 0, false, 2, 1},
        {"mix2", 2, 1, 3, 0, false, 2, 1},
        {"mix3", 3, 1, 3, 0, false, 3, 1},
        {"mix4", 4, 1, 3, 0, false, 4, 1},
        {"mix5", 5, 1, 3, 0, false, 5, 1},
        {"polymixer", 1, 1, 3, 0, false, 2, 1},
        {"selector2", 2, 1, 3, 1, true, 2, 1},
        {"selector3", 3, 1, 3, 1, true, 3, 1},
        {"selector4", 4, 1, 3, 1, true, 4, 1},
        {"on_off", 1, 1, 2, 1, true, 1, 1},
        {"on_off2", 2, 2, 2, 2, true, 2, 2},
        {"on_off3", 3, 3, 2, 3, true, 3, 3},
        {"on_off4", 4, 4, 2, 4, true, 4, 4},
        {"portamento", 2, 1, 3, 2, true, 3, 1},   // the legato gate is an input the catalogue does not name
    };
    CTypeRepository repository;
    register_all(repository);
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModuleType* type = repository.FindModuleType(c.name);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->GetInletCount(), c.inlets);
        EXPECT_EQ(type->GetOutletCount(), c.outlets);
        EXPECT_EQ(type->GetArgumentCount(), c.arguments);
        EXPECT_EQ(type->GetMessageCount(), c.controls);
        // One flag drives both checks: a type without a panel must have neither text nor parsed
        // layout, and a type with one must have both.
        EXPECT_EQ(type->GetPanelLayout() != nullptr, c.layout);
        EXPECT_EQ(type->GetParsedLayout() != nullptr, c.layout);   // every layout given scans
        EXPECT_STREQ(type->GetArgument(0)->GetName(), "Sampling Rate");
        if (c.layout) {
            const t_panel_layout* layout = type->GetParsedLayout();
            // Every control but the lights (which have no entries) is named by a control entry.
            for (const t_panel_widget& w : layout->widgets) {
                // Index 0 belongs to widgets tied to no control, such as the WORD lines of
                // on_off3. LEDs are skipped because their indices, 5 to 7 in that panel, have no
                // control entry.
                if (w.parameterIndex > 0 && w.code != 27 /* LED */) {
                    EXPECT_TRUE(type->FindMessage(w.parameterIndex)) << "control " << w.parameterIndex;
                }
            }
        }
        const std::string text = default_creation_text(type);
        t_module* m = type->CreateModule(text.c_str());
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->n_inputs, c.module_inputs);
        EXPECT_EQ(m->n_outputs, c.module_outputs);
        // The name comes after all the numbers in the text, so this also checks that the creator
        // finds it behind the arguments.
        EXPECT_STREQ(m->name, "instance");
        // The test owns the module it had created and frees it before the next row.
        module_free_tree(m);
    }
}

TEST(CatalogueFamilies, RegisteredTextsAndFlags)
{
    CTypeRepository repository;
    register_all(repository);

    CModuleType* plus = repository.FindModuleType("plus");
    {
        // A second repository is needed because the one above was filled without the driver.
        CTypeRepository whole;   // the driver marks the list's hidden lines
        register_builtin_module_types(whole);
        EXPECT_TRUE(whole.FindModuleType("plus")->IsHidden());
    }
    EXPECT_STREQ(plus->GetDisplayName(), "");
    EXPECT_STREQ(plus->GetHelpText(), "{{\\b Plus} \\par The sum of its inputs (Number Of Inputs, 2 to 32), without "
                                      "gain. The catalogue offers it as Mix2 to Mix5.\\par} ");
    EXPECT_STREQ(plus->GetArgument(2)->GetName(), "Number Of Inputs");
    EXPECT_TRUE(plus->GetArgument(2)->GetFlag());
    EXPECT_EQ(plus->GetArgument(2)->GetIntMax(), 32);

    CModuleType* mix3 = repository.FindModuleType("mix3");
    EXPECT_FALSE(mix3->IsHidden());
    EXPECT_STREQ(mix3->GetInletName(2), "Input Signal #3");
    EXPECT_STREQ(mix3->GetOutletName(0), "signal output");
    CParameter* count = mix3->GetArgument(2);
    EXPECT_STREQ(count->GetName(), "Number of Input");
    // Default, minimum and maximum are all 3, which leaves no other input count in range, whereas
    // plus accepts up to 32.
    EXPECT_EQ(count->GetIntDefault(), 3);
    EXPECT_EQ(count->GetIntMin(), 3);
    EXPECT_EQ(count->GetIntMax(), 3);
    EXPECT_FALSE(count->GetFlag());

    CModuleType* poly = repository.FindModuleType("polymixer");
    EXPECT_TRUE(poly->GetAttribute4());
    EXPECT_STREQ(poly->GetArgument(2)->GetName(), "Number of Voices");
    EXPECT_FALSE(poly->GetArgument(2)->GetFlag());

    CModuleType* sel4 = repository.FindModuleType("selector4");
    EXPECT_STREQ(sel4->GetArgument(2)->GetName(), "Num Positon");
    EXPECT_EQ(sel4->GetArgument(2)->GetIntDefault(), 4);
    EXPECT_STREQ(sel4->FindMessage(1)->GetHelpText(), "Select between 4 entries");
    // The upper bound is one less than the number of entries: 4 entries give 3, as with positions
    // counted from 0.
    EXPECT_EQ(sel4->GetParsedLayout()->widgets[0].rangeMax, 3);

    CModuleType* on_off = repository.FindModuleType("on_off");
    EXPECT_STREQ(on_off->GetHelpText(), "{{\\b On/Off} \\par This module switch on or off its input (without click).\\par \\par} ");
    CModuleType* on_off3 = repository.FindModuleType("on_off3");
    // Pins the whole text, since the rows follow no even step: the buttons sit at 28, 60 and 89.
    // Each group is a button, its LED and a label, and the LED's index is the button's plus 4.
    EXPECT_STREQ(on_off3->GetPanelLayout(),
                 "WIDTH 68\n"
                 "CLEAR_SQUARE_BUTTON 9, 28, 0, 3, 1\nLED 29, 27, 0, 1, 5, red\nWORD 32, 39, 0, 0, 0, on\n"
                 "CLEAR_SQUARE_BUTTON 9, 60, 0, 3, 2\nLED 29, 59, 0, 1, 6, red\nWORD 32, 73, 0, 0, 0, on\n"
                 "CLEAR_SQUARE_BUTTON 9, 89, 0, 3, 3\nLED 29, 88, 0, 1, 7, red\nWORD 32, 102, 0, 0, 0, on\n");
    // FindMessage takes the control's own number, so 3 gives "#3", while inlet names are indexed
    // from 0, so 1 gives the second input.
    EXPECT_STREQ(on_off3->FindMessage(3)->GetName(), "On/Off #3");
    EXPECT_STREQ(on_off3->GetInletName(1), "input 2 signal");

    for (const char* poly : {"polykey", "polyvkey"}) {
        CModuleType* type = repository.FindModuleType(poly);
        EXPECT_TRUE(type->GetAttribute3()) << poly;
        EXPECT_STREQ(type->GetArgument(4)->GetName(), "Number of Voices");
        // The minimum of 2 matches the default of 2 voices behind the doubled output counts in the
        // table of the ports test.
        EXPECT_EQ(type->GetArgument(4)->GetIntMin(), 2);
        EXPECT_EQ(type->GetArgument(4)->GetIntMax(), 32);
    }
    EXPECT_FALSE(repository.FindModuleType("vkeyboard")->GetAttribute3());
    // The number 4 is an id and not a position: vkeyboard has just 3 controls.
    EXPECT_STREQ(repository.FindModuleType("vkeyboard")->FindMessage(4)->GetName(), "Velocity");
    CModuleType* keyboard = repository.FindModuleType("keyboard");
    EXPECT_STREQ(keyboard->GetArgument(1)->GetName(), "New MIDI Channel Handling");
    EXPECT_EQ(keyboard->GetArgument(2)->GetKind(), kParameterKindFloat);
    EXPECT_EQ(keyboard->GetArgument(2)->GetFloatMin(), -2.0f);
    EXPECT_EQ(keyboard->GetArgument(3)->GetIntMax(), 16);
    EXPECT_STREQ(keyboard->FindMessage(2)->GetHelpText(), "Stretches octaves");
    EXPECT_STREQ(repository.FindModuleType("after_touch")->GetDisplayName(), "After Touch");
    EXPECT_STREQ(repository.FindModuleType("mod_wheel")->GetDisplayName(), "Modulation Wheel");

    CModuleType* portamento = repository.FindModuleType("portamento");
    EXPECT_STREQ(repository.FindCategory("Envelopes")->GetName(), "Envelopes");
    EXPECT_EQ(portamento->GetArgument(2)->GetKind(), kParameterKindFloat);
    // Exact equality holds because both sides are floats rounded alike; the double literal 0.1
    // would compare unequal.
    EXPECT_EQ(portamento->GetArgument(2)->GetFloatDefault(), 0.1f);
    EXPECT_STREQ(portamento->FindMessage(2)->GetName(), "Glide");

    EXPECT_TRUE(repository.FindModuleType("audio_in")->GetAttribute6());
    EXPECT_TRUE(repository.FindModuleType("stereo_audio_in")->GetAttribute6());
    EXPECT_TRUE(repository.FindModuleType("audio_out")->GetAttribute5());
    EXPECT_STREQ(repository.FindModuleType("stereo_audio_out")->FindMessage(1)->GetHelpText(),
                 "Switch the stereo_audio_out");
}

}  // namespace

// "Logic" follows "In/Out" and precedes "Sequencers"; the sender sits in
// "In/Out" > "Sync".
TEST(CatalogueFamilies, LogicAndTheRecorderTrigger)
{
    CTypeRepository repository;
    // Needs the full driver run, because register_all adds neither "Logic" nor "Sequencers" and
    // the neighbours could not be compared.
    register_builtin_module_types(repository);
    std::vector<std::string> categories;
    for (int i = 0; i < repository.GetCategoryCount(); ++i)
        categories.push_back(repository.GetCategoryAt(static_cast<unsigned>(i))->GetName());
    // Gives the position in the category order; a name that is absent yields the size of the list.
    const auto at = [&](const char* name) { return std::find(categories.begin(), categories.end(), name) - categories.begin(); };
    EXPECT_EQ(at("Logic"), at("In/Out") + 1);
    EXPECT_EQ(at("Sequencers"), at("Logic") + 1);
    EXPECT_EQ(type_names(repository.FindCategory("Logic")),
              (std::vector<std::string>{"not", "and", "nand", "or", "nor", "xor", "less", "toggle"}));
    EXPECT_EQ(repository.FindModuleType("not")->GetInletCount(), 1);
    EXPECT_STREQ(repository.FindModuleType("toggle")->GetInletName(1), "Input Reset");
    EXPECT_EQ(type_names(repository.FindCategory("In/Out")->GetSubCategory("Sync")),
              (std::vector<std::string>{"master_sync_input", "master_recorder_trig"}));
    CModuleType* trig = repository.FindModuleType("master_recorder_trig");
    // One inlet and no outlet: the type takes a signal in and passes none on through a port.
    EXPECT_EQ(trig->GetInletCount(), 1);
    EXPECT_EQ(trig->GetOutletCount(), 0);
}
