// CorvModule: the panel of one module, or of one sub-patch, in the player
// view. It builds one control per line of its module type's panel layout
// (the control's id is the parameter index it drives), sends the user's
// changes to the synth and records them for undo, shows what the engine
// reports back, and for a sub-patch holds the panels of its modules side by
// side behind an Open/Close button. UI thread only.
#pragma once
#include "framework/kyt_array.h"
#include "framework/kyt_queue.h"
#include "database/kyt_db_table.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_subject.h"
#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_text_controls.h"

#include <string>
#include <vector>

class CModuleType;
class CorvModule;
class CorvSprites;
class KytSpriteLibrary;
class Player;
class Plx;
class PlxDb;
struct t_panel_layout;
struct t_panel_widget;

// What a row of panels offers the panels placed on it: fitting itself to
// them and laying them out again after a nested panel changed size, and for
// the master effect row the modified LED and the stage's modified mark.
class CorvPanelRow {
public:
    virtual void FitToPanels() = 0;
    virtual void LayoutPanels() = 0;
    // The master effect row's part; other rows are not effect rows.
    virtual bool IsEffectRow() const { return false; }
    virtual void SetModifiedLed(int) {}
    virtual void MarkStageModified(CorvModule*) {}

protected:
    ~CorvPanelRow() = default;
};

// Sent to the panel's observers: a control's position (0 when the sender is
// not a control).
class CorvControlValueMsg : public KytMsg {
public:
    explicit CorvControlValueMsg(int v) : value(v) {}
    int value;
};

// Sent to the panel's observers: the parameter's display text (value with
// unit), valid during the notification only.
class CorvControlStringValueMsg : public KytMsg {
public:
    explicit CorvControlStringValueMsg(const char* t) : text(t) {}
    const char* text;
};

class CorvModule : public KytActiveRect, public KytSubject {
public:
    // Reserved control ids; they are never parameter indexes.
    static constexpr int kRevealTypeId = 1000;
    static constexpr int kPresetMenuId = 1001;
    static constexpr int kOpenCloseId = 1002;
    static constexpr int kUnboundId = -1;
    // The notification codes the panels exchange with their parents.
    static constexpr int kNotifyAdopt = 0;
    static constexpr int kNotifyLayout = 1;
    static constexpr int kNotifySoundFileChosen = 542004;
    static constexpr int kNotifyRecordFileChosen = 542005;
    // Heights the player view gives instrument panels and master-chain stages.
    static constexpr int kPanelHeight = 160;
    static constexpr int kStageHeight = 120;

    CorvModule();
    ~CorvModule() override;

    // Builds the panel; false when the panel, its frame or one of its fixed
    // views cannot be placed. layout null with framed: a sub-patch panel.
    // depth is clamped to 2 (1 for a sub-patch).
    virtual bool Create(Plx* application, Player* player, KytActiveRect* parent, int id, const char* displayName,
                        const KytPoint& position, const KytSize& size, const t_panel_layout* layout, PlxDb* database,
                        int depth, CModuleType* type, const char* typeName, bool framed, bool effectStage);
    // Applies one engine-to-interface record to the view with its control
    // id; frees a kind-3 text whatever becomes of the record. True when a
    // control took it (kinds 1 and 3) or a deferred call ran (kind 6).
    virtual bool ApplyEngineMessage(const t_message& message);

    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool HandleNotification(KytNotification* record) override;

    // ---- Commands: the presets menu, the context menu, drags.
    using TreeRef = TKytRowRef<PlxDbTree>;
    static constexpr unsigned kSavePresetCode = 6998;
    static constexpr unsigned kLocateCode = 6997;
    static constexpr unsigned kFirstPresetCode = 6000;
    // Codes from 6997 on are the fixed items': the menu lists at most this many presets.
    static constexpr int kMaxMenuPresets = 997;

    // True for the menu's codes; others go to the command handler.
    bool GetCommandStatus(unsigned code, std::string& text, bool& usesMark, bool& checked) override;
    // 6997 reveals the type, 6998 asks for its preset to be saved, 6000 + i
    // loads entry i of the last menu into this module.
    bool ProcessCommand(unsigned code) override;
    // A control of this panel with a parameter id under the point.
    bool HasContextMenu(const KytPoint& point) override;
    // Focuses the control under the point, then the five MIDI-link commands
    // when an enabled, shown, focusable control (not an eject button) has its id.
    bool GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands) override;
    // 2 when OnDragWithin accepts, else 1.
    int OnDragEnter(const KytPoint& point, KytDataObject* data) override;
    // One item: exchange text holding exactly one preset that lands on this
    // panel or an enclosing one (the drop target), or a file when the layout
    // accepts file drops.
    bool OnDragWithin(const KytPoint& point, KytDataObject* data) override;
    // Loads the preset into the drop target, or posts the file's path to the
    // file-drop parameter; else the view's own answer.
    bool OnDragReceive(const KytPoint& point, KytDataObject* data) override;
    // The presets menu under the Preset Menu button; nothing without a
    // library item for the panel's type.
    void ShowPresetsMenu();
    // The module a preset whose owner is label lands on, from panel outwards
    // through enclosing panels: 1 for "Instrument", a panel whose type name
    // is the label (or the label with blanks as '_', lower-cased); -1 for none.
    static int FindPresetTarget(CorvModule* panel, const std::string& label);

    // Marks the preset modified, or for a master-chain stage the performance.
    void SetModified(bool flag);
    // Places the shown child panels from x 15, then lays out the parent.
    void LayoutChildren();
    // The initial size widened by the visible child panels, then the parent fits.
    void FitSize();

    const KytArray<KytActiveRect*>& GetControls() const { return controls; }
    const KytArray<CorvModule*>& GetChildPanels() const { return childPanels; }
    std::vector<int>& GetMenuPresetIds() { return menuPresetIds; }
    int GetDropTarget() const { return dropTarget; }
    void SetDropTarget(int module) { dropTarget = module; }
    int GetNextChildX() const { return nextChildX; }
    int GetDepth() const { return depth; }
    int GetOpenState() const { return openState; }
    const KytSize& GetInitialSize() const { return initialSize; }
    const char* GetTypeName() const { return typeName; }
    bool IsFramed() const { return framed; }
    bool IsEffectStage() const { return effectStage; }
    bool AcceptsFileDrop() const { return acceptsFileDrop; }
    int GetFileDropParameter() const { return fileDropParameter; }
    float GetEditStartValue() const { return editStartValue; }
    // The frame's stretch-sprite number, -1 without a frame.
    int GetFrameNumber() const { return frameNumber; }
    Player* GetPlayer() const { return player; }
    Plx* GetApplication() const { return application; }
    PlxDb* GetDatabase() const { return database; }
    KytBmpButton& GetPresetMenuButton() { return presetMenuButton; }
    KytBmpButton& GetOpenCloseButton() { return openCloseButton; }
    KytText& GetNameLabel() { return nameLabel; }

    // The panel-building operations the control builders share.
    CorvSprites* GetSprites() const { return sprites; }
    KytSpriteLibrary* GetSpriteLibrary() const { return spriteLibrary; }
    // Appends a built control to the controls list (owned from then on).
    void AddControl(KytActiveRect* control) { controls.Add(control); }
    // The control built last, or null.
    KytActiveRect* GetLastControl() const;

    // Sprite n of the shared table, null without one.
    KytSprite* Sprite(int number) const;

protected:
    // The releases of the type-reveal control and of the Preset Menu button;
    // the panel commands fill them in.
    virtual void OnRevealTypeRelease();
    virtual void OnPresetMenuRelease();
    // The library item of the panel's type: the module item, else the
    // sub-patch (subPatch set) named like it with '_' as blanks.
    TreeRef FindLibraryItem(bool& subPatch) const;

    bool CreateSubPatchFrame();
    bool CreateModuleFrame();
    static constexpr int kNarrowStage = 40;
    bool CreateStageTitle(int x);
    void BuildControls(const t_panel_layout& layout, CModuleType* type);
    void Adopt(KytActiveRect* sender);
    // A press collapses or opens; the release shows the new state.
    void ToggleOpen(KytActiveRect* sender, bool pressed);
    void PostControlValue(int value);
    // Posts a kind-4 text record (a new copy the receiver frees) towards the synth.
    void PostText(int parameter, const char* text);

    Player* player = nullptr;          // not owned
    Plx* application = nullptr;        // not owned
    int nextChildX = 15;
    CorvSprites* sprites = nullptr;    // shared
    KytSpriteLibrary* spriteLibrary = nullptr;  // process-wide
    KytText nameLabel;
    KytSpriteStretch frame;
    int frameNumber = -1;
    KytBmpButton openCloseButton;
    int depth = 0;
    int openState = 0;                 // 0 open, 2 collapsed
    KytSize initialSize{0, 0};
    KytArray<CorvModule*> childPanels;      // views of this panel, not owned
    KytArray<KytActiveRect*> controls;      // owned
    char typeName[256] = {};
    int dropTarget = -1;
    bool acceptsFileDrop = false;
    int fileDropParameter = 0;
    PlxDb* database = nullptr;         // not owned
    float editStartValue = -1.0f;
    bool framed = true;
    bool effectStage = false;
    std::vector<int> menuPresetIds;
    KytBmpButton presetMenuButton;
    std::string displayName;
};

// Builds the control of one panel-layout line on the panel at position
// (the frame offset applied), named name. True when the line was handled,
// also when it creates nothing by design; false after a failure (reported
// where the Part of the kind asks for it). Lines of a keyword without a
// builder create nothing and answer true.
bool CorvBuildPanelControl(CorvModule& panel, const t_panel_widget& widget, const char* name,
                           const KytPoint& position, int line);
// What the builders noted so far in this process, one line per module type
// whose panel has a line that creates nothing for want of an argument or a
// sprite: "panel TYPE, line N: KEYWORD why" (N counts the control lines).
const std::vector<std::string>& CorvPanelBuildNotes();
// The sprite number of a label word (134 + its place in the vocabulary), or
// -1 for a word that is not in it. The word is cut to 63 characters first.
int CorvLabelWordSprite(const char* word);
// The WORD builder: a decoration showing the word's sprite. A word outside
// the vocabulary, or a line without a word, creates nothing. True unless the
// decoration could not be placed.
bool CorvBuildLabelWord(CorvModule& panel, const t_panel_widget& widget, const KytPoint& position);
