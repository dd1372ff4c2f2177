/*
 * Runs the output row of the player: a selector with the stored effect presets, a button with a
 * menu to save, delete or load them, and an LED for unsaved changes. A preset is the text that the
 * output bus writes for a stage, kept as a preset row with a tree node under the library's hidden
 * presets root. The current name and the modified flag belong to the application, and the row
 * rebuilds its selector from them and from the library. Create must succeed before the controls
 * work, and Detach drops the application again. The row also registers the effect stage types with
 * their messages and panel layouts, and serves the commands that save or load the preset of a
 * single stage.
 */
#include "player_view/corv_effect_row.h"

#include "modules/lcd_selector_items.h"
#include "database/plx_db.h"
#include "database/plx_db_module.h"
#include "database/plx_db_preset.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "framework/kyt_time.h"
#include "database/kyt_db.h"
#include "modules/tempo_sync.h"
#include "output_bus/corv_output_bus.h"
#include "player_view/corv_sprites.h"
#include "app/dialog_save_as_mac.h"
#include "app/player.h"
#include "app/plx.h"
#include "synth/module_type.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_window.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace {

constexpr const char* kSource = "corv_row";
constexpr const char* kUntitled = "Untitled";
constexpr const char kPresetGone[] = "The preset could not be found in the database. It has probably been deleted.";
constexpr const char kNoModuleFolder[] = "Can't save preset: no library item for this module type.";

// Formats twice: first without a buffer to measure, then into a string of that length. The second
// pass needs its own va_list copy, because the first uses up args. A formatting error gives an
// empty string.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(size_t(length > 0 ? length : 0), '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null.
    std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// Folds A-Z only and ignores the locale, so bytes of non-ASCII characters pass unchanged.
char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Byte order after folding A-Z, then length: <0, 0 or >0.
int FoldCompare(const std::string& a, const std::string& b)
{
    const size_t shorter = std::min(a.size(), b.size());
    for (size_t i = 0; i < shorter; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        const auto x = static_cast<unsigned char>(Fold(a[i]));
        const auto y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal up to the shorter length: the shorter name comes first, so "Hall" sorts before "Hall
    // 2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns a copy of the local time, or an all-zero tm when none is available.
struct tm Now()
{
    struct tm* now = KytGetLocalTime();
    return now ? *now : tm{};
}

// index is the message number by which a control in CorvEffectStageLayout refers to this message,
// so the two must be changed together.
struct StageMessage {
    int index;
    const char* name;
    const char* help;
};

// name is both the module type's name and the key that CorvEffectStageLayout compares, letter for
// letter. messages may be empty, as for "level".
struct StageType {
    const char* name;
    std::vector<StageMessage> messages;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<StageType>& StageTypes()
{
    static const std::vector<StageType> types = {
        {"transport",
         {{2, "Tempo Coarse", "Set the tempo coarse value"},
          {3, "Tempo Fine", "Set the tempo fine value"},
          {4, "Clock Source", "Select the clock source"},
          {5, "On/Off", "Start and pause the master sync"},
          {6, "Stop", "Stop and reset the master sync"}}},
        {"volume", {{1, "Volume", "Set the master volume"}}},
        {"recorder2",
         {{1, "record on", "Switch the recorder on"},
          {2, "record off", "Switch the recorder off"},
          {11, "load", "Change the name of the file"}}},
        {"level", {}},
        {"reverberator",
         {{1, "Room size", "set the room size"},
          {2, "Decay", "set the decay time"},
          {3, "Low Freq Damp", "set the decay time at low frequencies"},
          {4, "High freq Damp", "set the high frequency decay time"},
          {5, "Diffusion", "set the diffusion"},
          {6, "Mix", "set the ratio of dry and wet signal"},
          {7, "Bypass", "Switch the reverberator on or off"}}},
        {"sync_ping_pong_delay",
         {{5, "Delay Time", "Set delay length when not synced"},
          {1, "Delay Steps", "Set delay length in steps when synced"},
          {8, "Sync", "Switch synchronization on or off"},
          {4, "Cutoff", "Set the cutoff frequency of the delay's filter"},
          {3, "Pan", "Set the balance"},
          {6, "Feedback", "Set the amount of feedback"},
          {7, "Mix", "Set the dry/wet ratio"},
          {65535, "Bypass", "Switch the delay on or off"}}},
    };
    return types;
}

}  // namespace

// Builds the panel text for one stage type: a WIDTH line, then one line per control. The number
// passed as the last integer of each control line is its message number. An unknown type gives an
// empty string.
std::string CorvEffectStageLayout(const std::string& type)
{
    if (type == "transport") {
        const std::string thousand = lcd_selector_items(7);
        const std::string digits = lcd_selector_items(6);
        return "WIDTH 94\n" + Format("PLAY_LIGHTED_2004        17,  61,  0,   3, %d    \n", 5) +
               Format("STOP_LIGHTED_2004        17,  79,  0,   1, %d    \n", 6) +
               Format("SMALL_LCD_TEXT_SELECTOR  17,  16,  0, 998, %d, %s, 3 \n", 2, thousand.c_str()) +
               Format("SMALL_LCD_TEXT_SELECTOR  38,  16,  0,   9, %d, %s, 1 \n", 3, digits.c_str()) +
               Format("SELECTOR2                35,  39,  0,   2, %d \n", 4);
    }
    if (type == "volume")
        return "WIDTH 60\n" + Format("MEDIUM_BLUE_KNOB_2004    17,   17, 0,   127, %d \n", 1);
    if (type == "recorder2")
        return "WIDTH 60\n" + Format("EJECT_LIGHTED_2004    17,  43, 0,   1, %d                      \n", 11) +
               Format("RECORD_LIGHTED_2004   17,  61, 0,   3, %d                      \n", 1) +
               Format("STOP_LIGHTED_2004     17,  79, 0,   1, %d                      \n", 2) +
               Format("TEXT                   9,   5, 0, 127, %d, empty______________ \n", 10) +
               Format("SELECTOR3             39,  11, 0,   0, %d                      \n", 8);
    if (type == "level")
        return "WIDTH 25\n" + Format("VU_METER_2004       0,  13, 0, 127, %d    \n", 20) +
               Format("VU_METER_PEAK_2004  0,  13, 0, 127, %d    \n", 22);
    if (type == "reverberator")
        return "WIDTH 155\n" + Format("BLUE_SELECTOR4_2004      5,  17, 0,     3, %d         \n", 1) +
               Format("MEDIUM_BLUE_KNOB_2004   50,   8, 0,   127, %d, 1      \n", 2) +
               Format("SMALL_BLACK_KNOB_2004    9,  67, 0,   127, %d         \n", 3) +
               Format("SMALL_BLACK_KNOB_2004   54,  66, 0,   127, %d         \n", 4) +
               Format("MEDIUM_BLUE_KNOB_2004   95,   8, 0,   127, %d, 1      \n", 5) +
               Format("SMALL_BLACK_KNOB_2004   99,  58, 0,   127, %d, 1      \n", 6) +
               Format("GREEN_SQUARE_2004      129,  -9, 0,     2, %d,        \n", 7);
    if (type == "sync_ping_pong_delay") {
        const std::string times = lcd_selector_items(8);
        // The first two selectors share one position: message 5 offers the free delay times,
        // message 1 the synced divisions. The second one's top value is the division count less
        // one, since values start at 0: 16 divisions would give 0 to 15.
        return "WIDTH 155\n" +
               Format("SMALL_LCD_TEXT_SELECTOR      10,  16,  0, 127, %d, %s, 3     \n", 5, times.c_str()) +
               Format("SMALL_LCD_TEXT_SELECTOR      10,  16,  0,  %d, %d, %s, 3     \n",
                      int(sync_division_count()) - 1, 1, sync_division_labels()) +
               Format("MINI_LIGHTED_BUTTON_2004      0,  39,  0,   3, %d            \n", 8) +
               Format("MEDIUM_BLUE_KNOB_2004        50,  17,  0, 127, %d            \n", 4) +
               Format("MEDIUM_BLUE_KNOB_2004        95,   7,  0, 127, %d, 1         \n", 3) +
               Format("SMALL_BLACK_KNOB_2004        54,  67,  0, 127, %d            \n", 6) +
               Format("SMALL_BLACK_KNOB_2004        99,  58,  0, 127, %d, 1         \n", 7) +
               Format("GREEN_SQUARE_2004           129,  -9, 0,     2, %d,          \n", 65535);
    }
    return {};
}

CorvEffectRow::CorvEffectRow()
{
    RegisterStageTypes();
}

CorvEffectRow::~CorvEffectRow() = default;

// Runs from the constructor, so the types exist before the row is attached. Without a "Default"
// category nothing is registered, and a type that can't be created is skipped while the others go
// on.
void CorvEffectRow::RegisterStageTypes()
{
    CCategory* category = stageTypes.GetCategory("Default");
    if (!category)
        return;
    for (const StageType& stage : StageTypes()) {
        CModuleType* type = category->CreateModuleType(stage.name);
        if (!type)
            continue;
        for (const StageMessage& m : stage.messages)
            type->AddMessage(m.index, m.name, m.help);
        type->SetPanelLayout(CorvEffectStageLayout(stage.name).c_str());
    }
}

// Uses the same folding as the selector's ordering, so "Hall" and "HALL" count as one preset.
bool CorvEffectRow::SameName(const std::string& a, const std::string& b)
{
    return FoldCompare(a, b) == 0;
}

const std::string& CorvEffectRow::CurrentName() const
{
    // Gives the returned reference something to refer to while there is no application.
    static const std::string none;
    return application ? application->GetEffectPresetName() : none;
}

// Only a failed Attach makes this fail, and it returns before the application is set. A button or
// LED that can't be created merely stays hidden.
bool CorvEffectRow::Create(Plx* app, KytActiveRect* playerView)
{
    if (playerView)
        playerView->SetScrollPosition(KytPoint(0, 0));
    if (!Attach(playerView, KytPoint(0, 0), 0, "Output", 15, kHeight, 2, 35))
        return false;
    application = app;
    const KytPoint buttonAt(652, 30);
    if (presetButton.Create(this, &buttonAt, 0, sprites ? sprites->GetSprite(61) : nullptr, 0, -1, "KytBmpButton"))
        presetButton.SetVisible(true);
    const KytPoint ledAt(579, 48);
    if (led.Create(this, &ledAt, sprites ? sprites->GetSprite(40) : nullptr, -1, "KytLed", nullptr))
        led.SetVisible(true);
    // Without a library both tables are null. StoredPresets then finds nothing, and the selector
    // shows just the current name or "Untitled".
    PlxDb* library = app ? app->GetLibrary() : nullptr;
    treeTable = library ? library->treeTable : nullptr;
    presetTable = library ? library->presetTable : nullptr;
    RefreshPresetSelector();
    return true;
}

// Lists the tree nodes directly under the hidden presets root, in the order the table returns
// them. The list is empty when there is no table or no root.
void CorvEffectRow::StoredPresets(std::list<TKytRowRef<PlxDbTree>>& out)
{
    out.clear();
    if (!treeTable)
        return;
    if (const auto root = treeTable->GetHiddenPresetsRoot())
        treeTable->GetChildrenByType(root->id, PlxDbTree::Preset, out);
}

// Builds the selector anew, because its range and text are passed in when it is created.
// selectorMade records whether there is one to take down.
void CorvEffectRow::RefreshPresetSelector()
{
    if (selectorMade) {
        selector.SetVisible(false);
        selector.Detach();
        selectorMade = false;
    }
    std::list<TKytRowRef<PlxDbTree>> stored;
    StoredPresets(stored);
    selectorNames.clear();
    const std::string& current = CurrentName();
    // shown is what the user sees, while current is what gets compared. An empty current name
    // sorts before any stored name, so "Untitled" becomes the first entry.
    const std::string shown = current.empty() ? kUntitled : current;
    int selected = 0;
    if (stored.empty()) {
        selectorNames.push_back(shown);
    } else {
        bool placed = false;
        // Merges the current name into the stored ones, relying on them arriving in folded name
        // order. With Hall, Plate and Room stored and "Large" current, Plate is the first to sort
        // after it, so Large goes in at index 1 and is selected. On a match the stored spelling is
        // kept and nothing is inserted.
        for (const auto& item : stored) {
            const std::string name = item->GetName();
            if (!placed) {
                const int order = FoldCompare(name, current);
                if (order > 0) {
                    selected = int(selectorNames.size());
                    selectorNames.push_back(shown);
                    placed = true;
                } else if (order == 0) {
                    selected = int(selectorNames.size());
                    placed = true;
                }
            }
            selectorNames.push_back(name);
        }
        // A current name after every stored one still shows, last.
        if (!placed) {
            selected = int(selectorNames.size());
            selectorNames.push_back(shown);
        }
    }
    // The selector takes one string of fixed-width cells without separators, so each name is cut
    // or padded with spaces to kEntryWidth. Value n shows cell n.
    selectorText.clear();
    for (const std::string& name : selectorNames) {
        std::string entry = name.substr(0, kEntryWidth);
        entry.resize(kEntryWidth, ' ');
        selectorText += entry;
    }
    const KytPoint at(582, 32);
    // Values run from 0 to the count less one. There is at least one name here, because both
    // branches above add one. If creation fails, selectorMade stays false and the next refresh
    // won't try to detach it.
    if (!selector.Create(this, &at, int(selectorNames.size()) - 1, sprites ? sprites->GetAlphabet(7) : nullptr,
                         nullptr, selectorText.c_str(), kEntryWidth, -1, "", true, true))
        return;
    selector.SetValue(selected);
    selector.SetVisible(true);
    selectorMade = true;
}

// Brings selector and LED back in line with the application, for use after its name or flag
// changed elsewhere.
void CorvEffectRow::Refresh()
{
    RefreshPresetSelector();
    led.SetValue(application && application->IsEffectPresetModified() ? 1 : 0);
}

void CorvEffectRow::MarkModified()
{
    led.SetValue(1);
    if (application)
        application->SetEffectPresetModified(true);
}

// Looks the name up in the library and feeds the stored text to stage 0 of the bus. Without force,
// the name that is already current is not loaded again, so edits made since stay. refreshSelector
// is for callers whose list of entries has to change.
void CorvEffectRow::LoadPreset(const std::string& name, bool force, bool refreshSelector)
{
    if (!force && SameName(name, CurrentName()))
        return;
    CorvOutputBus* bus = application ? application->GetOutputBus() : nullptr;
    const auto root = treeTable ? treeTable->GetHiddenPresetsRoot() : TKytRowRef<PlxDbTree>();
    if (const auto item = root ? treeTable->GetChildByName(root->id, name) : TKytRowRef<PlxDbTree>()) {
        if (const auto preset = presetTable ? presetTable->GetRow(item->item) : TKytRowRef<PlxDbPreset>()) {
            std::string text;
            preset->GetSource(text);
            if (bus) {
                std::istringstream in(text);
                // Audio stays suspended to the end of this block, so the stage isn't processing
                // while its state is replaced.
                const PlxAudioSuspension hold(*application);
                bus->ReadStageState(in, 0);
            }
            application->SetEffectPresetName(name);
            application->SetPerformanceDirty(true);
        }
    }
    if (refreshSelector)
        RefreshPresetSelector();
    led.SetValue(0);
    if (application)
        application->SetEffectPresetModified(false);
}

// Fills the menu and, alongside it, menuNames, which later turns a command number back into a
// preset name. Positions 0 and 1 hold the two commands and 2 the separator, so the first preset
// has command kFirstPreset and position 3.
void CorvEffectRow::BuildPresetMenu(KytMenu& menu)
{
    menu.Create();
    menu.InsertItem("Save Effect Stage Preset As...", kSavePresetAs, 0, 0);
    menu.InsertItem("Delete Effect Stage Preset", kDeletePreset, 0, 1);
    std::list<TKytRowRef<PlxDbTree>> stored;
    StoredPresets(stored);
    if (!stored.empty())
        menu.InsertItem("-", 0, 0, 2);
    menuNames.clear();
    for (const auto& item : stored) {
        // The cap has to keep kFirstPreset plus the index below kSavePresetAs, where the range
        // tests in GetCommandStatus and ProcessCommand end.
        if (int(menuNames.size()) >= kMaxMenuPresets)
            break;
        menuNames.push_back(item->GetName());
        menu.InsertItem(menuNames.back().c_str(), kFirstPreset + unsigned(menuNames.size() - 1), 0,
                        int(menuNames.size()) + 2);
    }
}

void CorvEffectRow::ShowPresetMenu()
{
    KytMenu menu;
    BuildPresetMenu(menu);
    // Sets the button back to its resting value before the menu opens over it.
    presetButton.SetValue(0);
    const KytPoint at(578, 43);
    PopUpMenu(&at, &menu, 0);
    menu.Dispose();
    ReleaseMouse();
    if (KytWindow* window = GetWindow())
        window->Invalidate(nullptr);
}

bool CorvEffectRow::GetCommandStatus(unsigned command, std::string& title, bool& usesMark, bool& checked)
{
    if (command == kSavePresetAs)
        return true;
    if (command == kDeletePreset) {
        const auto root = treeTable ? treeTable->GetHiddenPresetsRoot() : TKytRowRef<PlxDbTree>();
        // Deleting needs a current name that is really stored. An untitled state or a name missing
        // from the library gives false.
        return root && !CurrentName().empty() && treeTable->GetChildByName(root->id, CurrentName());
    }
    if (command >= kFirstPreset && command < kSavePresetAs) {
        const size_t index = command - kFirstPreset;
        // The check mark goes to the entry whose name matches the current one, ignoring case. An
        // index beyond menuNames gets no mark.
        if (index < menuNames.size() && SameName(menuNames[index], CurrentName())) {
            usesMark = true;
            checked = true;
        }
        return true;
    }
    return KytCommandHandler::GetCommandStatus(command, title, usesMark, checked);
}

bool CorvEffectRow::ProcessCommand(unsigned command)
{
    if (command == kSavePresetAs) {
        SavePresetAs();
        return true;
    }
    if (command == kDeletePreset) {
        DeleteCurrentPreset();
        return true;
    }
    if (command >= kFirstPreset && command < kSavePresetAs) {
        const size_t index = command - kFirstPreset;
        if (index < menuNames.size()) {
            const std::string name = menuNames[index];
            // Forced, so picking the current preset again brings back its stored state and
            // discards the edits.
            LoadPreset(name, true, true);
        }
        return true;
    }
    return KytCommandHandler::ProcessCommand(command);
}

// name goes in as the suggestion and comes back as the user's choice. On false the callers give up
// without storing anything.
bool CorvEffectRow::AskName(const TKytRowRef<PlxDbTree>& folder, PlxDbTree::EType type, const std::string& title,
                            std::string& name)
{
    SaveAsModel model(GetWindow());
    return model.Run(folder, type, title, name);
}

void CorvEffectRow::SavePresetAs()
{
    CorvOutputBus* bus = application ? application->GetOutputBus() : nullptr;
    const auto root = treeTable ? treeTable->GetHiddenPresetsRoot() : TKytRowRef<PlxDbTree>();
    // Bus, root and preset table are all needed. A bus also implies an application, so the code
    // below uses it without a test.
    if (!bus || !root || !presetTable)
        return;
    std::string name = CurrentName().empty() ? std::string("Preset") : CurrentName();
    if (!AskName(root, PlxDbTree::Preset, "Save Effect Stage Preset As...", name))
        return;
    // The state goes into memory first. The inner block ends the audio suspension before the
    // database is written, so sound isn't held up by the library.
    std::ostringstream out;
    {
        const PlxAudioSuspension hold(*application);
        bus->WriteStageState(out, 0);
    }
    const struct tm now = Now();
    try {
        presetTable->CreatePreset(root->id, name, "", "", "", out.str(), &now, &now, 0, false);
    } catch (const KytDbException& failure) {
        KytReportWarning(GetWindow(), kSource, __LINE__, "The library could not store it: %s", failure.what());
        // A failed write leaves the name, the selector, the LED and the modified flag as they
        // were.
        return;
    }
    application->SetEffectPresetName(name);
    RefreshPresetSelector();
    led.SetValue(0);
    application->SetEffectPresetModified(false);
}

void CorvEffectRow::DeleteCurrentPreset()
{
    const auto root = treeTable ? treeTable->GetHiddenPresetsRoot() : TKytRowRef<PlxDbTree>();
    // A non-empty current name implies an application, which the lines after the deletion rely on.
    if (!root || CurrentName().empty())
        return;
    if (auto item = treeTable->GetChildByName(root->id, CurrentName())) {
        // Both ids are copied out because the row reference is given up before the rows themselves
        // are deleted.
        const int32_t treeId = item->id;
        const int32_t presetId = item->item;
        item.Assign(nullptr);
        try {
            // The preset row goes first, then the tree node that points to it. If the node has no
            // preset id, or the row is already gone, only the node is deleted.
            if (presetTable && presetId && presetTable->GetRow(presetId))
                presetTable->DeleteRow(presetId);
            treeTable->DeleteRow(treeId);
        } catch (const KytDbException& failure) {
            KytReportWarning(GetWindow(), kSource, __LINE__, "The library could not store it: %s", failure.what());
        }
    }
    // The stage keeps its sound but no longer has a name, so the selector shows "Untitled" and the
    // state is marked as modified.
    application->SetEffectPresetName("");
    RefreshPresetSelector();
    MarkModified();
}

bool CorvEffectRow::HandleNotification(KytNotification* record)
{
    if (record && record->sender == &selector && record->code == 0x300) {
        // A negative value turns into a huge index here and fails the range test below.
        const auto index = size_t(record->a);
        if (index < selectorNames.size()) {
            // Copied because LoadPreset may rebuild selectorNames, which would leave a reference
            // dangling.
            const std::string name = selectorNames[index];
            // Not forced, so a notification for the current preset reloads nothing. The list is
            // rebuilt if there was no current name, since it then still holds the "Untitled"
            // entry.
            LoadPreset(name, false, CurrentName().empty());
        }
    } else if (record && record->sender == &presetButton && record->code == 0x400) {
        // Only a non-zero low byte opens the menu, but either way the notification counts as
        // handled.
        if ((record->a & 0xFF) != 0)
            ShowPresetMenu();
        return true;
    }
    return CorvRow::HandleNotification(record);
}

bool CorvEffectRow::HandleCustomCommand(KytCustomCommand* command)
{
    PlxDb* library = application ? application->GetLibrary() : nullptr;
    // SaveStagePreset and LoadStagePreset use the application, library and bus without testing
    // them, so this check must stay in front of both.
    if (library && application->GetOutputBus()) {
        if (auto* save = dynamic_cast<PlxSaveModulePresetCmd*>(command))
            return SaveStagePreset(save->moduleIndex, save->typeName);
        if (auto* load = dynamic_cast<PlxLoadModulePresetCmd*>(command))
            return LoadStagePreset(load->moduleId, load->preset);
    }
    return KytCommandHandler::HandleCustomCommand(command);
}

// Stores one stage's state as a preset in the library folder of its module type. The current
// preset name and the LED don't change. It returns true even after a cancel, a missing folder or a
// database error, so the command counts as handled.
bool CorvEffectRow::SaveStagePreset(int stage, const std::string& typeName)
{
    PlxDb* library = application->GetLibrary();
    TKytRowRef<PlxDbTree> folder;
    try {
        if (const auto module = library->moduleTable->GetByInternalName(typeName)) {
            folder = library->treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id);
        } else {
            // Without a module of that internal name, a library node is sought by the name with
            // spaces: "sync_ping_pong_delay" becomes "sync ping pong delay". The first match is
            // taken.
            std::string spaced = typeName;
            KytUnderscoresToSpaces(spaced);
            PlxDbTreeTable::NodeList found;
            library->treeTable->GetByTypeAndName(PlxDbTree::Library, spaced, found);
            if (!found.empty())
                folder = found.front();
        }
        if (!folder) {
            KytReportWarning(GetWindow(), kSource, __LINE__, kNoModuleFolder);
            return true;
        }
        std::string name = "untitled preset";
        // Adjusts the suggestion so that it doesn't clash with a name already in the folder.
        library->treeTable->MakeUniqueChildName(name, folder->id, false, false);
        if (!AskName(folder, PlxDbTree::Preset, "Save Preset As", name))
            return true;
        std::ostringstream out;
        {
            const PlxAudioSuspension hold(*application);
            application->GetOutputBus()->WriteStageState(out, stage);
        }
        const struct tm now = Now();
        library->presetTable->CreatePreset(folder->id, name, "", "", "", out.str(), &now, &now, 0, false);
    } catch (const KytDbException& failure) {
        // The try block spans the lookups as well as the write, so a database error in any of them
        // ends in this warning.
        KytReportWarning(GetWindow(), kSource, __LINE__, "The library could not store it: %s", failure.what());
    }
    return true;
}

// Reads a stored preset into the given stage. A null item or a missing preset row gives a warning
// and false, and the stage is left untouched. The current preset name, the LED and the modified
// flag don't change here.
bool CorvEffectRow::LoadStagePreset(int stage, const TKytRowRef<PlxDbTree>& item)
{
    PlxDb* library = application->GetLibrary();
    const auto preset = item ? library->presetTable->GetRow(item->item) : TKytRowRef<PlxDbPreset>();
    if (!preset) {
        KytReportWarning(GetWindow(), kSource, __LINE__, kPresetGone);
        return false;
    }
    std::string text;
    preset->GetSource(text);
    std::istringstream in(text);
    // Held until the function returns, so it covers the whole read below.
    const PlxAudioSuspension hold(*application);
    application->GetOutputBus()->ReadStageState(in, stage);
    return true;
}

// Takes the child controls down before the row itself. The selector is detached only if it was
// made, and clearing the application makes CurrentName return an empty name from here on.
void CorvEffectRow::Detach()
{
    led.Detach();
    presetButton.Detach();
    if (selectorMade) {
        selector.Detach();
        selectorMade = false;
    }
    application = nullptr;
    CorvRow::Detach();
}
