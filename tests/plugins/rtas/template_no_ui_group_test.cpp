// The RTAS configuration as the adapter kit receives it, read from the
// stand-ins' call log. Expected logs are written out by hand from the
// product's tables of names, identifiers, layouts and gestalts.
#include "plugins/rtas/template_no_ui_group.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The call log and the addition result are shared state that outlives a single test, so the
// fixture resets both and no test depends on which ran before it.
class RtasConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtas_stand_in::Log().clear();
        rtas_stand_in::AddEffectTypeResult() = 0;
    }
    // Runs even when an assertion has failed, so the -7 that one test sets can't leak into tests
    // outside this fixture.
    void TearDown() override { rtas_stand_in::AddEffectTypeResult() = 0; }
};

// One effect type's calls: 'Crv4' = 0x43727634, category 2048, the name,
// sample-rate support 6, gestalts 8 48 30 7 (and 41 with more than two
// outputs), its stems, the process creator, then the addition.
Lines TypeCalls(const char* type_hex, const char* stems, bool many_outputs = false)
{
    // The text must match the log exactly, since whole logs are compared line by line. A type
    // gives ten lines, or eleven with gestalt 41.
    Lines lines = {std::string("CEffectTypeRTAS ") + type_hex + " 0x43727634 2048",
                   "DefineTypeNames Corvane 4",
                   "DefineSampleRateSupport 6",
                   "CEffectTypeRTAS::AddGestalt 8",
                   "CEffectTypeRTAS::AddGestalt 48",
                   "CEffectTypeRTAS::AddGestalt 30",
                   "CEffectTypeRTAS::AddGestalt 7"};
    if (many_outputs)
        lines.push_back("CEffectTypeRTAS::AddGestalt 41");
    lines.push_back(std::string("DefineStemFormats ") + stems);
    lines.push_back("AttachEffectProcessCreator NewTemplateProcessRTAS");
    lines.push_back("AddEffectType");
    return lines;
}

// Keeps the order of its arguments, so the order in which a test lists the types is the creation
// order it expects.
Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The last two characters are the inputs, then the outputs: '1' is 0x31 and '2' is 0x32, so one in
// and two out ends in 3132.
const char* const kStereo = "0x72743232";  // 'rt22'
const char* const kMono = "0x72743131";    // 'rt11'
const char* const kMonoToStereo = "0x72743132";  // 'rt12'

TEST_F(RtasConfiguration, ConstructionDefinesTheGroupInOrder)
{
    CTemplateNoUIGroup group;
    EXPECT_EQ(rtas_stand_in::Log(), (Lines{"DefineManufacturerNamesAndID KYT 0x4B595420",
                                          "DefinePlugInNamesAndVersion Corvane 4 1", "CEffectGroup::AddGestalt 14"}));
    EXPECT_STREQ(CTemplateNoUIGroup::m_sPluginName, "Corvane 4");
    EXPECT_STREQ(CTemplateNoUIGroup::m_sPluginVendor, "KYT");
    EXPECT_STREQ(CTemplateNoUIGroup::kVstBundleName, "Corvane 4 VST Effect.vst");
    EXPECT_EQ(group.NeedsMidiLogin(), 1);
    EXPECT_EQ(group.GetNumOutputs(), 2);
}

TEST_F(RtasConfiguration, CreatesThreeTypesStereoFirst)
{
    CTemplateNoUIGroup group;
    // Drops the three lines the constructor logged, leaving only what CreateEffectTypes writes.
    rtas_stand_in::Log().clear();
    EXPECT_EQ(group.CreateEffectTypes(), 0);
    // In the stems text the first number follows the input and the second the output, 0 for mono
    // and 1 for stereo, so mono to stereo reads 0 1 0.
    const Lines expected = Join({TypeCalls(kStereo, "1 1 0"), TypeCalls(kMono, "0 0 0"), TypeCalls(kMonoToStereo, "0 1 0")});
    EXPECT_EQ(rtas_stand_in::Log(), expected);
    EXPECT_EQ(group.EffectTypeCount(), 3u);

    // The comparison notices the order: the same types, two swapped, differ.
    const Lines swapped = Join({TypeCalls(kMono, "0 0 0"), TypeCalls(kStereo, "1 1 0"), TypeCalls(kMonoToStereo, "0 1 0")});
    EXPECT_NE(rtas_stand_in::Log(), swapped);
}

TEST_F(RtasConfiguration, FourCharacterIdentifiers)
{
    // Index 0 is the manufacturer's identifier, 1 the product's, and 2 to 4 the types with mono
    // first, which is not the order they are created in.
    struct Case {
        int index;
        OSType id;
    };
    // 'C' 'r' 'v' '4' = 0x43 0x72 0x76 0x34, the first character on top.
    for (const Case& c : {Case{0, 0x4B595420}, Case{1, 0x43727634}, Case{2, 0x72743131}, Case{3, 0x72743132},
                          Case{4, 0x72743232}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(CTemplateNoUIGroup::Get4CCID(c.index), c.id);
    }
    // No group is constructed here, so an empty log shows that the five valid indices raised no
    // message.
    EXPECT_TRUE(rtas_stand_in::Log().empty());
    // The nearest values outside 0 to 4. Clearing the log for each one shows that every bad index
    // raises exactly one message.
    for (int bad : {5, -1}) {
        SCOPED_TRACE(bad);
        rtas_stand_in::Log().clear();
        EXPECT_EQ(CTemplateNoUIGroup::Get4CCID(bad), 0u);
        EXPECT_EQ(rtas_stand_in::Log(), (Lines{"FxMessageBox Bad ID request"}));
    }
}

TEST_F(RtasConfiguration, SupportedLayouts)
{
    CTemplateNoUIGroup group;
    struct Case {
        int inputs, outputs, supported;
    };
    // Support is not symmetric: 1 to 2 is accepted, 2 to 1 is not.
    for (const Case& c : {Case{2, 2, 1}, Case{1, 1, 1}, Case{1, 2, 1}, Case{2, 1, 0}, Case{1, 3, 0}, Case{0, 0, 0},
                          Case{2, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.inputs << "->" << c.outputs);
        EXPECT_EQ(group.GetSupportedIO(c.inputs, c.outputs), c.supported);
    }
}

TEST_F(RtasConfiguration, MoreThanTwoOutputsAddGestalt41AfterTheSeven)
{
    // Three outputs add only the extra gestalt; the same three layouts are still created.
    struct ThreeOutputs : CTemplateNoUIGroup {
        int GetNumOutputs() const override { return 3; }
    } group;
    rtas_stand_in::Log().clear();
    group.CreateEffectTypes();
    EXPECT_EQ(rtas_stand_in::Log(), Join({TypeCalls(kStereo, "1 1 0", true), TypeCalls(kMono, "0 0 0", true),
                                          TypeCalls(kMonoToStereo, "0 1 0", true)}));
}

TEST_F(RtasConfiguration, LastAdditionDecidesTheResult)
{
    struct NoMonoToStereo : CTemplateNoUIGroup {
        int GetSupportedIO(int inputs, int outputs) const override
        {
            // Refuses only 1 to 2, the layout created last, and leaves the others to the base.
            return inputs == 1 && outputs == 2 ? 0 : CTemplateNoUIGroup::GetSupportedIO(inputs, outputs);
        }
    };
    rtas_stand_in::AddEffectTypeResult() = -7;
    {
        NoMonoToStereo group;
        rtas_stand_in::Log().clear();
        // Both additions report -7, yet the result is 0, because the refused last layout decides
        // it. The two types still count.
        EXPECT_EQ(group.CreateEffectTypes(), 0);
        EXPECT_EQ(rtas_stand_in::Log(), Join({TypeCalls(kStereo, "1 1 0"), TypeCalls(kMono, "0 0 0")}));
        EXPECT_EQ(group.EffectTypeCount(), 2u);
    }
    CTemplateNoUIGroup group;
    // With every layout supported, the last addition does take place and its -7 is returned.
    EXPECT_EQ(group.CreateEffectTypes(), -7);
}

TEST_F(RtasConfiguration, InitializeIsTheBaseOnly)
{
    CTemplateNoUIGroup group;
    rtas_stand_in::Log().clear();
    group.Initialize();
    // A single line also shows that Initialize creates no effect types itself.
    EXPECT_EQ(rtas_stand_in::Log(), (Lines{"CEffectGroup::Initialize"}));
}

}  // namespace
