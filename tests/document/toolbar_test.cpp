// The toolbar: its items where the layout puts them and stretched to the
// width, what the application's and the documents' messages show in it, the
// user's choices as messages and commands, and an instrument's presets from a
// real library in its pop-up.
#include "document/corv_toolbar.h"
#include "document/corv_plugin_toolbar.h"

#include "player_view/corv_module.h"
#include "app/plx_browser.h"
#include "app/plx_messages.h"
#include "app/synth_document_ui.h"
#include "player_view/corv_sprites.h"
#include "document/corv_document.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_bmp_menu_button.h"
#include "toolkit/kyt_native_controls.h"
#include "platform/ui/hitheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The application object as the toolbar's owner: its library is the fixture's.
class LibraryApplication : public CorvOfflineApplication {
public:
    explicit LibraryApplication(PlxDb* db) { library = db; }
    ~LibraryApplication() override { library = nullptr; }  // the fixture's to close
};

// The toolbar's parent: keeps every command handed up, logs what it heard.
class Holder : public KytActiveRect, public KytObserver {
public:
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        if (dynamic_cast<PlxSwitchModeCmd*>(command)) {
            heard.push_back("switch mode");
            delete command;
            return true;
        }
        if (auto* open = dynamic_cast<PlxOpenDbRowCmd*>(command)) {
            heard.push_back("open " + open->row->GetName());
            return true;  // the opener's to delete
        }
        return false;
    }
    void Update(KytMsg* msg) override
    {
        if (auto* voices = dynamic_cast<KytPolyphonyChangedMsg*>(msg))
            heard.push_back("voices " + std::to_string(voices->GetPolyphony()));
        else if (auto* channel = dynamic_cast<KytMidiChannelChangedMsg*>(msg))
            heard.push_back("channel " + std::to_string(channel->GetMidiChannel()));
    }
    Strings heard;
};

// A window, an instrument document over a real library file, and the toolbar.
class Toolbar : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        lib = folder.File("test.cvl");
        PlxDbCreateLibraryFile(lib);
        db.emplace(lib);
        documents = std::make_unique<CorvOfflineApplication>();
        doc = new CorvDocument();
        doc->Initialize(documents.get(), documents->GetMidiManager(), documents->GetTypeRepository(), 44100, &*db,
                        new CorvOfflineParameterSet(), nullptr);
        owner = std::make_unique<LibraryApplication>(&*db);
        const KytPoint at(0, 0);
        const KytSize size(400, 100);
        holder.Create(window.get(), &at, &size, nullptr, nullptr, 7, "holder", nullptr);
        toolbar = std::make_unique<CorvToolbar>(0);
        ASSERT_TRUE(toolbar->Create(owner.get(), &holder, 3, 8));
        ASSERT_TRUE(toolbar->CreateControls());
        toolbar->Attach(&holder);
    }
    void TearDown() override
    {
        toolbar->KytSubject::Detach(&holder);
        toolbar->Detach();
        toolbar.reset();
        holder.Detach();
        owner.reset();
        documents->SuspendAudio();
        doc->Close();
        documents->ResumeAudio(false);
        delete doc;
        documents.reset();
        db.reset();
        ViewsTest::TearDown();
    }
    // A library instrument in the patches' root; its tree item.
    PlxDbTreeTable::NodeRef AddInstrument(const std::string& name, const std::string& source)
    {
        auto row = db->patchTable->CreatePatch(db->treeTable->GetPatchRoot()->id, name, "", "", "", source, nullptr,
                                               nullptr, false, 1, 1, 0, 0, true);
        return db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, row->id);
    }
    // A preset of the instrument, listed under its tree item.
    void AddPreset(const std::string& name, const PlxDbTreeTable::NodeRef& instrument)
    {
        db->presetTable->CreatePreset(instrument->id, name, "", "", "", "", nullptr, nullptr, instrument->item, true);
    }
    KytComboBox* PopUp(int id) { return dynamic_cast<KytComboBox*>(toolbar->GetItemControl(id)); }
    // The data of the selected entry, -2 when nothing shows.
    long Selected(int id)
    {
        KytComboBox* c = PopUp(id);
        UInt32 data = 0;
        if (!c || !c->GetItemData(c->GetSelectedIndex(), &data))
            return -2;
        return long(int32_t(data));
    }
    std::string Text(int id) { return toolbar->GetItemControl(id)->GetName(); }
    int SpriteOf(int id)
    {
        return CorvSprites::GetInstance()->FindSpriteNumber(toolbar->GetItemControl(id)->GetSprite());
    }
    void Send(KytMsg&& msg) { toolbar->Update(&msg); }
    void Choose(int id, int index)
    {
        PopUp(id)->SelectItem(index);
        KytNotification n{PopUp(id), kKytNotifyPopUpChosen, index, 0};
        toolbar->HandleNotification(&n);
    }

    testsupport::TempDir folder{"corv-toolbar"};
    std::string lib;
    std::optional<PlxDb> db;
    std::unique_ptr<CorvOfflineApplication> documents;
    CorvDocument* doc = nullptr;
    std::unique_ptr<LibraryApplication> owner;
    Holder holder;
    std::unique_ptr<CorvToolbar> toolbar;
};

// Where an item stands that the layout puts at x: there, except the mode
// button, which a toolbar narrower than the layout keeps in view.
int InView(const CorvToolbar& toolbar, int id, int x)
{
    if (id != CorvToolbar::kModeButton)
        return x;
    return std::min(x, toolbar.GetSize().width - toolbar.GetItemControl(id)->GetSize().width);
}

// Narrower than 500 pixels the layout is not stretched: every item where the table puts it.
// The "Value :" and "Cpu :" labels are 40 wide (their text, 38, and 2), the
// value read-out 54 (as wide as "12345 Hz"): what stands right of them moves
// 5 and then 24 pixels further right than in a layout of 35-pixel boxes.
TEST_F(Toolbar, ItemsStandWhereTheLayoutPutsThem)
{
    EXPECT_EQ(toolbar->GetSize().height, 58);
    EXPECT_EQ(toolbar->GetSize().width, 400);
    const struct {
        int id;
        int x, y;
    } table[] = {
        {3, 9, 9},     {4, 32, 9},    {1, 9, 33},    {2, 32, 33},   {5, 191, 9},   {6, 214, 5},   {7, 191, 33},
        {8, 214, 33},  {9, 373, 9},   {10, 433, 5},  {11, 373, 33}, {12, 433, 29}, {13, 549, 9},  {14, 594, 9},
        {15, 657, 9},  {16, 697, 10}, {17, 645, 29}, {18, 549, 33}, {19, 594, 33},
    };
    for (const auto& row : table) {
        EXPECT_EQ(At(toolbar->GetItemPosition(row.id)), At(KytPoint(row.x, row.y))) << row.id;
        ASSERT_NE(toolbar->GetItemControl(row.id), nullptr) << row.id;
        EXPECT_EQ(At(toolbar->GetItemControl(row.id)->GetPosition()), At(KytPoint(InView(*toolbar, row.id, row.x), row.y)))
            << row.id;
    }
    EXPECT_EQ(SpriteOf(CorvToolbar::kInstrumentIcon), 363);
    EXPECT_EQ(SpriteOf(CorvToolbar::kPerformanceIcon), 367);
    EXPECT_EQ(SpriteOf(CorvToolbar::kPresetIcon), 365);
    EXPECT_EQ(SpriteOf(CorvToolbar::kMidiLinksIcon), 366);
    EXPECT_EQ(Text(CorvToolbar::kVoicesLabel), "Voices :");
    EXPECT_EQ(Text(CorvToolbar::kModeButton), "Player");
    EXPECT_EQ(toolbar->GetChannel(), 3);
    EXPECT_EQ(Selected(CorvToolbar::kChannelPopUp), 3);
    EXPECT_EQ(Selected(CorvToolbar::kVoicesPopUp), 8);
    EXPECT_EQ(PopUp(CorvToolbar::kVoicesPopUp)->GetItemCount(), 31);  // 2 to 32
    EXPECT_EQ(PopUp(CorvToolbar::kChannelPopUp)->GetItemCount(), 17);  // Omni, 1 to 16
}

// The plug-in toolbar: the 52 x 20 menu button at (9, 9), then the whole
// instrument toolbar 70 pixels to the right (18 past the button's right edge
// at 61, so the instrument icon stands at 79 instead of 9).
TEST_F(Toolbar, ThePluginToolbarPutsItsMenuButtonInFront)
{
    CorvPluginToolbar plugin(CorvSprites::GetInstance()->GetSprite(391));
    EXPECT_EQ(plugin.GetCreationArgument(), 391u);
    ASSERT_TRUE(plugin.Create(owner.get(), &holder, 3, 8));
    ASSERT_TRUE(plugin.CreateControls());
    KytBmpMenuButton* button = plugin.GetMenuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(At(button->GetPosition()), At(KytPoint(9, 9)));
    EXPECT_EQ(button->GetSize().width, 52);
    EXPECT_EQ(button->GetSize().height, 20);
    EXPECT_FALSE(button->IsFocusable());
    EXPECT_EQ(button->GetMenu(), &plugin.GetPluginMenu());
    EXPECT_EQ(plugin.GetItem(0), button);  // created before the others
    const struct {
        int id;
        int x, y;
    } table[] = {{3, 79, 9}, {1, 79, 33}, {4, 102, 9}, {2, 102, 33}, {5, 261, 9}, {7, 261, 33}, {17, 715, 29}};
    for (const auto& row : table)
        EXPECT_EQ(At(plugin.GetItemControl(row.id)->GetPosition()), At(KytPoint(InView(plugin, row.id, row.x), row.y)))
            << row.id;
    plugin.Detach();
    EXPECT_EQ(plugin.GetMenuButton(), nullptr);

    // Without a sprite there is no button, and then no other control either.
    CorvPluginToolbar bare(nullptr);
    ASSERT_TRUE(bare.Create(owner.get(), &holder, 3, 8));
    EXPECT_FALSE(bare.CreateControls());
    EXPECT_EQ(bare.GetItemCount(), 0);
    bare.Detach();
}

TEST_F(Toolbar, AWiderToolbarStretchesTheNamesAndMovesTheRest)
{
    std::vector<KytPoint> before;
    int right = 0;
    for (int id = 1; id < CorvToolbar::kItemCount; ++id) {
        KytActiveRect* c = toolbar->GetItemControl(id);
        // The mode button's place in the layout (the narrow toolbar keeps it
        // further left, in view).
        const KytPoint p = id == CorvToolbar::kModeButton ? toolbar->GetItemPosition(id) : c->GetPosition();
        before.push_back(p);
        right = std::max(right, p.x + c->GetSize().width);
    }
    // The mode button at 645 is 75 wide in the layout; the toolkit's push
    // button adds its 1-pixel frame on each side, so the right edge is 722.
    EXPECT_EQ(right, 722);
    const int popUpWidth = toolbar->GetItemControl(CorvToolbar::kPresetPopUp)->GetSize().width;
    // 499 is under the 500 pixels stretching needs; at 800 the extra is
    // 800 - 722 - 9 = 69, half of it 34 (the rest, 35, for the pop-up and
    // the MIDI-links name).
    // Narrower than the layout, the mode button (the way back from the
    // builder) stayed outside the toolbar: it keeps inside, its right edge
    // at the toolbar's (499 - 77 = 422), and goes back to its place in the
    // layout once there is room.
    const struct {
        int width, extra, half;
        int modeX;  // -1: where the layout puts it
    } cases[] = {{499, 0, 0, 422}, {800, 69, 34, -1}, {300, 69, 34, 223}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        toolbar->SetSize(KytSize(c.width, 58));
        toolbar->OnResize(true);
        for (int id = 1; id < CorvToolbar::kItemCount; ++id) {
            const KytPoint was = before[size_t(id - 1)];
            const int shift = was.x > 214 ? c.extra : was.x > 32 ? c.half : 0;
            const int x = id == CorvToolbar::kModeButton && c.modeX >= 0 ? c.modeX : was.x + shift;
            EXPECT_EQ(toolbar->GetItemControl(id)->GetPosition().x, x) << id;
        }
        const KytActiveRect* mode = toolbar->GetItemControl(CorvToolbar::kModeButton);
        EXPECT_LE(mode->GetPosition().x + mode->GetSize().width, c.width);
        EXPECT_EQ(toolbar->GetItemControl(CorvToolbar::kInstrumentName)->GetSize().width, 150 + c.half);
        EXPECT_EQ(toolbar->GetItemControl(CorvToolbar::kPerformanceName)->GetSize().width, 150 + c.half);
        EXPECT_EQ(toolbar->GetItemControl(CorvToolbar::kMidiLinksName)->GetSize().width, 150 + c.extra - c.half);
        EXPECT_EQ(toolbar->GetItemControl(CorvToolbar::kPresetPopUp)->GetSize().width,
                  popUpWidth + c.extra - c.half);
    }
}

// A static text wraps at its box and drops the words that do not fit
// ("Value :" showed as "Value", "440 Hz" as "440"): every label, and each
// read-out with the longest texts it shows, fits its box in the texts' font.
TEST_F(Toolbar, LabelsAndReadOutsFitTheirBoxes)
{
    const auto width = [](const char* text) {
        CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
        HIThemeTextInfo info{0, kThemeStateActive, kThemeSmallSystemFont, 0, 0, 2, kHIThemeTextTruncationNone, 0,
                             false};
        CGFloat w = 0;
        HIThemeGetTextDimensions(string, 0, &info, &w, nullptr, nullptr);
        CFRelease(string);
        return w;
    };
    const struct {
        int id;
        const char* text;
    } shown[] = {
        {CorvToolbar::kVoicesLabel, "Voices :"}, {CorvToolbar::kChannelLabel, "Channel :"},
        {CorvToolbar::kValueLabel, "Value :"},   {CorvToolbar::kMidiLabel, "Midi :"},
        {CorvToolbar::kCpuLabel, "Cpu :"},       {CorvToolbar::kValueText, "440 Hz"},
        {CorvToolbar::kValueText, "12345 Hz"},   {CorvToolbar::kValueText, "127"},
        {CorvToolbar::kCpuText, "100.0"},        {CorvToolbar::kCpuText, "Over"},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.text);
        EXPECT_LE(width(s.text), toolbar->GetItemControl(s.id)->GetSize().width);
    }
}

TEST_F(Toolbar, VoicesAndChannelsAreClampedAndShown)
{
    const struct {
        int voices;
        long selected;
        bool enabled;
    } voices[] = {{0, CorvToolbar::kNoVoicesData, false}, {33, 32, true}, {-4, CorvToolbar::kNoVoicesData, false},
                  {16, 16, true}};
    for (const auto& v : voices) {
        Send(KytNotifyToolbarPolyphonyChangedMsg(v.voices));
        EXPECT_EQ(Selected(CorvToolbar::kVoicesPopUp), v.selected) << v.voices;
        EXPECT_EQ(PopUp(CorvToolbar::kVoicesPopUp)->IsEnabled(), v.enabled) << v.voices;
    }
    // 1 is no entry: the "N/A" entry goes, and none is chosen for 1.
    Send(KytNotifyToolbarPolyphonyChangedMsg(0));
    Send(KytNotifyToolbarPolyphonyChangedMsg(1));
    EXPECT_EQ(PopUp(CorvToolbar::kVoicesPopUp)->FindItem(CorvToolbar::kNoVoicesData), -1);
    EXPECT_EQ(toolbar->GetVoiceCount(), 1);
    for (const auto& [sent, shown] : std::vector<std::pair<int, int>>{{20, 16}, {-3, 0}, {7, 7}}) {
        Send(KytNotifyToolbarMidiChannelChangedMsg(sent));
        EXPECT_EQ(Selected(CorvToolbar::kChannelPopUp), shown) << sent;
    }
    EXPECT_EQ(holder.heard, Strings{});  // the toolbar's own changes tell nobody
}

TEST_F(Toolbar, TheUsersChoicesBecomeMessagesAndCommands)
{
    Choose(CorvToolbar::kVoicesPopUp, PopUp(CorvToolbar::kVoicesPopUp)->FindItem(12));
    Choose(CorvToolbar::kVoicesPopUp, PopUp(CorvToolbar::kVoicesPopUp)->FindItem(12));  // unchanged: silent
    Choose(CorvToolbar::kChannelPopUp, PopUp(CorvToolbar::kChannelPopUp)->FindItem(0));
    KytNotification pressed{toolbar->GetItemControl(CorvToolbar::kModeButton), kKytNotifyButtonPressed, 0, 0};
    toolbar->HandleNotification(&pressed);
    EXPECT_EQ(holder.heard, (Strings{"voices 12", "channel 0", "switch mode"}));
}

TEST_F(Toolbar, TheApplicationsMessagesShowInTheirItems)
{
    Send(PlxCpuUsageChangedMsg(45.26f));
    EXPECT_EQ(Text(CorvToolbar::kCpuText), "45.3");
    Send(PlxCpuUsageChangedMsg(99.96f));  // under 100, rounded up by "%1.1f"
    EXPECT_EQ(Text(CorvToolbar::kCpuText), "100.0");
    Send(PlxCpuUsageChangedMsg(100.0f));
    EXPECT_EQ(Text(CorvToolbar::kCpuText), "Over");
    Send(CorvControlValueMsg(42));
    EXPECT_EQ(Text(CorvToolbar::kValueText), "42");
    Send(CorvControlStringValueMsg("440 Hz"));
    EXPECT_EQ(Text(CorvToolbar::kValueText), "440 Hz");
    Send(PlxCurrentModeNotifyMsg(1));
    EXPECT_EQ(Text(CorvToolbar::kModeButton), "Builder");
    Send(PlxCurrentModeNotifyMsg(0));
    EXPECT_EQ(Text(CorvToolbar::kModeButton), "Player");
    Send(PlxPerformanceModifyMsg("Live set", true));
    EXPECT_EQ(Text(CorvToolbar::kPerformanceName), "Live set");
    EXPECT_EQ(SpriteOf(CorvToolbar::kPerformanceIcon), 372);
    Send(PlxPerformanceDirtyMsg(false));
    EXPECT_EQ(SpriteOf(CorvToolbar::kPerformanceIcon), 367);
    Send(CorvPresetDirtyMsg(true));
    EXPECT_EQ(SpriteOf(CorvToolbar::kPresetIcon), 370);
    Send(CorvMidiLinksModifyMsg("Knobs", true));
    EXPECT_EQ(Text(CorvToolbar::kMidiLinksName), "Knobs");
    EXPECT_EQ(SpriteOf(CorvToolbar::kMidiLinksIcon), 371);
}

// A click on a save icon pops up its menu; the chosen command goes up the window's chain.
TEST_F(Toolbar, ASaveIconPopsUpItsMenu)
{
    const struct {
        int id;
        std::vector<UInt32> commands;
        UInt32 chosen;
    } icons[] = {
        {CorvToolbar::kInstrumentIcon, {FourCC("save"), FourCC("svas"), FourCC("Loca")}, FourCC("svas")},
        {CorvToolbar::kPerformanceIcon, {FourCC("SPer"), FourCC("SPeA")}, FourCC("SPer")},
        {CorvToolbar::kPresetIcon, {FourCC("SvPr"), FourCC("SvPA")}, FourCC("SvPA")},
        {CorvToolbar::kMidiLinksIcon, {FourCC("SvML"), FourCC("SMLA")}, FourCC("SMLA")},
    };
    for (const auto& icon : icons) {
        std::vector<UInt32> shown;
        HIToolboxSetPopUpObserver([&](MenuRef m) {
            for (MenuItemIndex i = 1; i <= CountMenuItems(m); ++i) {
                MenuCommand c = 0;
                GetMenuItemCommandID(m, i, &c);
                shown.push_back(c);
            }
        });
        TakeCalls();
        const KytPoint at = toolbar->GetItemControl(icon.id)->GetWindowPosition();
        UIInput choose;
        choose.kind = UIInput::kMenuChoice;
        choose.commandID = icon.chosen;
        Input(UIInput::kMouseDown, at.x + 3, at.y + 3);
        UIQueuePost(choose);
        Input(UIInput::kMouseUp, at.x + 3, at.y + 3);
        Pump();
        HIToolboxSetPopUpObserver(nullptr);
        EXPECT_EQ(shown, icon.commands) << icon.id;
        const Strings calls = TakeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "window command " + std::to_string(icon.chosen)),
                  calls.end())
            << icon.id;
    }
}

// The light stays on for five ticks after the last MIDI message.
TEST_F(Toolbar, TheMidiLightGoesOutOnTheFifthTick)
{
    auto* light = dynamic_cast<KytLed*>(toolbar->GetItemControl(CorvToolbar::kMidiLight));
    ASSERT_NE(light, nullptr);
    Send(PlxMidiReceivedMsg());
    EXPECT_EQ(light->GetValue(), 1);
    for (int tick = 1; tick <= 4; ++tick) {
        toolbar->OnTimer();
        EXPECT_EQ(light->GetValue(), 1) << tick;
    }
    toolbar->OnTimer();
    EXPECT_EQ(light->GetValue(), 0);
    EXPECT_EQ(toolbar->GetLightCountdown(), 0);

    // A second message 3 ticks after the first: lit until 5 ticks after it.
    Send(PlxMidiReceivedMsg());
    for (int tick = 1; tick <= 3; ++tick)
        toolbar->OnTimer();
    Send(PlxMidiReceivedMsg());
    for (int tick = 1; tick <= 4; ++tick) {
        toolbar->OnTimer();
        EXPECT_EQ(light->GetValue(), 1) << tick;
    }
    toolbar->OnTimer();
    EXPECT_EQ(light->GetValue(), 0);
}

// An instrument with two presets: the pop-up lists them; choosing one asks to
// open it and shows it only once the document reports it.
TEST_F(Toolbar, AnInstrumentsPresetsFillThePopUp)
{
    const auto item =
        AddInstrument("Lead", "module main(0 in, 0 out)(Lead)\n{\n    volume amp(1)(44100, 1024, 0.5);\n}\n");
    AddPreset("Bright", item);
    AddPreset("Dark", item);
    ASSERT_TRUE(doc->LoadInstrument(item));
    Send(CorvInstrumentAddMsg("Lead", doc, true, true));
    EXPECT_EQ(Text(CorvToolbar::kInstrumentName), "Lead");
    EXPECT_EQ(SpriteOf(CorvToolbar::kInstrumentIcon), 368);  // modified
    KytComboBox* presets = PopUp(CorvToolbar::kPresetPopUp);
    // The two presets, then the stored -1: an entry named after the document's preset.
    ASSERT_EQ(presets->GetItemCount(), 3);
    EXPECT_EQ(Selected(CorvToolbar::kPresetPopUp), -1);
    const int dark = presets->FindItem(UInt32(db->treeTable->GetChildByName(item->id, "Dark")->id));
    ASSERT_GE(dark, 0);
    Choose(CorvToolbar::kPresetPopUp, dark);
    EXPECT_EQ(holder.heard, Strings{"open Dark"});
    EXPECT_EQ(Selected(CorvToolbar::kPresetPopUp), -1);  // until the document reports the preset
    const auto darkRow = db->treeTable->GetChildByName(item->id, "Dark");
    ASSERT_TRUE(doc->LoadPreset(darkRow));
    Send(CorvPresetModifyMsg("Dark", false));
    EXPECT_EQ(Selected(CorvToolbar::kPresetPopUp), darkRow->id);

    // A preset whose tree row is 1000 (the voices pop-up's "N/A" data) opens too.
    db->Execute("UPDATE sqlite_sequence SET seq = 999 WHERE name = 'Arbre';");
    AddPreset("Thousand", item);
    ASSERT_EQ(db->treeTable->GetChildByName(item->id, "Thousand")->id, 1000);
    Send(CorvPresetModifyMsg("Dark", false));
    const int thousand = presets->FindItem(1000);
    ASSERT_GE(thousand, 0);
    holder.heard.clear();
    Choose(CorvToolbar::kPresetPopUp, thousand);
    EXPECT_EQ(holder.heard, Strings{"open Thousand"});
    Send(CorvInstrumentSelectMsg(nullptr));
    EXPECT_EQ(Text(CorvToolbar::kInstrumentName), "");
    EXPECT_EQ(presets->GetItemCount(), 1);  // no document: "Untitled Preset" alone
    Send(CorvInstrumentRemoveMsg(doc));
}

// The shown document removed: its name, presets and voices leave the items,
// and the icons are clean again.
TEST_F(Toolbar, RemovingTheShownDocumentEmptiesItsItems)
{
    const auto item =
        AddInstrument("Lead", "module main(0 in, 0 out)(Lead)\n{\n    volume amp(1)(44100, 1024, 0.5);\n}\n");
    AddPreset("Bright", item);
    ASSERT_TRUE(doc->LoadInstrument(item));
    Send(CorvInstrumentAddMsg("Lead", doc, true, true));
    Send(CorvMidiLinksModifyMsg("Links", true));
    Send(CorvPresetDirtyMsg(true));
    ASSERT_EQ(Text(CorvToolbar::kInstrumentName), "Lead");
    ASSERT_EQ(SpriteOf(CorvToolbar::kInstrumentIcon), 368);
    ASSERT_EQ(PopUp(CorvToolbar::kPresetPopUp)->GetItemCount(), 2);
    Send(CorvInstrumentRemoveMsg(doc));
    EXPECT_EQ(Text(CorvToolbar::kInstrumentName), "");
    EXPECT_EQ(Text(CorvToolbar::kMidiLinksName), "");
    EXPECT_EQ(PopUp(CorvToolbar::kPresetPopUp)->GetItemCount(), 1);  // "Untitled Preset" alone
    EXPECT_EQ(Selected(CorvToolbar::kVoicesPopUp), long(CorvToolbar::kNoVoicesData));
    EXPECT_FALSE(PopUp(CorvToolbar::kVoicesPopUp)->IsEnabled());
    EXPECT_EQ(SpriteOf(CorvToolbar::kInstrumentIcon), 363);
    EXPECT_EQ(SpriteOf(CorvToolbar::kPresetIcon), 365);
    EXPECT_EQ(SpriteOf(CorvToolbar::kMidiLinksIcon), 366);
}

}  // namespace
