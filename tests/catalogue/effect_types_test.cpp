// The "Effects" family of this build (the tube reverb, panpot, the delays,
// hold, inverter, the reverberator): its place among the categories, what each
// type registers, and creators that build from the creation texts the
// interpreter writes for them.
#include "catalogue/type_list.h"
#include "catalogue/module_catalogue.h"
#include "modular/module.h"
#include "modules/module_support.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the effect types from two sides: what their registration stores, and what their creators
// build. Each test fills a repository of its own, looks types up by name and compares texts,
// limits and panel rows with literals. Control entries are reached in two ways, by id through
// FindMessage and by position through GetMessage, and the ids come back as the parameter numbers
// in the panel rows. The last test feeds creation texts to the creators, compares port counts and
// names, and frees the modules it gets.
std::vector<std::string> type_names(KYTCategoryUse* category)
{
    std::vector<std::string> names;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        names.push_back(category->GetModuleType(static_cast<unsigned>(i))->GetTypeName());
    return names;
}

TEST(EffectTypes, CategoryBetweenEnvelopesAndInOutInFamilyOrder)
{
    CTypeRepository repository;
    // The order of these three calls is what the index checks below rely on: 0, 1 and 2 follow the
    // sequence of registration.
    register_catalogue_category(repository, "Envelopes");
    register_catalogue_category(repository, "Effects");
    register_catalogue_category(repository, "In/Out");
    ASSERT_EQ(repository.GetCategoryCount(), 3);
    EXPECT_STREQ(repository.GetCategoryAt(0)->GetName(), "Envelopes");
    EXPECT_STREQ(repository.GetCategoryAt(1)->GetName(), "Effects");
    EXPECT_STREQ(repository.GetCategoryAt(2)->GetName(), "In/Out");
    EXPECT_EQ(type_names(repository.FindCategory("Effects")),
              catalogue_type_names("Effects"));

    // The pointer is kept across the second registration. A count alone would not notice an old
    // type being replaced by a new one of the same name; comparing the pointers does.
    CModuleType* hold = repository.FindModuleType("hold");
    register_catalogue_category(repository, "Effects");   // taken names are skipped
    EXPECT_EQ(repository.FindCategory("Effects")->GetModuleTypeCount(),
              static_cast<int>(catalogue_type_names("Effects").size()));
    EXPECT_EQ(repository.FindModuleType("hold"), hold);
}

TEST(EffectTypes, PortsArgumentsControlsAndLayouts)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Effects");

    CModuleType* panpot = repository.FindModuleType("panpot");
    // Stops the test before the pointer is used. The same guard stands before the other types
    // whose details are read one after another.
    ASSERT_TRUE(panpot);
    EXPECT_STREQ(panpot->GetDisplayName(), "Panpot");
    EXPECT_STREQ(panpot->GetInletName(0), "Input signal");
    EXPECT_STREQ(panpot->GetInletName(1), "Input Modulation Signal");
    // The two blanks after "Left" are part of the name, as the comparison is exact.
    EXPECT_STREQ(panpot->GetOutletName(0), "Output Left  Signal");
    EXPECT_STREQ(panpot->GetOutletName(1), "Output Right Signal");
    // Four arguments: the sampling rate, the buffer size, then angle and range. An assertion is
    // used because positions 2 and 3 are read next.
    ASSERT_EQ(panpot->GetArgumentCount(), 4);
    EXPECT_STREQ(panpot->GetArgument(0)->GetName(), "Sampling Rate");
    EXPECT_STREQ(panpot->GetArgument(2)->GetName(), "Angle");
    EXPECT_EQ(panpot->GetArgument(2)->GetKind(), kParameterKindFloat);
    EXPECT_EQ(panpot->GetArgument(2)->GetFloatDefault(), 0.5f);
    EXPECT_EQ(panpot->GetArgument(2)->GetFloatMax(), 1.0f);
    // The flag is set for the type's own value, while the buffer size of "hold" below must have it
    // clear.
    EXPECT_TRUE(panpot->GetArgument(2)->GetFlag());
    EXPECT_STREQ(panpot->GetArgument(3)->GetName(), "Range");
    EXPECT_EQ(panpot->GetArgument(3)->GetFloatMax(), 0.5f);
    // The number is the entry's id, not its position: 1 is the pan and 2 the modulation amount.
    EXPECT_STREQ(panpot->FindMessage(1)->GetName(), "Pan");
    EXPECT_STREQ(panpot->FindMessage(2)->GetHelpText(), "Set the amount of modulation");
    // After the widget's name a row gives x, y, minimum, maximum and parameter, then extras. The
    // fifth number of the two knob rows is therefore the control id, 1 for pan and 2 for the
    // modulation, while the WORD rows carry 0 and drive nothing.
    EXPECT_STREQ(panpot->GetPanelLayout(),
                 "WIDTH 58\n"
                 "MEDIUM_BLUE_KNOB     0, 12, 0, 127, 1, 1\n"
                 "SMALL_BLACK_KNOB     6, 77, 0, 127, 2, 1\n"
                 "WORD                 12, 62, 0, 0, 0, pan\n"
                 "WORD                 11, 114, 0, 0, 0, mod\n");
    // The comparison above shows the text is as expected, this line that it also scans.
    EXPECT_TRUE(panpot->GetParsedLayout());

    CModuleType* hold = repository.FindModuleType("hold");
    ASSERT_TRUE(hold);
    EXPECT_STREQ(hold->GetDisplayName(), "Sample & Hold");
    // The heading spells out "and" where the display name has "&", so for this type the heading
    // can't be derived from the display name.
    EXPECT_NE(std::string(hold->GetHelpText()).find("{{\\b Sample and Hold}"), std::string::npos);
    EXPECT_STREQ(hold->GetInletName(0), "Input Trig Signal");
    EXPECT_STREQ(hold->GetInletName(1), "Input Signal");
    // With no sampling rate registered, the buffer size takes position 0, and the creation text
    // for "hold" in the last test starts with 1024.
    ASSERT_EQ(hold->GetArgumentCount(), 1);
    EXPECT_STREQ(hold->GetArgument(0)->GetName(), "Buffer Size");
    EXPECT_FALSE(hold->GetArgument(0)->GetFlag());
    EXPECT_STREQ(hold->FindMessage(1)->GetName(), "Hold");
    EXPECT_STREQ(hold->GetPanelLayout(), "WIDTH 58\nREC_ROUNDED_BUTTON   2, 54, 0, 1, 1\nWORD                 11, 77, 0, 1, 0, hold\n");
    EXPECT_TRUE(hold->GetParsedLayout());

    CModuleType* reverb = repository.FindModuleType("reverb");
    ASSERT_TRUE(reverb);
    EXPECT_STREQ(reverb->GetDisplayName(), "Tube Reverb");
    EXPECT_STREQ(reverb->GetLabel(), "Tube Reverb");
    EXPECT_NE(std::string(reverb->GetHelpText()).find("{{\\b Tube Reverb} \\par "), std::string::npos);
    EXPECT_STREQ(reverb->GetInletName(0), "Input Signal");
    EXPECT_STREQ(reverb->GetOutletName(0), "Output Signal");
    // Expected values for the six tube arguments, radius and length in turn. The literals carry
    // the f suffix so that they equal the stored floats exactly.
    const struct {
        const char* name;
        float value, min, max;
    } tubes[] = {{"Radius Tube 1 (m)", 0.01f, 0.001f, 1.0f}, {"Length Tube 1 (m)", 3.0f, 0.01f, 1000.0f},
                 {"Radius Tube 2 (m)", 0.01f, 0.001f, 1.0f}, {"Length Tube 2 (m)", 5.0f, 0.01f, 1000.0f},
                 {"Radius Tube 3 (m)", 0.01f, 0.001f, 1.0f}, {"Length Tube 3 (m)", 7.0f, 0.01f, 1000.0f}};
    // Two standard arguments and six for the tubes; the loop reads up to position 7 and relies on
    // this count.
    ASSERT_EQ(reverb->GetArgumentCount(), 8);
    EXPECT_STREQ(reverb->GetArgument(0)->GetName(), "Sampling Rate");
    EXPECT_STREQ(reverb->GetArgument(1)->GetName(), "Buffer Size");
    for (int k = 0; k < 6; ++k) {
        // Skips the two standard arguments. For k = 3 this is argument 5, "Length Tube 2 (m)",
        // with a default of 5.
        CParameter* a = reverb->GetArgument(2 + k);
        EXPECT_STREQ(a->GetName(), tubes[k].name);
        EXPECT_EQ(a->GetKind(), kParameterKindFloat);
        EXPECT_EQ(a->GetFloatDefault(), tubes[k].value);
        EXPECT_EQ(a->GetFloatMin(), tubes[k].min);
        EXPECT_EQ(a->GetFloatMax(), tubes[k].max);
        EXPECT_TRUE(a->GetFlag());
    }
    ASSERT_EQ(reverb->GetMessageCount(), 1);
    EXPECT_STREQ(reverb->FindMessage(1)->GetName(), "decay");
    EXPECT_STREQ(reverb->FindMessage(1)->GetHelpText(), "changes the damping coefficient");
    EXPECT_STREQ(reverb->GetPanelLayout(), "WIDTH 70\nMEDIUM_BLUE_KNOB     6, 30, 0, 127, 1\nWORD                 15, 70, 0, 1, 0, decay\n");
    EXPECT_TRUE(reverb->GetParsedLayout());

    CModuleType* inverter = repository.FindModuleType("inverter");
    ASSERT_TRUE(inverter);
    // No control entries and, further down, no panel text either: the panel is null and not an
    // empty string.
    EXPECT_EQ(inverter->GetMessageCount(), 0);
    EXPECT_EQ(inverter->GetInletCount(), 1);
    EXPECT_EQ(inverter->GetOutletCount(), 1);
    EXPECT_EQ(inverter->GetArgumentCount(), 2);
    EXPECT_EQ(inverter->GetPanelLayout(), nullptr);
}

TEST(EffectTypes, DelaysAndReverberator)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Effects");

    CModuleType* delay = repository.FindModuleType("delay");
    ASSERT_TRUE(delay);
    EXPECT_STREQ(delay->GetOutletName(0), "Ouput Signal");
    // Rate, buffer size, delay time and feedback, the same four numbers that open the creation
    // text "44100 1024 1.000000 0.300000 instance" in the last test.
    ASSERT_EQ(delay->GetArgumentCount(), 4);
    EXPECT_STREQ(delay->GetArgument(2)->GetName(), "Delay Time (s)");
    EXPECT_EQ(delay->GetArgument(2)->GetFloatMin(), 0.01f);
    EXPECT_EQ(delay->GetArgument(2)->GetFloatMax(), 1.5f);
    EXPECT_STREQ(delay->GetArgument(3)->GetName(), "Feedback");
    EXPECT_EQ(delay->GetArgument(3)->GetFloatDefault(), 0.3f);
    EXPECT_STREQ(delay->FindMessage(3)->GetName(), "On/Off");

    // The short names of the synchronised delays keep their trailing blank.
    CModuleType* sync = repository.FindModuleType("sync_delay");
    ASSERT_TRUE(sync);
    EXPECT_STREQ(sync->GetDisplayName(), "Sync Delay ");
    // The heading closes its brace right after "Delay", without the blank that ends the display
    // name, so the two texts differ by that one character.
    EXPECT_NE(std::string(sync->GetHelpText()).find("{{\\b Sync Delay} "), std::string::npos);
    EXPECT_STREQ(sync->GetInletName(0), "Sync Input");
    CModuleType* ping_pong = repository.FindModuleType("sync_ping_pong_delay");
    ASSERT_TRUE(ping_pong);
    EXPECT_STREQ(ping_pong->GetLabel(), "Sync Ping Pong Delay ");
    EXPECT_EQ(ping_pong->GetArgumentCount(), 2);
    // Control entries in registration order, ids from the rows.
    const int ids[] = {5, 1, 8, 4, 3, 6, 7};
    // Asserted first because the loop reads seven positions. GetMessage counts by position, so id
    // 5 is expected at 0 and id 1 at 1; id 2 does not occur.
    ASSERT_EQ(ping_pong->GetMessageCount(), 7);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(ping_pong->GetMessage(k)->GetId(), ids[k]) << k;

    // Both step selectors: 25 labels, maximum 24; the time selector 0 to 127.
    const std::string steps =
        "SMALL_LCD_TEXT_SELECTOR 16, 54, 0, 24, 1, "
        "\"1/41/2  14/3  28/3  3  4  5  6  7  8  9 10 12 13 14 15 16 20 24 28 32 48 64\", 3\n";
    const std::string sync_layout = sync->GetPanelLayout();
    // The quoted part packs its labels without separators, three characters to a label: 1/4, 1/2,
    // then 1 with two blanks before it, then 4/3. Its 75 characters make 25 labels, which matches
    // the range 0 to 24, and a lost blank would shift the labels after it.
    EXPECT_NE(sync_layout.find(steps), std::string::npos) << sync_layout;
    EXPECT_NE(sync_layout.find("SMALL_LCD_DECO3      11, 49, 0, 0, 0, \n"), std::string::npos) << sync_layout;
    const std::string ping_pong_layout = ping_pong->GetPanelLayout();
    EXPECT_NE(ping_pong_layout.find("20, 24, 0, 127, 5, \"  0  1  2"), std::string::npos);
    // The end of the time selector's labels. At three characters each, 126 and 127 touch, and they
    // close the run that began with 0, 1 and 2.
    EXPECT_NE(ping_pong_layout.find("126127\", 3\n"), std::string::npos);
    EXPECT_NE(ping_pong_layout.find("20, 24, 0, 24, 1, \"1/41/2"), std::string::npos);

    CModuleType* reverberator = repository.FindModuleType("reverberator");
    ASSERT_TRUE(reverberator);
    // The whole help text is compared as one string, joined from adjacent literals. A change of
    // wording in the catalogue has to be repeated here, including the blanks at the joints and at
    // the end.
    EXPECT_STREQ(reverberator->GetHelpText(),
                 "{{\\b Reverberator} \\par A stereo room reverberation: inlet and outlet 1 are the left channel, "
                 "2 the right. \\par Room size (four positions) sets the lengths of the delay lines, Decay how "
                 "long the room rings. Low Freq Damp and High freq Damp set the high-pass and low-pass filters in "
                 "the feedback paths, which shorten the decay of the lowest and of the highest frequencies. "
                 "Diffusion sets how soon the echoes blur into a smooth tail. \\par Mix goes from the dry input "
                 "alone to the reverberation alone, at equal power. \\par The master chain of every instrument "
                 "uses the same reverberation.\\par} ");
    EXPECT_STREQ(reverberator->FindMessage(4)->GetName(), "High freq Damp");
    const std::string layout = reverberator->GetPanelLayout();
    // Counts rows by their line ends, since the rows in the layouts spelled out above each close
    // with a newline.
    EXPECT_EQ(std::count(layout.begin(), layout.end(), '\n'), 23);
    // The range 0 to 3 gives the four positions that the help text promises for the room size.
    EXPECT_NE(layout.find("MINI_CHICKEN_HEAD    15, 29, 0, 3, 1\n"), std::string::npos);

    for (const char* name : {"delay", "static_delay", "sync_delay", "sync_ping_pong_delay", "reverberator"})
        EXPECT_TRUE(repository.FindModuleType(name)->GetParsedLayout()) << name;
}

TEST(EffectTypes, CreatorsBuildFromTheInterpretersTexts)
{
    // hold and inverter get the block size in first place; reverb and panpot
    // the standard rewrite followed by their own arguments.
    struct Case {
        // Registered name and creation text, followed by the port counts expected of the built
        // module. The name is used twice: to find the type and to compare with the module's own
        // type_name.
        const char* type;
        const char* text;
        int inputs, outputs;
    };
    // The numbers stand in argument order and the last word is the instance name. For "reverb"
    // they are rate, block size and three pairs of radius and length, eight in all, as many as the
    // type registers.
    const Case cases[] = {
        {"reverb", "44100 1024 0.010000 3.000000 0.010000 5.000000 0.010000 7.000000 instance", 1, 1},
        {"panpot", "44100 1024 0.500000 0.500000 instance", 2, 2},
        {"pick_up", "44100 1024 0.000000 1.000000 1.000000 1.000000 instance", 1, 1},
        {"hold", "1024 instance", 2, 1},
        {"inverter", "1024 1024 instance", 1, 1},
        {"delay", "44100 1024 1.000000 0.300000 instance", 1, 1},
        {"static_delay", "44100 1024 instance", 1, 1},
        {"sync_delay", "44100 1024 instance", 2, 1},
        {"sync_ping_pong_delay", "44100 1024 instance", 3, 2},
        {"reverberator", "44100 1024 instance", 2, 2},
    };
    CTypeRepository repository;
    register_catalogue_category(repository, "Effects");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        t_module* m = repository.FindModuleType(c.type)->CreateModule(c.text);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->n_inputs, c.inputs);
        EXPECT_EQ(m->n_outputs, c.outputs);
        EXPECT_STREQ(m->type_name, c.type);
        // The last word of the text must arrive as the module's name, which also shows that the
        // numbers before it were consumed as expected.
        EXPECT_STREQ(m->name, "instance");
        // The test owns what CreateModule returns. The checks since the null test are EXPECT ones,
        // which do not leave the function, so this line is reached even when one of them fails.
        module_free_tree(m);
    }
}

}  // namespace
