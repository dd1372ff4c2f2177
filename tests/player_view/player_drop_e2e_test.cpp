// Drops on the player view through the drag stand-in (TrackDrag over a
// window): the exchange-files tests' library, built by corv-libtool from
// their script, and documents its writer exports, with the exchange tests'
// expected texts. Row ids come from sqlite3 reading the same file. Then
// module panels over a library of their own made by corv-libtool: the
// presets menu and drags of exported presets.
#include "platform/ui/menus.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_module.h"
#include "tests/app/player_support.h"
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
const std::string kExchange = std::string(CORVANE_SOURCE_DIR) + "/tests/exchange";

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

// ---- Module panels over a library made by corv-libtool

namespace {

// A vco type with three presets and an lfo type with none, made by
// corv-libtool; ids read back with sqlite3.
struct PanelLibrary {
    PanelLibrary()
    {
        dir = fs::temp_directory_path() / ("corv_panel_lib_" + std::to_string(getpid()));
        fs::create_directories(dir);
        path = (dir / "panels.cvl").string();
        for (const std::string& command : {std::string("init"), std::string("upgrade"),
                                           std::string("module-create 3 VCO vco Sources"),
                                           std::string("module-create 3 LFO lfo Modulation")})
            Run(command);
        // Module presets belong to no instrument: their patch row is 0, as the
        // panels' own saves store them.
        const std::string vco = Sql("select id from Arbre where type=8 and nom='VCO'");
        for (const char* name : {"Bright", "Dark", "Warm"})
            Run("preset-create " + vco + " " + name + " 0 --source=s");
    }
    ~PanelLibrary() { fs::remove_all(dir); }
    void Run(const std::string& arguments)
    {
        int status = -1;
        const std::string out =
            testsupport::RunCommand("'" + kLibtool + "' '" + path + "' " + arguments + " 2>&1", &status);
        EXPECT_EQ(status, 0) << arguments << ": " << out;
    }
    std::string Sql(const std::string& query)
    {
        std::string out = testsupport::RunCommand("sqlite3 '" + path + "' \"" + query + "\"");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // The tree id of the preset named so.
    int32_t PresetTree(const std::string& name) { return int32_t(std::stol(Sql("select id from Arbre where type=9 and nom='" + name + "'"))); }
    std::string Export(const std::string& ids)
    {
        const std::string file = (dir / "drag.cxf").string();
        Run("export '" + file + "' --raw " + ids);
        return ReadFile(file);
    }

    fs::path dir;
    std::string path;
};

PanelLibrary* panelLibrary = nullptr;

// A drag of one item holding the text in one flavour.
class OneItemDrag : public KytDataObject {
public:
    OneItemDrag(OSType type, std::string text) : type(type), text(std::move(text)) {}
    int GetItemCount() override { return 1; }
    bool HasFormat(int, const KytDataFormat& f) override { return f.type == type; }
    bool GetData(int, const KytDataFormat&, Size, Handle*) override { return false; }
    bool SetData(int, const KytDataFormat&, const void*, Size) override { return false; }
    bool GetStringLimited(int, const KytDataFormat& f, Size, std::string& out) override
    {
        if (f.type != type)
            return false;
        out = text;
        return true;
    }
    OSType type;
    std::string text;
};

class LibraryPanels : public ViewsTest {
protected:
    static void SetUpTestSuite() { panelLibrary = new PanelLibrary; }
    static void TearDownTestSuite()
    {
        delete panelLibrary;
        panelLibrary = nullptr;
    }
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_NE(CorvSprites::GetInstance(), nullptr);
        app = std::make_unique<TestPlx>(new PlxDb(panelLibrary->path));
        player = std::make_unique<RecordingPlayer>();
        ASSERT_TRUE(player->Create(app.get(), window.get(), &chain, nullptr, &document, &ui, KytSize(390, 290),
                                   nullptr, nullptr, -1, "CorvPlayer", nullptr));
    }
    void TearDown() override
    {
        for (auto& p : panels)
            p->Detach();
        panels.clear();
        player->Detach();
        player.reset();
        HIToolboxSetPopUpObserver(nullptr);
        for (KytCustomCommand* c : chain.taken)
            delete c;
        chain.taken.clear();
        app.reset();
        ViewsTest::TearDown();
    }
    CorvModule* Panel(const char* type, int id)
    {
        panels.push_back(std::make_unique<CorvModule>());
        EXPECT_TRUE(panels.back()->Create(app.get(), player.get(), player.get(), id, type, KytPoint(0, 0),
                                          KytSize(100, CorvModule::kPanelHeight), nullptr, app->GetLibrary(), 0,
                                          nullptr, type, true, false));
        return panels.back().get();
    }
    // The pop-up's items as "TEXT CODE", and the entry chosen by its place (0: none).
    std::vector<std::string> ShowMenu(CorvModule* panel, int choose = 0)
    {
        return PopUp([panel] { panel->ShowPresetsMenu(); }, choose);
    }
    PlxLoadModulePresetCmd* Load(size_t i = 0)
    {
        return i < chain.taken.size() ? dynamic_cast<PlxLoadModulePresetCmd*>(chain.taken[i]) : nullptr;
    }

    std::unique_ptr<TestPlx> app;
    TestDocument document;
    RecordingParameterSetUI ui;
    TakingHandler chain;
    std::unique_ptr<RecordingPlayer> player;
    std::vector<std::unique_ptr<CorvModule>> panels;
};

}  // namespace

TEST_F(LibraryPanels, ThePresetsMenuListsTheLibrarysPresetsOfTheType)
{
    EXPECT_EQ(ShowMenu(Panel("lfo", 3)),
              (std::vector<std::string>{"Save Module Preset As... 6998", "Locate Module in Browser 6997"}));
    CorvModule* vco = Panel("vco", 4);
    EXPECT_EQ(ShowMenu(vco), (std::vector<std::string>{"Save Module Preset As... 6998", "Locate Module in Browser 6997",
                                                       "- 0", "Bright 6000", "Dark 6001", "Warm 6002"}));
    ShowMenu(vco, 5);  // "Dark", 6001
    PlxLoadModulePresetCmd* load = Load();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->moduleId, 4);
    ASSERT_TRUE(load->preset);
    EXPECT_EQ(load->preset->id, panelLibrary->PresetTree("Dark"));
    EXPECT_EQ(std::to_string(load->preset->item),
              panelLibrary->Sql("select item from Arbre where type=9 and nom='Dark'"));
}

// Exchange texts the program's own writer exported: one preset of the type
// is taken by its panel and loads that tree item; two presets, a patch and
// broken XML are refused.
TEST_F(LibraryPanels, APanelTakesOneExportedPresetOfItsType)
{
    CorvModule* vco = Panel("vco", 21);
    const std::string warm = std::to_string(panelLibrary->PresetTree("Warm"));
    const std::string bright = std::to_string(panelLibrary->PresetTree("Bright"));
    struct Case {
        const char* what;
        std::string text;
        int enter;
    };
    const Case refused[] = {
        {"two presets", panelLibrary->Export(warm + " " + bright), 1},
        {"a patch", ReadFile(kExchange + "/expected/filter_top.xml"), 1},
        {"broken XML", "<corvane-exchange-file><preset id=\"Preset 1\"", 1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.text.empty());
        OneItemDrag drag(kKytFormatXml.type, c.text);
        EXPECT_EQ(vco->OnDragEnter(KytPoint(5, 5), &drag), c.enter);
        EXPECT_FALSE(vco->OnDragWithin(KytPoint(5, 5), &drag));
    }
    EXPECT_TRUE(chain.taken.empty());
    OneItemDrag one(kKytFormatXml.type, panelLibrary->Export(warm));
    EXPECT_EQ(vco->OnDragEnter(KytPoint(5, 5), &one), 2);
    EXPECT_TRUE(vco->OnDragReceive(KytPoint(5, 5), &one));
    PlxLoadModulePresetCmd* load = Load();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->moduleId, 21);
    ASSERT_TRUE(load->preset);
    EXPECT_EQ(std::to_string(load->preset->id), warm);
    // Over an lfo panel the vco preset finds no target.
    OneItemDrag again(kKytFormatXml.type, panelLibrary->Export(warm));
    EXPECT_EQ(Panel("lfo", 22)->OnDragEnter(KytPoint(5, 5), &again), 1);
}
