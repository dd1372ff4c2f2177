// The standalone main window's panes and its saved place.
#include "standalone/corv_window_standalone.h"

#include "document/corv_document_ui.h"
#include "document/corv_toolbar.h"
#include "database/plx_db.h"
#include "exchange/corv_import.h"
#include "app/plx.h"
#include "preferences/plx_registry.h"
#include "platform/ui/core_graphics.h"
#include "toolkit/kyt_rectangle.h"

#include <algorithm>

PlxWindow::TreeRef CorvWindowStandalone::GetBrowserRoot() { return GetPlx()->GetLibrary()->treeTable->GetTopRoot(); }

SynthDocumentUi* CorvWindowStandalone::CreateDocumentUi() { return new CorvDocumentUi; }

PlxWindowToolbar* CorvWindowStandalone::CreateToolbar() { return new CorvToolbar(0); }

PlxImport* CorvWindowStandalone::CreateImporter() { return new CorvImport(true); }

bool CorvWindowStandalone::Open()
{
    PlxRegistry::Bounds bounds;
    PlxRegistry::GetWindowBounds(bounds);  // all zeros when it cannot be read
    const KytPoint origin(bounds.left, bounds.top);
    KytSize size(bounds.right - bounds.left, bounds.bottom - bounds.top);
    // The first start: nothing stored says where the user wants the window, so
    // it takes most of the screen (in the stored size's ranges) in its middle.
    const CGDirectDisplayID display = CGMainDisplayID();
    const bool first = !PlxRegistry::HasWindowSize() && display != kCGNullDirectDisplay;
    if (first) {
        const long width = long(CGDisplayPixelsWide(display)), height = long(CGDisplayPixelsHigh(display));
        size = KytSize(int(std::clamp<long>(width * kFirstStartScreenPercent / 100, kFirstStartMinWidth, kFirstStartMaxWidth)),
                       int(std::clamp<long>(height * kFirstStartScreenPercent / 100, kFirstStartMinHeight,
                                            kFirstStartMaxHeight)));
    }
    SetOpensCentred(first);
    return CreateAt(origin, size);
}
