// Launch Services and Internet Config stand-ins: item information, extension
// lookup, and opening files, folders and URLs in the user's applications.
// Opening runs xdg-open through posix_spawn with an argument vector, never a
// shell; tests inject a fake backend (or put a fake xdg-open first on PATH).
#pragma once
#include "platform/file_manager.h"

#include <climits>
#include <string>

// How an item is opened. The default backend spawns "xdg-open TARGET" (found
// on PATH), waits up to a few seconds for its answer (exit status 0 is
// success) and lets it go on running beyond that.
class LaunchBackend {
public:
    virtual ~LaunchBackend() = default;
    // Any thread. target is an absolute path or a URL, already checked.
    virtual OSStatus Open(const std::string& target) = 0;
};
// Any thread. Installs a backend (not owned; null restores xdg-open) and
// answers the previous one.
LaunchBackend* LSSetLaunchBackend(LaunchBackend* backend);

enum : OSStatus {
    kLSApplicationNotFoundErr = -10814,
    kLSLaunchInProgressErr = -10818,
    kLSUnknownErr = -10810,
    icPrefNotFoundErr = -666,
};

// Opens the item in its default application. paramErr for null, fnfErr when it is gone.
OSStatus LSOpenFSRef(const FSRef* item, FSRef* launchedApp);

typedef UInt32 LSRequestedInfo;
constexpr LSRequestedInfo kLSRequestExtension = 0x01;
constexpr LSRequestedInfo kLSRequestTypeCreator = 0x02;
constexpr LSRequestedInfo kLSRequestBasicFlagsOnly = 0x04;
typedef UInt32 LSItemInfoFlags;
constexpr LSItemInfoFlags kLSItemInfoIsPlainFile = 0x01;
constexpr LSItemInfoFlags kLSItemInfoIsPackage = 0x02;
constexpr LSItemInfoFlags kLSItemInfoIsContainer = 0x08;
constexpr LSItemInfoFlags kLSItemInfoIsSymlink = 0x20;
constexpr LSItemInfoFlags kLSItemInfoIsInvisible = 0x40;

struct LSItemInfoRecord {
    LSItemInfoFlags flags;
    OSType filetype;  // always 0 here: the platform keeps no type codes
    OSType creator;   // always 0 here
    std::string extension;  // without its dot; empty when the name has none
};
// Flags (invisible: the name starts with '.'; folders are containers, never
// packages) and the extension of an item.
OSStatus LSCopyItemInfoForRef(const FSRef* item, LSRequestedInfo which, LSItemInfoRecord* info);

constexpr size_t kLSInvalidExtensionIndex = ULONG_MAX;
// Where the extension of a file name starts (the index after its last '.'),
// or kLSInvalidExtensionIndex when it has none (no '.', a leading '.' only, or
// nothing after the '.').
OSStatus LSGetExtensionInfo(const std::string& name, size_t* extensionStart);

// Internet Config: an instance bound to the application's creator code.
struct OpaqueICInstance;
typedef OpaqueICInstance* ICInstance;
OSStatus ICStart(ICInstance* instance, OSType creator);
OSStatus ICStop(ICInstance instance);
// Opens the URL data[selStart, selEnd) in the user's browser (hint ignored).
// paramErr for text that is not a URL: it must start with a scheme (a letter,
// then letters, digits, '+', '-' or '.', then ':') and hold no control characters.
OSStatus ICLaunchURL(ICInstance instance, const char* hint, const char* data, long length, long* selStart,
                     long* selEnd);
