// The tree views' icon cache: one slot per icon id, filled on first use and
// kept, also when loading failed; the process-wide instance releases its
// icons at exit. Icon ids: 0 the system's folder icon ('fldr'), 7 its open
// folder ('ofld'), 1 and 8 "instrument", 2 and 9 "module", 3 "preset", 4 and
// 10 "subpatch", 5 "midilink", 6 "performance", 11 "alt_preset": PNG files
// of those names in the "Icons" folder of the program's resources.
#pragma once
#include "platform/ui/icon_services.h"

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

    // The icon of an id, loaded on first use; null for an id outside 0..11 or
    // an icon that could not be loaded. The cache keeps the reference.
    IconRef Fetch(int iconId);
    // The resource name of an id ("" for the system's folder icons and ids out of range).
    static const char* ResourceName(int iconId);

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
