// Icon cache of the tree views.
#include "framework/kyt_icon_cache.h"

// Keeps one icon reference per slot beside a loaded bit: Set stores the reference and marks the
// slot, Get and IsLoaded read them back with the index checked, and the destructor releases what
// is still held.
KytIconCache& KytIconCache::Instance()
{
    static KytIconCache cache;
    return cache;
}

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
    // A null icon marks its slot too, so IsLoaded can be true while Get answers null.
    loaded[size_t(slot)] = true;
    return true;
}
