// The main bundle: the running program and its name.
#include "platform/cf_bundle.h"

#include "platform/file_manager.h"
#include "platform/folder_manager.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>

const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

struct __CFBundle : __CFType {
    // Immortal suits the static main bundle, which CFRelease must not delete; CFBundleCreate
    // clears the flag for bundles on the heap.
    __CFBundle() : __CFType(kCFTypeIDBundle) { immortal = true; }
    ~__CFBundle() override
    {
        if (name)
            CFRelease(name);
    }
    std::mutex mutex;
    std::string path;     // the bundle's folder; empty for the main bundle
    CFStringRef name = nullptr;
    bool named = false;   // name set (by the program or from the file name)
};

namespace {
__CFBundle& MainBundle()
{
    static __CFBundle bundle;
    return bundle;
}

// Replaces the name and drops the bundle's reference to the old one. Both callers hold the
// bundle's mutex, which this function must not lock again. A null or empty name leaves name null
// but still sets named, so a later lookup answers null instead of falling back to the program's
// file name.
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
    // The file name is used only if no name was set before the first lookup; the string is then
    // kept, so later lookups return the same object.
    if (!main.named)
        SetName(main, program_invocation_short_name);
    // Not retained: the bundle's reference ends when SetName replaces the name.
    return main.name;
}

void CFBundleSetMainBundleName(const char* name)
{
    __CFBundle& main = MainBundle();
    std::lock_guard<std::mutex> lock(main.mutex);
    SetName(main, name);
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef url)
{
    UInt8 path[4096];
    struct stat st;
    // The order matters: path is filled by the conversion before stat reads it. Since stat follows
    // symbolic links, a link to a folder is accepted too.
    if (!url || !CFURLGetFileSystemRepresentation(url, true, path, sizeof path) ||
        stat(reinterpret_cast<const char*>(path), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto* bundle = new __CFBundle;
    // From here the count of 1 belongs to the caller, and the last CFRelease deletes the bundle.
    bundle->immortal = false;
    bundle->path = reinterpret_cast<const char*>(path);
    return bundle;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    // An empty path marks the main bundle, which has no folder of its own to report.
    if (!bundle || bundle->path.empty())
        return nullptr;
    CFStringRef text = CFStringCreateWithCString(nullptr, bundle->path.c_str(), kCFStringEncodingUTF8);
    if (!text)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, true);
    CFRelease(text);
    return url;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName)
{
    std::string name, type, sub, folder;
    if (!bundle || !CFStringCopyUtf8(resourceName, name) || (resourceType && !CFStringCopyUtf8(resourceType, type)) ||
        (subDirName && !CFStringCopyUtf8(subDirName, sub)))
        return nullptr;
    // A missing or empty type adds no dot, so "PkgInfo" stays as it is, while "logo" with type
    // "png" becomes "logo.png".
    if (!type.empty())
        name += "." + type;
    // Checked after the type is appended, so the test covers the whole file name and not just
    // resourceName.
    if (!FSIsSingleComponent(name) || (subDirName && !FSIsSingleComponent(sub)))
        return nullptr;
    if (bundle == &MainBundle()) {
        if (FSFindFolderPath(kLocalDomain, kInstalledResourcesFolderType, false, &folder) != noErr)
            return nullptr;
    } else {
        folder = bundle->path;
    }
    // With folder "/r", sub "img" and name "logo.png" this gives "/r/img/logo.png"; without a sub
    // it gives "/r/logo.png".
    const std::string path = folder + "/" + (sub.empty() ? "" : sub + "/") + name;
    struct stat info;
    // Only an existing regular file passes; a folder of that name answers null.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                               CFIndex(path.size()), kCFStringEncodingUTF8, false);
    if (!text)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    return url;
}

void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32* packageType, UInt32* packageCreator)
{
    // These defaults stand whenever a later step fails, so the caller gets usable codes without a
    // status to check.
    UInt32 codes[2] = {FourCC("????"), FourCC("????")};
    CFURLRef url = bundle ? CFBundleCopyResourceURL(bundle, CFSTR("PkgInfo"), nullptr, nullptr) : nullptr;
    UInt8 path[4096];
    if (url && CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) {
        if (FILE* file = std::fopen(reinterpret_cast<const char*>(path), "rb")) {
            unsigned char bytes[8];
            if (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes)
                for (int i = 0; i < 2; ++i)
                    codes[i] = UInt32(bytes[4 * i]) << 24 | UInt32(bytes[4 * i + 1]) << 16 |
                               UInt32(bytes[4 * i + 2]) << 8 | UInt32(bytes[4 * i + 3]);
            std::fclose(file);
        }
    }
    if (url)
        CFRelease(url);
    if (packageType)
        *packageType = codes[0];
    if (packageCreator)
        *packageCreator = codes[1];
}
