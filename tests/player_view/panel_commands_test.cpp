// The commands of a module panel over a library of its own: the presets menu
// (its items and codes, read back through the pop-up observer, and what a
// chosen entry submits), where a dragged preset lands, drags of exchange
// text and of files, the context menu, and the synced delay's two controls.
#include "player_view/corv_module.h"
#include "player_view/corv_sync_ping_pong_delay_module.h"

#include "database/plx_db.h"
#include "modular/module.h"
#include "player_view/corv_sprites.h"
#include "app/plx_window_commands.h"
#include "synth/panel_layout.h"
#include "tests/support/hostile_xml.h"
#include "tests/app/player_support.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// A drag of one item with the given formats and texts.
class FakeDrag : public KytDataObject {
public:
    // The panel learns the item count from here, so a test can claim two items while the text
    // itself stays valid.
    int GetItemCount() override { return items; }
    bool HasFormat(int, const KytDataFormat& f) override { return texts.count(f.type) != 0; }
    bool GetData(int, const KytDataFormat&, Size, Handle*) override { return false; }
    bool SetData(int, const KytDataFormat&, const void*, Size) override { return false; }
    // Ignores the size limit and the item index: the panel gets the whole text however long it is.
    // An absent format returns false and leaves out untouched.
    bool GetStringLimited(int, const KytDataFormat& f, Size, std::string& out) override
    {
        auto it = texts.find(f.type);
        if (it == texts.end())
            return false;
        out = it->second;
        return true;
    }
    int items = 1;
    std::map<OSType, std::string> texts;
};

// Records the texts the panels post towards the synth, and frees them.
class TextUI : public RecordingParameterSetUI {
public:
    // The message must carry a std::string made with new in value.p. Its text is copied into the
    // log, after module and index, before the string is deleted; returning true reports it as
    // sent.
    bool SendToSynth(const t_message& m) override
    {
        auto* text = static_cast<std::string*>(m.value.p);
        posted.push_back("text " + std::to_string(m.module) + " " + std::to_string(m.index) + " " + *text);
        delete text;
        return true;
    }
    Strings posted;
};

// An exchange file holding the given elements inside its root.
std::string Exchange(const std::string& body)
{
    // The body goes in unescaped, so callers pass finished XML, or deliberately broken XML, ending
    // in a newline.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<corvane-exchange-file version=\"1\">\n" + body +
           "</corvane-exchange-file>\n";
}

// Fixture for panels over an in-memory library. Tests fill the library first, then Build() panels
// on the recording player, then read the results from chain (commands), ui (texts for the synth)
// or the menu lines.
class PanelCommands : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_NE(CorvSprites::GetInstance(), nullptr);
        // The schema must be in place before the helpers insert their Module and Preset rows.
        db.UpgradeSchema();
        player = std::make_unique<RecordingPlayer>();
        const KytScrollBarInfo range{2000, 200};
        ASSERT_TRUE(player->Create(&app, window.get(), &chain, nullptr, &document, &ui, KytSize(390, 290), &range,
                                   &range, -1, "CorvPlayer", nullptr));
    }
    void TearDown() override
    {
        // Panels are detached in reverse order of creation, since a nested panel is built after
        // its parent and has to leave it first. They are destroyed only once all are detached, and
        // the player, their outermost parent, goes last.
        for (auto it = panels.rbegin(); it != panels.rend(); ++it)
            (*it)->Detach();
        panels.clear();
        player->Detach();
        player.reset();
        // The observer is set for the whole process, so it is removed here or it would outlast the
        // fixture it reports to.
        HIToolboxSetPopUpObserver(nullptr);
        ViewsTest::TearDown();
    }

    // A module type with count presets named "P0", "P1", ...; the preset row ids.
    std::vector<int32_t> ModuleWithPresets(const std::string& type, int count)
    {
        db.ExecuteFormat("INSERT INTO Module (id_module, nom_interne) VALUES (%d, '%s');", ++moduleId, type.c_str());
        PlxDbTreeTable& tree = *db.treeTable;
        // The tree node has an id of its own, distinct from moduleId; the presets are hung under
        // the node's id.
        const int32_t node = tree.AddItem(type, PlxDbTree::Module, moduleId, tree.GetModuleRoot()->id, false, false)->id;
        return Presets(node, count);
    }
    // Adds a Preset row and a tree item under node for each preset, and returns the row ids in
    // creation order. presetId runs on between calls, so ids stay unique within a test: 3 presets
    // and then 1 give 1, 2, 3 and 4.
    std::vector<int32_t> Presets(int32_t node, int count)
    {
        std::vector<int32_t> ids;
        // One transaction around the loop makes the thousand-preset test a single commit.
        db.Execute("BEGIN;");
        for (int i = 0; i < count; ++i) {
            db.ExecuteFormat("INSERT INTO Preset (id_preset, source, id_patch) VALUES (%d, '', 0);", ++presetId);
            char name[16];
            // Zero padding to four digits makes the order by name equal the order of creation:
            // P0002 sorts before P0010, where P2 would not.
            std::snprintf(name, sizeof name, "P%04d", i);
            db.treeTable->AddItem(name, PlxDbTree::Preset, presetId, node, false, false);
            ids.push_back(presetId);
        }
        db.Execute("COMMIT;");
        return ids;
    }
    // Scans the layout, then creates a panel of the given type and module id at the parent's
    // origin. Without a parent it sits directly on the player. A test may pass its own subclass
    // object as made; the fixture owns it from then on.
    CorvModule* Build(const std::string& layoutText, const char* type, int id, KytActiveRect* parent = nullptr,
                      CorvModule* made = nullptr)
    {
        // The panel is handed a raw pointer to its layout, so each layout lives on the heap, where
        // its address survives growth of the vector, and stays until the fixture ends.
        layouts.push_back(std::make_unique<t_panel_layout>());
        const std::string full = "WIDTH 100\n" + layoutText;
        EXPECT_EQ(panel_layout_scan(full.data(), full.size(), layouts.back().get()), kPanelLayoutScanDone);
        CorvModule* panel = made ? made : new CorvModule;
        panels.emplace_back(panel);
        const KytPoint at(0, 0);
        EXPECT_TRUE(panel->Create(&app, player.get(), parent ? parent : player.get(), id, type, at,
                                  KytSize(100, CorvModule::kPanelHeight), layouts.back().get(), &db, parent ? 1 : 0,
                                  nullptr, type, true, false));
        return panel;
    }
    // The menu the panel pops up, as "TEXT CODE" lines, and the entry chosen
    // by its 1-based place (0: none).
    Strings ShowMenu(CorvModule* panel, int choose = 0)
    {
        return PopUp([panel] { panel->ShowPresetsMenu(); }, choose);
    }
    template <class T>
    T* Taken(size_t i = 0)
    {
        // Gives null both when fewer commands were taken and when the one at this place is of
        // another type, so tests assert on the pointer before using it.
        return i < chain.taken.size() ? dynamic_cast<T*>(chain.taken[i]) : nullptr;
    }

    PlxDb db{PlxDb::InMemory{}};
    int32_t moduleId = 0, presetId = 0;
    TestPlx app{nullptr};
    TestDocument document;
    TextUI ui;
    TakingHandler chain;
    std::unique_ptr<RecordingPlayer> player;
    std::vector<std::unique_ptr<t_panel_layout>> layouts;
    std::vector<std::unique_ptr<CorvModule>> panels;
};

TEST_F(PanelCommands, ThePresetsMenuListsTheTypesPresets)
{
    ModuleWithPresets("lfo", 0);
    CorvModule* lfo = Build("", "lfo", 3);
    // With no presets the menu ends after the two fixed items, without a separator.
    EXPECT_EQ(ShowMenu(lfo), (Strings{"Save Module Preset As... 6998", "Locate Module in Browser 6997"}));

    const std::vector<int32_t> ids = ModuleWithPresets("vco", 3);
    CorvModule* vco = Build("", "vco", 4);
    // A preset's code is 6000 plus its place in the list, so the third one, P0002, has 6002.
    EXPECT_EQ(ShowMenu(vco), (Strings{"Save Module Preset As... 6998", "Locate Module in Browser 6997", "- 0",
                                      "P0000 6000", "P0001 6001", "P0002 6002"}));
    // The ids are in menu order, which lets a code be turned back into a row: 6001 is ids[1].
    EXPECT_EQ(vco->GetMenuPresetIds(), ids);

    // Choosing the second preset (item 5) loads its tree item into module 4.
    ShowMenu(vco, 5);
    // Place 5 counts the separator: two fixed items, the line, P0000, P0001. Finding the load at
    // index 0 also shows that opening the menu earlier without a choice submitted nothing.
    auto* load = Taken<PlxLoadModulePresetCmd>();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->moduleId, 4);
    ASSERT_TRUE(load->preset);
    EXPECT_EQ(load->preset->item, ids[1]);
    EXPECT_EQ(load->preset->type, PlxDbTree::Preset);
}

TEST_F(PanelCommands, TheSubPatchVariantAndTheFixedCommands)
{
    PlxDbTreeTable& tree = *db.treeTable;
    // The library item is named with a space and the panel's type with an underscore; the lookup
    // has to match the two.
    const int32_t sub = tree.AddItem("Soft Amp", PlxDbTree::Library, 9, tree.GetLibraryRoot()->id, false, false)->id;
    Presets(sub, 1);
    CorvModule* panel = Build("", "Soft_Amp", 12);
    EXPECT_EQ(ShowMenu(panel), (Strings{"Save Sub-Patch Preset As... 6998", "Locate Sub-Patch in Browser 6997",
                                        "- 0", "P0000 6000"}));
    std::string text;
    bool mark = false, checked = false;
    // 6996 is the highest code a preset can have. Its status is given even though this menu lists
    // one preset.
    EXPECT_TRUE(panel->GetCommandStatus(6996, text, mark, checked));
    // The order of these two calls decides the places read below: the save is command 0, the
    // reveal command 1.
    EXPECT_TRUE(panel->ProcessCommand(6998));
    EXPECT_TRUE(panel->ProcessCommand(6997));
    auto* save = Taken<PlxSaveModulePresetCmd>(0);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->moduleIndex, 12);
    // Commands carry the panel's type name with its underscore, not the name in the tree.
    EXPECT_EQ(save->typeName, "Soft_Amp");
    auto* reveal = Taken<PlxRevealTypeName>(1);
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->name, "Soft_Amp");

    // A type the library does not know: no menu at all.
    CorvModule* unknown = Build("", "nowhere", 13);
    EXPECT_TRUE(ShowMenu(unknown).empty());
}

// Codes from 6997 on belong to the fixed items: 1,000 presets list 997.
TEST_F(PanelCommands, AThousandPresetsList997)
{
    ModuleWithPresets("vco", 1000);
    CorvModule* vco = Build("", "vco", 4);
    const Strings shown = ShowMenu(vco);
    // Codes 6000 to 6996 leave room for 997 presets after the two fixed items and the separator.
    // P0997 would get 6997, the code of the Locate item.
    ASSERT_EQ(shown.size(), 3u + 997u);
    EXPECT_EQ(shown.back(), "P0996 6996");
    EXPECT_EQ(vco->GetMenuPresetIds().size(), 997u);
}

TEST_F(PanelCommands, WhereADraggedPresetLands)
{
    // Two nestings: my_sub (20) holds a vco (21) and an lfo (22), and a vco (30) holds an lfo
    // (31).
    CorvModule* sub = Build("", "my_sub", 20);
    CorvModule* vco = Build("", "vco", 21, sub);
    CorvModule* lfo = Build("", "lfo", 22, sub);
    CorvModule* vcoSub = Build("", "vco", 30);
    CorvModule* lfoInVcoSub = Build("", "lfo", 31, vcoSub);
    struct Case {
        CorvModule* panel;
        const char* label;
        int target;
    };
    // The search starts at the panel and goes up through its parents. From lfo 22 a vco preset
    // finds nothing, because vco 21 is a sibling and not a parent; from lfo 31 it reaches the
    // enclosing 30. "My Sub" matches the type my_sub, and "Instrument" gives 1 without any panel
    // of that name.
    for (const Case& c : {Case{vco, "vco", 21}, Case{lfo, "vco", -1}, Case{lfoInVcoSub, "vco", 30},
                          Case{lfo, "Instrument", 1}, Case{lfo, "My Sub", 20}, Case{vco, "Unknown", -1}}) {
        SCOPED_TRACE(std::string(c.panel->GetTypeName()) + " " + c.label);
        EXPECT_EQ(CorvModule::FindPresetTarget(c.panel, c.label), c.target);
    }
}

TEST_F(PanelCommands, DragsOfExchangeTextAndOfFiles)
{
    const std::vector<int32_t> ids = ModuleWithPresets("vco", 1);
    // The number after ACCEPT_FILE_DROP comes back as the index of the text posted on a file drop,
    // 9 here.
    CorvModule* vco = Build("ACCEPT_FILE_DROP 9\n", "vco", 21);
    CorvModule* plain = Build("", "vco", 22);
    const std::string preset = "<preset id=\"Preset " + std::to_string(ids[0]) + "\" name=\"P0000\">"
                               "<patch-id ref=\"Module vco\"/><source>x</source></preset>\n";
    struct Case {
        const char* what;
        std::string text;
        int items;
        bool accepted;
    };
    // Each row breaks one condition for a drop: exactly one preset, a preset and not a patch,
    // well-formed XML, and a single drag item, the last with a text that would pass alone.
    const Case cases[] = {
        {"two presets", Exchange(preset + preset), 1, false},
        {"a patch", Exchange("<patch id=\"Patch 1\" name=\"p\"><source>s</source></patch>\n"), 1, false},
        {"broken XML", "<corvane-exchange-file><preset", 1, false},
        {"two items", Exchange(preset), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDrag drag;
        drag.items = c.items;
        drag.texts[kKytFormatXml.type] = c.text;
        // OnDragEnter answers 1 for a drag the panel will not take and 2 for one it will.
        EXPECT_EQ(vco->OnDragEnter(KytPoint(5, 5), &drag), 1);
        EXPECT_FALSE(vco->OnDragWithin(KytPoint(5, 5), &drag));
    }
    // Hostile drags: each refused in time, or read and found no preset.
    const hostile_xml::Form form{"<corvane-exchange-file version=\"2\">", "</corvane-exchange-file>", "note",
                                 "<folder name=\"f\" type=\"PresetFolder\">", "</folder>", ""};
    for (const hostile_xml::Row& row : hostile_xml::Table(form, false)) {
        SCOPED_TRACE(row.what);
        FakeDrag drag;
        drag.texts[kKytFormatXml.type] = row.text;
        // The clock covers both the enter and the receive, each of which may read the text, hence
        // the doubled limit below.
        const hostile_xml::Stopwatch clock;
        EXPECT_EQ(vco->OnDragEnter(KytPoint(5, 5), &drag), 1);
        // A receive may return true for such a text, but not with a load command at the head of
        // the chain.
        EXPECT_FALSE(vco->OnDragReceive(KytPoint(5, 5), &drag) && Taken<PlxLoadModulePresetCmd>());
        EXPECT_LT(clock.Seconds(), 2 * hostile_xml::kSeconds) << "two reads";
    }
    // One preset of the vco type: taken by the vco panel, and dropped there
    // it asks for that preset's tree item to be loaded into module 21.
    FakeDrag one;
    one.texts[kKytFormatXml.type] = Exchange(preset);
    EXPECT_EQ(vco->OnDragEnter(KytPoint(5, 5), &one), 2);
    // The target is held while the drag hovers and returns to -1 once the drop is done.
    EXPECT_EQ(vco->GetDropTarget(), 21);
    EXPECT_TRUE(vco->OnDragReceive(KytPoint(5, 5), &one));
    EXPECT_EQ(vco->GetDropTarget(), -1);
    auto* load = Taken<PlxLoadModulePresetCmd>();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->moduleId, 21);
    ASSERT_TRUE(load->preset);
    EXPECT_EQ(load->preset->item, ids[0]);

    // A file: only on a panel whose layout accepts file drops.
    FakeDrag file;
    file.texts[kKytFormatFileUrl.type] = "/tmp/kick.wav";
    // Same file, same type name: only the missing ACCEPT_FILE_DROP line makes this panel refuse.
    EXPECT_EQ(plain->OnDragEnter(KytPoint(5, 5), &file), 1);
    EXPECT_EQ(vco->OnDragEnter(KytPoint(5, 5), &file), 2);
    // Drops texts posted earlier, so the comparison below sees the file drop alone.
    ui.posted.clear();
    EXPECT_TRUE(vco->OnDragReceive(KytPoint(5, 5), &file));
    EXPECT_EQ(ui.posted, (Strings{"text 21 9 /tmp/kick.wav"}));
}

TEST_F(PanelCommands, TheSyncSwitchShowsOneDelayControl)
{
    auto* delay = new CorvSyncPingPongDelayModule;
    // Controls 1 and 5 share one position, so just one of them may show at a time; control 8 is
    // the switch that picks it.
    Build("SWITCH 10, 10, 0, 1, 1\nSWITCH 10, 10, 0, 1, 5\nSWITCH 40, 10, 0, 1, 8\n", "sync_ping_pong_delay",
          40, nullptr, delay);
    auto* steps = delay->FindChildById(1);
    auto* time = delay->FindChildById(5);
    auto* sync = dynamic_cast<KytControl*>(delay->FindChildById(8));
    ASSERT_TRUE(steps && time && sync);
    // The record is the same for both calls and its last two fields stay 0, so the new state can
    // come only from the switch, which is therefore set before each call.
    KytNotification changed{sync, kKytNotifyValueChanged, 0, 0};
    sync->SetValue(0);
    delay->HandleNotification(&changed);
    EXPECT_FALSE(steps->IsShown());
    EXPECT_TRUE(time->IsShown());
    sync->SetValue(1);  // a click
    delay->HandleNotification(&changed);
    EXPECT_TRUE(steps->IsShown());
    EXPECT_FALSE(time->IsShown());
    t_message report{};
    report.kind = message_int;
    report.index = 8;
    report.value.i = 0;  // the engine reports sync off
    // Sync was on until here and no notification is sent, so the message from the engine must swap
    // the controls by itself.
    delay->ApplyEngineMessage(report);
    EXPECT_FALSE(steps->IsShown());
    EXPECT_TRUE(time->IsShown());
}

// A control with a parameter id under the point offers the five MIDI-link
// commands; the panel's own ground and a hidden control offer none.
TEST_F(PanelCommands, TheContextMenuOfAParameterControl)
{
    CorvModule* panel = Build("SWITCH 10, 10, 0, 1, 3\nSWITCH 50, 10, 0, 1, 4\n", "vco", 4);
    KytActiveRect* second = panel->FindChildById(4);
    ASSERT_NE(second, nullptr);
    // Both switches are made focusable; the focus check below then shows that the one under the
    // point was picked, not the only one able to take it.
    second->SetNoFocus(false);
    std::vector<UInt32> commands;
    const KytPoint onSwitch(22 + 2, 26 + 2);  // framed: the line's x + 12, y + 16
    KytActiveRect* first = panel->FindChildById(3);
    ASSERT_NE(first, nullptr);
    first->SetNoFocus(false);
    EXPECT_TRUE(panel->HasContextMenu(onSwitch));
    EXPECT_TRUE(panel->GetContextMenuCommands(onSwitch, commands));
    EXPECT_EQ(window->GetFocusedView(), first);  // the hit control takes the focus first
    EXPECT_EQ(commands, (std::vector<UInt32>{FourCC("LeMC"), FourCC("ANMC"), FourCC("FoMC"), FourCC("SMMn"),
                                             FourCC("SMMx")}));
    commands.clear();
    EXPECT_FALSE(panel->HasContextMenu(KytPoint(90, 140)));
    EXPECT_FALSE(panel->GetContextMenuCommands(KytPoint(90, 140), commands));
    // The same point gave five commands a moment ago, so being disabled is the only difference.
    // The list was emptied before the refusals and must still be empty after them.
    first->SetEnabled(false);
    EXPECT_FALSE(panel->GetContextMenuCommands(onSwitch, commands));
    EXPECT_TRUE(commands.empty());
}

}  // namespace
