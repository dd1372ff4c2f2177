// The user-interface side of one instrument document: it owns the builder
// frame (the bench) and the player view, shows the one the document's mode
// names, recompiles the synth from the bench when the user goes to the
// player, follows the library rows the document came from when they change
// underneath it, and carries the polyphony between the document and the
// bench. The main window makes one per open document and drives it:
// Initialize, RestoreViews, SetActive(false); RefreshPanels and
// SetActive(true) when the document becomes current, SetActive(false) when it
// stops being current; ReleaseViews and Detach when the window goes (Detach
// alone when the document is closed by force); then deletes it. UI thread.
#pragma once
#include "framework/kyt_subject.h"
#include "app/synth_document_ui.h"

#include <memory>
#include <string>

class CBuilder;
class CorvDocument;
class CorvDocumentUiCommands;
class CorvPlayer;
class KytActiveRect;

// What the document interface needs of the main window besides its place in
// the command chain: the pane the views fill, and the subjects of the toolbar
// and of the library browser (either may be null). The application's main
// window (PlxWindow) gives them itself; another host implements this.
class CorvDocumentWindow {
public:
    virtual ~CorvDocumentWindow() = default;
    virtual KytActiveRect* GetDocumentPanel() = 0;
    virtual KytSubject* GetToolbarSubject() = 0;
    virtual KytSubject* GetBrowserSubject() = 0;
};

class CorvDocumentUi : public SynthDocumentUi, public KytObserver {
public:
    CorvDocumentUi();
    // Stops observing the library; deletes views Detach has not.
    ~CorvDocumentUi() override;

    // Observes the library's Patch, Preset, MidiLink and tree tables; makes
    // the player view and the builder frame in the window's panel, both
    // hidden; links the document to this interface and announces its names.
    // False when the document is not an instrument document, the window
    // gives no panel, or a view cannot be made.
    bool Initialize(Plx* application, PlxDb* database, KytCommandHandler* window, SynthDocument* document,
                    PlxParameterSetUI* parameterSetUi) override;
    // Unlinks the document, detaches and deletes the player view and the
    // builder frame, then the base's Detach.
    void Detach() override;
    void SetActive(bool active) override;
    // The views built again from what the document kept of them. True.
    bool RestoreViews() override;
    // The views' state moves into the document; the views go. True.
    bool ReleaseViews() override;
    // No builder frame, or no module on the bench, unless the running synth
    // plays a text the bench could not show and the bench is untouched.
    bool IsEmpty() override;
    void RefreshPlayer() override;
    // The visible view decides the mode when the two disagree.
    void RefreshPanels() override;
    // False while the bench holds a sub-patch.
    bool CanShowPlayer() override;
    // Flips the document's mode with the audio suspended, recompiling the
    // synth when the player comes up and needs it. True.
    bool ToggleMode() override;
    // "Show Player" while the application is in builder mode, else "Show Builder".
    std::string GetModeSwitchTitle() override;

    // The main window's other names for these.
    void ApplyMode() override { ToggleMode(); }
    bool CanClose() override { return QuerySaveChanges(); }
    bool HasRunningSynth() override;

    // The document's commands (the saves, the MIDI links, locate,
    // preferences), its saves and its save questions, as
    // CorvDocumentUiCommands carries them out over this interface's bench.
    bool GetCommandStatus(unsigned code, std::string& text, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned code) override;
    bool HandleCustomCommand(KytCustomCommand* command) override;
    bool QuerySaveChanges() override;
    bool ConfirmLoadPreset(int request) override;
    bool ConfirmLoadMidiLinks() override;
    void SaveInstrument() override;
    void SaveInstrumentAs() override;
    // The modified parts in the close questions' order: the instrument (or
    // sub-patch), then, for a stored instrument, its preset and its links.
    void SaveAll() override;
    CorvDocumentUiCommands* GetCommands() const;

    // The voice count of an instrument bench with a polyphonic source, else 0.
    int GetVoiceCount();
    // Under the same conditions and only for a new count: the bench takes it,
    // a rebuild becomes pending (done now in player mode).
    void SetVoiceCount(int count);
    // Makes the running synth play what the bench shows, recompiling only
    // when the library or the bench changed since the last build. True.
    bool UpdatePlayerSynth(const std::string& name);
    // The player's panels made anew for the document's synth.
    void RebuildPlayer();
    // Pulls in what changed in the library; true when the instrument and its
    // sub-patches are unchanged.
    bool SyncWithLibrary();

    // The library tables' messages.
    void Update(KytMsg* msg) override;

    CBuilder* GetBuilder() const { return builder.get(); }
    CorvPlayer* GetPlayer() const { return player.get(); }
    CorvDocument* GetInstrumentDocument() const { return instrumentDocument; }
    int GetLastBuiltCount() const { return lastBuiltCount; }

private:
    std::string InstrumentName();
    void ShowMode(int mode);
    void UnlinkAll();
    void StopObserving();

    // The document's modification count at the last rebuild; 0 is no count
    // the document has (it starts at 1), so an edited bench builds at the
    // first switch.
    int lastBuiltCount = 0;
    class Commands;
    std::unique_ptr<Commands> commands;
    std::unique_ptr<CBuilder> builder;
    std::unique_ptr<CorvPlayer> player;
    CorvDocument* instrumentDocument = nullptr;  // the document, not owned
    bool observing = false;
};
