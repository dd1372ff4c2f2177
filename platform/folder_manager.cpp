// Folder Manager stand-in and folder-making File Manager calls over POSIX.
#include "platform/folder_manager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace {

// Normalises an absolute path lexically: no "//", no trailing '/'. The
// result has room for room more bytes, for the names a caller puts after it.
std::string Clean(std::string_view p, size_t room = 0)
{
    std::string out;
    out.reserve(p.size() + room);
    for (char c : p)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out += c;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool IsDirectory(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder(size_t room = 0)
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return Clean(home, room);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return Clean(pw->pw_dir, room);
    return std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the
// home fallback; with room as Clean gives it.
std::string XdgFolder(const char* variable, const char* homeRelative, size_t room = 0)
{
    const char* v = getenv(variable);
    if (v && v[0] == '/')
        return Clean(v, room);
    std::string home = HomeFolder(1 + std::strlen(homeRelative) + room);
    if (home.empty())
        return home;
    home += '/';
    home += homeRelative;
    return home;
}

// A folder of user-dirs.dirs as xdg-user-dir reads it (key "XDG_MUSIC_DIR"
// and the like): the line of the file, whose value is "$HOME/..." or an
// absolute path, else the environment variable. Unset, or set to the home
// folder itself (the user disabled it): the fallback inside the home folder.
std::string UserDirsFolder(const std::string& variable, const char* fallback)
{
    const std::string home = HomeFolder();
    std::string value;
    std::ifstream dirs(XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        const std::string key = variable + "=";
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.compare(i, key.size(), key) != 0)
            continue;
        value = line.substr(i + key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
    }
    if (value.empty())
        if (const char* env = getenv(variable.c_str()))
            value = env;
    if (value.rfind("$HOME", 0) == 0)
        value = home + value.substr(5);
    if (value.empty() || value[0] != '/' || Clean(value) == home)
        return home.empty() ? std::string() : home + "/" + fallback;
    return Clean(value);
}

// The folder of the binary or shared object this code is linked into.
std::string BinaryFolder()
{
    Dl_info info{};
    std::string file;
    if (dladdr(reinterpret_cast<void*>(&BinaryFolder), &info) && info.dli_fname && info.dli_fname[0])
        file = info.dli_fname;
    char resolved[PATH_MAX];
    if (file.empty() || !realpath(file.c_str(), resolved)) {
        const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0)
            return std::string();
        resolved[n] = 0;
    }
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : (slash == 0 ? "/" : path.substr(0, slash));
}

// Makes every missing level of an absolute path, each with the given mode.
OSErr MakeFolders(const std::string& path, mode_t mode)
{
    if (path.empty() || path[0] != '/')
        return paramErr;
    size_t pos = 1;
    for (;;) {
        const size_t next = path.find('/', pos);
        const std::string level = path.substr(0, next);
        if (!IsDirectory(level)) {
            if (mkdir(level.c_str(), mode) != 0 && errno != EEXIST)
                return OSErr(FSStatusFromErrno(errno));
            if (!IsDirectory(level))
                return dupFNErr;  // a file stands where the folder should be
        }
        if (next == std::string::npos)
            return noErr;
        pos = next + 1;
    }
}

// A temporary folder is ours alone: a real folder (no link), owned by us, and
// writable by nobody else.
bool PrivateFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

struct FolderRow {
    SInt16 domain;  // 0: any domain
    OSType type;
    // Fills the path; answers false when the folder has no place here.
    bool (*locate)(std::string& path);
    bool creatable;
    mode_t mode;
    bool privateCheck;
};

bool UserSupport(std::string& p) { p = XdgFolder("XDG_DATA_HOME", ".local/share"); return !p.empty(); }
bool UserLibrary(std::string& p)
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    p = state.empty() ? state : state + "/" + kMakerFolderName;
    return !p.empty();
}
bool UserPreferences(std::string& p) { p = XdgFolder("XDG_CONFIG_HOME", ".config"); return !p.empty(); }
bool AnyUserPreferences(std::string& p)
{
    const char* dirs = getenv("XDG_CONFIG_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
    p = !first.empty() && first[0] == '/' ? Clean(first) : std::string("/etc/xdg");
    return true;
}
bool Music(std::string& p) { p = UserDirsFolder("XDG_MUSIC_DIR", "Music"); return !p.empty(); }
bool Documents(std::string& p) { p = UserDirsFolder("XDG_DOCUMENTS_DIR", "Documents"); return !p.empty(); }
bool Desktop(std::string& p) { p = UserDirsFolder("XDG_DESKTOP_DIR", "Desktop"); return !p.empty(); }
bool Home(std::string& p) { p = HomeFolder(); return !p.empty(); }
bool LocalLibrary(std::string& p)
{
    const char* dirs = getenv("XDG_DATA_DIRS");
    std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
    p = !first.empty() && first[0] == '/' ? Clean(first) : std::string("/usr/local/share");
    return true;
}
bool Applications(std::string& p) { p = "/opt"; return true; }
bool Resources(std::string& p)
{
    const char* env = getenv("CORVANE_RESOURCES");
    if (env && env[0] == '/') {
        p = Clean(env);
        return true;
    }
    const std::string bin = BinaryFolder();
    p = bin.empty() ? bin : Clean(bin + "/resources");
    return !p.empty();
}
bool Temporary(std::string& p)
{
    // A temporary folder's path is made with room for a file name after it:
    // a temporary file is made at every synth build from a text, and its
    // path is then one allocation.
    constexpr size_t kFileRoom = 32;
    constexpr std::string_view kRuntimeName = "/corvane";
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder = Clean(runtime, kRuntimeName.size() + kFileRoom);
        if (PrivateFolder(folder)) {
            folder += kRuntimeName;
            p = std::move(folder);
            return true;
        }
    }
    constexpr std::string_view kCacheName = "/tmp";
    const size_t makerRoom = 1 + std::strlen(kMakerFolderName) + kCacheName.size();
    std::string cache = XdgFolder("XDG_CACHE_HOME", ".cache", makerRoom + kFileRoom);
    if (!cache.empty()) {
        cache += '/';
        cache += kMakerFolderName;
        cache += kCacheName;
    }
    p = std::move(cache);
    return !p.empty();
}

const FolderRow kFolders[] = {
    {kUserDomain, kApplicationSupportFolderType, UserSupport, true, 0755, false},
    {kUserDomain, kDomainLibraryFolderType, UserLibrary, true, 0755, false},
    {kUserDomain, kPreferencesFolderType, UserPreferences, true, 0700, false},
    {kLocalDomain, kPreferencesFolderType, AnyUserPreferences, false, 0, false},
    {kUserDomain, kMusicDocumentsFolderType, Music, true, 0755, false},
    {kLocalDomain, kInstalledResourcesFolderType, Resources, false, 0, false},
    {kUserDomain, kCurrentUserFolderType, Home, false, 0, false},
    {kUserDomain, kDocumentsFolderType, Documents, true, 0755, false},
    {kUserDomain, kDesktopFolderType, Desktop, true, 0755, false},
    {kLocalDomain, kDomainLibraryFolderType, LocalLibrary, false, 0, false},
    {kLocalDomain, kApplicationsFolderType, Applications, false, 0, false},
    {0, kTemporaryFolderType, Temporary, true, 0700, true},
};

}  // namespace



OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize)
{
    if (!ref || !path || ref->path.empty())
        return paramErr;
    struct stat st;
    if (stat(ref->path.c_str(), &st) != 0)
        return OSErr(FSStatusFromErrno(errno));
    if (ref->path.size() + 1 > maxPathSize)
        return paramErr;
    memcpy(path, ref->path.c_str(), ref->path.size() + 1);
    return noErr;
}




OSErr FSCreateFolderChild(const FSRef* parent, const std::string& name, FSRef* child)
{
    if (!parent || !child || parent->path.empty())
        return paramErr;
    if (!FSIsSingleComponent(name))
        return paramErr;
    const std::string p = (parent->path == "/" ? "" : parent->path) + "/" + name;
    if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST)
        return OSErr(FSStatusFromErrno(errno));
    if (!IsDirectory(p))
        return dupFNErr;
    return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(p.c_str()), child, nullptr));
}

OSErr FSFindFolderPath(SInt16 domain, OSType folderType, Boolean createFolder, std::string* path)
{
    if (!path)
        return paramErr;
    for (const FolderRow& row : kFolders) {
        if (row.type != folderType || (row.domain != 0 && row.domain != domain))
            continue;
        if (!row.locate(*path))
            return fnfErr;
        if (!IsDirectory(*path)) {
            if (!createFolder || !row.creatable)
                return fnfErr;
            if (const OSErr err = MakeFolders(*path, row.mode); err != noErr)
                return err;
        }
        if (row.privateCheck && !PrivateFolder(*path)) {
            // Tighten a folder of our own that was made too open; never touch another's.
            struct stat st;
            if (createFolder && lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
                chmod(path->c_str(), 0700);
            if (!PrivateFolder(*path))
                return afpAccessDenied;
        }
        return noErr;
    }
    return fnfErr;
}

OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, FSRef* found)
{
    if (!found)
        return paramErr;
    std::string path;
    if (const OSErr err = FSFindFolderPath(domain, folderType, createFolder, &path); err != noErr)
        return err;
    return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), found, nullptr));
}
