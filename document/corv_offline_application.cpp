// The application object without ports.
#include "document/corv_offline_application.h"

#include "catalogue/module_catalogue.h"
#include "document/corv_document.h"

#include <cstdlib>

void CorvOfflineParameterSet::Drain()
{
    t_message m;
    while (gui.Queue().Pop(m)) {
        if (m.kind == message_text_copy)
            free(m.value.text);
        else if (m.kind == message_deferred_call)
            KytRunDeferredCall(m, nullptr);
    }
}

CorvOfflineApplication::CorvOfflineApplication() : Plx(false)
{
    GetMidiManager()->Init(nullptr, nullptr, nullptr);
    register_builtin_module_types(*GetTypeRepository());
}

SynthDocument* CorvOfflineApplication::CreateDocument()
{
    return new CorvDocument();
}
