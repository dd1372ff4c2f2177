// Property-list files of the preferences, replaced atomically.
#include "framework/kyt_plist_store.h"

#include "framework/kyt_plist.h"
#include "platform/folder_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads at most kKytPlistMaxBytes + 1 bytes; false when the file cannot be
// read. Only a regular file is read: a FIFO or a device at the path would
// block the start for ever in open() or read() (or be changed by opening
// it), so it is refused without being opened; the non-blocking open only
// closes the gap between the check and the open.
bool ReadAll(const std::string& path, std::string& out, bool& missing)
{
    missing = false;
    struct stat before {};
    if (stat(path.c_str(), &before) != 0) {
        missing = errno == ENOENT;
        return false;
    }
    if (!S_ISREG(before.st_mode))
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        out.append(buf, size_t(n));
        if (out.size() > kKytPlistMaxBytes) {
            close(fd);
            return true;  // the parser refuses it
        }
    }
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

KytPlistFileStore& KytPlistFileStore::Instance()
{
    static KytPlistFileStore store;
    return store;
}

bool KytPlistFileStore::FilePath(const std::string& applicationID, bool anyUser, bool createFolder,
                                 std::string& path)
{
    if (!FSIsSingleComponent(applicationID) || applicationID[0] == '.')
        return false;
    std::string folder;
    if (FSFindFolderPath(anyUser ? kLocalDomain : kUserDomain, kPreferencesFolderType, createFolder && !anyUser,
                         &folder) != noErr)
        return false;
    path = folder + "/" + applicationID + ".plist";
    return true;
}

bool KytPlistFileStore::Load(const std::string& applicationID, bool anyUser, CFPreferencesValues& values)
{
    values.Clear();
    std::string path, text;
    if (!FilePath(applicationID, anyUser, false, path))
        return true;  // no folder yet: nothing saved
    bool missing = false;
    if (!ReadAll(path, text, missing)) {
        if (missing)
            return true;
        if (!anyUser)
            unreadable.insert(applicationID);
        return false;
    }
    if (!KytPlistRead(text.data(), text.size(), values, nullptr)) {
        if (!anyUser)
            unreadable.insert(applicationID);
        return false;
    }
    if (!anyUser)
        unreadable.erase(applicationID);
    return true;
}

bool KytPlistFileStore::KeepAside(const std::string& path)
{
    for (int n = 0; n <= kKeptCopiesMax; ++n) {
        const std::string copy = path + ".unreadable" + (n ? "." + std::to_string(n) : std::string());
        if (link(path.c_str(), copy.c_str()) == 0)
            return true;
        if (errno == ENOENT)
            return true;  // the file went away meanwhile: nothing to keep
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool KytPlistFileStore::Save(const std::string& applicationID, const CFPreferencesValues& values)
{
    std::string path, text;
    if (!FilePath(applicationID, false, true, path) || !KytPlistWrite(values, text))
        return false;
    // A new file beside the old one, created exclusively and readable by us alone.
    const std::string folder = path.substr(0, path.rfind('/'));
    std::string temp = folder + "/." + applicationID + ".plist.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    fchmod(fd, 0600);
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(temp.c_str());
        return false;
    }
    if (unreadable.count(applicationID)) {
        // Keep the user's file that could not be read rather than overwrite
        // it, under a name no earlier kept copy has: a second linked name,
        // which link never puts over an existing file.
        if (!KeepAside(path)) {
            unlink(temp.c_str());
            return false;
        }
        unreadable.erase(applicationID);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
