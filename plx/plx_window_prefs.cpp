// The main window's and the Preferences dialog's preferences over the registry.
#include "plx/plx_window_prefs.h"

#include "framework/kyt_fs_refs.h"
#include "framework/kyt_registry.h"
#include "plx/plx_registry.h"

#include <filesystem>

namespace PlxWindowPrefs {
namespace {

// Installed documents live in "Documentation" among the resources.
bool FindDocument(const std::string& name, std::string& out)
{
    FSRef folder;
    std::string path;
    if (KytRegistry::FindResourceFolder(&folder, "Documentation") != noErr || KytFSRefToPath(folder, path) != noErr)
        return false;
    path += (path.empty() || path.back() != '/' ? "/" : "") + name + ".pdf";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    out = path;
    return true;
}

bool Get(bool (*read)(bool&))
{
    bool value = false;
    read(value);
    return value;
}

}  // namespace

// The keys, their defaults and clamps are the application registry's.
int GetSplitter()
{
    int value = 0;
    PlxRegistry::GetVSplitter(value);
    return value;
}

bool SetSplitter(int position) { return PlxRegistry::SetVSplitter(position); }
bool SetWindowPosition(int x, int y) { return PlxRegistry::SetWindowPosition({x, y}); }
bool SetWindowSize(int width, int height) { return PlxRegistry::SetWindowSize({width, height}); }
bool GetRestoreFactory() { return Get(PlxRegistry::GetRestoreFactory); }
bool SetRestoreFactory(bool restore) { return PlxRegistry::SetRestoreFactory(restore); }
bool GetLoadDirty() { return Get(PlxRegistry::GetLoadDirty); }
bool SetLoadDirty(bool value) { return PlxRegistry::SetLoadDirty(value); }
bool GetExitDirty() { return Get(PlxRegistry::GetExitDirty); }
bool SetExitDirty(bool value) { return PlxRegistry::SetExitDirty(value); }
bool GetExportSubItems() { return Get(PlxRegistry::GetExportSubItems); }
bool SetExportSubItems(bool value) { return PlxRegistry::SetExportSubItems(value); }

int GetResponsiveness()
{
    int value = 0;
    PlxRegistry::GetResponsiveness(value);
    return value;
}

bool SetResponsiveness(int value) { return PlxRegistry::SetResponsiveness(value); }

bool GetManualPath(std::string& out) { return FindDocument(std::string(KytRegistry::GetApplicationName()) + " Manual", out); }

bool GetHelpDocumentPath(const std::string& name, std::string& out) { return FindDocument(name, out); }

}  // namespace PlxWindowPrefs
