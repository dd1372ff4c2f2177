// The application state: the plx-state text compared with lines written by
// hand, the round trip through the reader, ApplyState's rules as a table of
// parsed texts, and the host's state chunk (its header bytes, and bad chunks
// that must change nothing).
#include "tests/app/plx_fixture.h"

#include "framework/kyt_text_utils.h"
#include "output_bus/corv_output_bus.h"
#include "app/plx_messages.h"
#include "app/plx_xml_state_parser.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace plxtest;
using testsupport::RunCommand;

int StatusOf(const std::string& command)
{
    int status = -1;
    RunCommand(command, &status);
    return status;
}

std::string StateOf(Plx& app, bool currentProgramOnly = false)
{
    std::ostringstream out;
    app.WriteState(out, currentProgramOnly);
    return out.str();
}

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plx-state SYSTEM \"plx-state.dtd\">\n";
const char kDocument[] = "<document state=\"player\"  type=\"corvane\">\n</document>\n";

class State : public Home {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.OpenStartupDocument(true));
        log.clear();
    }
    void Listen(int channel)
    {
        KytMidiChannelChangedMsg msg(channel);
        app.Update(&msg);
    }
    // A bus with its master chain, as the first instrument document makes it.
    void MakeBus()
    {
        auto* bus = new CorvOutputBus();
        ASSERT_EQ(bus->Build(&app, 44100, app.GetMidiManager()->GetMidiState(), app.GetSyncPort()), 1);
        app.SetOutputBus(bus);
    }
    bool Apply(Plx& target, const std::string& text)
    {
        PlxXmlStateParser parser;
        std::istringstream in(text);
        const bool parsed = parser.Parse(in);
        if (parsed)
            target.ApplyState(parser);
        parser.Clear();
        return parsed;
    }

    TestPlx app{log};
};

TEST_F(State, TheTextOfAStateWithoutPerformanceNodeOrBus)
{
    Listen(5);
    app.GetCurrentDocument()->SetPolyphony(8);
    const std::string expected = std::string(kHead) +
                                 "<plx-state version=\"2\" midi-channel=\"5\" omni-mode=\"false\">\n"
                                 "<performance polyphony=\"8\" state=\"player\">\n"
                                 "<performance-name>untitled performance</performance-name>\n"
                                 "</performance>\n" +
                                 kDocument + "</plx-state>\n";
    EXPECT_EQ(StateOf(app), expected);

    app.SetCurrentPerformance(Plx::TreeRef(), Plx::PerformanceRef(), "A & <B>", false);
    const std::string text = StateOf(app);
    EXPECT_NE(text.find("\n<performance-name>A &amp; &lt;B&gt;</performance-name>\n"), std::string::npos) << text;
    const std::string file = home.root + "/state.xml";
    WriteFile(file, text);
    EXPECT_EQ(StatusOf("xmllint --noout '" + file + "'"), 0);
    EXPECT_EQ(StatusOf("python3 -c \"import xml.etree.ElementTree as E,sys; "
                       "sys.exit(E.parse('" + file + "').getroot().findtext('performance/performance-name') "
                       "!= 'A & <B>')\""),
              0);
}

TEST_F(State, NoDocumentWritesNothingAndTheChunkRequestAnswersZero)
{
    PlxAudioSuspension suspension(app);
    app.CloseCurrentDocument(true);
    ASSERT_EQ(app.GetCurrentDocument(), nullptr);
    EXPECT_EQ(StateOf(app), "");
    PlxPortRequest request{8, 0, 0, 0, 77};
    EXPECT_EQ(PlxPortRequestCallback(&request, &app), 0);
    EXPECT_EQ(request.result, 0);
}

// A stored performance is written with its path and found again; the state
// of a fresh application after the round trip is written byte for byte alike.
TEST_F(State, RoundTripThroughTheReader)
{
    MakeBus();
    PlxDb& db = *app.GetLibrary();
    Plx::TreeRef performance = db.treeTable->GetByTypeAndItem(PlxDbTree::Performance, 1154);
    ASSERT_TRUE(app.LoadPerformance(performance));
    Listen(3);
    const std::string text = StateOf(app);
    const std::string path = "<performance-path>" + db.treeTable->GetPerformanceRoot()->GetName() +
                             "<separator/>Pluck Chord<separator/></performance-path>\n";
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("<performance-preset-data>"), std::string::npos);

    Log otherLog;
    TestPlx other(otherLog);
    ASSERT_TRUE(other.Init());
    ASSERT_TRUE(other.OpenStartupDocument(true));
    {
        auto* bus = new CorvOutputBus();
        ASSERT_EQ(bus->Build(&other, 44100, other.GetMidiManager()->GetMidiState(), other.GetSyncPort()), 1);
        other.SetOutputBus(bus);
    }
    ASSERT_TRUE(Apply(other, text));
    EXPECT_EQ(other.GetCurrentPerformanceItem()->id, performance->id);
    EXPECT_EQ(other.GetMidiChannel(), 3);
    EXPECT_EQ(StateOf(other), text);
    other.Exit();
}

// Each kind of state read back into a fresh application with a bus of its
// own writes the same text again: a performance that is not in the library
// (no node: its name only), and a bank with filled slots, with and without
// the current-program flag.
TEST_F(State, RoundTripsOfAnUnstoredPerformanceAndABank)
{
    MakeBus();
    Listen(11);
    app.GetCurrentDocument()->SetPolyphony(12);
    app.SetCurrentPerformance(Plx::TreeRef(), Plx::PerformanceRef(), "Jam & \"Co\"", false);
    app.SetEffectPresetName("Hall & <Room>");
    const std::string unstored = StateOf(app);
    EXPECT_EQ(unstored.find("<performance-path>"), std::string::npos);
    // The bus's three elements with no line end between them, their texts
    // escaped (the preset text's own line ends stay).
    const size_t first = unstored.find("\n<performance-preset-name>Hall &amp; &lt;Room&gt;</performance-preset-name>"
                                       "<performance-preset-data>");
    const size_t last = unstored.find("</performance-midilink-data>\n</performance>\n");
    ASSERT_NE(first, std::string::npos) << unstored;
    ASSERT_NE(last, std::string::npos) << unstored;
    const std::string bus = unstored.substr(first + 1, last - first - 1);
    EXPECT_NE(bus.find("</performance-preset-data><performance-midilink-data>"), std::string::npos);
    EXPECT_EQ(std::count(bus.begin(), bus.end(), '<'), 5) << bus;  // the tags only

    PlxMidiProgram program;
    struct tm date {};
    KytDbParseDate("2025-06-07T08:09:10Z", date);
    program.Set("Organ <1>", "drawbar 8\n", false, 12, date, "s-1");
    app.GetProgramBank().SetProgram(1, program);
    program.Set("Organ <2>", "drawbar 4\n", true, 13, date, "s-2");
    app.GetProgramBank().SetProgram(128, program);
    app.GetProgramBank().SetCurrentIndex(127);
    const struct {
        const char* what;
        std::string text;
        bool flag;
    } cases[] = {{"unstored", unstored, false},
                 {"a bank", StateOf(app), false},
                 {"the current program", StateOf(app, true), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Log otherLog;
        TestPlx other(otherLog);
        ASSERT_TRUE(other.Init());
        ASSERT_TRUE(other.OpenStartupDocument(true));
        auto* bus = new CorvOutputBus();
        ASSERT_EQ(bus->Build(&other, 44100, other.GetMidiManager()->GetMidiState(), other.GetSyncPort()), 1);
        other.SetOutputBus(bus);
        ASSERT_TRUE(Apply(other, c.text));
        EXPECT_EQ(other.GetPerformanceName(), "Jam & \"Co\"");
        EXPECT_EQ(other.GetEffectPresetName(), "Hall & <Room>");
        EXPECT_EQ(other.GetCurrentDocument()->GetPolyphony(), 12);
        EXPECT_EQ(StateOf(other, c.flag), c.text);
        other.Exit();
    }
}

TEST_F(State, TheCurrentProgramAloneWithTheFlag)
{
    PlxMidiProgram program;
    struct tm date {};
    KytDbParseDate("2024-01-02T03:04:05Z", date);
    program.Set("Bells & Co", "bell 1\n", true, 40, date, "s-9");
    app.GetProgramBank().SetProgram(3, program);
    app.GetProgramBank().SetProgram(7, program);
    app.GetProgramBank().SetCurrentIndex(6);
    const std::string all = StateOf(app);
    EXPECT_NE(all.find("<plx-midi-bank current-program=\"7\">\n<plx-midi-program number=\"3\""), std::string::npos);
    const std::string one = StateOf(app, true);
    const std::string bank = "<plx-midi-bank current-program=\"7\">\n"
                             "<plx-midi-program number=\"7\" name=\"Bells &amp; Co\" database-key=\"40\" "
                             "database-date=\"2024-01-02T03:04:05Z\" dirty=\"true\" initialized=\"true\" "
                             "session-id=\"s-9\">bell 1\n</plx-midi-program>\n</plx-midi-bank>\n</plx-state>\n";
    ASSERT_GE(one.size(), bank.size());
    EXPECT_EQ(one.substr(one.size() - bank.size()), bank);
    const std::string file = home.root + "/bank.xml";
    WriteFile(file, one);
    EXPECT_EQ(RunCommand("xmllint --xpath 'count(//plx-midi-program)' '" + file + "'"), "1\n");

    // Read back into a bank of another application.
    app.GetProgramBank().Clear();
    ASSERT_TRUE(Apply(app, all));
    EXPECT_EQ(app.GetProgramBank().GetProgram(7)->source, "bell 1\n");
    EXPECT_EQ(app.GetProgramBank().GetProgram(3)->name, "Bells & Co");
    EXPECT_EQ(app.GetProgramBank().GetCurrentIndex(), 6);
}

std::string StateText(const std::string& root, const std::string& body)
{
    return std::string(kHead) + root + "\n" + body + "</plx-state>\n";
}

std::string DocumentWithText(const std::string& text, const char* state = "player")
{
    return std::string("<document state=\"") + state + "\" type=\"corvane\">\n<patch_source>" + text +
           "</patch_source>\n</document>\n";
}

TEST_F(State, ApplyingStates)
{
    struct Case {
        const char* what;
        std::string text;
        Log log;
        int channel;  // 0: as before
        int voices;
        bool unchanged;
    };
    const std::string v2 = "<plx-state version=\"2\" midi-channel=\"4\" omni-mode=\"false\">";
    const Case cases[] = {
        {"version 3 changes nothing",
         StateText("<plx-state version=\"3\" midi-channel=\"9\">", DocumentWithText("x")), {}, 0, 4, true},
        {"version 1: three documents, the second to the last, then the first",
         StateText("<plx-state>", DocumentWithText("one") + DocumentWithText("two") + DocumentWithText("three")),
         {"doc1.RestoreState(null, null, two, player)", "doc2.Initialize(44100)",
          "doc2.RestoreState(null, null, three, player)", "doc3.Initialize(44100)",
          "doc3.RestoreState(null, null, one, player)"},
         0, 4, false},
        {"polyphony 40 is ignored",
         StateText(v2, "<performance polyphony=\"40\" state=\"player\"></performance>\n"),
         {"doc1.SetMode(1)"}, 4, 4, false},
        {"polyphony 32 is taken",
         StateText(v2, "<performance polyphony=\"32\" state=\"builder\"></performance>\n"),
         {"doc1.SetPolyphony(32)", "doc1.SetMode(0)"}, 4, 32, false},
        {"channel 0 is ignored", StateText("<plx-state version=\"2\" midi-channel=\"0\">", ""), {}, 0, 4, false},
        {"channel 99 is ignored", StateText("<plx-state version=\"2\" midi-channel=\"99\">", ""), {}, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log caseLog;
        TestPlx fresh(caseLog);
        ASSERT_TRUE(fresh.Init());
        ASSERT_TRUE(fresh.OpenStartupDocument(true));
        caseLog.clear();
        const std::string before = StateOf(fresh);
        const int channelBefore = fresh.GetMidiChannel();
        ASSERT_TRUE(Apply(fresh, c.text));
        Log documentCalls;
        for (const std::string& line : caseLog)
            if (line.rfind("doc", 0) == 0)
                documentCalls.push_back(line);
        EXPECT_EQ(documentCalls, c.log);
        const int channel = c.channel ? c.channel : channelBefore;
        EXPECT_EQ(fresh.GetMidiChannel(), channel);
        EXPECT_EQ(fresh.GetMidiManager()->GetChannel(), channel);
        EXPECT_EQ(fresh.GetCurrentDocument()->GetPolyphony(), c.voices);
        if (c.unchanged) {
            EXPECT_EQ(StateOf(fresh), before);
        }
        fresh.Exit();
    }
}

// A failed open leaves no document at all (a close that keeps none leaves
// the same). A state restored then from its own texts is the current
// document: it plays, a save writes it, and the next restore replaces it
// instead of adding one more beside it.
TEST_F(State, AStateAfterAFailedOpenBecomesTheCurrentDocument)
{
    {
        PlxAudioSuspension suspension(app);
        app.CloseCurrentDocument(true);
    }
    ASSERT_TRUE(app.GetDocuments().empty());
    const std::string text =
        StateText("<plx-state version=\"2\" midi-channel=\"4\" omni-mode=\"false\">", DocumentWithText("x"));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Apply(app, text));
        ASSERT_NE(app.GetCurrentDocument(), nullptr);
        EXPECT_EQ(app.GetDocuments().size(), 1u);
        EXPECT_NE(StateOf(app).find("<document "), std::string::npos);
    }
}

// A path that no longer resolves keeps the name and the bus settings and
// records no performance.
TEST_F(State, AnUnresolvedPerformanceKeepsItsNameAndTheBusSettings)
{
    MakeBus();
    std::ostringstream busPreset;
    app.GetOutputBus()->WriteStageState(busPreset, 0);
    // The bus settings the state carries: the transport's tempo changed.
    std::string preset = busPreset.str();
    const std::string tempo = "tempo       120";
    const size_t at = preset.find(tempo);
    ASSERT_NE(at, std::string::npos) << preset;
    preset.replace(at, tempo.size(), "tempo       133");
    std::string escaped;
    KytXmlEscape(preset, escaped);
    const std::string text = StateText(
        "<plx-state version=\"2\" midi-channel=\"1\" omni-mode=\"true\">",
        "<performance polyphony=\"8\" state=\"player\">\n<performance-path>Gone<separator/></performance-path>\n"
        "<performance-name>Lost &amp; Found</performance-name>\n<performance-preset-name>Hall</performance-preset-name>"
        "<performance-preset-data>" + escaped + "</performance-preset-data><performance-midilink-data>"
        "</performance-midilink-data>\n</performance>\n");
    ASSERT_TRUE(Apply(app, text));
    EXPECT_FALSE(app.GetCurrentPerformanceItem());
    EXPECT_EQ(app.GetPerformanceName(), "Lost & Found");
    EXPECT_EQ(app.GetEffectPresetName(), "Hall");
    EXPECT_FALSE(app.IsPerformanceDirty());
    std::ostringstream after;
    app.GetOutputBus()->WriteStageState(after, 0);
    EXPECT_EQ(after.str(), preset);
}

// ---- The chunk

TEST_F(State, TheChunkHeaderAndItsTurnAround)
{
    PlxPortRequest nine{9, 0, 0, 0, 55};
    EXPECT_EQ(PlxPortRequestCallback(&nine, &app), 0);
    EXPECT_EQ(nine.result, 0);  // before any chunk

    Listen(9);
    // A 1000-byte state: a performance name that pads the text to it.
    const size_t bare = StateOf(app).size() - std::string("untitled performance").size();
    app.SetCurrentPerformance(Plx::TreeRef(), Plx::PerformanceRef(), std::string(1000 - bare, 'n'), false);
    ASSERT_EQ(StateOf(app).size(), 1000u);
    PlxPortRequest eight{8, 0, 0, 0, 0};
    EXPECT_EQ(PlxPortRequestCallback(&eight, &app), 0);
    EXPECT_EQ(eight.result, 1014);
    EXPECT_EQ(PlxPortRequestCallback(&nine, &app), 0);
    ASSERT_NE(nine.result, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(nine.result);
    const std::string chunkFile = home.root + "/chunk.bin";
    WriteFile(chunkFile, std::string(reinterpret_cast<const char*>(bytes), 1014));
    EXPECT_EQ(RunCommand("xxd -l 14 '" + chunkFile + "'").substr(0, 49),
              "00000000: 0000 03f6 4368 756e 6b20 4461 7461     ");

    // Restored into another application: its channel arrives.
    Log otherLog;
    TestPlx other(otherLog);
    ASSERT_TRUE(other.Init());
    ASSERT_TRUE(other.OpenStartupDocument(true));
    std::string chunk(reinterpret_cast<const char*>(bytes), 1014);
    PlxPortRequest ten{10, reinterpret_cast<intptr_t>(chunk.data()), intptr_t(chunk.size()), 0, 0};
    EXPECT_EQ(PlxPortRequestCallback(&ten, &other), 0);
    EXPECT_EQ(other.GetMidiChannel(), 9);
    other.Exit();
}

TEST_F(State, BadChunksChangeNothing)
{
    Listen(7);
    const std::string text = StateOf(app);
    Listen(2);
    auto chunkOf = [](const std::string& body, uint32_t size, const char* tag) {
        std::string c;
        for (int shift = 24; shift >= 0; shift -= 8)
            c.push_back(char(size >> shift & 0xFF));
        return c + std::string(tag, 10) + body;
    };
    const std::string valid = chunkOf(text, uint32_t(14 + text.size()), "Chunk Data");
    std::vector<std::pair<std::string, std::string>> bad;
    for (size_t n = 0; n < 14; ++n)
        bad.emplace_back("length " + std::to_string(n), valid.substr(0, n));
    bad.emplace_back("size past the buffer", chunkOf(text, uint32_t(15 + text.size()), "Chunk Data"));
    bad.emplace_back("size below 14", chunkOf(text, 13, "Chunk Date"));
    bad.emplace_back("size 0", chunkOf(text, 0, "Chunk Data"));
    bad.emplace_back("size 2^32-1", chunkOf(text, 0xFFFFFFFFu, "Chunk Data"));
    bad.emplace_back("a wrong tag", chunkOf(text, uint32_t(14 + text.size()), "chunk data"));
    bad.emplace_back("not XML", chunkOf("not xml at all", 28, "Chunk Data"));
    const std::string cut = text.substr(0, text.find("omni")) + "\xE2\x98";
    bad.emplace_back("cut UTF-8", chunkOf(cut, uint32_t(14 + cut.size()), "Chunk Data"));
    for (const auto& [what, chunk] : bad) {
        SCOPED_TRACE(what);
        // The bytes sit in a buffer of exactly their length: ASan sees any read past it.
        std::vector<uint8_t> buffer(chunk.begin(), chunk.end());
        PlxPortRequest ten{10, reinterpret_cast<intptr_t>(buffer.data()), intptr_t(buffer.size()), 0, 0};
        EXPECT_EQ(PlxPortRequestCallback(&ten, &app), 0);
        EXPECT_EQ(app.GetMidiChannel(), 2);
    }
    std::vector<uint8_t> buffer(valid.begin(), valid.end());
    PlxPortRequest ten{10, reinterpret_cast<intptr_t>(buffer.data()), intptr_t(buffer.size()), 0, 0};
    EXPECT_EQ(PlxPortRequestCallback(&ten, &app), 0);
    EXPECT_EQ(app.GetMidiChannel(), 7);  // the valid one is applied

    PlxPortRequest minusOne{10, intptr_t(-1), 14, 0, 0};
    EXPECT_EQ(PlxPortRequestCallback(&minusOne, &app), -1);
    PlxPortRequest eleven{11, 0, 0, 0, 0};
    EXPECT_EQ(PlxPortRequestCallback(&eleven, &app), -1);
    EXPECT_EQ(PlxPortRequestCallback(&eleven, nullptr), -1);
}

}  // namespace
