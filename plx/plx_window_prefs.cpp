// The main window's and the Preferences dialog's preferences over the registry.
#include "plx/plx_window_prefs.h"

#include "framework/kyt_fs_refs.h"
#include "framework/kyt_registry.h"

#include <algorithm>
#include <filesystem>

namespace PlxWindowPrefs {
namespace {

// The call's result decides, not the content of value, so a failed read gives the fallback
// whatever value then holds.
bool ReadBool(const char* key, bool fallback)
{
    bool value = fallback;
    KytRegistry* r = KytRegistry::Instance();
    if (!r || !r->GetBool(false, key, value))
        return fallback;
    return value;
}

bool WriteBool(const char* key, bool value)
{
    KytRegistry* r = KytRegistry::Instance();
    return r && r->SetBool(false, key, value);
}

bool WriteInt(const char* key, int value)
{
    KytRegistry* r = KytRegistry::Instance();
    return r && r->SetInt(false, key, value);
}

// The sign survives the clamp: -30 becomes -80, 30 becomes 80 and 700 becomes 600. Zero is kept
// apart because either clamp would move it.
int ClampSplitter(int position)
{
    if (position < 0)
        return std::clamp(position, -600, -80);
    if (position > 0)
        return std::clamp(position, 80, 600);
    return 0;
}

// Installed documents live in "Documentation" among the resources.
bool FindDocument(const std::string& name, std::string& out)
{
    FSRef folder;
    std::string path;
    if (KytRegistry::FindResourceFolder(&folder, "Documentation") != noErr || KytFSRefToPath(folder, path) != noErr)
        return false;
    // A slash is added when the folder path lacks one, so a path ending in "Documentation" and the
    // name "X Manual" give "Documentation/X Manual.pdf".
    path += (path.empty() || path.back() != '/' ? "/" : "") + name + ".pdf";
    // The error_code overload answers false for a path it cannot examine instead of throwing. out
    // is written after this test, so a failure leaves it untouched.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    out = path;
    return true;
}

}  // namespace

int GetSplitter()
{
    int value = 240;
    KytRegistry* r = KytRegistry::Instance();
    if (!r || !r->GetInt(false, "VSplitter", value))
        return 240;
    // Clamped on reading too, since a stored value need not have come through SetSplitter.
    return ClampSplitter(value);
}

bool SetSplitter(int position) { return WriteInt("VSplitter", ClampSplitter(position)); }

// The && stops at the first failure: if WindowX cannot be stored, WindowY is not tried, and a
// failure on WindowY leaves the new x in place.
bool SetWindowPosition(int x, int y) { return WriteInt("WindowX", x) && WriteInt("WindowY", y); }

bool SetWindowSize(int width, int height)
{
    return WriteInt("WindowWidth", std::clamp(width, 128, 2000)) &&
           WriteInt("WindowHeight", std::clamp(height, 64, 1500));
}

bool GetRestoreFactory() { return ReadBool("RestoreFactory", false); }
bool SetRestoreFactory(bool restore) { return WriteBool("RestoreFactory", restore); }
bool GetLoadDirty() { return ReadBool("Load_Dirty", true); }
bool SetLoadDirty(bool value) { return WriteBool("Load_Dirty", value); }
bool GetExitDirty() { return ReadBool("Exit_Dirty", true); }
bool SetExitDirty(bool value) { return WriteBool("Exit_Dirty", value); }
bool GetExportSubItems() { return ReadBool("Export_Sub_Items", true); }
bool SetExportSubItems(bool value) { return WriteBool("Export_Sub_Items", value); }

int GetResponsiveness()
{
    int value = 8;
    KytRegistry* r = KytRegistry::Instance();
    // A value out of range counts as missing and is not pulled to the nearest limit: a stored 12
    // reads as 8, whereas SetResponsiveness(12) stores 10.
    if (!r || !r->GetInt(false, "Responsiveness", value) || value < 1 || value > 10)
        return 8;
    return value;
}

bool SetResponsiveness(int value) { return WriteInt("Responsiveness", std::clamp(value, 1, 10)); }

bool GetManualPath(std::string& out) { return FindDocument(std::string(KytRegistry::GetApplicationName()) + " Manual", out); }

bool GetHelpDocumentPath(const std::string& name, std::string& out) { return FindDocument(name, out); }

}  // namespace PlxWindowPrefs
