// The standalone main window's creation and its parameter-set interfaces.
#include "standalone/plx_window_standalone.h"

#include "standalone/plx_parameter_set_standalone.h"
#include "standalone/plx_standalone.h"
#include "app/synth_document.h"
#include "platform/ui/hiview.h"
#include "toolkit/kyt_rectangle.h"

#include <new>
#include <typeinfo>

PlxWindowStandalone::PlxWindowStandalone(PlxStandalone* application)
    : PlxWindow(application, application), standalone(application)
{
}

PlxParameterSetUI* PlxWindowStandalone::CreateParameterSetUi(SynthDocument* document)
{
    PlxParameterSetUIStandalone* ui = nullptr;
    try {
        ui = new PlxParameterSetUIStandalone(document ? document->GetParameterSet() : nullptr);
    } catch (const std::bad_cast&) {
        return nullptr;  // a set of another build: the window drops the document interface
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ui->SetTimer(this);
    return ui;
}

bool PlxWindowStandalone::Create(bool withSplitter, const KytPoint& origin, const KytSize& size, const char* name,
                                 int styleFlags)
{
    // The audio thread must never meet a half-built window or document interface.
    PlxAudioSuspension suspended(*standalone);
    if (!CreateFromNib(name, origin, size, styleFlags, 1, KytActiveRect::kDocumentWindowBackground))
        return false;
    HIToolboxSetMenuBarWindow(GetWindowRef());
    return Init(standalone->GetLibrary(), withSplitter);
}
