// The program's file dialogs: the open, save and choose-folder dialogs of
// platform/ui/navigation_services.h shown as the toolkit dialog "13000
// Navigation" (a folder list filtered through the dialog's object filter,
// an Up button, the format pop-up, a name field for saving) and the
// save-changes alert as "13100 Save Changes" (Save, Don't Save, Cancel). Each
// preference key remembers the folder its dialog was last accepted in. A
// program installs one with SetNavDialogService; tests keep their scripted
// responder. UI thread only.
#pragma once
#include "platform/ui/navigation_services.h"

class KytNavDialogWindow : public NavDialogService {
public:
    // Runs the dialog app-modal; a failure to load or show it is answered as its status.
    OSStatus Run(NavDialogRef dialog) override;
};

// The preference under which a dialog key remembers its folder: "Navigation folder KYT0" and so on.
std::string KytNavFolderPreference(UInt32 preferenceKey);
