// File URLs over absolute POSIX paths.
#include "platform/cf_url.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

CFURLRef MakeUrl(std::string&& path, bool directory)
{
    __CFURL* url = new (std::nothrow) __CFURL;
    if (url) {
        url->path = std::move(path);
        url->directory = directory;
    }
    return url;
}

}  // namespace

bool __CFURL::Equals(const __CFType* other) const
{
    const __CFURL* o = static_cast<const __CFURL*>(other);
    return path == o->path && directory == o->directory;
}

CFTypeID CFURLGetTypeID() { return kCFTypeIDURL; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    std::string path;
    if (pathStyle != kCFURLPOSIXPathStyle || !CFStringCopyUtf8(filePath, path) || path.empty() ||
        path.find('\0') != std::string::npos)
        return nullptr;
    try {
        if (path[0] != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd))
                return nullptr;
            path = std::string(cwd) + (std::strcmp(cwd, "/") == 0 ? "" : "/") + path;
        }
        return MakeUrl(StripTrailingSlashes(std::move(path)), isDirectory);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle)
{
    if (!url || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url->path.data()), CFIndex(url->path.size()),
                                   kCFStringEncodingUTF8, false);
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* ref)
{
    if (!ref || ref->path.empty())
        return nullptr;
    struct stat info;
    if (stat(ref->path.c_str(), &info) != 0)
        return nullptr;
    try {
        return MakeUrl(std::string(ref->path), S_ISDIR(info.st_mode));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref)
{
    if (!url || !ref)
        return false;
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(url->path.c_str()), ref, nullptr) == noErr;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
    std::string component;
    if (!url || !CFStringCopyUtf8(pathComponent, component) || component.find('\0') != std::string::npos)
        return nullptr;
    try {
        std::string path = url->path == "/" ? "/" + component : url->path + "/" + component;
        return MakeUrl(StripTrailingSlashes(std::move(path)), isDirectory);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Boolean CFURLHasDirectoryPath(CFURLRef url)
{
    return url && url->directory;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    if (!url || !buffer || maxBufLen <= 0 || url->path.size() + 1 > size_t(maxBufLen))
        return false;
    std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
    return true;
}
