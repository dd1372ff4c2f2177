// The VST editor: the host's editor calls (size, open, close, idle, and the
// placeholder's draw, mouse and top) over the player's main window.
//
// Linux hosts hand effEditOpen an X11 Window id. The embedded path builds the
// main window inside it: a toolkit window of the editor's size, presented by
// the X11 presenter as a child of the host's window, whose content view
// holds the main window's content. The separate-window path (a host that
// cannot embed, which says so by answering canDo "corvaneSeparateEditor")
// shows the "plug_pane" placeholder in the host's window instead and opens
// the main window in the floating plug-in window the core keeps; a click on
// the placeholder brings it to the front.
//
// Threads: every call on the host's UI thread with the plug-ins' UI lock
// held (the effect's dispatcher takes it). The private UI thread keeps
// running the windows' timers and input between the host's idle calls.
#pragma once
#include "platform/event_loop.h"
#include "platform/vst2_audio_effect.h"
#include "app/plx_window.h"
#include "plugins/vst/vst_placeholder.h"

#include <memory>

class KytApplication;
class PlxAudioEffect;
class PlxVst;

// The main window of the VST build: the player's window with the host's
// automation queue drained on each tick and the plug-in menu's commands.
class PlxWindowVst : public PlxWindow {
public:
    // The effect's core and the process's toolkit application object.
    PlxWindowVst(PlxAudioEffect* effect, PlxVst* core);

    bool ProcessCommand(unsigned code) override;
    bool HandleCustomCommand(KytCustomCommand* command) override;
    // The about box with its optional control shown.
    bool ShowAbout() override;
    void Detach() override;
    using PlxWindow::Detach;
    void OnTimer() override;
    PlxParameterSetUI* CreateParameterSetUi(SynthDocument* document) override;
    // Builds the content inside view (background -1), then PlxWindow::Init
    // over the core's library with withSplitter. False when either fails.
    virtual bool EmbedInHostView(WindowRef hostWindow, HIViewRef view, const char* title, bool withSplitter);

    PlxAudioEffect* GetEffect() const { return effect; }
    PlxVst* GetCore() const { return core; }

    // The warning 'EdPC' leaves behind.
    static constexpr const char* kProgramChangesWarning =
        "Note that the modifications made in the Program Changes dialog won't take effect until the plug-in is "
        "removed and reloaded.";

private:
    PlxAudioEffect* effect;   // not owned
    PlxVst* core;             // not owned
    bool inBrowserCommand = false;
};

// The product's window: the library's whole tree, the instrument document
// interface, the plug-in toolbar on sprite 391, the importer that groups
// loose items, and the split bar.
class CorvWindowVst : public PlxWindowVst {
public:
    using PlxWindowVst::PlxWindowVst;
    TreeRef GetBrowserRoot() override;
    SynthDocumentUi* CreateDocumentUi() override;
    PlxWindowToolbar* CreateToolbar() override;
    PlxImport* CreateImporter() override;
    bool EmbedInHostView(WindowRef hostWindow, HIViewRef view, const char* title, bool withSplitter) override;
};

class PlxEditorVst : public AEffEditor {
public:
    // The placeholder's size in the host's window on the separate-window path.
    static constexpr int kPlaceholderWidth = 300;
    static constexpr int kPlaceholderHeight = 225;
    // The host's answer to this canDo chooses the separate-window path.
    static constexpr const char* kSeparateWindowCanDo = "corvaneSeparateEditor";

    // Registers the editor with the effect (its has-editor flag).
    explicit PlxEditorVst(PlxAudioEffect* effect);
    ~PlxEditorVst() override;

    // Version 2400 and later: the default editor size; else 300 x 225. The
    // rect is the editor's own; true.
    bool getRect(ERect** rect) override;
    // window: the host's X11 Window id. True when the editor is shown; the
    // failures report "Error %d.\n %s" (6001, 6003, 6004) and answer false.
    bool open(void* window) override;
    void close() override;
    // One turn of the UI loop (timers, posted calls, X input and redraws).
    void idle() override;
    // The separate-window path's placeholder: drawn by the presenter;
    // a click shows the plug-in window (1); top sends it behind the host's.
    bool mouse(int x, int y);
    void top() override;

    void SetCore(PlxVst* c);
    PlxVst* GetCore() const { return core; }
    // The window this editor shows, or null.
    PlxWindowVst* GetWindow() const { return window; }
    bool OwnsWindow() const { return ownsWindow; }
    // The toolkit window the presenter shows in the host's window.
    WindowRef GetEmbedWindow() const { return embedWindow; }
    // True while the separate-window path's placeholder is shown.
    bool ShowsPlaceholder() const { return placeholder.IsShown(); }
    // UI thread. The embedded view takes the host window's size when it changed.
    void FollowHostSize();

private:
    bool OpenEmbedded();
    bool OpenSeparate();
    // The core's plug-in window brought to the front, or made; false on failure.
    bool ShowPluginWindow();
    // The toolkit window the presenter puts in the host's window; false (6003) when it cannot be made.
    bool CreateEmbedWindow(int width, int height);
    // Starts the presenter with its windows inside parent (0: top-level).
    bool StartPresenter(unsigned long parent);
    void Error(int number, const char* message);

    PlxAudioEffect* plxEffect;
    PlxVst* core = nullptr;
    ERect rect{};
    PlxWindowVst* window = nullptr;
    bool ownsWindow = true;
    WindowRef embedWindow = nullptr;   // ours, presented inside the host's window
    bool startedPresenter = false;
    static constexpr double kTurnSeconds = 0.01;
    EventLoopTimerRef turnTimer = nullptr;   // the windows' turns while the presenter is ours
    VstPlaceholder placeholder;
};

// The process's toolkit application object the plug-in windows share (made on first use).
KytApplication* PlxVstToolkitApplication();
