// The main window: a toolbar across the top, the library browser on the left,
// the synth pane on the right with a split bar between them and a hider pane
// that covers the window while a player is being built. It keeps one document
// interface per open document, follows the application's document messages,
// ticks the toolbar's MIDI light and processor figure, switches between
// player and builder, loads presets and MIDI link maps, and is the root of the
// menu command chain. The build's window supplies the toolbar, the document
// interfaces, the browser root and the parameter-set interfaces. UI thread.
#pragma once
#include "framework/kyt_subject.h"
#include "app/player.h"
#include "app/plx_browser.h"
#include "app/plx_window_commands.h"
#include "toolkit/kyt_toolbar.h"
#include "toolkit/kyt_window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Plx;
class PlxDb;
class PlxImport;
class PlxParameterSetUI;
class KytSplitter;
class Parameter;
class SynthDocument;
class SynthDocumentUi;

// The window's toolbar as the window drives it: made by the build, created
// over the window with the application, the receive channel, the current
// polyphony and its view id, then initialised. Its observer side follows the
// window's and the application's messages; the application observes it.
class PlxWindowToolbar : public KytToolbar {
public:
    virtual bool CreateFor(Plx* application, KytWindow* window, int channel, int polyphony, int viewId) = 0;
    virtual bool Initialize() = 0;
};

// The program-changes dialog record as the window keeps it: made in Init for
// the library and the item type it maps (16 performances, 9 presets).
class PlxProgramChangesDialog {
public:
    virtual ~PlxProgramChangesDialog() = default;
    virtual void Show() = 0;
};

// The pane that holds the current document's player or builder views.
class PlxSynthPanel : public KytActiveRect {
public:
    // Every child view takes the pane's size.
    bool OnResize(bool) override;
};

// A MIDI link's bound from the dialog's 0..127: value × the single-precision
// constant 1/127, one rounding after the constant's own (value / 127 rounded
// once differs in the last bit for some values).
float PlxMidiLinkBound(int value);

class PlxWindow : public KytWindow, public KytObserver, public KytSubject {
public:
    using TreeRef = TKytRowRef<PlxDbTree>;

    // The browser's width when it is shown again, and the split bar's limits.
    static constexpr int kBrowserWidth = 280;
    static constexpr int kFirstMinimum = 80;
    static constexpr int kSecondMinimum = 200;
    // Ticks between two announcements of the processor figure, minus one.
    static constexpr int kCpuInterval = 10;

    // Builds the panes (not yet made), the command-target root.
    explicit PlxWindow(Plx* application, KytApplication* toolkitApplication);
    ~PlxWindow() override;

    // Menu commands (plx_window_commands.cpp).
    bool GetCommandStatus(unsigned code, std::string& text, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned code) override;
    bool HandleKeyDown(int key, int modifiers) override;
    bool HandleCustomCommand(KytCustomCommand* command) override;

    // Takes everything down in order; the window may be made again.
    void Detach() override;
    using KytSubject::Detach;
    bool OnResize(bool) override;
    // The split bar's release stores "VSplitter".
    bool HandleNotification(KytNotification* record) override;
    // True refuses: a document interface refused to close. Otherwise every
    // document is closed (a forced close, so no blank replacement is made).
    virtual bool QueryClose();
    bool QueryQuit() override { return QueryClose(); }
    virtual bool OnBrowserToggled(bool) { return true; }
    // The application's document messages.
    void Update(KytMsg* msg) override;
    void OnTimer() override;
    // The standalone program's window is idle once its first tick is done:
    // what else it shows on its tick (MIDI light, audio setup, processor
    // load) is reported with KytTimerWake or read again before the timer
    // parks. A plug-in's window keeps ticking.
    bool IsIdle() const override;
    // The processor load read-out takes the figure of the moment it goes quiet.
    void OnParked() override;

    // The build's factory operations.
    virtual TreeRef GetBrowserRoot() = 0;
    virtual SynthDocumentUi* CreateDocumentUi() = 0;
    virtual PlxWindowToolbar* CreateToolbar() = 0;
    virtual PlxImport* CreateImporter();
    virtual PlxParameterSetUI* CreateParameterSetUi(SynthDocument* document) = 0;
    virtual bool CanEditInBuilder() { return true; }

    // The dialogs the commands run: the audio and MIDI settings of the
    // application's ports, the adding form of the MIDI link dialog (channel,
    // controller, minimum and maximum come in with their initial values and go
    // out chosen; true for OK) and the about box. The program-changes dialog
    // record is a `DialogProgramChanges` for the library and the item type.
    virtual PlxProgramChangesDialog* CreateProgramChanges(PlxDb* database, int itemType);
    virtual bool RunAudioSettings();
    virtual bool RunMidiSettings();
    virtual bool RunEditMidiLink(const std::string& name, int& channel, int& controller, int& minimum, int& maximum,
                                 Parameter* parameter);
    virtual bool ShowAbout();

    // Steps 1-9: timer, toolbar, start messages, panes, layout, document
    // interfaces, MIDI light, ticks, program-changes dialog.
    bool Init(PlxDb* database, bool withSplitter);
    bool IsBrowserVisible();
    void ShowBrowser(bool visible);
    void SwitchMode();
    void LoadPreset(const TreeRef& item, int loadMode);
    void LoadMidiLinks(const TreeRef& item);
    void SaveWindowState();
    SynthDocumentUi* GetCurrentDocumentUi();
    SynthDocumentUi* GetDocumentUi(SynthDocument* document);

    Plx* GetPlx() const { return application; }
    PlxBrowser& GetBrowser() { return browser; }
    KytActiveRect& GetWindowPanel() { return windowPanel; }
    PlxSynthPanel& GetSynthPanel() { return synthPanel; }
    KytActiveRect& GetHiderPanel() { return hiderPanel; }
    KytSplitter* GetSplitter() const { return splitter.get(); }
    PlxWindowToolbar* GetToolbar() const { return toolbar; }
    PlxImport* GetImporter() const { return importer.get(); }
    PlxProgramChangesDialog* GetProgramChanges() const { return programChanges.get(); }
    size_t GetDocumentUiCount() const { return documentUis.size(); }
    float GetLastCpuUsage() const { return lastCpuUsage; }
    int32_t GetCpuCountdown() const { return cpuCountdown; }

protected:
    // The processor figure the tick reads; the application's by default.
    virtual float ReadCpuUsage();

private:
    bool CreatePanes(bool withSplitter);
    void SaveLayout();
    void RestoreLayout();
    SynthDocumentUi* AddDocumentUi(SynthDocument* document);
    void RemoveDocumentUi(SynthDocument* document);
    int ToolbarHeight() const;
    void ShowHider(bool show);
    // Command helpers (plx_window_commands.cpp).
    bool ForwardToDocument(unsigned code, std::string* text, bool* usesMark, bool* checked, bool status);
    bool MidiLinkStatus(unsigned code, std::string& text);
    void AddMidiLinkCommand();
    void RestoreFactoryCommand();
    void OpenItem(PlxOpenDbRowCmd& command);
    void OpenSubpatch(const std::string& name);
    void RevealItem(const TreeRef& item);

    std::map<SynthDocument*, SynthDocumentUi*> documentUis;  // owned interfaces
    KytActiveRect windowPanel;   // "Window Panel"
    PlxBrowser browser;          // "Browser panel"
    PlxSynthPanel synthPanel;    // "Synth Panel"
    KytActiveRect hiderPanel;    // "Hider Panel"
    PlxWindowToolbar* toolbar = nullptr;  // owned; null when the build has none
    std::unique_ptr<PlxImport> importer;
    std::unique_ptr<KytSplitter> splitter;  // null without a split bar
    PlxDb* database = nullptr;   // not owned
    Plx* application;            // not owned
    bool inStatus = false;
    bool inCommand = false;
    bool inTick = false;
    std::unique_ptr<PlxProgramChangesDialog> programChanges;
    bool firstTickDone = false;
    float lastCpuUsage = 0.0f;   // percent, the figure last announced
    int32_t cpuCountdown = 0;    // ticks before the figure may be announced again
    bool attached = false;       // Init attached the window to the application
};
