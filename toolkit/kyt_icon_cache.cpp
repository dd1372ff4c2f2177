// Icon cache of the tree views.
#include "toolkit/kyt_icon_cache.h"

#include "platform/cf_bundle.h"
#include "platform/ui/system_controls.h"

// The cache is built on the first call and destroyed with the other static objects. Views go
// through Fetch, which fills a slot by way of Set on its first request and answers from the slot
// afterwards.
KytIconCache& KytIconCache::Instance()
{
    static KytIconCache cache;
    return cache;
}

// The two vectors run in parallel: a loaded slot with a null icon records a failed attempt, which
// the icon alone could not tell from an unused slot.
KytIconCache::KytIconCache() : icons(kSlotCount, nullptr), loaded(kSlotCount, false) {}

KytIconCache::~KytIconCache()
{
    for (IconRef icon : icons)
        if (icon)
            ReleaseIconRef(icon);
}

IconRef KytIconCache::Get(int slot) const { return slot >= 0 && slot < kSlotCount ? icons[size_t(slot)] : nullptr; }

bool KytIconCache::IsLoaded(int slot) const { return slot >= 0 && slot < kSlotCount && loaded[size_t(slot)]; }

bool KytIconCache::Set(int slot, IconRef icon)
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    IconRef& held = icons[size_t(slot)];
    if (held && held != icon)
        ReleaseIconRef(held);
    held = icon;
    // Set for a null icon too, so that Fetch does not try a failed load again.
    loaded[size_t(slot)] = true;
    return true;
}

const char* KytIconCache::ResourceName(int iconId)
{
    static const char* const names[kSlotCount] = {"",         "instrument", "module",   "preset",
                                                  "subpatch", "midilink",   "performance", "",
                                                  "instrument", "module",   "subpatch", "alt_preset"};
    return iconId >= 0 && iconId < kSlotCount ? names[iconId] : "";
}

IconRef KytIconCache::Fetch(int iconId)
{
    if (iconId < 0 || iconId >= kSlotCount)
        return nullptr;
    // The loaded bit is tested, not the icon, so a missing image costs one file lookup and not one
    // per request.
    if (IsLoaded(iconId))
        return Get(iconId);
    IconRef icon = nullptr;
    if (iconId == 0 || iconId == 7) {
        if (GetIconRef(kOnSystemDisk, kSystemIconsCreator, iconId == 0 ? FourCC("fldr") : FourCC("ofld"), &icon) != noErr)
            icon = nullptr;
    } else if (CFStringRef name = CFStringCreateWithCString(nullptr, ResourceName(iconId), kCFStringEncodingUTF8)) {
        CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), name, CFSTR("png"), CFSTR("Icons"));
        // The name and the URL come from Create and Copy calls, so both are released here.
        CFRelease(name);
        UInt8 path[4096];
        // If the path does not fit the buffer the conversion fails and the icon stays null.
        if (url && CFURLGetFileSystemRepresentation(url, true, path, sizeof path) &&
            GetIconRefFromPath(reinterpret_cast<const char*>(path), &icon) != noErr)
            icon = nullptr;
        if (url)
            CFRelease(url);
    }
    // The reference passes to the cache here; the icon returned is borrowed, and the caller must
    // not release it.
    Set(iconId, icon);  // kept, also when loading failed
    return icon;
}
