// Scrap Manager subset: the system clipboard as flavours of one scrap. Every
// ClearScrap starts a new scrap (a new generation), so the reference that
// GetCurrentScrap answers changes whenever anyone replaces the clipboard; a
// reference of an older generation is refused. The clipboard is process-wide
// here (one application); tests play the other applications by writing to it.
// UI thread only.
#pragma once
#include "platform/ui/hitoolbox_types.h"
#include "platform/memory_manager.h"

#include <string>
#include <utility>
#include <vector>

struct OpaqueScrapRef;
typedef OpaqueScrapRef* ScrapRef;
typedef OSType ScrapFlavorType;

enum : OSStatus {
    scrapFlavorNotFoundErr = -102,
    internalScrapErr = -4988,
    duplicateScrapFlavorErr = -4989,
    badScrapRefErr = -4990,
    illegalScrapFlavorSizeErr = -4999,
};

OSStatus GetCurrentScrap(ScrapRef* scrap);
// Empties the clipboard and starts a new scrap; *scrap (when given) becomes it.
OSStatus ClearScrap(ScrapRef* scrap);
OSStatus ClearCurrentScrap();
// Adds a flavour: duplicateScrapFlavorErr when the scrap has it already,
// illegalScrapFlavorSizeErr for a negative size, paramErr for null data with a size.
OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType type, ScrapFlavorFlags flags, Size size, const void* data);
// scrapFlavorNotFoundErr when the scrap has no such flavour.
OSStatus GetScrapFlavorFlags(ScrapRef scrap, ScrapFlavorType type, ScrapFlavorFlags* flags);
OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType type, Size* size);
// Copies at most *byteCount bytes from the start of the flavour; *byteCount
// becomes the number copied.
OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType type, Size* byteCount, void* destination);

// ---- Platform helpers, not Mac calls.
// A system clipboard behind the scrap (the X11 presenter): beforeRead runs at
// GetCurrentScrap (it may bring another program's clipboard in with
// ScrapImport), cleared after every ClearScrap of this process.
void ScrapSetSystemHooks(void (*beforeRead)(), void (*cleared)());
// Replaces the scrap by the given flavours (a new generation) without telling the hooks.
void ScrapImport(const std::vector<std::pair<ScrapFlavorType, std::string>>& flavors);
// The current scrap's data of one flavour; false when it has none.
bool ScrapCurrentFlavor(ScrapFlavorType type, std::string& data);
// ---- Tests.
// The flavour types of the current scrap in the order they were put.
std::vector<ScrapFlavorType> ScrapCurrentFlavorTypes();
// The next n-th scrap call from now (1 = the next one) fails with status.
void ScrapFailCall(int n, OSStatus status);
