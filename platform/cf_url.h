// Core Foundation file URLs, POSIX style only: a URL holds an absolute UTF-8
// path and whether it names a folder. Relative paths are taken against the
// current directory when the URL is made.
#pragma once
#include "platform/cf_string.h"
#include "platform/file_manager.h"

struct __CFURL : __CFType {
    __CFURL() : __CFType(kCFTypeIDURL) {}
    bool Equals(const __CFType* other) const override;

    std::string path;        // absolute, no trailing '/' except for the root
    bool directory = false;  // the URL names a folder
};
typedef const struct __CFURL* CFURLRef;

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0, kCFURLHFSPathStyle = 1, kCFURLWindowsPathStyle = 2 };

CFTypeID CFURLGetTypeID();
// Any thread. Null for an empty path, a style other than POSIX, or when the
// current directory is needed and cannot be read.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory);
// The path without a trailing '/' (the root stays "/"); null for other styles.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
// The URL of an existing item; null for an empty reference or a vanished item.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const FSRef* ref);
// False when the URL names no existing item.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref);
// The URL with the component appended after a '/', as given (a component with
// '/' or ".." is not checked here: callers taking outside names check them
// with FSIsSingleComponent); null for a null url or component.
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory);
Boolean CFURLHasDirectoryPath(CFURLRef url);
// The URL's bytes: "file://", the path with every byte outside letters,
// digits and - . _ ~ / as '%' and two upper-case hex digits, and a trailing
// '/' for a folder. With a null buffer, the length; -1 when the buffer is
// too small or the URL null.
CFIndex CFURLGetBytes(CFURLRef url, UInt8* buffer, CFIndex bufferLength);
// A file URL from its bytes ("file://" or "file://localhost" and an absolute
// path, percent escapes decoded; a trailing '/' names a folder). Null for any
// other scheme, a malformed escape, a path that is not UTF-8 or holds a zero
// byte, an encoding other than UTF-8, or a base URL.
CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL);
// The path as a zero-terminated byte string; false when it does not fit.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
