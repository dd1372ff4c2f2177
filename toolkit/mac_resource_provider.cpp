// The shared resource bundle and its NIBs.
#include "toolkit/mac_resource_provider.h"

#include "framework/kyt_registry.h"
#include "toolkit/kyt_carbon_dialog.h"
#include "framework/kyt_report.h"
#include "toolkit/kyt_window.h"

namespace {

// Finds and opens the shared resource bundle once, then serves NIB references and two menus out of
// it. A menu request goes through KeptMenu to OpenMainNib and OpenNib, which ask GetSharedBundle
// for the bundle. The three pointers below hold what has been made and are never released here,
// whereas each NIB reference is a new one that its taker disposes. A pointer still null means not
// made yet, so a failed call is simply tried again by the next one.
CFBundleRef sharedBundle = nullptr;  // kept for the life of the process
MenuRef contextMenu = nullptr;       // kept
MenuRef pluginMenu = nullptr;        // kept

IBNibRef OpenNib(CFStringRef name)
{
    CFBundleRef bundle = MacResourceProvider::GetSharedBundle();
    if (!bundle)
        return nullptr;
    IBNibRef nib = nullptr;
    if (CreateNibReferenceWithCFBundle(bundle, name, &nib) != noErr) {
        std::string text;
        CFStringCopyUtf8(name, text);
        KytReportResourceFailure(text, NibLastError());
        KytReportError(nullptr, __FILE__, __LINE__, "Unable to open a NIB resource. Please re-install the software.");
        return nullptr;
    }
    return nib;
}

// The menu name of the "main" NIB, made on the first call that can and kept
// in kept; null when it cannot be made (reported; a later call tries again).
MenuRef KeptMenu(CFStringRef name, MenuRef& kept)
{
    if (kept)
        return kept;
    IBNibRef nib = MacResourceProvider::OpenMainNib();
    if (!nib)
        return nullptr;
    if (CreateMenuFromNib(nib, name, &kept) != noErr) {
        // Null is what marks the menu as not made, so whatever the failed call left here must not
        // pass for a menu next time.
        kept = nullptr;
        KytReportWarning(nullptr, __FILE__, __LINE__,
                         "Unable to find menu in resource file. Please re-install the software.");
    }
    // Reached after success and failure alike; the menu does not need the NIB reference once it is
    // made.
    DisposeNibReference(nib);
    return kept;
}

}  // namespace

CFBundleRef MacResourceProvider::GetSharedBundle()
{
    if (sharedBundle)
        return sharedBundle;
    FSRef ref;
    if (!KytRegistry::FindResourceFile("Corvane4Common.bundle", nullptr, &ref)) {
        KytReportError(nullptr, __FILE__, __LINE__, "Unable to find shared resource file. Please re-install the software.");
        return nullptr;
    }
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    if (!url) {
        KytReportError(nullptr, __FILE__, __LINE__, "Unable to open shared resource file. Please re-install the software.");
        return nullptr;
    }
    sharedBundle = CFBundleCreate(nullptr, url);
    // The URL came from a Create call, so this code owns it; the bundle keeps what it needs.
    CFRelease(url);
    return sharedBundle;
}

IBNibRef MacResourceProvider::OpenCommonDialogsNib() { return OpenNib(CFSTR("KYT Common Dialogs")); }

IBNibRef MacResourceProvider::OpenMainNib() { return OpenNib(CFSTR("main")); }

MenuRef MacResourceProvider::GetContextMenuTemplate() { return KeptMenu(CFSTR("ContextualCommands"), contextMenu); }

MenuRef MacResourceProvider::GetPluginMenu()
{
    // Must be read before KeptMenu, which fills pluginMenu through its reference parameter. Only
    // the call that makes the menu registers it; after a failure pluginMenu is still null, so a
    // later successful call registers it then.
    const bool made = pluginMenu == nullptr;
    MenuRef menu = KeptMenu(CFSTR("PluginMenu"), pluginMenu);
    if (made && menu)
        register_own_menu(menu);
    return menu;
}
