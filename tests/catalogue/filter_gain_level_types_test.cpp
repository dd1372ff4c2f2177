// The filter, gain, vca, volume and In/Out families registered into a fresh
// repository: names in order, inlets, outlets, arguments, control entries,
// panel layouts that scan, and creators that build from the argument defaults.
#include "catalogue/module_catalogue.h"
#include "modules/module_support.h"
#include "synth/type_repository.h"

#include "catalogue/type_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the tests from a table: a row states the names and counts for one type, and a single loop
// compares them with the registered type, its scanned panel and a module built from its defaults.
// The other tests check what a row does not hold: category order, argument limits, control ids and
// single panel fields. They start by filling a local repository through the same three calls, so
// category positions agree between them. Layouts of related types are turned into text and
// compared as a whole.
void register_all(CTypeRepository& repository)
{
    register_catalogue_category(repository, "Filters");
    register_catalogue_category(repository, "Envelopes");
    register_catalogue_category(repository, "In/Out");
}

// The In/Out sub-categories in the list's order, and how many types they hold.
const char* const kInOutSubs[] = {"MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"};
// Sums the lists under the paths "In/Out/MIDI", "In/Out/Inputs" and so on. The total is built from
// the catalogue's lists, so types added there need no number changed here.
size_t in_out_type_count()
{
    size_t n = 0;
    for (const char* sub : kInOutSubs)
        n += catalogue_type_names(std::string("In/Out/") + sub).size();
    return n;
}

// Lists the types a category holds itself, without going down into sub-categories. For "In/Out"
// the tests therefore pass a sub-category.
std::vector<std::string> type_names(KYTCategoryUse* category)
{
    std::vector<std::string> names;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        names.push_back(category->GetModuleType(static_cast<unsigned>(i))->GetTypeName());
    return names;
}

// The creation text the interpreter writes from the arguments' defaults:
// integers "%d ", floats "%f ", then the instance name.
std::string default_creation_text(CModuleType* type)
{
    // Each number is written with a blank after it, so the name can simply be appended. With the
    // arguments catalogue_test.cpp expects for "adsr" the result is "44100 1024 0.100000 0.100000
    // 1.000000 0.100000 instance".
    std::string text;
    // Large enough for any finite float under "%f ": a sign, up to 39 digits, the point, six
    // decimals, the blank and the terminator make 49 characters.
    char word[64];
    for (int i = 0; i < type->GetArgumentCount(); ++i) {
        CParameter* p = type->GetArgument(static_cast<unsigned>(i));
        if (p->GetKind() == kParameterKindInt)
            std::snprintf(word, sizeof word, "%d ", p->GetIntDefault());
        else
            std::snprintf(word, sizeof word, "%f ", static_cast<double>(p->GetFloatDefault()));
        text += word;
    }
    return text + "instance";
}

// One row of the table below. The counts include the standard pair of arguments, so a type with 2
// arguments has no value of its own.
struct Expected {
    const char* name;
    const char* display;
    int inlets;
    int outlets;
    int arguments;
    int controls;
    int widgets;   // 0: no panel layout
};

// The gain rows follow a pattern: n inlets, n outlets, n controls and 2n widgets, but 3 arguments
// throughout, as one "Smooth" value serves the whole type. "level" has no outlet, and "sbandpass2"
// and "vca" have neither controls nor a panel.
const Expected kExpected[] = {
    {"vlowpass2", "VLowpass 2", 3, 1, 4, 5, 10},
    {"vhighpass2", "VHighpass 2", 3, 1, 4, 5, 10},
    {"vlowpass4", "VLowpass 4", 3, 1, 4, 5, 10},
    {"vbandpass2", "VBandpass 2", 3, 1, 4, 5, 10},
    {"sbandpass2", "SBandpass 2", 1, 1, 4, 0, 0},
    {"bandpass2", "Bandpass 2", 1, 1, 4, 2, 4},
    {"lowpass1", "Lowpass 1", 1, 1, 3, 1, 2},
    {"lowpass2", "Lowpass 2", 1, 1, 4, 2, 4},
    {"highpass1", "Highpass 1", 1, 1, 3, 1, 2},
    {"volume", "Volume", 1, 1, 3, 1, 27},
    {"slider", "Slider", 1, 1, 3, 1, 27},
    {"knob", "Knob", 1, 1, 3, 1, 14},
    {"lin_gain", "Lin Gain", 1, 1, 4, 1, 2},
    {"gain", "Gain", 1, 1, 3, 1, 2},
    {"gain2", "Gain2", 2, 2, 3, 2, 4},
    {"gain3", "Gain3", 3, 3, 3, 3, 6},
    {"gain4", "Gain4", 4, 4, 3, 4, 8},
    {"vca", "Vca", 2, 1, 2, 0, 0},
    {"level", "Level", 1, 0, 2, 0, 2},
};

// Every field of every widget, as text, for comparing layouts.
std::string describe(const t_panel_layout& layout)
{
    // The width goes on the first line and every widget on a line of its own, in panel order, so a
    // failed comparison points to the widget that differs.
    std::string text = std::to_string(layout.width) + "\n";
    for (const t_panel_widget& w : layout.widgets) {
        text += std::to_string(w.code) + " " + std::to_string(w.x) + " " + std::to_string(w.y) + " " +
                std::to_string(w.rangeMin) + " " + std::to_string(w.rangeMax) + " " +
                std::to_string(w.parameterIndex) + " " + w.name;
        // The brackets keep item borders visible: one item "a b" and two items "a" and "b" give
        // different texts.
        for (const std::string& item : w.items)
            text += " [" + item + "]";
        text += "\n";
    }
    return text;
}

}  // namespace

TEST(FilterGainLevelTypes, CategoriesAndOrder)
{
    CTypeRepository repository;
    register_all(repository);
    // Guards the reads by index that follow.
    ASSERT_EQ(repository.GetCategoryCount(), 3);
    EXPECT_STREQ(repository.GetCategoryAt(0)->GetName(), "Filters");
    EXPECT_STREQ(repository.GetCategoryAt(1)->GetName(), "Envelopes");
    EXPECT_EQ(type_names(repository.FindCategory("Filters")), catalogue_type_names("Filters"));
    EXPECT_EQ(type_names(repository.FindCategory("Envelopes")), catalogue_type_names("Envelopes"));
    KYTCategoryUse* in_out = repository.FindCategory("In/Out");
    ASSERT_NE(in_out, nullptr);
    // "In/Out" holds no type directly; its types sit one level down, in the six sub-categories.
    EXPECT_EQ(in_out->GetModuleTypeCount(), 0);
    ASSERT_EQ(in_out->GetSubCategoryCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(in_out->GetSubCategoryAt(static_cast<unsigned>(i))->GetName(), kInOutSubs[i]);
    // Index 2 is "Outputs" in kInOutSubs, whose order the loop above has just compared.
    EXPECT_EQ(type_names(in_out->GetSubCategoryAt(2)), catalogue_type_names("In/Out/Outputs"));
    EXPECT_EQ(type_names(in_out->GetSubCategoryAt(2)).front(), "level");   // level leads "Outputs"
    // The repository's total has to include the types in sub-categories, so those are added to the
    // two flat families.
    EXPECT_EQ(repository.GetModuleTypeCount(),
              static_cast<int>(type_names(repository.FindCategory("Filters")).size() +
                               type_names(repository.FindCategory("Envelopes")).size() + in_out_type_count()));
}

TEST(FilterGainLevelTypes, EveryTypeAsRegistered)
{
    CTypeRepository repository;
    register_all(repository);
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        CModuleType* type = repository.FindModuleType(e.name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->GetDisplayName(), e.display);
        EXPECT_STREQ(type->GetLabel(), e.display);
        EXPECT_EQ(std::string(type->GetHelpText()).rfind("{{\\b ", 0), 0u);
        EXPECT_EQ(type->GetInletCount(), e.inlets);
        EXPECT_EQ(type->GetOutletCount(), e.outlets);
        // Asserted because arguments 0 and 1 are read next; the defaults of the whole list later
        // form the creation text.
        ASSERT_EQ(type->GetArgumentCount(), e.arguments);
        EXPECT_STREQ(type->GetArgument(0)->GetName(), "Sampling Rate");
        EXPECT_EQ(type->GetArgument(0)->GetIntDefault(), 44100);
        EXPECT_STREQ(type->GetArgument(1)->GetName(), "Buffer Size");
        EXPECT_EQ(type->GetArgument(1)->GetIntMax(), 4096);
        EXPECT_EQ(type->GetMessageCount(), e.controls);
        if (e.widgets == 0) {
            EXPECT_EQ(type->GetPanelLayout(), nullptr);
        } else {
            const t_panel_layout* layout = type->GetParsedLayout();
            ASSERT_NE(layout, nullptr) << type->GetPanelLayout();
            EXPECT_EQ(layout->widgetCount, e.widgets);
            // Every control the panel drives names a control entry, but the
            // level meter's displays and the pink unity area.
            for (const t_panel_widget& w : layout->widgets) {
                // Index 0 marks widgets that drive nothing, such as labels. "level" is left out by
                // name because it registers no control entries at all, while its meter still
                // carries index 20.
                if (w.parameterIndex != 0 && w.code != 106 && std::string(e.name) != "level") {
                    EXPECT_NE(type->FindMessage(w.parameterIndex), nullptr) << w.parameterIndex;
                }
            }
        }
        ASSERT_NE(type->GetCreator(), nullptr);
        // The temporary string lives until the end of this statement, so the pointer from c_str()
        // is valid for the whole call.
        t_module* m = type->CreateModule(default_creation_text(type).c_str());
        ASSERT_NE(m, nullptr) << default_creation_text(type);
        // "slider" builds a module that calls itself "volume".
        EXPECT_STREQ(m->type_name, std::string(e.name) == "slider" ? "volume" : e.name);
        EXPECT_STREQ(m->name, "instance");
        EXPECT_EQ(m->n_inputs, e.inlets);
        EXPECT_EQ(m->n_outputs, e.outlets);
        // The module belongs to the test, and it is freed before the loop builds the next one.
        module_free_tree(m);
    }
}

TEST(FilterGainLevelTypes, ArgumentsAndControls)
{
    CTypeRepository repository;
    register_all(repository);
    // Position 3, after sampling rate, buffer size and frequency.
    CParameter* resonance = repository.FindModuleType("lowpass2")->GetArgument(3);
    EXPECT_STREQ(resonance->GetName(), "Resonance");
    EXPECT_EQ(resonance->GetKind(), kParameterKindFloat);
    EXPECT_EQ(resonance->GetFloatMin(), 0.01f);
    EXPECT_EQ(resonance->GetFloatMax(), 20.0f);
    EXPECT_TRUE(resonance->GetFlag());
    // Limits are set per type even where the panels are alike: the resonance ends at 50 here and
    // at 20 for "lowpass2", although PanelFields finds the panels of the two identical.
    EXPECT_EQ(repository.FindModuleType("bandpass2")->GetArgument(3)->GetFloatMax(), 50.0f);
    EXPECT_STREQ(repository.FindModuleType("bandpass2")->GetArgument(2)->GetName(), "Center Frequency (Hz)");
    EXPECT_STREQ(repository.FindModuleType("lowpass2")->FindMessage(2)->GetHelpText(), "Set the Q-factor");
    EXPECT_EQ(repository.FindModuleType("vlowpass2")->GetArgument(3)->GetFloatMin(), 0.001f);
    EXPECT_EQ(repository.FindModuleType("vhighpass2")->GetArgument(3)->GetFloatMax(), 50.0f);
    EXPECT_EQ(repository.FindModuleType("vbandpass2")->GetArgument(3)->GetFloatMin(), 0.01f);
    EXPECT_STREQ(repository.FindModuleType("vbandpass2")->GetArgument(2)->GetName(), "Center Frequency (Hz)");
    EXPECT_STREQ(repository.FindModuleType("sbandpass2")->GetArgument(3)->GetName(), "Resonance");
    EXPECT_STREQ(repository.FindModuleType("vlowpass4")->GetOutletName(0), "Output Filtered Signal");
    EXPECT_STREQ(repository.FindModuleType("vlowpass4")->FindMessage(5)->GetHelpText(), "Inverts the modulation signal");
    EXPECT_STREQ(repository.FindModuleType("vbandpass2")->FindMessage(3)->GetHelpText(),
                 "Set the gain for the first frequency modulation");
    EXPECT_STREQ(repository.FindModuleType("vbandpass2")->GetInletName(2), "Center Frequency Modulation #2");
    EXPECT_STREQ(repository.FindModuleType("vlowpass2")->FindMessage(4)->GetName(), "Mod #2");

    CParameter* smooth = repository.FindModuleType("gain3")->GetArgument(2);
    EXPECT_STREQ(smooth->GetName(), "Smooth");
    EXPECT_EQ(smooth->GetKind(), kParameterKindInt);
    EXPECT_EQ(smooth->GetIntMax(), 1);
    CModuleType* gain2 = repository.FindModuleType("gain2");
    // The gain ids are odd numbers: gain #2 has id 3 and, below, gain #4 has id 7, which fits 2n -
    // 1.
    EXPECT_STREQ(gain2->FindMessage(3)->GetName(), "Gain #2");
    EXPECT_STREQ(gain2->FindMessage(3)->GetHelpText(), "set the gain #2");
    // Two controls are registered, yet 2 finds nothing, because the lookup goes by id and the ids
    // are 1 and 3. An id without an entry gives null.
    EXPECT_EQ(gain2->FindMessage(2), nullptr);
    EXPECT_STREQ(gain2->GetInletName(1), "Input Signal #2");
    EXPECT_STREQ(repository.FindModuleType("gain4")->FindMessage(7)->GetHelpText(), "Set the gain #4");
    EXPECT_STREQ(repository.FindModuleType("lin_gain")->GetArgument(2)->GetName(), "Min");
    EXPECT_EQ(repository.FindModuleType("lin_gain")->GetArgument(3)->GetFloatDefault(), 1.0f);
    EXPECT_STREQ(repository.FindModuleType("vca")->GetInletName(1), "Input Signal #2");
    // Both names lead to one creator and, by the next check, to the same panel text; the types
    // differ in name and display name.
    EXPECT_EQ(repository.FindModuleType("volume")->GetCreator(), repository.FindModuleType("slider")->GetCreator());
    EXPECT_STREQ(repository.FindModuleType("volume")->GetPanelLayout(),
                 repository.FindModuleType("slider")->GetPanelLayout());
}

TEST(FilterGainLevelTypes, PanelFields)
{
    CTypeRepository repository;
    register_all(repository);
    const t_panel_layout* level = repository.FindModuleType("level")->GetParsedLayout();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->width, 106);
    EXPECT_EQ(level->widgets[0].code, 84);   // VU_METER
    // The meter's index has no control entry behind it, which is why the loop in
    // EveryTypeAsRegistered passes over this type.
    EXPECT_EQ(level->widgets[0].parameterIndex, 20);
    EXPECT_EQ(level->widgets[1].items, std::vector<std::string>{"red"});

    const t_panel_layout* volume = repository.FindModuleType("volume")->GetParsedLayout();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->width, 72);
    EXPECT_EQ(volume->widgets[0].items, std::vector<std::string>{"120"});   // slider length
    // The -20 dB mark: a dark tick at 85, then minus 2 0 db ending at x 15.
    const t_panel_widget& minus = volume->widgets[17];
    EXPECT_EQ(minus.x, 0);
    // Three above the tick at 85. The mark is spread over widgets 17 to 20, so "db" is found at
    // index 20.
    EXPECT_EQ(minus.y, 82);
    EXPECT_EQ(minus.items, std::vector<std::string>{"minus"});
    EXPECT_EQ(volume->widgets[20].x, 15);
    EXPECT_EQ(volume->widgets[20].items, std::vector<std::string>{"db"});

    const t_panel_layout* gain4 = repository.FindModuleType("gain4")->GetParsedLayout();
    ASSERT_NE(gain4, nullptr);
    // Widgets 3 and 7 are half the panel apart, four places in a list of eight; 7 lies 23 below 3,
    // at 128 against 105.
    EXPECT_EQ(gain4->widgets[3].y, 105);
    EXPECT_EQ(gain4->widgets[3].parameterIndex, 7);
    EXPECT_EQ(gain4->widgets[7].y, 128);

    // Siblings share their panels field by field.
    for (auto [a, b] : {std::pair{"lowpass1", "highpass1"}, std::pair{"lowpass2", "bandpass2"}}) {
        const t_panel_layout* x = repository.FindModuleType(a)->GetParsedLayout();
        const t_panel_layout* y = repository.FindModuleType(b)->GetParsedLayout();
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->width, 70);
        // Compares content, not pointers, so the siblings may keep separate layouts as long as the
        // fields agree.
        EXPECT_EQ(describe(*x), describe(*y));
    }
    for (const char* name : {"vhighpass2", "vlowpass4", "vbandpass2"}) {
        // "vlowpass2" is the reference for the other three, so equality with it also makes those
        // three equal to one another.
        const t_panel_layout* x = repository.FindModuleType("vlowpass2")->GetParsedLayout();
        const t_panel_layout* y = repository.FindModuleType(name)->GetParsedLayout();
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->width, 94);
        EXPECT_EQ(x->widgets[3].items, std::vector<std::string>{"1"});   // the bipolar mod1 knob
        EXPECT_EQ(describe(*x), describe(*y));
    }
}

TEST(FilterGainLevelTypes, RegisteringTwiceChangesNothing)
{
    CTypeRepository repository;
    register_all(repository);
    // Count and pointer are both taken before the second pass: the count shows that nothing was
    // added, the pointer that "lowpass2" is still the same object.
    const int count = repository.GetModuleTypeCount();
    CModuleType* lowpass2 = repository.FindModuleType("lowpass2");
    register_all(repository);
    EXPECT_EQ(repository.GetModuleTypeCount(), count);
    EXPECT_EQ(repository.FindModuleType("lowpass2"), lowpass2);
    EXPECT_EQ(type_names(repository.FindCategory("Filters")), catalogue_type_names("Filters"));
    // Sub-categories must be found again by name and not created anew; otherwise the count would
    // exceed six.
    EXPECT_EQ(repository.FindCategory("In/Out")->GetSubCategoryCount(), 6);
}
