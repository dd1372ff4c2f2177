// Alias records holding a tagged path.
#include "platform/alias_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {
// These four bytes carry no terminator, so every copy and comparison against them passes the
// length 4 explicitly.
const UInt8 kTag[4] = {'a', 'l', 'i', 's'};
}

OSErr FSNewAlias(const FSRef*, const FSRef* target, AliasHandle* alias)
{
    // An empty path is refused here because FSResolveAliasWithMountFlags rejects a record with
    // nothing after its tag.
    if (!target || !alias || target->path.empty())
        return paramErr;
    // Sized up front so that both copies fit: "/tmp" gives 4 + 4 = 8 bytes. The path is stored
    // without a terminator; its length is the record's size minus 4.
    auto* record = new AliasRecord(4 + target->path.size());
    memcpy(record->data(), kTag, 4);
    memcpy(record->data() + 4, target->path.data(), target->path.size());
    *alias = record;
    return noErr;
}

void DisposeAlias(AliasHandle alias) { delete alias; }

OSErr FSResolveAliasWithMountFlags(const FSRef*, AliasHandle alias, FSRef* target, Boolean* wasChanged, UInt32)
{
    // Written before the checks, so the caller reads false even when the call fails.
    if (wasChanged)
        *wasChanged = false;
    // The size test must come before memcmp, which would otherwise read past a short record. Five
    // bytes is the minimum: the tag and one byte of path.
    if (!alias || !target || alias->size() < 5 || memcmp(alias->data(), kTag, 4) != 0)
        return paramErr;
    const std::string path(alias->begin() + 4, alias->end());
    // A zero byte would cut the path short at c_str() and resolve a different item than the record
    // holds.
    if (path.find('\0') != std::string::npos)
        return paramErr;
    return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), target, nullptr));
}

namespace {

std::string SpecPath(const FSSpec& spec)
{
    // The root already ends in a slash, so "/" and "etc" give "/etc" rather than "//etc".
    return spec.parent.path == "/" ? "/" + spec.name : spec.parent.path + "/" + spec.name;
}

OSErr IsLink(const std::string& path, Boolean* aliasFileFlag, Boolean* folderFlag)
{
    // lstat looks at the link itself, so a link to a folder sets aliasFileFlag and clears
    // folderFlag. Either flag may be null, and neither is written on failure.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return OSErr(FSStatusFromErrno(errno));
    if (aliasFileFlag)
        *aliasFileFlag = S_ISLNK(info.st_mode);
    if (folderFlag)
        *folderFlag = S_ISDIR(info.st_mode);
    return noErr;
}

// The target of the link at path: the final one (realpath) or the link's own
// (one readlink, taken against the link's folder).
OSErr LinkTarget(const std::string& path, bool chains, std::string& target, Boolean* isFolder)
{
    try {
        if (chains) {
            FSRef ref;
            if (const OSStatus s = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr); s != noErr)
                return OSErr(s);
            target = ref.path;
        } else {
            std::string buffer(4096, '\0');
            const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
            // readlink reports a length and adds no terminator. A result that fills all 4096 bytes
            // may have been truncated, so it counts as an error.
            if (n < 0 || size_t(n) >= buffer.size())
                return n < 0 ? OSErr(FSStatusFromErrno(errno)) : OSErr(paramErr);
            buffer.resize(size_t(n));
            // A relative target is joined to the link's folder: "/a/b/link" pointing to "../c"
            // becomes "/a/b/../c". The dots are left in place for the file system to follow.
            if (buffer.empty() || buffer[0] != '/') {
                const size_t slash = path.rfind('/');
                buffer = (slash == 0 ? std::string("/") : path.substr(0, slash + 1)) + buffer;
            }
            struct stat info;
            if (stat(buffer.c_str(), &info) != 0)
                return OSErr(FSStatusFromErrno(errno));
            target = buffer;
        }
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    // stat follows links, so isFolder describes the final item even when target, after a single
    // hop, is itself another link.
    struct stat info;
    if (stat(target.c_str(), &info) != 0)
        return OSErr(FSStatusFromErrno(errno));
    if (isFolder)
        *isFolder = S_ISDIR(info.st_mode);
    return noErr;
}

}  // namespace

OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag)
{
    if (!fileRef || fileRef->path.empty())
        return paramErr;
    return IsLink(fileRef->path, aliasFileFlag, folderFlag);
}

OSErr IsAliasFile(const FSSpec* spec, Boolean* aliasFileFlag, Boolean* folderFlag)
{
    if (!spec || spec->parent.path.empty() || !FSIsSingleComponent(spec->name))
        return paramErr;
    return IsLink(SpecPath(*spec), aliasFileFlag, folderFlag);
}

OSErr FSResolveAliasFileWithMountFlags(FSRef* ref, Boolean chains, Boolean* targetIsFolder, Boolean* wasAliased,
                                       unsigned long)
{
    if (!ref || ref->path.empty())
        return paramErr;
    Boolean link = false, folder = false;
    if (const OSErr e = IsLink(ref->path, &link, &folder); e != noErr)
        return e;
    // Set before the target is looked up, so a broken link still reports true alongside the error.
    if (wasAliased)
        *wasAliased = link;
    if (!link) {
        if (targetIsFolder)
            *targetIsFolder = folder;
        return noErr;
    }
    std::string target;
    if (const OSErr e = LinkTarget(ref->path, chains, target, targetIsFolder); e != noErr)
        return e;
    // Assigned only once the target is known to exist; on failure ref keeps the link's own path.
    ref->path = target;
    return noErr;
}

OSErr ResolveAliasFileWithMountFlags(FSSpec* spec, Boolean chains, Boolean* targetIsFolder, Boolean* wasAliased,
                                     unsigned long)
{
    if (!spec || spec->parent.path.empty() || !FSIsSingleComponent(spec->name))
        return paramErr;
    const std::string path = SpecPath(*spec);
    Boolean link = false, folder = false;
    if (const OSErr e = IsLink(path, &link, &folder); e != noErr)
        return e;
    if (wasAliased)
        *wasAliased = link;
    if (!link) {
        if (targetIsFolder)
            *targetIsFolder = folder;
        return noErr;
    }
    std::string target;
    if (const OSErr e = LinkTarget(path, chains, target, targetIsFolder); e != noErr)
        return e;
    // Splits the target at its last slash: "/usr/lib" becomes parent "/usr" and name "lib", while
    // "/tmp" has its slash at 0 and gets parent "/".
    const size_t slash = target.rfind('/');
    if (target == "/" || slash == std::string::npos)
        return paramErr;  // the root has no folder to name it in
    spec->parent.path = slash == 0 ? "/" : target.substr(0, slash);
    spec->name = target.substr(slash + 1);
    return noErr;
}
