// Reads arbitrary bytes as a preferences file (users edit them by hand); what
// reads must write back and read again to the same values.
#include "framework/kyt_plist.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFPreferencesValues values;
    if (!KytPlistRead(reinterpret_cast<const char*>(data), size, values, nullptr))
        return 0;
    std::string text;
    if (!KytPlistWrite(values, text))
        return 0;  // a string XML cannot carry, read from a character reference
    CFPreferencesValues again;
    if (!KytPlistRead(text.data(), text.size(), again, nullptr) || again.All().size() != values.All().size())
        abort();
    for (const auto& [key, value] : values.All())
        if (!CFEqual(value, again.Get(key)))
            abort();
    return 0;
}
