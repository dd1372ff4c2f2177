// The main window of the Audio Unit build: a PlxWindow made inside a view the
// Audio Unit view supplies (the host's pane, or the plug-in window's root)
// rather than in a window of its own. CorvaneWindowAu is the product's.
// Main thread only.
#pragma once
#include "app/plx_window.h"

class KytAuView;
class PlxAu;

class PlxWindowAu : public PlxWindow {
public:
    explicit PlxWindowAu(PlxAu* core);

    // Records the view, makes the window's content inside parentControl and
    // initialises it (the core's library, the splitter flag). False when the
    // content cannot be made or Init fails.
    bool AttachToView(KytAuView* view, unsigned long hostWindow, ControlRef parentControl, const char* name);
    // Forgets the view, then the main window's own detach.
    void Detach() override;
    // The current document's host changes into its controls, then the main window's tick.
    void OnTimer() override;
    PlxParameterSetUI* CreateParameterSetUi(SynthDocument* document) override;

    virtual bool UsesSplitter() = 0;
    // The editor's size in pixels.
    virtual void GetPreferredSize(KytSize& size) = 0;

    PlxAu* GetCore() const { return core; }
    KytAuView* GetView() const { return view; }

private:
    PlxAu* core;               // not owned
    KytAuView* view = nullptr; // not owned; set while attached
};

class CorvaneWindowAu : public PlxWindowAu {
public:
    using PlxWindowAu::PlxWindowAu;

    TreeRef GetBrowserRoot() override;
    SynthDocumentUi* CreateDocumentUi() override;
    // The plug-in toolbar with the menu button's sprite 391.
    PlxWindowToolbar* CreateToolbar() override;
    PlxImport* CreateImporter() override;
    bool UsesSplitter() override { return true; }
    // The plug-in window size preference (75 % by 75 % of the main display
    // unless set) in pixels; 770 by 517 when the display cannot be measured.
    void GetPreferredSize(KytSize& size) override;
};
