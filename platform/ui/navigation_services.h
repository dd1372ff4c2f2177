// Navigation Services stand-in: the shapes through which the open, save and
// choose-folder dialogs talk to the program's callbacks (event procedures,
// object filter, custom controls, the save name), plus a fake dialog that
// tests drive and inspect. The toolkit's file dialogs build on the same calls.
#pragma once
#include "platform/apple_events.h"
#include "platform/cf_array.h"
#include "platform/cf_string.h"
#include "platform/ui/hiview.h"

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

// The dialogs themselves.
typedef UInt32 NavDialogOptionFlags;
enum : NavDialogOptionFlags {
    kNavNoTypePopup = 0x1,
    kNavDontAutoTranslate = 0x2,
    kNavDontAddTranslateItems = 0x4,
    // 0x08 has no name; it is part of the default set.
    kNavAllFilesInPopup = 0x10,
    kNavAllowStationery = 0x20,
    kNavAllowPreviews = 0x40,
    kNavAllowMultipleFiles = 0x80,
    kNavAllowInvisibleFiles = 0x100,
    kNavSupportPackages = 0x1000,
    kNavAllowOpenPackages = 0x2000,
    kNavPreserveSaveFileExtension = 0x20000,
};
// What NavGetDefaultDialogCreationOptions sets.
constexpr NavDialogOptionFlags kNavDefaultNavDlogOptions =
    0x08 | kNavAllowStationery | kNavAllowPreviews | kNavAllowMultipleFiles;

typedef UInt32 WindowModality;
enum : WindowModality {
    kWindowModalityNone = 0,
    kWindowModalitySystemModal = 1,
    kWindowModalityAppModal = 2,
    kWindowModalityWindowModal = 3,
};

struct NavDialogCreationOptions {
    UInt16 version;
    NavDialogOptionFlags optionFlags;
    CFStringRef clientName;         // not owned; the dialog keeps a copy of each text
    CFStringRef windowTitle;
    CFStringRef actionButtonLabel;  // null: the dialog's own
    CFStringRef cancelButtonLabel;
    CFStringRef saveFileName;
    CFStringRef message;
    UInt32 preferenceKey;           // 0: none; else the dialog remembers its folder under it
    CFArrayRef popupExtension;      // the format pop-up's entries (CFStrings; "-" a separator), or null
    WindowModality modality;
    WindowRef parentWindow;
};

typedef UInt32 NavUserAction;
enum : NavUserAction {
    kNavUserActionNone = 0,
    kNavUserActionCancel = 1,
    kNavUserActionOpen = 2,
    kNavUserActionSaveAs = 3,
    kNavUserActionChoose = 4,
    kNavUserActionSaveChanges = 6,
    kNavUserActionDontSaveChanges = 7,
};

typedef UInt32 NavAskSaveChangesAction;
enum : NavAskSaveChangesAction {
    kNavSaveChangesClosingDocument = 1,
    kNavSaveChangesQuittingApplication = 2,
    kNavSaveChangesOther = 0,
};

enum NavDialogKind { kNavKindGetFile, kNavKindPutFile, kNavKindChooseFolder, kNavKindAskSaveChanges };

constexpr OSStatus kNavNoReplyErr = -5697;  // the dialog has no reply to give

// Any thread. The version of the dialogs: 3.0 and later features are all here.
UInt32 NavLibraryVersion();
// Fills every field with its default: kNavDefaultNavDlogOptions, no texts, app-modal.
OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* options);
// UI thread. Create a dialog (caller disposes); paramErr without options or output.
// typeList and previewProc are never used here and may be null.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, void* typeList, NavEventProcPtr eventProc,
                                void* previewProc, NavObjectFilterProcPtr filterProc, void* callBackUD,
                                NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventProcPtr eventProc, void* callBackUD, NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* options, NavEventProcPtr eventProc,
                                     NavObjectFilterProcPtr filterProc, void* callBackUD, NavDialogRef* outDialog);
OSStatus NavCreateAskSaveChangesDialog(const NavDialogCreationOptions* options, NavAskSaveChangesAction action,
                                       NavEventProcPtr eventProc, void* callBackUD, NavDialogRef* outDialog);
// UI thread. Shows the dialog through the dialog service and returns when it closed.
OSStatus NavDialogRun(NavDialogRef dialog);
NavUserAction NavDialogGetUserAction(NavDialogRef dialog);
// A copy of the user's answer; kNavNoReplyErr when the dialog was cancelled or not run.
OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* reply);
void NavDialogDispose(NavDialogRef dialog);

// What a dialog service sees of a dialog: the texts of its options (UTF-8)
// and what the program asked of it through NavCustomControl.
struct NavDialogDescription {
    NavDialogKind kind;
    NavDialogOptionFlags flags;
    WindowModality modality;
    UInt32 preferenceKey;
    std::string clientName, windowTitle, actionButtonLabel, cancelButtonLabel, saveFileName, message;
    std::vector<std::string> popup;  // the pop-up's entries, "-" for separators
    OSType fileType, fileCreator;    // of a put-file dialog
    NavAskSaveChangesAction saveChangesAction;
    bool hasFilter;
};
const NavDialogDescription& NavDialogDescribe(NavDialogRef dialog);
// The pop-up entry the program selected last (kNavCtlSelectCustomType, matched
// by the entry's text), or -1 when it selected none.
int NavDialogSelectedPopupEntry(NavDialogRef dialog);
// The folder the program moved the dialog to last (kNavCtlSetLocation), or empty.
std::string NavDialogRequestedLocation(NavDialogRef dialog);
// How often the program asked for the file list to be redrawn.
int NavDialogRedrawCount(NavDialogRef dialog);
// Calls the dialog's event procedure: kNavCBStart and others without an
// entry; kNavCBPopupMenuSelect with pop-up entry `entry` (its menuType is the
// entry's index, its creator 'extn').
void NavDialogSendEvent(NavDialogRef dialog, NavEventCallbackMessage selector, int entry = -1);
// Asks the object filter about an item of the browser list: true shows it
// (and every item shows without a filter).
bool NavDialogFilterItem(NavDialogRef dialog, const std::string& path);
// Closes the dialog with an action; for open and choose, the chosen items
// (paths); for save, the folder (paths[0]) and the file name; nothing for the rest.
void NavDialogSetAnswer(NavDialogRef dialog, NavUserAction action, const std::vector<std::string>& paths,
                        const std::string& saveFileName = std::string());

// Shows dialogs. The program installs the toolkit's dialog window; tests
// install a scripted responder; without either, every dialog is cancelled.
class NavDialogService {
public:
    virtual ~NavDialogService() = default;
    // UI thread. Runs the dialog to its end, setting its answer; a failure
    // status when it could not be shown.
    virtual OSStatus Run(NavDialogRef dialog) = 0;
};
// Installs a service (not owned; null restores the headless one); answers the previous one.
NavDialogService* SetNavDialogService(NavDialogService* service);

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
