// The standalone program's main window: made from the application's NIB with
// the audio suspended, its menu bar shown as the window's strip, and an
// interface per document parameter set that the window's timer drains. The
// product's window chooses the panes and opens itself at its saved place.
// UI thread.
#pragma once
#include "app/plx_window.h"

class PlxStandalone;
struct KytPoint;
struct KytSize;

class PlxWindowStandalone : public PlxWindow {
public:
    explicit PlxWindowStandalone(PlxStandalone* application);

    // A new interface for the document's parameter set, ticking on this
    // window's timer; null when none could be made.
    PlxParameterSetUI* CreateParameterSetUi(SynthDocument* document) override;
    // Makes the window and its panes at its saved place; called once, right
    // after the application created it. False ends the start.
    virtual bool Open() = 0;

    PlxStandalone* GetStandalone() const { return standalone; }

protected:
    // The window ("MenuBar" and "MainWindow" of the application's NIB) at
    // origin with a content of size, then the main window's panes on the
    // application's library. Audio is suspended throughout and resumed
    // (without a new fade-in) on every way out.
    bool Create(bool withSplitter, const KytPoint& origin, const KytSize& size, const char* name, int styleFlags);

private:
    PlxStandalone* standalone;  // not owned
};
