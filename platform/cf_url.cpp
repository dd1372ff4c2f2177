// File URLs over absolute POSIX paths.
#include "platform/cf_url.h"

#include "platform/cf_url_escapes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

// Builds and reads file URL objects, each a plain path string plus a folder flag. The creators
// that take a path or URL text check it, strip trailing slashes and hand the result to MakeUrl;
// the readers give the path back as a string, raw bytes or percent-escaped text. Whether a URL
// names a folder lives in the flag and not in a slash kept on the path, so the escaped form adds
// that slash and parsing turns it back into the flag. Failures come back as null, false or -1.
std::string StripTrailingSlashes(std::string path)
{
    // The size test keeps the root: "///" shrinks to "/", and an empty string is left alone.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Stores path exactly as given, so callers strip slashes first. Null when the allocation fails.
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

// The cast does not check the type, so other must already be a URL. The same path marked once as a
// folder and once not compares unequal.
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
    // The order matters: CFStringCopyUtf8 fills path, which the two tests after it read. A zero
    // byte is refused because it would cut the path short wherever it is used through c_str().
    if (pathStyle != kCFURLPOSIXPathStyle || !CFStringCopyUtf8(filePath, path) || path.empty() ||
        path.find('\0') != std::string::npos)
        return nullptr;
    try {
        if (path[0] != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd))
                return nullptr;
            // A current directory of "/" already ends in the separator, so "a" becomes "/a" there
            // and "/home/a" under "/home". Any ".." is kept as written.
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
    // stat follows symbolic links, so a link to a folder is marked as a folder.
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
        // The root brings its own slash, which avoids "//name". An empty component leaves a
        // trailing slash that the stripping removes, giving the same path again.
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
    // The extra byte is for the terminating zero: "/tmp" needs 5. Ruling out maxBufLen <= 0 first
    // keeps the cast to size_t from wrapping.
    if (!url || !buffer || maxBufLen <= 0 || url->path.size() + 1 > size_t(maxBufLen))
        return false;
    std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
    return true;
}

namespace {

// '/' counts as unreserved here so that path separators stay readable.
bool Unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

CFIndex CFURLGetBytes(CFURLRef url, UInt8* buffer, CFIndex bufferLength)
{
    if (!url)
        return -1;
    static const char* hex = "0123456789ABCDEF";
    std::string bytes;
    try {
        bytes = "file://";
        // The bytes must be unsigned, or c >> 4 could be negative for 0x80 and above and index
        // outside hex. Byte 0xC3 becomes "%C3".
        for (unsigned char c : url->path) {
            if (Unreserved(c)) {
                bytes += char(c);
            } else {
                bytes += '%';
                bytes += hex[c >> 4];
                bytes += hex[c & 15];
            }
        }
        // The root already ends in '/', so it gets no second one.
        if (url->directory && url->path != "/")
            bytes += '/';
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!buffer)
        return CFIndex(bytes.size());
    if (bufferLength < 0 || bytes.size() > size_t(bufferLength))
        return -1;
    // No terminating zero is written; callers rely on the returned length.
    std::memcpy(buffer, bytes.data(), bytes.size());
    return CFIndex(bytes.size());
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL)
{
    if (!bytes || length <= 0 || encoding != kCFStringEncodingUTF8 || baseURL)
        return nullptr;
    try {
        std::string text(reinterpret_cast<const char*>(bytes), size_t(length));
        for (const char* prefix : {"file://localhost/", "file:///"}) {
            const size_t n = std::strlen(prefix) - 1;  // keep the path's '/'
            if (text.compare(0, n + 1, prefix) == 0) {
                text.erase(0, n);
                break;
            }
        }
        if (text.empty() || text[0] != '/')
            return nullptr;
        std::string path;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                path += text[i];
                continue;
            }
            // Both digits must lie inside the text, so a trailing "%4" fails. "%2F" gives 2 * 16 +
            // 15 = 47, which is '/'.
            const int hi = i + 2 < text.size() ? UrlHexDigitValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? UrlHexDigitValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return nullptr;
            path += char(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, since "%00" only becomes a zero byte then.
        if (path.find('\0') != std::string::npos)
            return nullptr;
        // This string exists only to validate the decoded bytes and is released at once.
        CFStringRef check = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                    CFIndex(path.size()), kCFStringEncodingUTF8, false);
        if (!check)
            return nullptr;  // not UTF-8
        CFRelease(check);
        // Must be read before the slashes are stripped. path is never empty here, as text began
        // with '/'.
        const bool directory = path.back() == '/';
        return MakeUrl(StripTrailingSlashes(std::move(path)), directory);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
