// The standalone main window's panes and its saved place.
#include "standalone/corv_window_standalone.h"

#include "document/corv_document_ui.h"
#include "document/corv_toolbar.h"
#include "database/plx_db.h"
#include "exchange/corv_import.h"
#include "app/plx.h"
#include "preferences/plx_registry.h"
#include "toolkit/kyt_rectangle.h"

PlxWindow::TreeRef CorvWindowStandalone::GetBrowserRoot() { return GetPlx()->GetLibrary()->treeTable->GetTopRoot(); }

SynthDocumentUi* CorvWindowStandalone::CreateDocumentUi() { return new CorvDocumentUi; }

PlxWindowToolbar* CorvWindowStandalone::CreateToolbar() { return new CorvToolbar(0); }

PlxImport* CorvWindowStandalone::CreateImporter() { return new CorvImport(true); }

bool CorvWindowStandalone::Open()
{
    PlxRegistry::Bounds bounds;
    PlxRegistry::GetWindowBounds(bounds);  // all zeros when it cannot be read
    const KytPoint origin(bounds.left, bounds.top);
    const KytSize size(bounds.right - bounds.left, bounds.bottom - bounds.top);
    return CreateAt(origin, size);
}
