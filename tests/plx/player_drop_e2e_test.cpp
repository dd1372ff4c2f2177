// Drops on the player view through the drag stand-in (TrackDrag over a
// window): the exchange-files tests' library, built by corv-libtool from
// their script, and documents its writer exports, with the exchange tests'
// expected texts. Row ids come from sqlite3 reading the same file.
#include "tests/plx/player_support.h"
#include "tests/support/run_command.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kLibtool = std::string(CORVANE_BIN_DIR) + "/corv-libtool";
const std::string kExchange = std::string(CORVANE_SOURCE_DIR) + "/tests/plx/exchange";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The library and the dragged documents, made once for the suite.
struct Library {
    Library()
    {
        dir = fs::temp_directory_path() / ("corv_drops_" + std::to_string(getpid()));
        fs::create_directories(dir);
        path = (dir / "lib.cvl").string();
        int status = -1;
        const std::string out =
            testsupport::RunCommand("sh '" + kExchange + "/build_library.sh' '" + kLibtool + "' '" + path + "' 2>&1",
                                    &status);
        EXPECT_EQ(status, 0) << out;
    }
    ~Library() { fs::remove_all(dir); }
    // The raw exchange document of the tree ids (the program's own writer).
    std::string Export(const std::string& ids)
    {
        const std::string file = (dir / "drag.cxf").string();
        int status = -1;
        const std::string out = testsupport::RunCommand(
            "'" + kLibtool + "' '" + path + "' export '" + file + "' --raw " + ids + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return ReadFile(file);
    }
    // The tree id sqlite3 finds for an item of a type.
    int32_t TreeId(int type, int item)
    {
        const std::string out = testsupport::RunCommand("sqlite3 '" + path + "' 'select id from Arbre where type=" +
                                                        std::to_string(type) + " and item=" + std::to_string(item) +
                                                        "'");
        return int32_t(std::stol(out));
    }

    fs::path dir;
    std::string path;
};

Library* library = nullptr;

class PlayerDrops : public ViewsTest {
protected:
    static void SetUpTestSuite() { library = new Library; }
    static void TearDownTestSuite()
    {
        delete library;
        library = nullptr;
    }
    void SetUp() override
    {
        ViewsTest::SetUp();
        app = std::make_unique<TestPlx>(new PlxDb(library->path));
        player = std::make_unique<RecordingPlayer>();
        ASSERT_TRUE(player->Create(app.get(), window.get(), &chain, nullptr, &document, &ui, KytSize(300, 200),
                                   nullptr, nullptr, -1, "CorvPlayer", nullptr));
    }
    void TearDown() override
    {
        player->Detach();
        player.reset();
        // The commands hold library rows: they go before the library.
        for (KytCustomCommand* c : chain.taken)
            delete c;
        chain.taken.clear();
        app.reset();
        ViewsTest::TearDown();
    }
    // Drags the text in one item of the flavour over the view and drops it
    // there: TrackDrag's answer (0 taken).
    int Drop(const std::string& text, const KytDataFormat& format = kKytFormatXml)
    {
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        EXPECT_TRUE(drag->PutString(1, format, text));
        Input(UIInput::kMouseMoved, 50, 50);
        Input(UIInput::kMouseMoved, 60, 70);
        Input(UIInput::kMouseUp, 60, 70);
        const KytRectangle rect(0, 0, 30, 12);
        const int answer = KytDataObjectMac::TrackDrag(nullptr, drag, &rect);
        KytDataObjectMac::DisposeDrag(drag);
        return answer;
    }
    // The within-answer of ClassifyDrag for the text, called directly.
    int Classify(const std::string& text)
    {
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        EXPECT_TRUE(drag->PutString(1, kKytFormatXml, text));
        const int kind = player->ClassifyDrag(drag);
        KytDataObjectMac::DisposeDrag(drag);
        return kind;
    }
    // The tree id of the row the one command taken holds: 0 for a command
    // holding no row, -1 when not exactly one command of the kind was taken.
    template <typename T>
    int32_t TakenRow()
    {
        auto* command = chain.taken.size() == 1 ? dynamic_cast<T*>(chain.taken[0]) : nullptr;
        if (!command)
            return -1;
        const TKytRowRef<PlxDbTree>& row = TakenRowOf(*command);
        return row ? row->id : 0;
    }
    static const TKytRowRef<PlxDbTree>& TakenRowOf(const PlxLoadModulePresetCmd& c) { return c.preset; }
    static const TKytRowRef<PlxDbTree>& TakenRowOf(const PlxLoadMidiLinksCmd& c) { return c.midiLinks; }

    std::unique_ptr<TestPlx> app;
    TestDocument document;
    RecordingParameterSetUI ui;
    TakingHandler chain;
    std::unique_ptr<RecordingPlayer> player;
};

constexpr int kPreset = 9, kMidiLink = 12;

}  // namespace

TEST_F(PlayerDrops, AnInstrumentPresetLoadsItsRow)
{
    const std::string hard = library->Export("13");
    EXPECT_EQ(Drop(hard), 0);
    EXPECT_EQ(TakenRow<PlxLoadModulePresetCmd>(), library->TreeId(kPreset, 2));
    EXPECT_EQ(player->GetLastDragKind(), Player::kDragInstrument);
    EXPECT_EQ(Classify(hard), 1);
}

TEST_F(PlayerDrops, AModulePresetIsOfAnotherKind)
{
    const std::string saw = library->Export("21");
    EXPECT_EQ(Classify(saw), 2);
    EXPECT_EQ(Drop(saw), 0);
    EXPECT_EQ(player->GetLastDragKind(), Player::kDragOther);
    EXPECT_EQ(TakenRow<PlxLoadModulePresetCmd>(), library->TreeId(kPreset, 6));
}

TEST_F(PlayerDrops, TwoPresetsOrAPatchSubmitNothingButAreTaken)
{
    const std::string two = library->Export("12 13");
    const std::string patch = ReadFile(kExchange + "/expected/filter_top.xml");
    EXPECT_EQ(Drop(two), 0);
    EXPECT_EQ(Drop(patch), 0);
    EXPECT_TRUE(chain.taken.empty());
    EXPECT_EQ(Classify(two), 2);
    EXPECT_EQ(Classify(patch), 1);
    // One preset beside a patch and a performance: the preset loads; the
    // classification sees the patch.
    const std::string show = ReadFile(kExchange + "/expected/show_hard.xml");
    EXPECT_EQ(Classify(show), 1);
    EXPECT_EQ(Drop(show), 0);
    EXPECT_EQ(TakenRow<PlxLoadModulePresetCmd>(), library->TreeId(kPreset, 2));
}

TEST_F(PlayerDrops, AMidiLinkMapLoadsItsLinks)
{
    const std::string map = library->Export("14");
    EXPECT_EQ(Classify(map), 1);  // owned by an instrument
    EXPECT_EQ(Drop(map), 0);
    EXPECT_EQ(TakenRow<PlxLoadMidiLinksCmd>(), library->TreeId(kMidiLink, 1));
}

TEST_F(PlayerDrops, WhileRunningTheDropIsClassedOneAndStillLoads)
{
    document.running = true;
    const std::string saw = library->Export("21");
    EXPECT_EQ(Classify(saw), 1);
    EXPECT_EQ(Drop(saw), 0);
    EXPECT_EQ(player->GetLastDragKind(), Player::kDragInstrument);
    EXPECT_EQ(TakenRow<PlxLoadModulePresetCmd>(), library->TreeId(kPreset, 6));
}

TEST_F(PlayerDrops, UnknownOrForeignDataLoadsNothing)
{
    // An identifier the library does not hold: a command holding no row.
    std::string hard = library->Export("13");
    const size_t at = hard.find("id=\"Preset 2\"");
    ASSERT_NE(at, std::string::npos);
    hard.replace(at, 13, "id=\"Preset 999\"");
    EXPECT_EQ(Drop(hard), 0);
    EXPECT_EQ(TakenRow<PlxLoadModulePresetCmd>(), 0);
    // Plain text is refused at the door; broken XML is taken and loads nothing.
    EXPECT_EQ(Drop("Preset 2", kKytFormatText), 2);
    EXPECT_EQ(Drop("<corvane-exchange-file><preset id=\"Preset 2\""), 0);
    EXPECT_EQ(chain.taken.size(), 1u);
}
