// The three entries the Audio Unit shared object exports, and the
// plug-in's process-wide registry, made when the object's static
// initialisers run and destroyed when it is unloaded.
#include "preferences/corvane_registry.h"
#include "plugins/au/kyt_au.h"
#include "plugins/au/kyt_au_view.h"
#include "preferences/plx_registry.h"

namespace {

class CorvaneAuRegistry : public CorvaneRegistry, public PlxRegistry {
public:
    CorvaneAuRegistry()
    {
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
    }
};
CorvaneAuRegistry gRegistry;

// A component's entry; its open also keeps the plug-ins' UI thread for the instance.
template <class T>
OSStatus UnitEntry(AuCallParams* params, void* storage)
{
    const OSStatus status = ComponentBase::Entry<T>(params, storage);
    if (status != kAuNoErr || !params || params->selector != kAuSelectOpen)
        return status;
    auto* instance = reinterpret_cast<AudioComponentInstance>(params->args[0]);
    auto* unit = static_cast<T*>(static_cast<ComponentBase*>(instance->storage));
    if (unit->UseRuntime())
        return kAuNoErr;
    AuCallParams close;
    close.selector = kAuSelectClose;
    ComponentBase::Entry<T>(&close, instance->storage);
    return kAuErrUnspecified;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) OSStatus CorvaneAuSynthEntry(AuCallParams* params, void* storage)
{
    return UnitEntry<CorvaneAu<MusicDeviceBase>>(params, storage);
}

extern "C" __attribute__((visibility("default"))) OSStatus CorvaneAuEffectEntry(AuCallParams* params, void* storage)
{
    return UnitEntry<CorvaneAu<KytAUMIDIEffectWrapper>>(params, storage);
}

extern "C" __attribute__((visibility("default"))) OSStatus CorvaneAuViewEntry(AuCallParams* params, void* storage)
{
    return UnitEntry<CorvaneAuView>(params, storage);
}
