// The product's registry keys.
#include "preferences/corvane_registry.h"

#include <algorithm>

namespace {

// Keeps the plug-in window size as two percentages, forced into 10..90 on both read and write, so
// a value changed outside these setters still reads back in range.
constexpr int kDefaultPercent = 75;

int ReadPercent(const char* key)
{
    int value = kDefaultPercent;
    KytRegistry* r = KytRegistry::Instance();
    if (!r || !r->GetInt(false, key, value))
        return kDefaultPercent;
    // A stored 5 reads as 10 and a stored 200 as 90.
    return std::clamp(value, 10, 90);
}

}  // namespace

bool CorvaneRegistry::GetPluginWindowSize(KytSize& out)
{
    out = KytSize(ReadPercent("PluginWindowWidth"), ReadPercent("PluginWindowHeight"));
    return true;
}

bool CorvaneRegistry::SetPluginWindowSize(const KytSize& size)
{
    KytRegistry* r = Instance();
    // If only the height write fails, the new width stays stored although the result is false.
    return r && r->SetInt(false, "PluginWindowWidth", std::clamp(size.width, 10, 90)) &&
           r->SetInt(false, "PluginWindowHeight", std::clamp(size.height, 10, 90));
}

bool CorvaneStandaloneRegistry::RegisterProduct()
{
    return Init("Corvane", "Corvane", "4.0", kPreferencesId, "Corvane 4", ".cxf", "corvane-exchange-file");
}
