// The document interface's commands and saves: the instrument or sub-patch
// on the bench, the instrument preset and module presets, the MIDI links and
// the performance go into the preset library through the Save As dialog;
// the save questions come before a document closes and before a preset or
// MIDI links are loaded over unsaved changes. The document interface
// (CorvDocumentUi) takes these operations in and supplies the bench and its
// mode switch through the hooks below. UI thread only.
#pragma once
#include "database/kyt_db_table.h"
#include "database/plx_db_tree.h"
#include "platform/mac_types.h"

#include <iosfwd>
#include <string>

class CorvDocument;
class KytCustomCommand;
class KytWindow;
class Plx;
class PlxDb;

// Command codes of the document interface.
constexpr unsigned kCorvCmdSave = FourCC("save");
constexpr unsigned kCorvCmdSaveAs = FourCC("svas");
constexpr unsigned kCorvCmdSavePreset = FourCC("SvPr");
constexpr unsigned kCorvCmdSavePresetAs = FourCC("SvPA");
constexpr unsigned kCorvCmdSaveMidiLinks = FourCC("SvML");
constexpr unsigned kCorvCmdSaveMidiLinksAs = FourCC("SMLA");
constexpr unsigned kCorvCmdSavePerformance = FourCC("SPer");
constexpr unsigned kCorvCmdSavePerformanceAs = FourCC("SPeA");
constexpr unsigned kCorvCmdEditMidiLinks = FourCC("EdML");
constexpr unsigned kCorvCmdLocate = FourCC("Loca");
constexpr unsigned kCorvCmdPreferences = FourCC("pref");

class CorvDocumentUiCommands {
public:
    using TreeRef = TKytRowRef<PlxDbTree>;

    virtual ~CorvDocumentUiCommands() = default;

    // The links the operations work on; none is owned. Any may be null
    // until the interface is initialised (then the commands are disabled).
    void BindCommands(Plx* application, PlxDb* library, CorvDocument* document, KytWindow* window);

    // Whether code is one of the table's commands; its enabled state in
    // enabled and, for 'save' and 'svas', its menu text in text.
    bool GetDocumentCommandStatus(unsigned code, std::string& text, bool& enabled);
    // True for every code of the table (carried out when enabled).
    bool ProcessDocumentCommand(unsigned code);
    // Saves the module preset a PlxSaveModulePresetCmd asks for; false for
    // other commands. The caller passes the command on up the chain either way.
    bool HandleDocumentCustomCommand(KytCustomCommand* command);

    // Each "save" answers false when nothing was stored (cancelled or failed).
    bool SaveInstrument();
    bool SaveInstrumentAs();
    bool SavePreset(int moduleIndex, const std::string& typeName);
    bool SavePresetAs(int moduleIndex, const std::string& typeName);
    bool SaveMidiLinks();
    bool SaveMidiLinksAs();
    bool SavePerformance();
    bool SavePerformanceAs();
    // Rebuilds the stored instrument's sub-patch links from its includes; a
    // sub-patch the library lacks is named in a warning.
    void UpdateSubPatchLinks();
    // Before a close: false cancels it. A save answered "save" that does not
    // happen counts as a cancel.
    bool QuerySaveChanges();
    // Before loading a preset (request 1 may ask) or MIDI links.
    bool ConfirmLoadPreset(int request);
    bool ConfirmLoadMidiLinks();

protected:
    // What the interface supplies.
    virtual bool IsBenchDirty() = 0;                      // the builder's instrument-modified flag
    virtual bool BenchHoldsSubPatch() = 0;                // the bench has inlets or outlets
    virtual int GetBenchInletCount() = 0;
    virtual int GetBenchOutletCount() = 0;
    // The bench as MOM text under name; clears the instrument-modified flag.
    virtual void WriteBench(std::ostream& out, const std::string& name) = 0;
    virtual void ToggleMode() = 0;                        // player <-> builder
    virtual void SyncWithLibrary() = 0;                   // unlinks parts whose rows were deleted
    virtual bool SubmitDocumentCommand(KytCustomCommand* command) = 0;

    // The dialogs and preference switches (replaceable in tests).
    // The Save As dialog: name carries the proposal in and the chosen name out; false for Cancel.
    virtual bool RunSaveAs(const TreeRef& folder, PlxDbTree::EType type, const std::string& title,
                           std::string& name);
    // ask_save_changes: 1 save, 2 don't save, 3 cancel.
    virtual int AskSaveChanges(const std::string& name, const char* kind);
    // "Exit_Dirty" and "Load_Dirty".
    virtual bool GetExitDirty();
    virtual bool GetLoadDirty();
    // The Preferences dialog.
    virtual void RunPreferences();
    // The MIDI Links dialog on the document, with the application's MIDI state.
    virtual void EditMidiLinks();

    Plx* application = nullptr;
    PlxDb* library = nullptr;
    CorvDocument* document = nullptr;
    KytWindow* window = nullptr;

private:
    void Warn(const char* text);
    // The folder's unique form of name.
    void MakeUnique(std::string& name, const TreeRef& folder);
    bool HasInstrumentRow();
};
