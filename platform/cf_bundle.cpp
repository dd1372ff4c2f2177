// The main bundle: the running program and its name.
#include "platform/cf_bundle.h"

#include <cerrno>
#include <mutex>

const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

struct __CFBundle : __CFType {
    __CFBundle() : __CFType(kCFTypeIDBundle) { immortal = true; }
    ~__CFBundle() override
    {
        if (name)
            CFRelease(name);
    }
    std::mutex mutex;
    CFStringRef name = nullptr;
    bool named = false;   // name set (by the program or from the file name)
};

namespace {
__CFBundle& MainBundle()
{
    static __CFBundle bundle;
    return bundle;
}

void SetName(__CFBundle& bundle, const char* name)
{
    if (bundle.name)
        CFRelease(bundle.name);
    bundle.name = name && *name ? CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8) : nullptr;
    bundle.named = true;
}
}  // namespace

CFBundleRef CFBundleGetMainBundle() { return &MainBundle(); }

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
    if (bundle != &MainBundle() || !CFEqual(key, kCFBundleNameKey))
        return nullptr;
    __CFBundle& main = MainBundle();
    std::lock_guard<std::mutex> lock(main.mutex);
    if (!main.named)
        SetName(main, program_invocation_short_name);
    return main.name;
}

void CFBundleSetMainBundleName(const char* name)
{
    __CFBundle& main = MainBundle();
    std::lock_guard<std::mutex> lock(main.mutex);
    SetName(main, name);
}
