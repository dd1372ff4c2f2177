// The standalone program's main window: the library's whole folder tree in
// the browser, the instrument document interface, the standalone toolbar, an
// importer that groups loose items, opened at the saved place and size. UI thread.
#pragma once
#include "standalone/plx_window_standalone.h"

class CorvWindowStandalone : public PlxWindowStandalone {
public:
    // The window's name, which is also its title.
    static constexpr const char* kName = "Corvane";
    // No zoom or collapse boxes, and the window's own resize and close features.
    static constexpr int kStyleFlags = 7;

    explicit CorvWindowStandalone(PlxStandalone* application) : PlxWindowStandalone(application) {}

    TreeRef GetBrowserRoot() override;
    SynthDocumentUi* CreateDocumentUi() override;
    PlxWindowToolbar* CreateToolbar() override;
    PlxImport* CreateImporter() override;
    // The share of the main screen's width and height a first start's window takes.
    static constexpr int kFirstStartScreenPercent = 80;
    // The stored size's ranges, which a first start's size keeps too.
    static constexpr int kFirstStartMinWidth = 128, kFirstStartMaxWidth = 2000;
    static constexpr int kFirstStartMinHeight = 64, kFirstStartMaxHeight = 1500;

    // "WindowX"/"WindowY" and "WindowWidth"/"WindowHeight" as stored (each
    // kept in its range), the split bar between browser and synth pane. With
    // no size stored (a first start) the window opens centred on the main
    // screen at kFirstStartScreenPercent of its size.
    bool Open() override;

protected:
    // Where and how large Open asks for the window; tests read it.
    virtual bool CreateAt(const KytPoint& origin, const KytSize& size)
    {
        return Create(true, origin, size, kName, kStyleFlags);
    }
};
