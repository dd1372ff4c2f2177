// The shared resource bundle "Corvane4Common.bundle" and the NIBs in it.
// UI thread only.
#pragma once
#include "platform/cf_bundle.h"
#include "platform/ui/nib.h"

class MacResourceProvider {
public:
    // Opened on first use and kept; null (and an error report) when missing.
    static CFBundleRef GetSharedBundle();
    // The NIB "KYT Common Dialogs", or null (reported); the caller disposes it.
    static IBNibRef OpenCommonDialogsNib();
    // The NIB "main", or null (reported); the caller disposes it.
    static IBNibRef OpenMainNib();
    // The menu "ContextualCommands" of "main", made once and kept; null when it
    // cannot be made (reported as a warning; a later call tries again).
    static MenuRef GetContextMenuTemplate();
    // The plug-in menu "PluginMenu" of "main", made on the first successful
    // call, kept for the process and registered with its submenus among the
    // program's own menus; null when it cannot be made (reported; a later
    // call tries again).
    static MenuRef GetPluginMenu();
};
