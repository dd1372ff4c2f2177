// The tree views' icon cache: one slot per kind of item icon, filled on first
// use; the process-wide instance releases its icons at exit.
#pragma once
#include "platform/icon_services.h"

#include <vector>

class KytIconCache {
public:
    static constexpr int kSlotCount = 12;

    // UI thread. The process-wide cache, made on first use, destroyed at exit.
    static KytIconCache& Instance();

    KytIconCache();
    // Releases every non-null icon.
    ~KytIconCache();
    KytIconCache(const KytIconCache&) = delete;
    KytIconCache& operator=(const KytIconCache&) = delete;

    // The icon of a slot, null when not loaded or out of range.
    IconRef Get(int slot) const;
    bool IsLoaded(int slot) const;
    // Takes over one reference to icon for the slot and sets its loaded bit; an
    // icon the slot held before is released. False for a slot out of range.
    bool Set(int slot, IconRef icon);

private:
    std::vector<IconRef> icons;
    std::vector<bool> loaded;
};
