// Navigation Services stand-in: the shapes through which the open, save and
// choose-folder dialogs talk to the program's callbacks (event procedures,
// object filter, custom controls, the save name), plus a fake dialog that
// tests drive and inspect. The toolkit's file dialogs build on the same calls.
#pragma once
#include "platform/apple_events.h"

#include <string>
#include <vector>

struct OpaqueNavDialogRef;
typedef OpaqueNavDialogRef* NavDialogRef;

typedef SInt32 NavEventCallbackMessage;
enum : NavEventCallbackMessage {
    kNavCBEvent = 0,
    kNavCBCustomize = 1,
    kNavCBStart = 2,
    kNavCBTerminate = 3,
    kNavCBAdjustRect = 4,
    kNavCBNewLocation = 5,
    kNavCBShowDesktop = 6,
    kNavCBSelectEntry = 7,
    kNavCBPopupMenuSelect = 8,
    kNavCBAccept = 9,
    kNavCBCancel = 10,
};

// An entry of the dialog's file-type pop-up.
struct NavMenuItemSpec {
    UInt16 version;
    OSType menuCreator;
    OSType menuType;            // for the program's own entries: the filter number
    std::string menuItemName;   // at most 255 bytes
};

// What an event procedure receives. For kNavCBPopupMenuSelect, menuItem is the chosen entry.
struct NavCBRec {
    UInt16 version;
    NavDialogRef context;
    NavMenuItemSpec* menuItem;
};

typedef void (*NavEventProcPtr)(NavEventCallbackMessage selector, NavCBRec* params, void* callBackUD);

typedef SInt16 NavFilterModes;
enum : NavFilterModes {
    kNavFilteringBrowserList = 0,
    kNavFilteringFavorites = 1,
    kNavFilteringRecents = 2,
    kNavFilteringShortCutVolumes = 3,
    kNavFilteringLocationPopup = 4,
};
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* item, void* info, void* callBackUD, NavFilterModes filterMode);

typedef SInt32 NavCustomControlMessage;
enum : NavCustomControlMessage {
    kNavCtlSetLocation = 3,         // parms: an AEDesc* of the folder
    kNavCtlBrowserRedraw = 18,      // parms: none
    kNavCtlSelectCustomType = 21,   // parms: a NavMenuItemSpec*
};
// UI thread. Asks the dialog to act; paramErr for an unknown dialog or missing parameters.
OSStatus NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms);
// The file name of a save dialog (UTF-8).
OSStatus NavDialogGetSaveFileName(NavDialogRef dialog, std::string* name);
OSStatus NavDialogSetSaveFileName(NavDialogRef dialog, const std::string& name);

// The user's answer of a dialog.
struct NavReplyRecord {
    Boolean validRecord;
    Boolean replacing;
    std::vector<AEDesc> selection;  // the chosen items (for a save: the folder)
    std::string saveFileName;       // UTF-8
};
typedef UInt32 NavTranslationOptions;
constexpr NavTranslationOptions kNavTranslateInPlace = 0;
constexpr NavTranslationOptions kNavTranslateCopy = 1;
// Finishes a save (no translation is ever needed here); paramErr for null.
OSStatus NavCompleteSave(NavReplyRecord* reply, NavTranslationOptions howToTranslate);
// Releases what the reply holds.
OSStatus NavDisposeReply(NavReplyRecord* reply);

// Fake backend: a dialog that records what the program asks of it.
struct NavFakeControl {
    NavCustomControlMessage selector;
    NavMenuItemSpec menuItem;   // for kNavCtlSelectCustomType
    std::string location;       // for kNavCtlSetLocation: the folder's path
};
NavDialogRef NavFakeDialogCreate();
void NavFakeDialogDispose(NavDialogRef dialog);
// The custom-control requests received, oldest first.
const std::vector<NavFakeControl>& NavFakeDialogControls(NavDialogRef dialog);
// Makes the next n calls of any kind on the dialog fail with status (n < 0: all of them).
void NavFakeDialogFail(NavDialogRef dialog, OSStatus status, int n = -1);
