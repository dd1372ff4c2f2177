// The plug-in state: the application state XML packed with its NUL, and a
// host's block put back into effect on a fresh application object.
#include "plugin_common/compressed_blob.h"
#include "plx/plx.h"
#include "plx/plx_messages.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <cstring>
#include <string>

namespace {
// Its overrides answer false or null, so a state can be saved and loaded with no MIDI port,
// document or parameter set behind the object.
class StateApp : public Plx {
public:
    StateApp() : Plx(true) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return false; }
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override { return nullptr; }
    PlxParameterSet* CreateParameterSet() override { return nullptr; }

    void SetChannel(int channel)
    {
        KytMidiChannelChangedMsg message(channel);
        Update(&message);
    }
};

// Packs the state and unpacks it again into a second blob. The string is built from pointer and
// size, so it keeps the trailing NUL; callers that need plain XML pass its c_str(). A block that
// fails to unpack gives "<no block>", which shows up in a failed comparison.
std::string SavedText(Plx& app, bool currentProgramOnly)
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
    // text.size() leaves out the terminator, so the packed block carries no NUL.
    blob.Pack(text.data(), uint32_t(text.size()));
    return {blob.packedData, blob.packedData + blob.packedSize};
}

// The program elements of a state, read with Expat apart from our own reader.
struct BankView {
    // Stays -1 if no bank element with a current-program attribute is met.
    int currentProgram = -1;
    std::vector<int> numbers;
};
BankView ReadBank(const std::string& text)
{
    BankView view;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &view);
    // Expat takes a plain function pointer, so the lambda captures nothing and reaches the view
    // through the user data. Attributes arrive as name, value, name, value and end with a null,
    // hence the step of two.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& v = *static_cast<BankView*>(data);
        for (int i = 0; attributes[i]; i += 2) {
            if (strcmp(name, "plx-midi-bank") == 0 && strcmp(attributes[i], "current-program") == 0)
                v.currentProgram = atoi(attributes[i + 1]);
            if (strcmp(name, "plx-midi-program") == 0 && strcmp(attributes[i], "number") == 0)
                v.numbers.push_back(atoi(attributes[i + 1]));
        }
    });
    // The final 1 marks the end of the document, so a truncated text fails here. A NUL inside the
    // length would fail too, since XML does not allow one.
    EXPECT_EQ(XML_Parse(parser, text.data(), int(text.size()), 1), XML_STATUS_OK);
    XML_ParserFree(parser);
    return view;
}
}  // namespace

TEST(PluginState, SavedStateRestoresIntoAFreshApplication)
{
    StateApp first;
    first.SetChannel(5);
    // The index counts from 0 and program numbers from 1, so index 6 selects program 7, the one
    // named on the next line.
    first.GetProgramBank().SetCurrentIndex(6);
    // The ampersand and angle brackets must be escaped in the XML for the name to survive the
    // round trip.
    first.GetProgramBank().SetProgramName(7, "Bells & <Pipes>");
    first.GetProgramBank().SetProgramName(128, "Last");

    CompressedBlob blob;
    first.SaveCompressedState(blob, false);
    ASSERT_NE(blob.packedData, nullptr);
    const std::string text = SavedText(first, false);
    // The raw bytes are the text and its NUL.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    // Equality here means the NUL at the end is the first one in the text.
    EXPECT_EQ(strlen(text.c_str()) + 1, text.size());
    EXPECT_EQ(ReadBank(text.c_str()).numbers.size(), 128u);

    StateApp second;
    second.LoadCompressedState(blob.packedData, blob.packedSize);
    EXPECT_EQ(second.GetMidiChannel(), 5);
    EXPECT_FALSE(second.IsOmni());
    EXPECT_EQ(second.GetProgramBank().GetCurrentIndex(), 6);
    EXPECT_EQ(second.GetProgramBank().GetProgramName(7), "Bells & <Pipes>");
    // Comparing the whole text also covers values that have no check of their own above, such as
    // the name of program 128.
    EXPECT_EQ(SavedText(second, false), text);
}

TEST(PluginState, CurrentProgramOnlyWritesOneBankEntry)
{
    StateApp app;
    app.GetProgramBank().SetCurrentIndex(41);
    const BankView bank = ReadBank(SavedText(app, true).c_str());
    EXPECT_EQ(bank.currentProgram, 42);
    // The bank element still names the current program, and the single program element carries the
    // same number: index 41 is written as 42 in both.
    ASSERT_EQ(bank.numbers.size(), 1u);
    EXPECT_EQ(bank.numbers[0], 42);
}

TEST(PluginState, BlocksThatDoNotUnpackChangeNothing)
{
    StateApp app;
    app.SetChannel(3);
    const std::string before = SavedText(app, false);
    CompressedBlob blob;
    StateApp source;
    // A channel other than the 3 above, so a block accepted by mistake would change the saved
    // text.
    source.SetChannel(11);
    source.SaveCompressedState(blob, false);
    std::vector<uint8_t> block(blob.packedData, blob.packedData + blob.packedSize);
    block[0] = 'k';
    app.LoadCompressedState(block.data(), int32_t(block.size()));
    app.LoadCompressedState(nullptr, 0);
    app.LoadCompressedState(block.data(), 12);
    EXPECT_EQ(SavedText(app, false), before);
}

TEST(PluginState, AnXmlErrorHalfwayAppliesWhatCameBefore)
{
    // No NUL: the text runs to the raw size.
    const std::vector<uint8_t> block = Packed(
        "<plx-state version=\"2\" midi-channel=\"9\" omni-mode=\"false\">\n"
        "<plx-midi-bank current-program=\"3\">\n<plx-midi-program number=\"3\" name=\"Kept\"/>\n"
        "<plx-midi-program number=\"4\" name=\"Broken\" <");
    StateApp app;
    app.LoadCompressedState(block.data(), int32_t(block.size()));
    EXPECT_EQ(app.GetMidiChannel(), 9);
    EXPECT_FALSE(app.IsOmni());
    // current-program="3" is a number from 1, so it becomes index 2.
    EXPECT_EQ(app.GetProgramBank().GetCurrentIndex(), 2);
    EXPECT_EQ(app.GetProgramBank().GetProgramName(3), "Kept");
    // The text breaks off inside this program's start tag, so the element is never complete and
    // its name is not applied.
    EXPECT_EQ(app.GetProgramBank().GetProgramName(4), "Empty");
}
