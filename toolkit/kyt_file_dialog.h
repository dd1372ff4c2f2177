// The file-type filters of the open and save dialogs and the three dialog
// callbacks that implement the file-type pop-up. The dialogs themselves
// belong to the toolkit; they pass a KytFileDialogState as the callbacks'
// user data.
#pragma once
#include "platform/ui/navigation_services.h"

#include <string>
#include <vector>

struct KytFileFilter {
    std::string description;  // shown in the pop-up, e.g. "WAV Audio File (16 bits)"
    std::string type;         // a type text, may be empty
    std::string extension;    // with its dot, e.g. ".wav"; matched without regard to case

    // Copies each non-null text into its field; true.
    bool Set(const char* description, const char* type, const char* extension);
    void Clear();
};

struct KytFileDialogState {
    std::vector<KytFileFilter*> filters;  // offered by the dialog, not owned
    int current = -1;                     // selected filter, -1 for all of them
    bool allReadable = false;             // the pop-up starts with "All Readable Documents" and a separator
    std::string initialFolder;            // POSIX path shown first, empty for the default
};

// UI thread, the three of them; user data is a KytFileDialogState.
// The object filter of the open dialog: true shows the item.
Boolean KytNavFilterProc(AEDesc* item, void* info, void* state, NavFilterModes filterMode);
// The event procedure of the open and choose-folder dialogs.
void KytNavOpenEventProc(NavEventCallbackMessage selector, NavCBRec* params, void* state);
// The event procedure of the save dialog.
void KytNavSaveEventProc(NavEventCallbackMessage selector, NavCBRec* params, void* state);

// UI thread. Completes a save dialog's reply (in place), disposes of it and
// deletes the record (made with new by the dialog).
void KytCompleteSaveReply(NavReplyRecord* reply);
