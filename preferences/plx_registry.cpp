// The player application's preference keys over the process-wide registry.
#include "preferences/plx_registry.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "platform/folder_manager.h"

#include <algorithm>

namespace {

// Reads and writes the player's preferences through small helpers that fetch the process-wide
// registry on each call, so no preference value is cached here. Numeric getters put a default in
// place of a missing key and then enforce the key's range; the setters enforce a range before
// writing. Most getters therefore succeed even without a registry, while the path getters report
// failure and leave their output empty.
const char kWindowX[] = "WindowX";
const char kWindowY[] = "WindowY";
const char kWindowWidth[] = "WindowWidth";
const char kWindowHeight[] = "WindowHeight";
const char kVSplitter[] = "VSplitter";
const char kRestoreFactory[] = "RestoreFactory";
const char kResponsiveness[] = "Responsiveness";
const char kWarnWindowTooLarge[] = "WarnWindowTooLarge";
const char kWarnWindowTooSmall[] = "WarnWindowTooSmall";
// The underscores are part of the stored key: respelling it would make values already saved read
// as absent.
const char kExitDirty[] = "Exit_Dirty";
const char kLoadDirty[] = "Load_Dirty";
const char kExportSubItems[] = "Export_Sub_Items";
const char kDefaultInstrument[] = "Default_Instrument";

constexpr int kWindowXMax = 600;
constexpr int kWindowYMax = 450;
// Each absent value lies inside its own range, so the clamp applied after the substitution leaves
// it unchanged.
constexpr int kWidthMin = 128, kWidthMax = 2000, kWidthAbsent = 640;
constexpr int kHeightMin = 64, kHeightMax = 1500, kHeightAbsent = 480;
constexpr int kSplitterMin = 80, kSplitterMax = 600, kSplitterAbsent = 240;
constexpr int kResponsivenessMin = 1, kResponsivenessMax = 10, kResponsivenessAbsent = 8;
constexpr int kDefaultInstrumentAbsent = 1153;
// The longest POSIX path of the support folder, terminator excluded.
constexpr size_t kPathMax = 4095;

// The process instance; logs the first call made without one, which is the
// caller's error (the shell makes the registry before anything reads it).
KytRegistry* Registry()
{
    KytRegistry* registry = KytRegistry::Instance();
    // Never cleared, so the log gets one entry per process however many calls come too early.
    static bool logged = false;
    if (!registry && !logged) {
        logged = true;
        KytLog(__FILE__, __LINE__, "preference key accessed before the application registry exists");
    }
    return registry;
}

// The stored int, or absent (a missing key or one not read as a number).
bool ReadInt(const char* key, int& out)
{
    KytRegistry* registry = Registry();
    return registry && registry->GetInt(false, key, out);
}

bool WriteInt(const char* key, int value)
{
    KytRegistry* registry = Registry();
    return registry && registry->SetInt(false, key, value);
}

int ReadIntOr(const char* key, int absent)
{
    int value = absent;
    // The result of the read decides, not the content of value, so a failed read gives the default
    // whatever the registry did to the variable.
    return ReadInt(key, value) ? value : absent;
}

// Returns true in every case: a missing key and a missing registry both come out as the absent
// value, and callers cannot tell them apart from a stored one.
bool ReadBool(const char* key, bool absent, bool& out)
{
    KytRegistry* registry = Registry();
    bool value = absent;
    out = registry && registry->GetBool(false, key, value) ? value : absent;
    return true;
}

bool WriteBool(const char* key, bool value)
{
    KytRegistry* registry = Registry();
    return registry && registry->SetBool(false, key, value);
}

}  // namespace

bool PlxRegistry::GetWindowPosition(Point& out)
{
    out.x = std::clamp(ReadIntOr(kWindowX, 0), 0, kWindowXMax);
    out.y = std::clamp(ReadIntOr(kWindowY, 0), 0, kWindowYMax);
    return true;
}

bool PlxRegistry::SetWindowPosition(const Point& position)
{
    return WriteInt(kWindowX, std::clamp(position.x, 0, kWindowXMax)) &&
           WriteInt(kWindowY, std::clamp(position.y, 0, kWindowYMax));
}

bool PlxRegistry::GetWindowSize(Size& out)
{
    // The default is substituted before the clamp, so a missing width gives 640 while a stored 50
    // gives 128.
    out.width = std::clamp(ReadIntOr(kWindowWidth, kWidthAbsent), kWidthMin, kWidthMax);
    out.height = std::clamp(ReadIntOr(kWindowHeight, kHeightAbsent), kHeightMin, kHeightMax);
    return true;
}

bool PlxRegistry::SetWindowSize(const Size& size)
{
    return WriteInt(kWindowWidth, std::clamp(size.width, kWidthMin, kWidthMax)) &&
           WriteInt(kWindowHeight, std::clamp(size.height, kHeightMin, kHeightMax));
}

bool PlxRegistry::GetWindowBounds(Bounds& out)
{
    // Both getters always fill their output, so without a registry the result is {0, 0, 640, 480}.
    // Position and size are limited separately, which lets the right edge reach 600 + 2000 = 2600.
    Point position;
    Size size;
    GetWindowPosition(position);
    GetWindowSize(size);
    out = {position.x, position.y, position.x + size.width, position.y + size.height};
    return true;
}

bool PlxRegistry::HasWindowSize()
{
    int ignored = 0;
    // Asks the registry directly instead of calling GetWindowSize, whose defaults would hide that
    // nothing was stored. One readable key is enough.
    return ReadInt(kWindowWidth, ignored) || ReadInt(kWindowHeight, ignored);
}

int PlxRegistry::ClampVSplitter(int width)
{
    // Negative widths are limited by magnitude so that the hidden state survives: -50 becomes -80
    // and -700 becomes -600. Zero takes the positive branch and becomes 80.
    if (width < 0)
        return width < -kSplitterMax ? -kSplitterMax : std::min(width, -kSplitterMin);
    return std::clamp(width, kSplitterMin, kSplitterMax);
}

bool PlxRegistry::GetVSplitter(int& out)
{
    out = ClampVSplitter(ReadIntOr(kVSplitter, kSplitterAbsent));
    return true;
}

bool PlxRegistry::SetVSplitter(int width) { return WriteInt(kVSplitter, ClampVSplitter(width)); }

bool PlxRegistry::GetRestoreFactory(bool& out) { return ReadBool(kRestoreFactory, false, out); }

bool PlxRegistry::SetRestoreFactory(bool restore) { return WriteBool(kRestoreFactory, restore); }

bool PlxRegistry::GetResponsiveness(int& out)
{
    const int value = ReadIntOr(kResponsiveness, kResponsivenessAbsent);
    // An out-of-range value falls back to the default here, not to the nearest bound: a stored 11
    // reads as 8, whereas SetResponsiveness(11) stores 10.
    out = value < kResponsivenessMin || value > kResponsivenessMax ? kResponsivenessAbsent : value;
    return true;
}

bool PlxRegistry::SetResponsiveness(int value)
{
    return WriteInt(kResponsiveness, std::clamp(value, kResponsivenessMin, kResponsivenessMax));
}

bool PlxRegistry::GetWarnWindowTooLarge(bool& out) { return ReadBool(kWarnWindowTooLarge, true, out); }
bool PlxRegistry::SetWarnWindowTooLarge(bool warn) { return WriteBool(kWarnWindowTooLarge, warn); }
bool PlxRegistry::GetWarnWindowTooSmall(bool& out) { return ReadBool(kWarnWindowTooSmall, true, out); }
bool PlxRegistry::SetWarnWindowTooSmall(bool warn) { return WriteBool(kWarnWindowTooSmall, warn); }
namespace {
// Lives only in memory, so it starts off in every process and never alters the stored preference.
bool unattendedQuit = false;  // UI thread
}  // namespace

void PlxRegistry::SetUnattendedQuit(bool on) { unattendedQuit = on; }

bool PlxRegistry::GetExitDirty(bool& out)
{
    // Tested before the registry is touched, so the override also works when there is none.
    if (unattendedQuit) {
        out = false;
        return true;
    }
    return ReadBool(kExitDirty, true, out);
}
bool PlxRegistry::SetExitDirty(bool ask) { return WriteBool(kExitDirty, ask); }
bool PlxRegistry::GetLoadDirty(bool& out) { return ReadBool(kLoadDirty, true, out); }
bool PlxRegistry::SetLoadDirty(bool ask) { return WriteBool(kLoadDirty, ask); }
bool PlxRegistry::GetExportSubItems(bool& out) { return ReadBool(kExportSubItems, true, out); }
bool PlxRegistry::SetExportSubItems(bool include) { return WriteBool(kExportSubItems, include); }

bool PlxRegistry::GetDefaultInstrument(int& out)
{
    out = 0;
    int stored = 0;
    // A stored 0 means no item and must stay distinct from a missing key, which is why ReadIntOr
    // is not used: 0 and -5 read as 0, and only a missing key gives 1153.
    if (ReadInt(kDefaultInstrument, stored)) {
        out = stored >= 1 ? stored : 0;
    } else {
        out = kDefaultInstrumentAbsent;
        // The write result is ignored: if staging fails, the caller still gets 1153, and the next
        // read takes this branch again.
        SetDefaultInstrument(out);
    }
    return true;
}

bool PlxRegistry::SetDefaultInstrument(int id) { return WriteInt(kDefaultInstrument, std::max(id, 0)); }

bool PlxRegistry::GetLibraryDatabasePath(std::string& out)
{
    // Cleared first so that each failure return below leaves an empty path instead of the caller's
    // old text.
    out.clear();
    if (!Registry())
        return false;
    FSRef folder;
    if (KytRegistry::GetSupportFolder(&folder) != noErr)
        return false;
    // The extra byte holds the terminator. A path that does not fit makes FSRefMakePath fail, so
    // it is never used cut short.
    UInt8 buffer[kPathMax + 1];
    if (FSRefMakePath(&folder, buffer, sizeof buffer) != noErr || buffer[0] == 0)
        return false;
    out = reinterpret_cast<const char*>(buffer);
    // The empty-path test above makes back() valid here. "/a/b" and "/a/b/" both end up as
    // "/a/b/Corvane Instruments.cvl".
    if (out.back() != '/')
        out += '/';
    out += "Corvane Instruments";
    out += ".cvl";
    return true;
}

namespace {
bool ResourcePdf(const char* name, std::string& out)
{
    out.clear();
    if (!Registry() || !name)
        return false;
    // Only an OSStatus is turned into a false result; an exception of another type passes on to
    // the caller. The output is cleared again because the call may have written to it before
    // throwing.
    try {
        return KytRegistry::GetResourceFilePath(name, "pdf", out);
    } catch (OSStatus) {
        // The file is there but its path cannot be made: as good as missing.
        out.clear();
        return false;
    }
}
}  // namespace

bool PlxRegistry::GetManualPath(std::string& out) { return ResourcePdf("Corvane Manual", out); }

// The name goes in without its extension, which ResourcePdf supplies separately; a null name gives
// false.
bool PlxRegistry::GetHelpDocumentPath(const char* name, std::string& out) { return ResourcePdf(name, out); }
