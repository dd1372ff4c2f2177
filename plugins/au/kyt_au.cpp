/*
 * Keeps the plug-in's runtime for a component, decides which host calls run under the UI lock, and
 * locates the plug-in's own shared object.
 */
#include "plugins/au/kyt_au.h"

#include "platform/cf_bundle.h"

#include <dlfcn.h>

#include <mutex>

KytAUMIDIEffectWrapper::~KytAUMIDIEffectWrapper() = default;

KytAuRuntimeHolder::KytAuRuntimeHolder() = default;
KytAuRuntimeHolder::~KytAuRuntimeHolder() = default;

bool KytAuRuntimeHolder::Use()
{
    // The first call makes the runtime and later ones reuse it; whether it runs is asked afresh
    // each time.
    if (!runtime)
        runtime = std::make_unique<PluginRuntimeUse>();
    return runtime->IsRunning();
}

OSStatus KytAuLockedDispatch(ComponentBase* unit, AuCallParams& p, OSStatus (*dispatch)(ComponentBase*, AuCallParams&))
{
    switch (p.selector) {
    case kAuSelectRender:
    case kAuSelectMidiEvent:
    case kAuSelectGetParameter:
    case kAuSelectSetParameter:
        return dispatch(unit, p);
    default: {
        // The scope ends only after dispatch has returned, so the lock covers the whole call.
        PluginUiLockScope lock;
        return dispatch(unit, p);
    }
    }
}

bool CorvaneAuFindOwnBundle()
{
    static std::once_flag once;
    static bool found = false;
    std::call_once(once, [] {
        // The plug-in's own shared object: its folder holds the resources
        // (the host's main program is not this plug-in).
        Dl_info info{};
        // The address of a function defined here makes dladdr answer with the object that contains
        // it.
        found = dladdr(reinterpret_cast<void*>(&CorvaneAuFindOwnBundle), &info) != 0 && info.dli_fname;
        if (found)
            CFBundleSetMainBundleName("Corvane");
        else
            KytReportWarning(nullptr, __FILE__, __LINE__, "Error %d.\n %s", int(kKytAuErrNoCore),
                             "Object initialization error.");
    });
    return found;
}
