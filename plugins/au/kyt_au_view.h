// The Audio Unit view: the view host hands it the unit to edit, its X11
// window and the pane's rectangle; the view fetches the unit's core through
// private property 100000 and shows the core's main window in one of three
// ways, the window type:
//   1 inside the host's window, over the pane (the X11 presenter embeds it);
//   2 a 300 x 225 placeholder in the pane ("plug_pane"), which a click (or the
//     host window being shown) turns into the separate plug-in window;
//   3 the separate plug-in window kept over the pane: transient for the
//     host's window, undecorated, and moved with it.
// Only one view may use a core at a time. Main thread only.
#pragma once
#include "platform/au_carbon_view.h"
#include "platform/ui/hiview.h"
#include "plugins/au/kyt_au.h"

class PlxAu;
class PlxWindowAu;
class KytAuPlaceholder;

// The editor's statuses.
enum : OSStatus { kKytAuErrNoEditor = 6001, kKytAuErrSecondView = 6002 };

// Window type, decided once per process: "AuWindowType.txt" in the maker's
// folder of the user's application support (2 and 3 as they stand, 1 only
// for a compositing host window), else the host's identity (a bundle
// identifier beginning "com.apple.logic" at version 9.0.0 or later: 2), else
// 1 for a compositing host window and 2 for one that is not.
int KytAuWindowType(bool compositing, const char* hostBundle, const char* hostVersion);
// The rule without the process cache (for tests): fileType is what the file
// held (0: no file or no number).
int KytAuWindowTypeRule(int fileType, bool compositing, const char* hostBundle, const char* hostVersion);

class KytAuView : public AUCarbonViewBase {
public:
    explicit KytAuView(AudioComponentInstance instance);
    ~KytAuView() override;

    OSStatus Version() override { return 0x10005; }
    OSStatus CreateUI(int x, int y) override;
    bool HandleEvent(const AuViewEvent& event) override;
    virtual PlxWindowAu* CreateEditorWindow() = 0;

    // Types 2 and 3: the plug-in window, made once and brought to the front.
    OSStatus OpenSeparateWindow();
    // Once: the editor detached and gone, the plug-in window disposed, the
    // core's view count down; a destroy-pending core is deleted.
    void TearDown();

    int GetWindowType() const { return windowType; }
    PlxAu* GetCore() const { return core; }
    WindowRef GetPaneWindow() const { return pane; }
    bool IsClosed() const { return closed; }

private:
    bool MakePane(int width, int height);
    void DisposePane();
    void DisposePluginWindow();

    PlxAu* core = nullptr;                    // not owned
    PlxWindowAu* editor = nullptr;            // owned in type 1
    bool closing = false;
    bool closed = true;
    int windowType = 1;
    WindowRef pane = nullptr;                 // the toolkit window over the host's pane (types 1 and 2)
    KytAuPlaceholder* placeholder = nullptr;  // type 2, owned
    bool childAttached = false;               // type 3: the plug-in window is kept over the host's
    bool pumping = false;                     // holds the plug-ins' input pump
};

// The product's view: its editor is a CorvaneWindowAu. Its calls hold the
// plug-ins' UI lock; the exported entry's open keeps the UI thread for it.
class CorvaneAuView : public KytAuView {
public:
    using KytAuView::KytAuView;
    ~CorvaneAuView() override;
    OSStatus ComponentEntryDispatch(AuCallParams& params) override;
    PlxWindowAu* CreateEditorWindow() override;
    bool UseRuntime() { return runtime.Use(); }

private:
    KytAuRuntimeHolder runtime;
};
