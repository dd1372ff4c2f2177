// CorvEffectRow: the strip at the top of the player view that shows the
// output bus's master chain. It keeps a private type repository of the six
// stage types with their messages and panel layouts (the stages belong to
// the bus, not to the instrument), and carries the effect-stage presets:
// named snapshots of the whole master chain stored in the library under the
// HiddenPresets root, chosen from a text selector or a pop-up menu, with an
// LED lit while the stages differ from the current preset. It also saves and
// loads module presets of single stages for the stage panels' preset menus.
// UI thread only; every read or write of stage state holds the audio.
#pragma once
#include "player_view/corv_row.h"
#include "database/plx_db_tree.h"
#include "synth/type_repository.h"
#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_text_controls.h"

#include <string>
#include <vector>

class KytMenu;
class Plx;
class PlxDbPresetTable;
class PlxDbTreeTable;

// The panel-layout text of a master stage type ("WIDTH n\n" and its widget
// lines); empty for any other name.
std::string CorvEffectStageLayout(const std::string& typeName);

class CorvEffectRow : public CorvRow {
public:
    static constexpr unsigned kSavePresetAs = 5998;
    static constexpr unsigned kDeletePreset = 5999;
    static constexpr unsigned kFirstPreset = 5000;
    // Entries 5000 + i stop short of the two fixed commands.
    static constexpr int kMaxMenuPresets = int(kSavePresetAs - kFirstPreset);
    static constexpr int kHeight = 120;
    static constexpr int kEntryWidth = 11;

    CorvEffectRow();
    ~CorvEffectRow() override;

    // Attaches the row at the top of the player view (scrolled home first)
    // with its button, LED and preset selector.
    bool Create(Plx* application, KytActiveRect* playerView);
    // Rebuilds the selector from the stored presets and the current name.
    void RefreshPresetSelector();
    // The selector, then the LED from the application's modified flag.
    void Refresh();
    // A stage control changed: LED on, the application's flag set.
    void MarkModified();
    // Loads the stored preset of that name into the whole master chain.
    // Without force a name equal to the current one (A-Z folded) does nothing.
    void LoadPreset(const std::string& name, bool force, bool refreshSelector);
    // Fills menu with the fixed items and the stored presets (names kept for
    // the commands 5000 + i); the pop-up of the preset button.
    void BuildPresetMenu(KytMenu& menu);
    void ShowPresetMenu();

    bool GetCommandStatus(unsigned command, std::string& title, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned command) override;
    bool HandleCustomCommand(KytCustomCommand* command) override;
    void Detach() override;
    bool HandleNotification(KytNotification* record) override;

    bool IsEffectRow() const override { return true; }
    void SetModifiedLed(int value) override { led.SetValue(value); }
    void MarkStageModified(CorvModule*) override { MarkModified(); }

    CTypeRepository& GetStageTypes() { return stageTypes; }
    KytTextSelector& GetSelector() { return selector; }
    KytLed& GetLed() { return led; }
    KytBmpButton& GetPresetButton() { return presetButton; }
    bool IsSelectorMade() const { return selectorMade; }
    const std::vector<std::string>& GetSelectorNames() const { return selectorNames; }
    const std::vector<std::string>& GetMenuNames() const { return menuNames; }
    // The selector's entries text (11 characters per name).
    const std::string& GetSelectorText() const { return selectorText; }

    // Equal after folding A-Z to lower case, byte by byte.
    static bool SameName(const std::string& a, const std::string& b);

protected:
    // The Save As dialog; name carries the proposal in and the choice out.
    virtual bool AskName(const TKytRowRef<PlxDbTree>& folder, PlxDbTree::EType type, const std::string& title,
                         std::string& name);

private:
    void RegisterStageTypes();
    void StoredPresets(std::list<TKytRowRef<PlxDbTree>>& out);
    void SavePresetAs();
    void DeleteCurrentPreset();
    bool SaveStagePreset(int stage, const std::string& typeName);
    bool LoadStagePreset(int stage, const TKytRowRef<PlxDbTree>& item);
    const std::string& CurrentName() const;

    Plx* application = nullptr;           // not owned
    PlxDbTreeTable* treeTable = nullptr;   // not owned
    PlxDbPresetTable* presetTable = nullptr;
    CTypeRepository stageTypes;
    KytBmpButton presetButton;
    KytTextSelector selector;
    KytLed led;
    bool selectorMade = false;
    std::vector<std::string> menuNames;
    std::vector<std::string> selectorNames;
    std::string selectorText;
};
