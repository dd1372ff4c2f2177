/*
 * Checks the answers that module types give about their pins, pictures, names, help texts and
 * parameters, both for types that wrap a repository entry and for sub-patch types that carry their
 * own pins. A wrapped type is built on a CModuleType pointer, so the repository has to be filled
 * before the lookup and is declared ahead of the wrappers. A sub-patch type starts from the counts
 * given to its constructor, and later count changes carry through to its offsets, help texts and
 * picture. Its text form is written to and read from string streams, with the counts applied
 * before the help texts that depend on them.
 */
#include "builder/meta_type.h"

#include "builder/section_reader.h"
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Steps = std::vector<int16_t>;

// A sub-patch type with no name, only its pins.
UserMetaType Shape(int inputs, int outputs) { return UserMetaType("shape", "", inputs, outputs, 0); }

// A repository type made by hand.
CModuleType* AddType(CTypeRepository& repository, const char* name, int inlets, int outlets)
{
    auto* type = static_cast<CModuleType*>(repository.GetCategory("Test")->CreateModuleType(name));
    for (int i = 0; i < inlets; ++i)
        type->AddInlet(("in " + std::to_string(i)).c_str());
    for (int i = 0; i < outlets; ++i)
        type->AddOutlet(("out " + std::to_string(i)).c_str());
    return type;
}

}  // namespace

TEST(MetaTypePins, StepsFollowTheCountsAndTheShorterColumnMovesDown)
{
    // Each entry is a distance from the pin before it, and the first is the start of the column.
    // {10, 14, 14} therefore puts pins at 10, 24 and 38, with the middle one where a single pin
    // stands. In the notes below, m is the larger count and s the smaller. The shift is added to
    // the first entry only and is floor(min(m - 5, m - s) × 4.5), which keeps the shorter column
    // centred: for 7 and 2 the pins at 22 and 44 have their middle at 33, as do seven pins running
    // from 6 to 60.
    const struct {
        int inputs, outputs;
        Steps in, out;
    } cases[] = {
        {0, 0, {}, {}},
        {3, 1, {10, 14, 14}, {24}},
        {1, 2, {24}, {13, 22}},
        {4, 4, {7, 11, 12, 11}, {7, 11, 12, 11}},
        // m = 7, s = 2: 13 + floor(min(2, 5) × 4.5) = 22.
        {7, 2, {6, 9, 9, 9, 9, 9, 9}, {22, 22}},
        {6, 6, {6, 9, 9, 9, 9, 9}, {6, 9, 9, 9, 9, 9}},
        // m = 12, s = 1: 24 + floor(min(7, 11) × 4.5) = 24 + 31.
        {12, 1, {6, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {55}},
        // m = 5: no shift below six pins.
        {5, 1, {6, 9, 9, 9, 9}, {24}},
        // s = 0: nothing to move.
        {0, 6, {}, {6, 9, 9, 9, 9, 9}},
        // m = 6, s = 5: floor(min(1, 1) × 4.5) = 4.
        {5, 6, {10, 9, 9, 9, 9}, {6, 9, 9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        // The steps alone do not tell which row failed, so the counts are added to the failure
        // message.
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out");
        const UserMetaType type = Shape(c.inputs, c.outputs);
        EXPECT_EQ(type.GetInputOffsets(), c.in);
        EXPECT_EQ(type.GetOutputOffsets(), c.out);
    }
}

TEST(MetaTypePictures, EachKindOfTypeNamesItsBitmap)
{
    CTypeRepository repository;
    MetaType inlet(AddType(repository, "inlet_2", 0, 2));
    MetaType outlet(AddType(repository, "outlet_1", 1, 0));
    MetaType filter(AddType(repository, "VLowPass", 3, 1));
    static_cast<CModuleType*>(inlet.GetModuleType())->SetInlet();
    static_cast<CModuleType*>(outlet.GetModuleType())->SetOutlet();
    // The inlet and outlet flags are read when the picture is named: make them again.
    MetaType inlet2(inlet.GetModuleType());
    MetaType outlet1(outlet.GetModuleType());

    // Reaching zero pins through the setter gives the "mover" picture, while a type constructed
    // with no pins keeps "0input.0output", as the last check of this test shows. The picture thus
    // depends on how the counts were reached, not only on their values.
    UserMetaType emptied = Shape(1, 0);
    EXPECT_TRUE(emptied.SetInputCount(0));
    UserMetaType subPatch = Shape(3, 1);
    UserMetaType own = Shape(0, 0);
    // The patch setter names the picture with the "_Mod_" prefix, where the plain setter leaves it
    // out; the icon is the same library bitmap as for a plain sub-patch type.
    own.SetPatchInputCount(1);

    const struct {
        // A reference to the common base lets wrapped and sub-patch types share one table; the
        // objects are locals declared above, so they outlive it.
        const _MetaType& type;
        const char* picture;
        const char* icon;
    } cases[] = {
        {emptied, "mover", "mover"},
        {subPatch, "3input.1output", "LIB.BMP"},
        {inlet2, "2in", "2in"},
        {outlet1, "1out", "1out"},
        {filter, "vlowpass", "vlowpass"},
        {own, "_Mod_1input.0output", "LIB.BMP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.GetPicture(), c.picture);
        EXPECT_EQ(c.type.GetIcon(), c.icon) << c.picture;
    }
    // A sub-patch type without pins is named by its counts, as every sub-patch type.
    EXPECT_EQ(Shape(0, 0).GetPicture(), "0input.0output");
}

TEST(UserMetaType, GrowingAndShrinkingKeepsOneHelpTextPerPin)
{
    UserMetaType type("My Patch", "", 1, 0, 7);
    ASSERT_TRUE(type.SetInputHelp(0, "audio in"));
    EXPECT_TRUE(type.SetInputCount(3));
    EXPECT_EQ(type.GetInputHelp(0), "audio in");
    // New pins get a default text numbered from 1, so index 1 reads "inlet #2". The text set on
    // pin 0 must survive the growth.
    EXPECT_EQ(type.GetInputHelp(1), "inlet #2");
    EXPECT_EQ(type.GetInputHelp(2), "inlet #3");
    EXPECT_EQ(type.GetPicture(), "3input.0output");
    EXPECT_EQ(type.GetInputOffsets(), (Steps{10, 14, 14}));
    EXPECT_TRUE(type.SetOutputCount(2));
    EXPECT_EQ(type.GetOutputHelp(1), "outlet #2");

    EXPECT_TRUE(type.SetInputCount(1));
    EXPECT_EQ(type.GetInputHelp(0), "audio in");
    // An index past the current count answers an empty text, so the default that pin 1 had before
    // the shrink is no longer visible.
    EXPECT_EQ(type.GetInputHelp(1), "");
    EXPECT_EQ(type.GetInputCount(), 1);

    // An equal count changes nothing, pictures included.
    type.SetPatchOutputCount(2);
    // These are copies, so they still hold the old texts if one of the refused calls below changes
    // the type.
    const std::string picture = type.GetPicture(), icon = type.GetIcon();
    EXPECT_FALSE(type.SetInputCount(1));
    EXPECT_FALSE(type.SetPatchOutputCount(2));
    EXPECT_EQ(type.GetPicture(), picture);
    EXPECT_EQ(type.GetIcon(), icon);
    // A plain SetInputCount that did not return early would bring back "1input.2output", so the
    // prefix proves that the equal count left the picture alone.
    EXPECT_EQ(picture, "_Mod_1input.2output");
}

TEST(UserMetaType, NamesParametersAndFlags)
{
    UserMetaType type("My Patch 2", "a help", 2, 1, 42);
    // Blanks become underscores in the name, while the short and long names keep the text as
    // given. The MOM name is also in lower case, and a leading digit is replaced rather than
    // prefixed: "2nd patch" gives "_nd_patch".
    EXPECT_EQ(type.GetName(), "My_Patch_2");
    EXPECT_EQ(type.GetShortName(), "My Patch 2");
    EXPECT_EQ(type.GetLongName(), "My Patch 2");
    EXPECT_EQ(type.GetMomName(), "my_patch_2");
    EXPECT_EQ(UserMetaType("2nd patch", "", 0, 0, 0).GetMomName(), "_nd_patch");
    EXPECT_EQ(type.GetHelp(), "a help");
    EXPECT_EQ(type.GetId(), 42);
    // The count is asserted first because the pointer to parameter 0 is dereferenced below. A
    // sub-patch type offers one placeholder whose default, minimum and maximum are all 1; an index
    // past it answers null.
    ASSERT_EQ(type.GetParameterCount(), 1);
    CParameter* dummy = type.GetParameter(0);
    ASSERT_NE(dummy, nullptr);
    EXPECT_STREQ(dummy->GetName(), "Dummy");
    EXPECT_EQ(dummy->GetKind(), kParameterKindInt);
    EXPECT_EQ(dummy->GetIntDefault(), 1);
    EXPECT_EQ(dummy->GetIntMin(), 1);
    EXPECT_EQ(dummy->GetIntMax(), 1);
    EXPECT_FALSE(dummy->GetFlag());
    EXPECT_EQ(type.GetParameter(1), nullptr);
    EXPECT_TRUE(type.IsUserType());
    EXPECT_TRUE(type.HasPanel());
    EXPECT_TRUE(type.IsOpenableSubPatch());
    EXPECT_FALSE(type.IsPinless());
    EXPECT_FALSE(type.IsAudioOutput());
    type.SetAudioOutput(true);
    EXPECT_TRUE(type.IsAudioOutput());
    EXPECT_TRUE(Shape(0, 0).IsPinless());
    EXPECT_FALSE(Shape(0, 0).IsOpenableSubPatch());
    EXPECT_EQ(DefaultModuleSize(type), KytPoint(48, 48));
    // The two types differ in pins and id and still match, so only the name counts. A blank and an
    // underscore compare as equal, but upper and lower case do not.
    EXPECT_TRUE(SameTypeName(type, UserMetaType("My_Patch_2", "", 0, 0, 0)));
    EXPECT_FALSE(SameTypeName(type, UserMetaType("my_patch_2", "", 0, 0, 0)));
    // Names live in fixed fields.
    EXPECT_EQ(UserMetaType(std::string(300, 'n'), "", 0, 0, 0).GetName().size(), 255u);
}

TEST(UserMetaType, TextFormWritesHelpThatCannotEndTheMomComment)
{
    UserMetaType type("sub", "", 1, 0, 0);
    type.SetInputHelp(0, "gain in V */ scaled\r\nby 2");
    std::ostringstream out;
    type.WriteSection(out);
    EXPECT_EQ(out.str(), "[_MetaType]\nnb_in_slot=1\nnb_out_slot=0\nin_help_0=gain in V * / scaled  by 2\n");
}

TEST(UserMetaType, ReadFieldsSetsCountsThenHelpTexts)
{
    const std::string longHelp(300, 'h');
    std::istringstream text("[UserType]\nnb_in_slot=3\nnb_out_slot=1\nin_help_0=first\nin_help_2=" + longHelp +
                            "\nout_help_0=the out\nout_help_1=beyond the count\n");
    SectionReader section(text);
    // ReadFields works on the section that the reader currently stands on, so NextSection has to
    // succeed first.
    ASSERT_TRUE(section.NextSection());
    UserMetaType type("sub", "", 0, 0, 0);
    EXPECT_TRUE(type.ReadFields(section));
    EXPECT_EQ(type.GetInputCount(), 3);
    EXPECT_EQ(type.GetOutputCount(), 1);
    EXPECT_EQ(type.GetInputHelp(0), "first");
    EXPECT_EQ(type.GetInputHelp(1), "inlet #2");  // absent: the default of a new pin
    // Help texts are cut like names: of the 300 characters given, 255 remain.
    EXPECT_EQ(type.GetInputHelp(2), longHelp.substr(0, 255));
    EXPECT_EQ(type.GetOutputHelp(0), "the out");
    EXPECT_EQ(type.GetPicture(), "3input.1output");

    // Absent, malformed and absurd counts read as 0.
    for (const char* bad : {"", "nb_in_slot=x\nnb_out_slot=2x\n", "nb_in_slot=-3\nnb_out_slot=100000000\n"}) {
        std::istringstream badText(std::string("[UserType]\n") + bad);
        SectionReader badSection(badText);
        ASSERT_TRUE(badSection.NextSection());
        // Starting from two pins on each side shows that a bad count is set to 0 and does not
        // leave the old value. "2x" is not taken as 2, and 100000000 is not clamped to some
        // maximum.
        UserMetaType other("sub", "", 2, 2, 0);
        other.ReadFields(badSection);
        EXPECT_EQ(other.GetInputCount(), 0) << bad;
        EXPECT_EQ(other.GetOutputCount(), 0) << bad;
    }
}

TEST(MetaType, AnswersFromTheRealCatalogue)
{
    CTypeRepository repository;
    // The lookups below find nothing until the built-in types are registered.
    register_builtin_module_types(repository);
    MetaType keyboard(repository.FindModuleType("polyvkey"));
    MetaType mixer(repository.FindModuleType("polymixer"));
    MetaType output(repository.FindModuleType("audio_out"));
    MetaType inlet(repository.FindModuleType("inlet_2"));

    EXPECT_EQ(keyboard.GetName(), "polyvkey");
    EXPECT_EQ(keyboard.GetShortName(), "Polyvkey");
    EXPECT_EQ(keyboard.GetOutputCount(), 3);
    EXPECT_EQ(keyboard.GetOutputHelp(1), "Output Pitch Signal");
    // Outputs are indexed from 0, so 3 is the first index past the three outputs and answers an
    // empty text instead of failing.
    EXPECT_EQ(keyboard.GetOutputHelp(3), "");
    // This has to be an assert: the next check dereferences parameter 4, which exists only if
    // there are five.
    ASSERT_EQ(keyboard.GetParameterCount(), 5);
    EXPECT_STREQ(keyboard.GetParameter(4)->GetName(), "Number of Voices");
    EXPECT_EQ(keyboard.GetParameter(5), nullptr);
    EXPECT_NE(keyboard.GetHelp().find("polyphonic"), std::string::npos);
    EXPECT_EQ(keyboard.GetMessageName(0), "Stretch");
    EXPECT_TRUE(keyboard.IsPolyphonicSource());
    EXPECT_TRUE(keyboard.HasPanel());
    EXPECT_FALSE(keyboard.IsUserType());

    EXPECT_TRUE(mixer.IsVoiceMixer());
    EXPECT_FALSE(mixer.HasPanel());
    EXPECT_TRUE(output.IsAudioOutput());
    EXPECT_FALSE(output.IsVoiceMixer());
    EXPECT_TRUE(inlet.IsInlet());
    EXPECT_EQ(inlet.GetPicture(), "2in");
    EXPECT_FALSE(inlet.IsOpenableSubPatch());

    // A type registered without names answers empty texts.
    MetaType unnamed(repository.FindModuleType("audio_send"));
    EXPECT_EQ(unnamed.GetShortName(), "");
    EXPECT_EQ(unnamed.GetLongName(), "");
    EXPECT_EQ(unnamed.GetHelp(), "");
}
