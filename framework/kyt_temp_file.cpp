#include "framework/kyt_temp_file.h"

#include "framework/kyt_file_utils.h"
#include "framework/kyt_registry.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

KytTempFile::KytTempFile(bool binary)
{
    std::string made;
    // The descriptor that made the file, exclusively, readable by the user
    // alone, in a folder only the user can write: never a name looked up
    // again. It is new and empty, so nothing is truncated: a truncation to
    // nothing makes ext4 write the file's pages out at its close (a disk
    // write and a block freed again at every synth build from a text).
    const int fd = KytCreateTempFile(made);
    if (fd < 0)
        return;
    file = fdopen(fd, binary ? "w+b" : "w+");
    if (!file) {
        close(fd);
        remove(made.c_str());
        return;
    }
    path = std::move(made);
}

KytTempFile::~KytTempFile()
{
    if (!file)
        return;
    fclose(file);
    remove(path.c_str());
}

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies source to the open file, block by block; false on any read or write error.
bool CopyBlocks(int source, int target)
{
    char block[1024];
    for (;;) {
        const ssize_t n = read(source, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(target, block, size_t(n)))
            return false;
    }
}

}  // namespace

bool copy_original_database(const char* destination)
{
    std::string why;
    return copy_original_database(destination, why);
}

bool copy_original_database(const char* destination, std::string& why)
{
    // The reason names the file and what the system said of it.
    const auto failed = [&why](const char* what, const std::string& file, int error) {
        why = std::string(what) + " " + file + (error ? std::string(": ") + std::strerror(error) : std::string());
        return false;
    };
    if (!destination || !*destination)
        return failed("no place for the library", "", 0);
    std::string source;
    try {
        if (!KytRegistry::GetResourceFilePath("OriginalDatabase", "cvl", source) || source.size() > 4095)
            return failed("cannot find the factory library", "OriginalDatabase.cvl", 0);
    } catch (OSStatus) {
        return failed("cannot find the factory library", "OriginalDatabase.cvl", 0);
    }
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed("cannot read the factory library", source, errno);
    // The copy goes to a new file beside the destination and replaces it only
    // once complete and on disk: a failed copy never leaves a torn library.
    std::string partial = std::string(destination) + ".partial-XXXXXX";
    const int out = mkostemp(partial.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        close(in);
        return failed("cannot create the library", destination, error);
    }
    errno = 0;
    bool ok = CopyBlocks(in, out) && fchmod(out, 0644) == 0 && fsync(out) == 0;
    int error = errno;
    close(in);
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(partial.c_str(), destination) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(partial.c_str());
        // A short write without errno is a full disk as far as the user can tell.
        return failed("cannot write the library", destination, error ? error : ENOSPC);
    }
    return true;
}
