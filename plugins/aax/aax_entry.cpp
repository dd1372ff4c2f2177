// The registration entry of one AAX build; the build's CMake target names the
// VST bundle it hosts and its own AAX name.
#include "plugins/aax/aax_vst_loader.h"

const char* kAaxHostedVstBundle = KYT_AAX_VST_BUNDLE;
const char* kAaxOwnName = KYT_AAX_OWN_NAME;

extern "C" __attribute__((visibility("default"))) AAX_Result ACFRegisterPlugin(AAX_ICollection* collection)
{
    return DescribeEffects(collection);
}
