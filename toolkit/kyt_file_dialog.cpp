// File-type filters and the dialog callbacks of the file-type pop-up.
#include "toolkit/kyt_file_dialog.h"

#include "framework/kyt_file_utils.h"
#include "platform/launch_services.h"

#include <strings.h>

// A null argument leaves its field as it was, so a later call can replace one text alone; an empty
// string does overwrite.
bool KytFileFilter::Set(const char* d, const char* t, const char* e)
{
    if (d)
        description = d;
    if (t)
        type = t;
    if (e)
        extension = e;
    return true;
}

void KytFileFilter::Clear()
{
    description.clear();
    type.clear();
    extension.clear();
}

namespace {

constexpr size_t kMaxExtensionText = 63;  // '.' and the extension, as the filter compares them

// The sign is tested before the cast to size_t, and a slot holding a null pointer counts as
// invalid, so a caller may dereference the filter once this returns true.
bool ValidIndex(const KytFileDialogState* s, long i) { return i >= 0 && size_t(i) < s->filters.size() && s->filters[size_t(i)]; }

}  // namespace

// An item that cannot be examined is shown rather than hidden. The rest are sorted out by
// visibility, then by being a folder, and last by extension; the filter's type text takes no part.
Boolean KytNavFilterProc(AEDesc* item, void*, void* userData, NavFilterModes filterMode)
{
    auto* state = static_cast<KytFileDialogState*>(userData);
    if (filterMode > kNavFilteringRecents || !state || !item)
        return true;
    FSRef ref;
    if (KytDescToFSRef(&ref, item) != noErr)
        return true;
    LSItemInfoRecord info;
    if (LSCopyItemInfoForRef(&ref, kLSRequestExtension | kLSRequestTypeCreator | kLSRequestBasicFlagsOnly, &info) !=
        noErr)
        return true;
    std::string extension;
    // The extension is given its dot here because the filters store theirs with one: "WAV" becomes
    // ".WAV" and matches ".wav". An item without an extension keeps the empty text, which equals
    // only an empty filter extension.
    if (!info.extension.empty())
        extension = ("." + info.extension).substr(0, kMaxExtensionText);
    if (info.flags & kLSItemInfoIsInvisible)
        return false;
    // Plain folders stay visible so that the user can browse through them. Packages are folders on
    // disk too, but go on to the extension test like documents.
    if ((info.flags & kLSItemInfoIsContainer) && !(info.flags & kLSItemInfoIsPackage))
        return true;
    // With one filter selected, it alone decides, and an index without a filter hides the item. A
    // negative index falls through to the loop, where a match with one of the filters is enough.
    if (state->current >= 0) {
        return ValidIndex(state, state->current) &&
               strcasecmp(extension.c_str(), state->filters[size_t(state->current)]->extension.c_str()) == 0;
    }
    for (const KytFileFilter* f : state->filters)
        if (f && strcasecmp(extension.c_str(), f->extension.c_str()) == 0)
            return true;
    return false;
}

void KytNavOpenEventProc(NavEventCallbackMessage selector, NavCBRec* params, void* userData)
{
    auto* state = static_cast<KytFileDialogState*>(userData);
    if (!state || !params)
        return;
    try {
        if (selector == kNavCBStart) {
            // A current of -1 fails ValidIndex, so no entry is preselected while all filters
            // apply.
            if (state->filters.size() >= 2 && ValidIndex(state, state->current)) {
                NavMenuItemSpec spec{0, KytCreatorCode, OSType(state->current),
                                     state->filters[size_t(state->current)]->description.substr(0, 255)};
                NavCustomControl(params->context, kNavCtlSelectCustomType, &spec);
            }
            FSRef folder;
            // A path that cannot be turned into an FSRef is passed over, and no location is set.
            if (!state->initialFolder.empty() &&
                FSPathMakeRef(reinterpret_cast<const UInt8*>(state->initialFolder.c_str()), &folder, nullptr) ==
                    noErr) {
                AEDesc location;
                if (AECreateFSRefDesc(folder, &location) == noErr)
                    NavCustomControl(params->context, kNavCtlSetLocation, &location);
            }
        } else if (selector == kNavCBPopupMenuSelect && params->menuItem) {
            const long t = long(params->menuItem->menuType);
            long chosen;
            // With allReadable the filters start at the third entry: entry 0 gives -1, entry 1 is
            // ignored and entry 3 gives filter 1. Without it, entry 1 is filter 1.
            if (state->allReadable) {
                if (t == 0)
                    chosen = -1;
                else if (t >= 2)
                    chosen = t - 2;
                else
                    return;  // the separator line
            } else {
                chosen = t;
            }
            // An entry beyond the filters would make the filter read past them.
            if (chosen != -1 && !ValidIndex(state, chosen))
                return;
            // KytNavFilterProc reads current, so it must be stored before the redraw is requested.
            // Choosing the same entry again costs no redraw.
            if (chosen != state->current) {
                state->current = int(chosen);
                NavCustomControl(params->context, kNavCtlBrowserRedraw, nullptr);
            }
        }
    } catch (...) {
        // The dialog goes on with what it has.
    }
}

void KytNavSaveEventProc(NavEventCallbackMessage selector, NavCBRec* params, void* userData)
{
    auto* state = static_cast<KytFileDialogState*>(userData);
    if (selector != kNavCBPopupMenuSelect || !state || !params || !params->menuItem)
        return;
    try {
        const NavMenuItemSpec& item = *params->menuItem;
        long chosen = 0;
        // Under this creator code menuType is a sound file type, so the first filter whose
        // extension maps to it is taken, or filter 0 when none does. Otherwise menuType is the
        // filter index itself.
        if (item.menuCreator == KytCreatorCode) {
            for (size_t i = 0; i < state->filters.size(); ++i) {
                if (state->filters[i] &&
                    KytSoundFileTypeFromExtension(state->filters[i]->extension.c_str()) == item.menuType) {
                    chosen = long(i);
                    break;
                }
            }
        } else {
            chosen = long(item.menuType);
        }
        if (chosen == state->current || !ValidIndex(state, chosen))
            return;
        std::string name;
        if (NavDialogGetSaveFileName(params->context, &name) != noErr)
            return;
        size_t start = kLSInvalidExtensionIndex;
        if (LSGetExtensionInfo(name, &start) != noErr)
            return;
        // The index points at the first character after the dot: for "Take.aif" it is 5, the erase
        // starts at 4, and adding ".wav" to "Take" gives "Take.wav".
        if (start != kLSInvalidExtensionIndex)
            name.erase(start - 1);  // the extension and its dot
        for (char c : state->filters[size_t(chosen)]->extension)
            if (static_cast<unsigned char>(c) < 0x80)
                name += c;
        if (NavDialogSetSaveFileName(params->context, name) != noErr)
            return;
        // Stored only after the dialog took the new name, so a failure above leaves current
        // unchanged and the same entry can be chosen again.
        state->current = int(chosen);
    } catch (...) {
        // The name and the choice stay as they were.
    }
}

void KytCompleteSaveReply(NavReplyRecord* reply)
{
    if (!reply)
        return;
    // The reply must still be intact when the save is completed, so disposal comes second and the
    // delete last. The caller's pointer is dangling afterwards.
    NavCompleteSave(reply, kNavTranslateInPlace);
    NavDisposeReply(reply);
    delete reply;
}
