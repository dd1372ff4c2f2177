// Player: the base of the view that shows a running instrument as rows of
// module panels (the edition's player view derives from it and builds the
// rows). It holds the links to the application, the document and the
// module-type repository; receives the engine's messages through the
// document's parameter-set interface; keeps one undo history per MIDI
// program for control changes, with the Undo and Redo commands; and takes
// presets and MIDI links dropped from the library browser. UI thread.
#pragma once
#include "database/kyt_db_table.h"
#include "database/plx_db_tree.h"
#include "app/plx_parameter_set.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_undo_handler.h"

class CTypeRepository;
class Plx;
class SynthDocument;

// Custom commands the drops submit; the main window loads what they hold
// into the current document. A command holding no row (an identifier the
// library does not know) loads nothing.
class PlxLoadModulePresetCmd : public KytCustomCommand {
public:
    explicit PlxLoadModulePresetCmd(const TKytRowRef<PlxDbTree>& row, int moduleId = 1)
        : preset(row), moduleId(moduleId)
    {
    }
    PlxLoadModulePresetCmd(int moduleId, const TKytRowRef<PlxDbTree>& row) : preset(row), moduleId(moduleId) {}
    // Drops the reference (the row goes when its count reaches zero).
    ~PlxLoadModulePresetCmd() override { preset.Assign(nullptr); }
    TKytRowRef<PlxDbTree> preset;  // the preset's library tree row
    int moduleId;                  // the module or master stage it loads into; 1 is the whole instrument
};

class PlxLoadMidiLinksCmd : public KytCustomCommand {
public:
    explicit PlxLoadMidiLinksCmd(const TKytRowRef<PlxDbTree>& row) : midiLinks(row) {}
    // Drops the reference (the row goes when its count reaches zero).
    ~PlxLoadMidiLinksCmd() override { midiLinks.Assign(nullptr); }
    TKytRowRef<PlxDbTree> midiLinks;  // the MIDI-links map's library tree row
};

// Sent up the chain by a module panel to save that module's preset; the
// document interface saves it and passes the command on.
class PlxSaveModulePresetCmd : public KytCustomCommand {
public:
    PlxSaveModulePresetCmd(int moduleIndex, std::string typeName)
        : moduleIndex(moduleIndex), typeName(std::move(typeName))
    {
    }
    int moduleIndex;       // the module's index in the synth; 1 is the whole instrument
    std::string typeName;  // the module's type name
};

// Sent up the chain by a document interface: the main window reveals the
// library tree node in its browser.
class PlxRevealTreeRow : public KytCustomCommand {
public:
    explicit PlxRevealTreeRow(int32_t nodeId) : nodeId(nodeId) {}
    int32_t nodeId;
};

class Player;

// What survives rebuilding the player view: every program's undo history
// and the scroll position (horizontal and vertical scroll-bar values).
struct PlayerUndoState {
    static constexpr int kHistoryCount = 128;
    KytUndoHistory histories[kHistoryCount];
    KytPoint scroll;
};

class Player : public KytActiveRect, public PlxEngineMessageTarget {
public:
    static constexpr int kHistoryCount = PlayerUndoState::kHistoryCount;
    // The menu commands Undo and Redo.
    static constexpr unsigned kUndoCommand = 0x756E646F;  // 'undo'
    static constexpr unsigned kRedoCommand = 0x7265646F;  // 'redo'
    // OnDragWithin's classification: 1 an instrument's item or nothing to
    // offer, 2 an item of another owner (a module or a sub-patch).
    enum DragKind : int { kDragInstrument = 1, kDragOther = 2 };

    // 128 empty histories; every link null.
    Player();
    // Stops being the parameter-set interface's target; the histories go
    // last first, then the view.
    ~Player() override;

    // Creates the view under parent at (0, 0) with the size, scroll ranges,
    // id, name and sprite; stores the links; becomes the parameter-set
    // interface's target (engine messages then reach HandleEngineMessage); and
    // takes handler as its parent in the command chain. True.
    bool Create(Plx* application, KytActiveRect* parent, KytCommandHandler* handler, CTypeRepository* types,
                SynthDocument* document, PlxParameterSetUI* parameterSetUi, const KytSize& size,
                const KytScrollBarInfo* horizontal, const KytScrollBarInfo* vertical, int id, const char* name,
                KytSprite* sprite);

    // A hook without arguments for the edition; nothing here.
    virtual void OnPlayerHook() {}
    // One engine message; nothing here: the edition routes it to its module's panel.
    void HandleEngineMessage(const t_message& message) override;

    // The document's SelectControl.
    void SelectControl(int module, int parameter);
    // The history of the application's current MIDI program (the program
    // bank's current index); number 0 without an application.
    KytUndoHandler& GetCurrentUndoHistory();
    // Moves all 128 histories and the scroll position into state, and back;
    // restoring scrolls the view to the saved position and points the
    // restored control changes at this view and its parameter-set interface.
    void SaveUndoState(PlayerUndoState& state);
    void RestoreUndoState(PlayerUndoState& state);

    // 'undo' and 'redo': enabled while the document is not running and the
    // current history can undo (redo); the history fills the text. Other
    // commands: the handler's default.
    bool GetCommandStatus(unsigned command, std::string& text, bool& usesMark, bool& checked) override;
    // 'undo' and 'redo': done only while the document is not running; true
    // either way. Other commands: the handler's default.
    bool ProcessCommand(unsigned command) override;
    // A CorvCommand joins the current history (created done, so it is not
    // performed again); anything else goes up the chain.
    bool HandleCustomCommand(KytCustomCommand* command) override;

    // A drag of one exchange-XML item is accepted (2); others are refused.
    int OnDragEnter(const KytPoint& point, KytDataObject* data) override;
    // Classifies the drag (ClassifyDrag, kept as the last drag kind); every
    // answer counts as handled. True.
    bool OnDragWithin(const KytPoint& point, KytDataObject* data) override;
    // Exactly one preset: a PlxLoadModulePresetCmd with its resolved row;
    // else exactly one MIDI-links map: a PlxLoadMidiLinksCmd; submitted up
    // the chain (deleted when nobody takes it). Taken (true) in every case.
    bool OnDragReceive(const KytPoint& point, KytDataObject* data) override;
    // The within-answer: 1 while the document runs, for anything but one
    // exchange-XML item, for a document holding a patch, folder or module,
    // and for a single preset (or else a single MIDI-links map) whose owner's
    // kind label contains "Instrument"; 2 otherwise.
    int ClassifyDrag(KytDataObject* data);

    Plx* GetApplication() const { return application; }
    SynthDocument* GetDocument() const { return document; }
    CTypeRepository* GetTypeRepository() const { return typeRepository; }
    PlxParameterSetUI* GetParameterSetUi() const { return parameterSetUi; }
    KytUndoHandler& GetUndoHistory(int program) { return histories[program]; }
    // OnDragWithin's latest answer; 0 before the first.
    int GetLastDragKind() const { return lastDragKind; }

protected:
    bool IsDocumentRunning();

    Plx* application = nullptr;                   // not owned
    SynthDocument* document = nullptr;            // not owned
    CTypeRepository* typeRepository = nullptr;    // not owned
    KytUndoHandler histories[kHistoryCount];      // one per MIDI program
    PlxParameterSetUI* parameterSetUi = nullptr;  // the document interface's
    int lastDragKind = 0;
};
