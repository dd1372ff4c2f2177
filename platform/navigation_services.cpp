// Navigation Services: the fake dialog and the reply helpers.
#include "platform/navigation_services.h"

// Simulates a file dialog in memory. Calls on the dialog first ask Next whether to fail, then
// record a control request or read or write the save name. The reply helpers work on the caller's
// record alone and take no part in scripted failures.
struct OpaqueNavDialogRef {
    std::vector<NavFakeControl> controls;
    std::string saveName;
    OSStatus failStatus = noErr;
    int failCount = 0;  // < 0: every call fails

    // Answers the status of a call that may be scripted to fail.
    OSStatus Next()
    {
        if (failCount == 0)
            return noErr;
        // A count of 2 fails two calls and lets the third through; a negative count is left as it
        // is and so never runs out.
        if (failCount > 0)
            --failCount;
        return failStatus;
    }
};

OSStatus NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms)
{
    if (!dialog)
        return paramErr;
    // This comes before the selector and parms are checked, so a call with bad arguments also uses
    // up one scripted failure.
    if (const OSStatus s = dialog->Next(); s != noErr)
        return s;
    NavFakeControl c{selector, NavMenuItemSpec{0, 0, 0, std::string()}, std::string()};
    switch (selector) {
    case kNavCtlSelectCustomType:
        if (!parms)
            return paramErr;
        c.menuItem = *static_cast<const NavMenuItemSpec*>(parms);
        break;
    case kNavCtlSetLocation: {
        if (!parms)
            return paramErr;
        FSRef ref;
        AEDesc asRef;
        // The descriptor need not hold an FSRef already, as long as it can be coerced to one.
        if (AECoerceDesc(static_cast<const AEDesc*>(parms), typeFSRef, &asRef) != noErr ||
            AEGetFSRef(&asRef, &ref) != noErr)
            return paramErr;
        c.location = ref.path;
        break;
    }
    case kNavCtlBrowserRedraw: break;
    default: return paramErr;
    }
    // Reached only by accepted requests; failed ones leave no entry.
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

// Returns the live list, so later requests show up in it and the reference ends with the dialog.
const std::vector<NavFakeControl>& NavFakeDialogControls(NavDialogRef dialog) { return dialog->controls; }

// Replaces any earlier script; n of 0 ends it.
void NavFakeDialogFail(NavDialogRef dialog, OSStatus status, int n)
{
    dialog->failStatus = status;
    dialog->failCount = n;
}
