// File utilities over the File Manager, Launch Services and POSIX.
#include "framework/kyt_file_utils.h"

#include "platform/folder_manager.h"
#include "platform/launch_services.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Resolves paths and Apple event descriptors to File Manager references, edits file names, reads
// and creates files, and hands files and URLs to the system to open. Paths are resolved by
// FSPathMakeRef, which fails for an item that does not exist. Two variables are shared: this
// creator code, which KytLaunchUrl passes to ICStart, and the temporary-name counter, atomic so
// that threads draw different numbers.
OSType KytCreatorCode = 0;

namespace {
std::atomic<unsigned long> gTempCounter{1};  // next number for a temporary name
constexpr unsigned long kTempTries = 100000;  // a folder this full is not ours to fill
}  // namespace

// True for a folder as well as a file: whatever FSPathMakeRef can resolve counts.
bool KytFileExists(const char* path)
{
    FSRef ref;
    return path && FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &ref, nullptr) == noErr;
}

OSErr KytPathToFSSpec(const char* path, FSSpec* spec, bool* isFolder)
{
    if (!spec || !path)
        return paramErr;
    FSRef ref;
    Boolean folder = false;
    if (const OSStatus s = FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &ref, &folder); s != noErr)
        return OSErr(s);
    if (const OSErr e = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr); e != noErr)
        return e;
    // Written only on success, so after an error the caller's flag keeps its old value.
    if (isFolder)
        *isFolder = folder;
    return noErr;
}

// Tries the descriptor as an FSRef, then as an FSSpec converted to one; a descriptor of another
// type is coerced first. When both attempts fail, the error returned is the second one's.
OSErr KytDescToFSRef(FSRef* ref, const AEDesc* desc)
{
    if (!ref || !desc)
        return paramErr;
    OSErr err;
    if (desc->descriptorType == typeFSRef) {
        err = AEGetFSRef(desc, ref);
    } else {
        AEDesc coerced;
        err = AECoerceDesc(desc, typeFSRef, &coerced);
        if (err == noErr)
            err = AEGetFSRef(&coerced, ref);
    }
    if (err == noErr)
        return noErr;
    FSSpec spec;
    if (desc->descriptorType == typeFSS) {
        err = AEGetFSSpec(desc, &spec);
    } else {
        AEDesc coerced;
        err = AECoerceDesc(desc, typeFSS, &coerced);
        if (err == noErr)
            err = AEGetFSSpec(&coerced, &spec);
    }
    if (err == noErr)
        err = FSpMakeFSRef(&spec, ref);
    return err;
}

OSType KytSoundFileTypeFromExtension(const char* extension)
{
    if (!extension)
        return 0;
    // Matched exactly, dot and case included: ".wav" gives WAVE, while "wav" and ".WAV" give 0.
    static const struct {
        const char* extension;
        OSType type;
    } kTypes[] = {
        {".aif", FourCC("AIFF")}, {".aiff", FourCC("AIFF")}, {".aifc", FourCC("AIFC")},
        {".wav", FourCC("WAVE")}, {".mp3", FourCC("MPG3")},
    };
    for (const auto& t : kTypes)
        if (strcmp(extension, t.extension) == 0)
            return t.type;
    return 0;
}

int KytRemoveFile(const char* path) { return path ? remove(path) : -1; }

bool KytLaunchUrl(const char* url)
{
    if (!url)
        return false;
    ICInstance instance = nullptr;
    if (ICStart(&instance, KytCreatorCode) != noErr)
        return false;
    // ICLaunchURL takes a selection within the text and may move both ends, so they are variables
    // that start out covering the whole string.
    long start = 0, end = long(strlen(url));
    const OSStatus status = ICLaunchURL(instance, "", url, end, &start, &end);
    ICStop(instance);
    return status == noErr;
}

// "take.1.wav" gives ".wav". Without a dot the result points at the terminating zero, never null,
// so KytStripExtension can write through it unchecked.
const char* KytFindExtension(const char* name)
{
    const char* dot = strrchr(name, '.');
    return dot ? dot : name + strlen(name);
}

char* KytFindExtension(char* name) { return const_cast<char*>(KytFindExtension(static_cast<const char*>(name))); }

const char* KytFindFileName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

char* KytFindFileName(char* path) { return const_cast<char*>(KytFindFileName(static_cast<const char*>(path))); }

char* KytStripExtension(char* name)
{
    char* cut = KytFindExtension(name);
    *cut = 0;
    return cut;
}

// "Kick/Snare" followed by a tab and "1" becomes "Kick-Snare 1". Since out is cleared first, name
// must not point into it.
void KytMakeSafeFileName(const char* name, std::string& out)
{
    out.clear();
    if (!name)
        return;
    for (const char* p = name; *p; ++p) {
        // Unsigned, so that UTF-8 bytes above 0x7F are not taken for negative control codes and
        // dropped.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            out += ' ';
        else if (c < 0x20 || c == 0x7F)
            continue;
        else if (c == '/')
            out += '-';
        else
            out += char(c);
    }
}

bool KytReadTextFile(const char* path, std::string& out)
{
    FILE* f = path ? fopen(path, "r") : nullptr;
    if (!f)
        return false;
    out.clear();
    if (fseek(f, 0, SEEK_END) == 0) {
        const long size = ftell(f);
        // Only a reservation: the loop below reads to the end whatever size was found, even when
        // seeking failed.
        if (size > 0)
            out.reserve(size_t(size));
        rewind(f);
    }
    char chunk[102400];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The empty file stays on disk to keep the name taken; removing it is left to the caller.
bool KytMakeTempFilePath(std::string& out)
{
    const int fd = KytCreateTempFile(out);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The caller owns the returned descriptor; out changes only on success.
int KytCreateTempFile(std::string& out)
{
    // The folder's path, then each name tried after it, in one string.
    std::string path;
    if (FSFindFolderPath(kOnSystemDisk, kTemporaryFolderType, true, &path) != noErr)
        return -1;
    path += '/';
    const size_t folderLength = path.size();
    for (unsigned long tries = 0; tries < kTempTries; ++tries) {
        // Large enough for any counter value: 9 characters of prefix, at most 20 digits and the
        // terminator make 30.
        char name[32];
        // "%.8lu" writes what the historic "%08.8lu" wrote: at least eight digits, zero-filled.
        snprintf(name, sizeof name, "kyt_temp_%.8lu", gTempCounter.fetch_add(1));
        path.resize(folderLength);
        path += name;
        // Created here, exclusively: nobody can slip a file or a link in between.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out = std::move(path);
            return fd;
        }
        // Only a name already taken is worth another number; other errors would likely repeat for
        // each try.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool KytOpenWithDefaultApp(const char* path)
{
    FSRef ref;
    if (!path || FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &ref, nullptr) != noErr)
        return false;
    return LSOpenFSRef(&ref, nullptr) == noErr;
}
