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

// The false asks for the full state, as it does in SaveCompressedState. The tests use this text to
// compare two applications, or one application before and after a load.
std::string StateOf(Plx& app)
{
    std::ostringstream out;
    app.WriteState(out, false);
    return out.str();
}

// The raw bytes of what SaveCompressedState packed, unpacked apart.
std::string SavedBytes(Plx& app, bool currentProgramOnly)
{
    // A second blob does the unpacking, so the result depends on the packed bytes alone and not on
    // anything the first blob still holds.
    CompressedBlob blob;
    app.SaveCompressedState(blob, currentProgramOnly);
    CompressedBlob back;
    if (back.Unpack(blob.packedData, blob.packedSize) == nullptr)
        return "<no block>";
    // The length is given explicitly because the data ends in a NUL, which a string built from the
    // pointer alone would lose.
    return std::string(reinterpret_cast<const char*>(back.rawData), size_t(back.rawSize));
}

// Packs the characters without a terminating NUL, unlike SaveCompressedState. The bytes are copied
// out because the blob goes away on return.
std::vector<uint8_t> Packed(const std::string& text)
{
    CompressedBlob blob;
    blob.Pack(text.data(), uint32_t(text.size()));
    return {blob.packedData, blob.packedData + blob.packedSize};
}

class PluginState : public Home {
protected:
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // application as it is.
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
    // Both arguments stand between single quotes on the command line, so neither may contain one.
    // Trailing newlines are cut so that the result compares equal to plain text such as "42".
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
    // The braces zero the fields, but tm_mday counts from 1 and has to be set. tm_year counts from
    // 1900.
    struct tm date {};
    date.tm_year = 110;
    date.tm_mday = 3;
    // The name holds characters that XML has to escape, so getting it back unchanged tests both
    // writing and reading.
    program.Set("Bells & <Pipes>", "main", false, 0, date, "s1");
    first.GetProgramBank().SetProgram(7, program);
    // The current index counts from 0 and the slot numbers from 1, so index 6 selects the slot 7
    // filled above.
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
    // Comparing the full text also covers what has no check of its own here, such as the
    // polyphony.
    EXPECT_EQ(StateOf(second), state);
}

// A restore gives back the bank as it was saved: slots filled since, and
// slots the saved bank held empty, are empty again. A program (preset) block
// sets its own slot and leaves the others.
TEST_F(PluginState, RestoreGivesBackExactlyTheSavedBank)
{
    TestPlx app(log);
    Start(app);
    PlxMidiProgram lead;
    struct tm date {};
    date.tm_year = 120;
    date.tm_mday = 1;
    lead.Set("Lead One", "lead", false, 0, date, "s1");
    PlxMidiProgram pad = lead;
    pad.name = "Pad Two";

    // The three blocks are taken at different moments: before slot 5 is filled, after it is
    // filled, and with the current program alone. Index 4 selects slot 5, so the last block holds
    // "Pad Two".
    CompressedBlob empty, one, preset;
    app.SaveCompressedState(empty, false);
    app.GetProgramBank().SetProgram(5, pad);
    app.SaveCompressedState(one, false);
    app.GetProgramBank().SetCurrentIndex(4);
    app.SaveCompressedState(preset, true);

    const struct {
        const char* what;
        const CompressedBlob& block;
        bool whole;
        const char* slot1;
        const char* slot5;
    } cases[] = {{"an empty bank", empty, true, "Empty", "Empty"},
                 {"a bank with slot 5", one, true, "Empty", "Pad Two"},
                 {"the current program alone", preset, false, "Lead One", "Pad Two"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both slots get the lead again before a load, so nothing carries over from the case
        // before. "Empty" or "Pad Two" can then come only from the block, and a remaining "Lead
        // One" means the slot was left alone.
        app.GetProgramBank().SetProgram(1, lead);
        app.GetProgramBank().SetProgram(5, lead);
        app.LoadCompressedState(c.block.packedData, c.block.packedSize, c.whole);
        EXPECT_EQ(app.GetProgramBank().GetProgramName(1), c.slot1);
        EXPECT_EQ(app.GetProgramBank().GetProgramName(5), c.slot5);
    }
    // A text cut off before its end sets what it read and empties nothing.
    app.GetProgramBank().SetProgram(1, lead);
    // This goes in as plain text with no block around it. Slot 1 is filled first because a cleared
    // bank would otherwise look the same as an untouched one.
    const std::string cut = StateOf(app).substr(0, 200);
    app.ApplyStateText(cut.data(), cut.size());
    EXPECT_EQ(app.GetProgramBank().GetProgramName(1), "Lead One");
}

TEST_F(PluginState, CurrentProgramOnlyWritesOneBankEntry)
{
    TestPlx app(log);
    Start(app);
    // Index 41 is written as number 42, both as the bank's current program and as the entry's own
    // number.
    app.GetProgramBank().SetCurrentIndex(41);
    std::string text = SavedBytes(app, true);
    // Stops here on an empty text, since pop_back on an empty string is undefined.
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
    // One changed byte at the start is enough to have the block refused, although its size and all
    // other bytes are still right.
    block[0] = 'k';

    TestPlx app(log);
    Start(app);
    // Channel 3 here against 11 in the source: if a block got through, the channel in the state
    // text would differ.
    Listen(app, 3);
    const std::string before = StateOf(app);
    app.LoadCompressedState(block.data(), int32_t(block.size()));
    app.LoadCompressedState(nullptr, 0);
    // The start of a good block, cut to 12 bytes.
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
    // The text breaks off inside the document tag. The channel and the omni mode stand on the root
    // element before it and take effect as they are read, without waiting for the whole text to
    // parse.
    app.LoadCompressedState(block.data(), int32_t(block.size()));
    EXPECT_EQ(app.GetMidiChannel(), 9);
    EXPECT_FALSE(app.IsOmni());
}

}  // namespace
