// Launch Services over xdg-open.
#include "platform/launch_services.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Hands files, folders and URLs to the desktop's opener and answers questions about items on disk.
// LSOpenFSRef and ICLaunchURL check their input, then pass a path or URL to the backend that
// gBackend points at, which is the xdg-open one until LSSetLaunchBackend swaps it. The item
// information calls work from the file system and the name alone and never touch the backend.
// ICStart makes the instance that ICLaunchURL requires but only tests for null, and ICStop frees
// it.
extern char** environ;

namespace {

class XdgOpen : public LaunchBackend {
public:
    OSStatus Open(const std::string& target) override
    {
        // An argument starting with '-' would read as an option.
        if (target.empty() || target[0] == '-')
            return paramErr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawnp returns the error number itself, so rc is compared here and not errno.
        if (rc != 0)
            return rc == ENOENT ? kLSApplicationNotFoundErr : kLSUnknownErr;
        // Most xdg-open backends answer at once; a few wait for the application.
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(5);
        for (;;) {
            int status = 0;
            // With WNOHANG the answer is 0 while the child still runs, so the loop looks again
            // every 5 ms until the deadline.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OSStatus(noErr) : OSStatus(kLSUnknownErr);
            if (done < 0 && errno != EINTR)
                return kLSUnknownErr;
            if (steady_clock::now() >= deadline) {
                // The pid is captured by value because this frame is gone by the time the thread's
                // wait ends; without that wait the ended child would stay a zombie.
                std::thread([pid] { int s; waitpid(pid, &s, 0); }).detach();  // reap it when it ends
                return noErr;  // still running: the application is being started
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
};

XdgOpen gXdgOpen;
std::atomic<LaunchBackend*> gBackend{&gXdgOpen};

struct InstanceRecord {
    OSType creator;
};

// The scan stops at the first character that cannot belong to a scheme, and that must be the
// colon: "mailto:x" stops at index 6 and passes, "/a:b" fails on its first character.
bool IsUrl(const std::string& s)
{
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return false;
    size_t i = 1;
    while (i < s.size() && (isalnum(UInt8(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    if (i >= s.size() || s[i] != ':')
        return false;
    for (char c : s)
        if (UInt8(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

}  // namespace

// The exchange is atomic, but an Open already running on the previous backend goes on, so its
// owner must keep it alive until then.
LaunchBackend* LSSetLaunchBackend(LaunchBackend* backend)
{
    return gBackend.exchange(backend ? backend : &gXdgOpen);
}

OSStatus LSOpenFSRef(const FSRef* item, FSRef*)
{
    if (!item || item->path.empty() || item->path[0] != '/')
        return paramErr;
    struct stat st;
    if (stat(item->path.c_str(), &st) != 0)
        return fnfErr;
    return gBackend.load()->Open(item->path);
}

OSStatus LSCopyItemInfoForRef(const FSRef* item, LSRequestedInfo which, LSItemInfoRecord* info)
{
    if (!item || !info || item->path.empty())
        return paramErr;
    struct stat st;
    if (lstat(item->path.c_str(), &st) != 0)
        return OSStatus(FSStatusFromErrno(errno));
    const bool link = S_ISLNK(st.st_mode);
    // The second stat overwrites st with the link's target, so a link to a folder gets 0x08 and
    // 0x20, together 0x28. A link whose target is missing ends in an error.
    if (link && stat(item->path.c_str(), &st) != 0)
        return OSStatus(FSStatusFromErrno(errno));
    const std::string name = item->path.substr(item->path.rfind('/') + 1);
    *info = LSItemInfoRecord{0, 0, 0, std::string()};
    if (which & (kLSRequestBasicFlagsOnly | kLSRequestTypeCreator)) {
        info->flags |= S_ISDIR(st.st_mode) ? kLSItemInfoIsContainer : kLSItemInfoIsPlainFile;
        if (link)
            info->flags |= kLSItemInfoIsSymlink;
        if (!name.empty() && name[0] == '.')
            info->flags |= kLSItemInfoIsInvisible;
    }
    if (which & kLSRequestExtension) {
        size_t start = kLSInvalidExtensionIndex;
        LSGetExtensionInfo(name, &start);
        if (start != kLSInvalidExtensionIndex)
            info->extension = name.substr(start);
    }
    return noErr;
}

OSStatus LSGetExtensionInfo(const std::string& name, size_t* extensionStart)
{
    if (!extensionStart)
        return paramErr;
    // "a.tar.gz" has its last dot at 5 and answers 6, the start of "gz".
    const size_t dot = name.rfind('.');
    *extensionStart = dot == std::string::npos || dot == 0 || dot + 1 >= name.size() ? kLSInvalidExtensionIndex : dot + 1;
    return noErr;
}

OSStatus ICStart(ICInstance* instance, OSType creator)
{
    if (!instance)
        return paramErr;
    *instance = reinterpret_cast<ICInstance>(new InstanceRecord{creator});
    return noErr;
}

OSStatus ICStop(ICInstance instance)
{
    delete reinterpret_cast<InstanceRecord*>(instance);
    return noErr;
}

OSStatus ICLaunchURL(ICInstance instance, const char*, const char* data, long length, long* selStart, long* selEnd)
{
    // Together these tests give 0 <= start <= end <= length, so the copy below stays inside data.
    // An empty range passes here and is refused by IsUrl.
    if (!instance || !data || !selStart || !selEnd || *selStart < 0 || *selEnd > length || *selStart > *selEnd)
        return paramErr;
    const std::string url(data + *selStart, data + *selEnd);
    if (!IsUrl(url))
        return paramErr;
    return gBackend.load()->Open(url);
}
