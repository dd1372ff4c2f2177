// The plug-in state: the application state text and its NUL packed into the
// compressed blob, and a host's block put back into effect on a fresh
// application object; blocks that do not unpack change nothing.
#include "tests/app/plx_fixture.h"

#include "plugins/common/compressed_blob.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using namespace plxtest;

std::string StateOf(Plx& app)
{
    std::ostringstream out;
    app.WriteState(out, false);
    return out.str();
}

// The raw bytes of what SaveCompressedState packed, unpacked apart.
std::string SavedBytes(Plx& app, bool currentProgramOnly)
{
    CompressedBlob blob;
    app.SaveCompressedState(blob, currentProgramOnly);
    CompressedBlob back;
    if (back.Unpack(blob.packedData, blob.packedSize) == nullptr)
        return "<no block>";
    return std::string(reinterpret_cast<const char*>(back.rawData), size_t(back.rawSize));
}

std::vector<uint8_t> Packed(const std::string& text)
{
    CompressedBlob blob;
    blob.Pack(text.data(), uint32_t(text.size()));
    return {blob.packedData, blob.packedData + blob.packedSize};
}

class PluginState : public Home {
protected:
    void Start(TestPlx& app)
    {
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.OpenStartupDocument(true));
    }
    void Listen(Plx& app, int channel)
    {
        KytMidiChannelChangedMsg msg(channel);
        app.Update(&msg);
    }
    std::string Xpath(const std::string& file, const std::string& expression)
    {
        std::string out = testsupport::RunCommand("xmllint --xpath '" + expression + "' '" + file + "'");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

TEST_F(PluginState, SavedStateRestoresIntoAFreshApplication)
{
    TestPlx first(log);
    Start(first);
    Listen(first, 5);
    first.GetCurrentDocument()->SetPolyphony(6);
    PlxMidiProgram program;
    struct tm date {};
    date.tm_year = 110;
    date.tm_mday = 3;
    program.Set("Bells & <Pipes>", "main", false, 0, date, "s1");
    first.GetProgramBank().SetProgram(7, program);
    first.GetProgramBank().SetCurrentIndex(6);

    const std::string state = StateOf(first);
    ASSERT_NE(state.find("<plx-midi-bank"), std::string::npos) << state;
    const std::string bytes = SavedBytes(first, false);
    EXPECT_EQ(bytes, state + '\0');  // the text and its NUL, nothing else

    CompressedBlob blob;
    first.SaveCompressedState(blob, false);
    TestPlx second(log);
    Start(second);
    second.LoadCompressedState(blob.packedData, blob.packedSize);
    EXPECT_EQ(second.GetMidiChannel(), 5);
    EXPECT_FALSE(second.IsOmni());
    EXPECT_EQ(second.GetProgramBank().GetProgramName(7), "Bells & <Pipes>");
    EXPECT_EQ(StateOf(second), state);
}

TEST_F(PluginState, CurrentProgramOnlyWritesOneBankEntry)
{
    TestPlx app(log);
    Start(app);
    app.GetProgramBank().SetCurrentIndex(41);
    std::string text = SavedBytes(app, true);
    ASSERT_FALSE(text.empty());
    text.pop_back();  // the NUL
    const std::string file = home.root + "/state.xml";
    WriteFile(file, text);
    EXPECT_EQ(Xpath(file, "count(//plx-midi-program)"), "1");
    EXPECT_EQ(Xpath(file, "string(//plx-midi-bank/@current-program)"), "42");
    EXPECT_EQ(Xpath(file, "string(//plx-midi-program/@number)"), "42");
}

TEST_F(PluginState, BlocksThatDoNotUnpackChangeNothing)
{
    TestPlx source(log);
    Start(source);
    Listen(source, 11);
    CompressedBlob blob;
    source.SaveCompressedState(blob, false);
    std::vector<uint8_t> block(blob.packedData, blob.packedData + blob.packedSize);
    block[0] = 'k';

    TestPlx app(log);
    Start(app);
    Listen(app, 3);
    const std::string before = StateOf(app);
    app.LoadCompressedState(block.data(), int32_t(block.size()));
    app.LoadCompressedState(nullptr, 0);
    app.LoadCompressedState(blob.packedData, 12);
    EXPECT_EQ(StateOf(app), before);
}

TEST_F(PluginState, AnXmlErrorHalfwayAppliesWhatCameBefore)
{
    // No NUL: the text runs to the raw size.
    const std::vector<uint8_t> block = Packed(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plx-state version=\"2\" midi-channel=\"9\" omni-mode=\"false\">\n"
        "<performance polyphony=\"8\" state=\"player\">\n<performance-name>Half</performance-name>\n"
        "</performance>\n<document state=\"player\" <");
    TestPlx app(log);
    Start(app);
    app.LoadCompressedState(block.data(), int32_t(block.size()));
    EXPECT_EQ(app.GetMidiChannel(), 9);
    EXPECT_FALSE(app.IsOmni());
}

}  // namespace
