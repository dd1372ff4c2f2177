// File Manager references as canonical POSIX paths.
#include "platform/file_manager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>
#include <memory>
#include <new>

namespace {

// Canonical path of an existing item, or the File Manager status.
OSStatus Canonical(const std::string& path, std::string& out)
{
    // realpath would report an empty string as ENOENT, which maps to fnfErr; this test makes it
    // paramErr instead.
    if (path.empty())
        return paramErr;
    // With a null buffer realpath allocates the result itself, hence the free deleter. It fails
    // when the item does not exist, so this call is also the existence check.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return FSStatusFromErrno(errno);
    try {
        out = resolved.get();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

// Expects a canonical path: "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The root already ends in a slash, so "/" and "a" make "/a", not "//a". The name is not checked
// here; callers run FSIsSingleComponent first.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// A zero byte is refused because Canonical passes the path on as a C string, which would end there
// and name a different item from the one checked.
bool FSIsSingleComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

OSStatus FSStatusFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    // ENOTDIR means a plain file stands where the path needs a folder, so the item cannot exist
    // either.
    case ENOTDIR: return fnfErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case ENOMEM: return memFullErr;
    case ENAMETOOLONG:
    case EINVAL: return paramErr;
    default: return ioErr;
    }
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef)
{
    if (!ref || ref->path.empty())
        return paramErr;
    struct stat info;
    // Runs whatever the caller asked for, so an item that has gone is reported even when no output
    // is wanted.
    if (stat(ref->path.c_str(), &info) != 0)
        return OSErr(FSStatusFromErrno(errno));
    if (catalogInfo && (whichInfo & kFSCatInfoNodeFlags))
        catalogInfo->nodeFlags = S_ISDIR(info.st_mode) ? kFSNodeIsDirectoryMask : 0;
    try {
        const std::string parent = ParentOf(ref->path);
        // For the root, the text after the last slash would be empty, so "/" itself serves as the
        // name.
        const std::string name = ref->path == "/" ? "/" : ref->path.substr(ref->path.rfind('/') + 1);
        if (outName) {
            CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(name.data()),
                                                    CFIndex(name.size()), kCFStringEncodingUTF8, false);
            const CFIndex length = CFStringGetLength(s);
            if (!s || length > 255) {
                CFRelease(s);
                return paramErr;  // a name not in UTF-8, or too long for an HFS name
            }
            CFStringGetCharacters(s, CFRangeMake(0, length), outName->unicode);
            outName->length = UInt16(length);
            CFRelease(s);
        }
        // Reached only once the name has converted, so a refused name leaves fsSpec and parentRef
        // untouched, though nodeFlags may already be set.
        if (fsSpec) {
            fsSpec->parent.path = parent;
            fsSpec->name = name;
        }
        if (parentRef)
            parentRef->path = parent;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, TextEncoding,
                         FSRef* newRef)
{
    if (!parentRef || parentRef->path.empty() || !newRef || nameLength > 255 || (nameLength && !name))
        return paramErr;
    CFStringRef s = CFStringCreateWithCharacters(nullptr, name, CFIndex(nameLength));
    std::string utf8;
    const bool ok = CFStringCopyUtf8(s, utf8);
    CFRelease(s);
    // The test is made on the UTF-8 form, since that is what gets joined to the folder path.
    if (!ok || !FSIsSingleComponent(utf8))
        return paramErr;
    std::string path;
    try {
        path = JoinPath(parentRef->path, utf8);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    // When the name is a symbolic link, newRef receives the target's path, so its last component
    // can differ from the name passed in.
    return OSErr(Canonical(path, newRef->path));
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory)
{
    if (!path || !ref)
        return paramErr;
    const OSStatus status = Canonical(reinterpret_cast<const char*>(path), ref->path);
    // isDirectory is written only on success; if the item vanishes before this stat, it becomes
    // false.
    if (status == noErr && isDirectory) {
        struct stat info;
        *isDirectory = stat(ref->path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return status;
}

OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* newRef)
{
    if (!spec || !newRef || spec->parent.path.empty() || !FSIsSingleComponent(spec->name))
        return paramErr;
    struct stat info;
    // Checking the folder first separates a missing folder (dirNFErr) from a missing item, which
    // Canonical reports as fnfErr.
    if (stat(spec->parent.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return dirNFErr;
    try {
        return OSErr(Canonical(JoinPath(spec->parent.path, spec->name), newRef->path));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

namespace {

// Directory ids of this process: index + first id = folder path.
constexpr UInt32 kRootDirID = 2;
// The inverse of DirPaths: the folder with id n sits at index n - kRootDirID there, so the two
// must grow together and entries must never be removed or reordered.
std::map<std::string, UInt32>& DirIDs()
{
    static std::map<std::string, UInt32> ids{{"/", kRootDirID}};
    return ids;
}
std::vector<std::string>& DirPaths()
{
    static std::vector<std::string> paths{"/"};
    return paths;
}

}  // namespace

OSErr FSSpecToRecord(const FSSpec& spec, UInt8 record[kFSSpecRecordSize])
{
    if (!record || spec.parent.path.empty() || spec.name.size() > 63 || !FSIsSingleComponent(spec.name))
        return paramErr;
    UInt32 id = 0;
    try {
        // emplace keeps an existing entry, so a known folder keeps its id. The new id is taken
        // from the size before the push: with only the root stored, the next folder gets 2 + 1 = 3
        // and lands at index 1.
        auto [it, added] = DirIDs().emplace(spec.parent.path, kRootDirID + UInt32(DirPaths().size()));
        if (added)
            DirPaths().push_back(spec.parent.path);
        id = it->second;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    std::memset(record, 0, kFSSpecRecordSize);
    record[0] = 0xFF;  // volume -1
    record[1] = 0xFF;
    // Most significant byte first: id 258 is stored as 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i)
        record[2 + i] = UInt8(id >> (24 - 8 * i));
    record[6] = UInt8(spec.name.size());
    // The name starts after the length byte at offset 6; at its 63-byte limit it ends exactly at
    // the record's end, 7 + 63 = 70.
    std::memcpy(record + 7, spec.name.data(), spec.name.size());
    return noErr;
}

OSErr FSSpecFromRecord(const UInt8 record[kFSSpecRecordSize], FSSpec* spec)
{
    if (!record || !spec || record[0] != 0xFF || record[1] != 0xFF || record[6] > 63)
        return paramErr;
    UInt32 id = 0;
    for (int i = 0; i < 4; ++i)
        id = (id << 8) | record[2 + i];
    // With two paths stored, ids 2 and 3 resolve and 4 gives dirNFErr.
    if (id < kRootDirID || id - kRootDirID >= DirPaths().size())
        return dirNFErr;
    // Built with the explicit length, so a zero byte inside the name is kept and refused below
    // instead of cutting the name short.
    const std::string name(reinterpret_cast<const char*>(record + 7), record[6]);
    if (!FSIsSingleComponent(name))
        return paramErr;
    try {
        spec->parent.path = DirPaths()[id - kRootDirID];
        spec->name = name;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}
