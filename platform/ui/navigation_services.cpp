// Navigation Services: the fake dialog and the reply helpers.
#include "platform/ui/navigation_services.h"

#include "platform/file_manager.h"

#include <atomic>

// Keeps the state behind a navigation dialog and implements the calls that create it, run it and
// read its answer. The create calls copy the options into a description and store the callbacks;
// NavDialogRun then hands the dialog to the installed service, or to a headless one that cancels.
// A service reads the description, drives the callbacks through NavDialogSendEvent and
// NavDialogFilterItem, and must call NavDialogSetAnswer before NavDialogGetReply can succeed.
// Callbacks reach back through NavCustomControl, whose accepted requests are recorded for
// inspection. Next lets a test script failures into some of these calls.
struct OpaqueNavDialogRef {
    std::vector<NavFakeControl> controls;
    std::string saveName;
    // A real dialog: what it shows, its callbacks and the answer.
    NavDialogDescription description{};
    NavEventProcPtr eventProc = nullptr;
    NavObjectFilterProcPtr filterProc = nullptr;
    void* userData = nullptr;
    int selectedEntry = -1;
    std::string location;
    int redraws = 0;
    NavUserAction action = kNavUserActionNone;
    bool answered = false;
    NavReplyRecord reply{false, false, {}, {}};
    OSStatus failStatus = noErr;
    int failCount = 0;  // < 0: every call fails

    // Answers the status of a call that may be scripted to fail.
    OSStatus Next()
    {
        if (failCount == 0)
            return noErr;
        // A positive count runs down to zero and a negative one never changes. With a count of 2,
        // two calls get failStatus and the third gets noErr.
        if (failCount > 0)
            --failCount;
        return failStatus;
    }
};

OSStatus NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms)
{
    if (!dialog)
        return paramErr;
    // The scripted failure is taken before selector and parms are looked at, so a call with bad
    // parameters also uses one up.
    if (const OSStatus s = dialog->Next(); s != noErr)
        return s;
    NavFakeControl c{selector, NavMenuItemSpec{0, 0, 0, std::string()}, std::string()};
    switch (selector) {
    case kNavCtlSelectCustomType: {
        if (!parms)
            return paramErr;
        c.menuItem = *static_cast<const NavMenuItemSpec*>(parms);
        // The entry is found by its text alone, and the first of several equal texts wins. With no
        // match the earlier selection stays, yet the request is still recorded below.
        const auto& popup = dialog->description.popup;
        for (size_t i = 0; i < popup.size(); ++i)
            if (popup[i] == c.menuItem.menuItemName) {
                dialog->selectedEntry = int(i);
                break;
            }
        break;
    }
    case kNavCtlSetLocation: {
        if (!parms)
            return paramErr;
        FSRef ref;
        AEDesc asRef;
        // The caller's descriptor may be of another type, so it is coerced to a file reference
        // first. The path is stored twice: in the recorded request and as the latest location.
        if (AECoerceDesc(static_cast<const AEDesc*>(parms), typeFSRef, &asRef) != noErr ||
            AEGetFSRef(&asRef, &ref) != noErr)
            return paramErr;
        c.location = ref.path;
        dialog->location = ref.path;
        break;
    }
    case kNavCtlBrowserRedraw: ++dialog->redraws; break;
    default: return paramErr;
    }
    // Reached only by accepted requests: an unknown selector or a missing parameter returns
    // earlier and leaves no record.
    dialog->controls.push_back(c);
    return noErr;
}

OSStatus NavDialogGetSaveFileName(NavDialogRef dialog, std::string* name)
{
    if (!dialog || !name)
        return paramErr;
    if (const OSStatus s = dialog->Next(); s != noErr)
        return s;
    *name = dialog->saveName;
    return noErr;
}

OSStatus NavDialogSetSaveFileName(NavDialogRef dialog, const std::string& name)
{
    if (!dialog)
        return paramErr;
    if (const OSStatus s = dialog->Next(); s != noErr)
        return s;
    // Only the live name changes; the description keeps the name given at creation.
    dialog->saveName = name;
    return noErr;
}

OSStatus NavCompleteSave(NavReplyRecord* reply, NavTranslationOptions)
{
    return reply ? noErr : paramErr;
}

OSStatus NavDisposeReply(NavReplyRecord* reply)
{
    if (!reply)
        return paramErr;
    reply->validRecord = false;
    reply->selection.clear();
    reply->saveFileName.clear();
    return noErr;
}

NavDialogRef NavFakeDialogCreate() { return new OpaqueNavDialogRef(); }

void NavFakeDialogDispose(NavDialogRef dialog) { delete dialog; }

// Refers to the dialog's own list, so it must not be used after the dialog is disposed; dialog
// must not be null.
const std::vector<NavFakeControl>& NavFakeDialogControls(NavDialogRef dialog) { return dialog->controls; }

void NavFakeDialogFail(NavDialogRef dialog, OSStatus status, int n)
{
    // Replaces any earlier script; n = 0 ends the scripted failures.
    dialog->failStatus = status;
    dialog->failCount = n;
}

namespace {

class HeadlessNavService : public NavDialogService {
public:
    OSStatus Run(NavDialogRef dialog) override
    {
        // The run itself succeeds, so callers learn of the cancel from the user action, or from
        // kNavNoReplyErr when they ask for the reply.
        NavDialogSetAnswer(dialog, kNavUserActionCancel, {});
        return noErr;
    }
};

HeadlessNavService gHeadless;
std::atomic<NavDialogService*> gService{nullptr};

// A null string becomes empty text, so the description does not tell an absent label from an empty
// one.
std::string Text(CFStringRef s)
{
    std::string out;
    if (s)
        CFStringCopyUtf8(s, out);
    return out;
}

OSStatus Create(const NavDialogCreationOptions* options, NavDialogKind kind, NavEventProcPtr eventProc,
                NavObjectFilterProcPtr filterProc, void* userData, NavDialogRef* out)
{
    if (!options || !out)
        return paramErr;
    auto* d = new OpaqueNavDialogRef();
    NavDialogDescription& t = d->description;
    t.kind = kind;
    t.flags = options->optionFlags;
    t.modality = options->modality;
    t.preferenceKey = options->preferenceKey;
    t.clientName = Text(options->clientName);
    t.windowTitle = Text(options->windowTitle);
    t.actionButtonLabel = Text(options->actionButtonLabel);
    t.cancelButtonLabel = Text(options->cancelButtonLabel);
    t.saveFileName = Text(options->saveFileName);
    t.message = Text(options->message);
    // Separators are kept as entries, so an index in popup equals the position in the caller's
    // array. For "A", "-", "B", entry 2 is "B".
    for (CFIndex i = 0; i < CFArrayGetCount(options->popupExtension); ++i)
        t.popup.push_back(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(options->popupExtension, i))));
    t.hasFilter = filterProc != nullptr;
    d->saveName = t.saveFileName;
    d->eventProc = eventProc;
    d->filterProc = filterProc;
    d->userData = userData;
    *out = d;
    return noErr;
}

}  // namespace

UInt32 NavLibraryVersion() { return 0x03018000; }

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* options)
{
    if (!options)
        return paramErr;
    *options = NavDialogCreationOptions{};
    // Set after the whole record is reset, which would otherwise wipe them. The default flags
    // combine to 0x08 + 0x20 + 0x40 + 0x80 = 0xE8.
    options->optionFlags = kNavDefaultNavDlogOptions;
    options->modality = kWindowModalityAppModal;
    return noErr;
}

OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, void*, NavEventProcPtr eventProc, void*,
                                NavObjectFilterProcPtr filterProc, void* userData, NavDialogRef* out)
{
    return Create(options, kNavKindGetFile, eventProc, filterProc, userData, out);
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventProcPtr eventProc, void* userData, NavDialogRef* out)
{
    const OSStatus s = Create(options, kNavKindPutFile, eventProc, nullptr, userData, out);
    // The new dialog may be touched only on success, since Create leaves the output unset when it
    // fails.
    if (s == noErr) {
        (*out)->description.fileType = fileType;
        (*out)->description.fileCreator = fileCreator;
    }
    return s;
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* options, NavEventProcPtr eventProc,
                                     NavObjectFilterProcPtr filterProc, void* userData, NavDialogRef* out)
{
    return Create(options, kNavKindChooseFolder, eventProc, filterProc, userData, out);
}

OSStatus NavCreateAskSaveChangesDialog(const NavDialogCreationOptions* options, NavAskSaveChangesAction action,
                                       NavEventProcPtr eventProc, void* userData, NavDialogRef* out)
{
    const OSStatus s = Create(options, kNavKindAskSaveChanges, eventProc, nullptr, userData, out);
    if (s == noErr)
        (*out)->description.saveChangesAction = action;
    return s;
}

OSStatus NavDialogRun(NavDialogRef dialog)
{
    if (!dialog)
        return paramErr;
    if (const OSStatus s = dialog->Next(); s != noErr)
        return s;
    // Loaded once, so the null test and the call use the same pointer even if the service is
    // exchanged meanwhile. A replaced service must outlive a run already using it.
    NavDialogService* service = gService.load();
    return (service ? service : &gHeadless)->Run(dialog);
}

NavUserAction NavDialogGetUserAction(NavDialogRef dialog) { return dialog ? dialog->action : kNavUserActionNone; }

OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* reply)
{
    if (!dialog || !reply)
        return paramErr;
    if (const OSStatus s = dialog->Next(); s != noErr)
        return s;
    // A dialog can be answered without a valid record: cancel and the save-changes actions carry
    // no reply, so their result is read with NavDialogGetUserAction.
    if (!dialog->answered || !dialog->reply.validRecord)
        return kNavNoReplyErr;
    *reply = dialog->reply;
    return noErr;
}

void NavDialogDispose(NavDialogRef dialog) { delete dialog; }

const NavDialogDescription& NavDialogDescribe(NavDialogRef dialog) { return dialog->description; }

int NavDialogSelectedPopupEntry(NavDialogRef dialog) { return dialog->selectedEntry; }

std::string NavDialogRequestedLocation(NavDialogRef dialog) { return dialog->location; }

int NavDialogRedrawCount(NavDialogRef dialog) { return dialog->redraws; }

void NavDialogSendEvent(NavDialogRef dialog, NavEventCallbackMessage selector, int entry)
{
    if (!dialog || !dialog->eventProc)
        return;
    // Lives on this stack frame, so the event procedure must copy what it wants to keep. An entry
    // out of range has an empty name.
    NavMenuItemSpec item{0, FourCC("extn"), OSType(entry), std::string()};
    const auto& popup = dialog->description.popup;
    if (entry >= 0 && size_t(entry) < popup.size())
        item.menuItemName = popup[size_t(entry)];
    NavCBRec rec{0, dialog, selector == kNavCBPopupMenuSelect ? &item : nullptr};
    dialog->eventProc(selector, &rec, dialog->userData);
}

bool NavDialogFilterItem(NavDialogRef dialog, const std::string& path)
{
    if (!dialog || !dialog->filterProc)
        return true;
    FSRef ref;
    // With a filter present, a path that cannot be turned into a reference is hidden without
    // asking the filter.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
        return false;
    AEDesc item;
    if (AECreateFSRefDesc(ref, &item) != noErr)
        return false;
    const bool shown = dialog->filterProc(&item, nullptr, dialog->userData, kNavFilteringBrowserList);
    // Released once the filter has answered, so the filter must not hold on to the item.
    AEDisposeDesc(&item);
    return shown;
}

void NavDialogSetAnswer(NavDialogRef dialog, NavUserAction action, const std::vector<std::string>& paths,
                        const std::string& saveFileName)
{
    if (!dialog)
        return;
    dialog->action = action;
    dialog->answered = true;
    // Clears the previous answer first, so running a dialog again neither adds to the old
    // selection nor leaves a valid record after a cancel.
    NavDisposeReply(&dialog->reply);
    const bool chose = action == kNavUserActionOpen || action == kNavUserActionSaveAs || action == kNavUserActionChoose;
    if (!chose)
        return;
    for (const std::string& path : paths) {
        FSRef ref;
        AEDesc desc;
        // A path that fails to convert is left out and the others are kept, so the selection can
        // be shorter than paths, even empty, while the record is still marked valid.
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr &&
            AECreateFSRefDesc(ref, &desc) == noErr)
            dialog->reply.selection.push_back(desc);
    }
    dialog->reply.saveFileName = saveFileName;
    dialog->reply.validRecord = true;
}

// Swaps in one atomic step and returns the old pointer, which lets a caller put the previous
// service back later.
NavDialogService* SetNavDialogService(NavDialogService* service) { return gService.exchange(service); }
