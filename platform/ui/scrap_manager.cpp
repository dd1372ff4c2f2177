// The clipboard: one scrap of flavours, replaced on every ClearScrap.
#include "platform/ui/scrap_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Holds the clipboard as one file-wide list of typed byte strings, with a generation counter whose
// value serves as the scrap's reference. ClearScrap and ScrapImport empty the list and raise the
// counter, and Check compares a caller's reference with it. A reader calls GetCurrentScrap and
// then asks for size and data; a writer calls ClearScrap and puts flavours under the reference it
// gets back. Two optional hooks tie a system clipboard to these calls.
struct Flavor {
    ScrapFlavorType type;
    ScrapFlavorFlags flags;
    std::string bytes;
};

// Cast to ScrapRef as a bare number that must not be dereferenced; starting at 1 keeps the first
// reference from being null.
uintptr_t generation = 1;  // the current scrap's reference value
std::vector<Flavor> flavors;
int failIn = 0;
OSStatus failStatus = noErr;

bool Failing(OSStatus& status)
{
    // With failIn at 2 the first call passes and the second fails; the counter then rests at 0 and
    // later calls work again.
    if (failIn > 0 && --failIn == 0) {
        status = failStatus;
        return true;
    }
    return false;
}

OSStatus Check(ScrapRef scrap)
{
    OSStatus s = noErr;
    if (Failing(s))
        return s;
    return reinterpret_cast<uintptr_t>(scrap) == generation ? noErr : OSStatus(badScrapRefErr);
}

const Flavor* FindFlavor(ScrapFlavorType type)
{
    for (const Flavor& f : flavors)
        if (f.type == type)
            return &f;
    return nullptr;
}

}  // namespace

namespace {
void (*systemBeforeRead)() = nullptr;
void (*systemCleared)() = nullptr;
}  // namespace

void ScrapSetSystemHooks(void (*beforeRead)(), void (*cleared)())
{
    systemBeforeRead = beforeRead;
    systemCleared = cleared;
}

void ScrapImport(const std::vector<std::pair<ScrapFlavorType, std::string>>& list)
{
    flavors.clear();
    ++generation;
    // The first entry of a type wins, so types stay unique here as they do through PutScrapFlavor.
    for (const auto& [type, data] : list)
        if (!FindFlavor(type))
            flavors.push_back(Flavor{type, 0, data});
}

bool ScrapCurrentFlavor(ScrapFlavorType type, std::string& data)
{
    // Reads the list directly, without a reference, so it does not use up a count set by
    // ScrapFailCall.
    for (const Flavor& f : flavors)
        if (f.type == type) {
            data = f.bytes;
            return true;
        }
    return false;
}

OSStatus GetCurrentScrap(ScrapRef* scrap)
{
    if (!scrap)
        return paramErr;
    // Must run before the generation is read: the hook may call ScrapImport, and a reference taken
    // earlier would already be stale.
    if (systemBeforeRead)
        systemBeforeRead();
    OSStatus s = noErr;
    if (Failing(s))
        return s;
    *scrap = reinterpret_cast<ScrapRef>(generation);
    return noErr;
}

OSStatus ClearScrap(ScrapRef* scrap)
{
    OSStatus s = noErr;
    if (Failing(s))
        return s;
    flavors.clear();
    ++generation;
    if (scrap)
        *scrap = reinterpret_cast<ScrapRef>(generation);
    // The new scrap is still empty at this point; its flavours are put after ClearScrap returns.
    if (systemCleared)
        systemCleared();
    return noErr;
}

OSStatus ClearCurrentScrap() { return ClearScrap(nullptr); }

OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType type, ScrapFlavorFlags flags, Size size, const void* data)
{
    if (const OSStatus s = Check(scrap); s != noErr)
        return s;
    if (size < 0)
        return illegalScrapFlavorSizeErr;
    if (size > 0 && !data)
        return paramErr;
    if (FindFlavor(type))
        return duplicateScrapFlavorErr;
    flavors.push_back(Flavor{type, flags, std::string(static_cast<const char*>(data), size_t(size))});
    return noErr;
}

OSStatus GetScrapFlavorFlags(ScrapRef scrap, ScrapFlavorType type, ScrapFlavorFlags* flags)
{
    if (const OSStatus s = Check(scrap); s != noErr)
        return s;
    const Flavor* f = FindFlavor(type);
    if (!f)
        return scrapFlavorNotFoundErr;
    if (flags)
        *flags = f->flags;
    return noErr;
}

OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType type, Size* size)
{
    if (!size)
        return paramErr;
    if (const OSStatus s = Check(scrap); s != noErr)
        return s;
    const Flavor* f = FindFlavor(type);
    if (!f)
        return scrapFlavorNotFoundErr;
    *size = Size(f->bytes.size());
    return noErr;
}

OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType type, Size* byteCount, void* destination)
{
    if (!byteCount || *byteCount < 0 || (*byteCount > 0 && !destination))
        return paramErr;
    if (const OSStatus s = Check(scrap); s != noErr)
        return s;
    const Flavor* f = FindFlavor(type);
    if (!f)
        return scrapFlavorNotFoundErr;
    // A buffer of 4 bytes for a flavour of 10 gets the first 4 and a count of 4; a buffer of 20
    // gets 10 and a count of 10.
    const size_t n = std::min(size_t(*byteCount), f->bytes.size());
    if (n)
        std::memcpy(destination, f->bytes.data(), n);
    *byteCount = Size(n);
    return noErr;
}

std::vector<ScrapFlavorType> ScrapCurrentFlavorTypes()
{
    std::vector<ScrapFlavorType> types;
    for (const Flavor& f : flavors)
        types.push_back(f.type);
    return types;
}

void ScrapFailCall(int n, OSStatus status)
{
    failIn = n;
    failStatus = status;
}
