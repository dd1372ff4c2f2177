/*
 * Keeps one integer preference in the registry, fetching the registry instance anew on each call
 * and caching nothing.
 */
#include "plx/plx_default_instrument.h"

#include "framework/kyt_registry.h"

namespace {
constexpr const char* kKey = "Default_Instrument";
constexpr int32_t kFactoryDefault = 1153;
}  // namespace

int32_t PlxGetDefaultInstrument()
{
    KytRegistry* registry = KytRegistry::Instance();
    if (!registry)
        return 0;
    int id = kFactoryDefault;
    // Returning the constant keeps the result independent of whatever a failed read left in id.
    if (!registry->GetInt(false, kKey, id))
        return kFactoryDefault;
    return id;
}

bool PlxSetDefaultInstrument(int32_t id)
{
    KytRegistry* registry = KytRegistry::Instance();
    return registry && registry->SetInt(false, kKey, id);
}
