/*
 * Builds the editor's content inside a control supplied by the Audio Unit view and ties it to that
 * view. Parameter edits leave through the parameter UI made here, which carries the view; host
 * changes come back through its queue, drained on each timer tick.
 */
#include "plugins/au/plx_window_au.h"

#include "document/corv_document_ui.h"
#include "document/corv_plugin_toolbar.h"
#include "preferences/corvane_registry.h"
#include "database/plx_db.h"
#include "player_view/corv_sprites.h"
#include "plugins/au/kyt_au_view.h"
#include "plugins/au/plx_au.h"
#include "plugins/au/plx_parameter_set_au.h"
#include "exchange/corv_import.h"
#include "app/synth_document.h"
#include "app/synth_document_ui.h"

PlxWindowAu::PlxWindowAu(PlxAu* core) : PlxWindow(core, nullptr), core(core) {}

bool PlxWindowAu::AttachToView(KytAuView* v, unsigned long, ControlRef parentControl, const char* name)
{
    // Set before the content is made, because CreateParameterSetUi copies this pointer into the UI
    // it creates; without a view, gestures send nothing.
    view = v;
    if (name)
        SetName(name);
    if (!CreateInHostView(parentControl, nullptr))
        return false;
    return Init(core->GetLibrary(), UsesSplitter());
}

void PlxWindowAu::Detach()
{
    view = nullptr;
    PlxWindow::Detach();
}

void PlxWindowAu::OnTimer()
{
    if (SynthDocumentUi* ui = GetCurrentDocumentUi())
        if (auto* set = dynamic_cast<PlxParameterSetUIAu*>(ui->GetParameterSetUi()))
            set->ProcessGuiQueue();
    PlxWindow::OnTimer();
}

PlxParameterSetUI* PlxWindowAu::CreateParameterSetUi(SynthDocument* document)
{
    // Throws std::bad_cast unless the document's set is a PlxParameterSetAu, the kind PlxAu makes.
    return new PlxParameterSetUIAu(document->GetParameterSet(), view);
}

PlxWindow::TreeRef CorvaneWindowAu::GetBrowserRoot() { return GetPlx()->GetLibrary()->treeTable->GetTopRoot(); }

SynthDocumentUi* CorvaneWindowAu::CreateDocumentUi() { return new CorvDocumentUi(); }

PlxWindowToolbar* CorvaneWindowAu::CreateToolbar()
{
    CorvSprites* sprites = CorvSprites::GetInstance();
    return new CorvPluginToolbar(sprites ? sprites->GetSprite(391) : nullptr);
}

PlxImport* CorvaneWindowAu::CreateImporter() { return new CorvImport(true); }

void CorvaneWindowAu::GetPreferredSize(KytSize& size)
{
    KytSize percent(75, 75);
    CorvaneRegistry::GetPluginWindowSize(percent);
    // The size is a share of the screen: 75 by 75 on 1600 by 1000 gives 1200 by 750.
    if (!KytWindow::ScreenPercentToPixels(&percent, &size))
        size.Set(770, 517);
}
