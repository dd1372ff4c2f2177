// Paths, file references and HFS names, through Core Foundation URLs.
#include "framework/kyt_fs_refs.h"

#include <new>

#include "framework/kyt_text_utils.h"
#include "platform/cf_url.h"

namespace {

// Releases a CF object at scope exit.
struct CFHolder {
    CFTypeRef ref;
    explicit CFHolder(CFTypeRef r) : ref(r) {}
    ~CFHolder() { CFRelease(ref); }
    // A copy would release the same reference a second time.
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
};

// The POSIX path of url as UTF-8.
OSStatus UrlToPath(CFURLRef url, std::string& path)
{
    CFStringRef s = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFHolder hold(s);
    if (!s)
        return paramErr;
    return KytCFStringToString(s, kCFStringEncodingUTF8, path);
}

}  // namespace

// Goes from string to CF string to URL to FSRef, and any step that fails gives the same paramErr.
OSStatus KytPathToFSRef(const std::string& path, FSRef* ref)
{
    if (!ref)
        return paramErr;
    CFStringRef s = KytCreateCFStringUtf8(path);
    CFHolder holdString(s);
    if (!s)
        return paramErr;
    // The false says "not a folder" only to the URL; CFURLGetFSRef then looks the item up on disk,
    // so a folder path works too and a missing item fails.
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
    CFHolder holdUrl(url);
    if (!url || !CFURLGetFSRef(url, ref))
        return paramErr;
    return noErr;
}

OSStatus KytFSRefToPath(const FSRef& ref, std::string& path)
{
    // The catalog is asked before the URL is made: it gives the exact error for an item that has
    // gone, and the flag that tells a folder below.
    FSCatalogInfo info;
    const OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
    if (err != noErr)
        return err;
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    CFHolder hold(url);
    if (!url)
        return paramErr;
    // Built in a local and swapped in at the end, so path keeps its old value on every failure.
    std::string result;
    const OSStatus status = UrlToPath(url, result);
    if (status != noErr)
        return status;
    try {
        // The root's path is already "/", hence the test of the last character.
        if ((info.nodeFlags & kFSNodeIsDirectoryMask) && !result.empty() && result.back() != '/')
            result += '/';
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    path.swap(result);
    return noErr;
}

OSStatus KytFSSpecToPath(const FSSpec& spec, std::string& path)
{
    FSRef ref;
    const OSErr err = FSpMakeFSRef(&spec, &ref);
    if (err == noErr)
        return KytFSRefToPath(ref, path);
    if (err != fnfErr)
        return err;
    // Only the item is missing: its path is still wanted (a file about to be made).
    std::string folder;
    const OSStatus status = KytFSRefToPath(spec.parent, folder);
    if (status != noErr)
        return status;
    try {
        // folder already ends in '/', added by KytFSRefToPath: "/a/b/" and "new.wav" give
        // "/a/b/new.wav".
        path = folder + spec.name;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    // Still the error, although path is set: a caller about to make the file must accept fnfErr as
    // a usable answer.
    return fnfErr;
}

OSStatus KytGetChildPath(const FSRef& folder, const HFSUniStr255& name, std::string& path)
{
    // Checked before anything reads name.unicode, which has room for 255 units.
    if (name.length > 255)
        return paramErr;
    CFStringRef s = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
    CFHolder holdName(s);
    std::string utf8;
    if (!s || !CFStringCopyUtf8(s, utf8) || !FSIsSingleComponent(utf8))
        return paramErr;  // a name must not lead out of its folder

    FSRef child;
    // An existing item takes its path from its own reference, which gives a folder its '/';
    // otherwise the path is composed from the folder's URL and carries no '/'.
    if (FSMakeFSRefUnicode(&folder, name.length, name.unicode, GetApplicationTextEncoding(), &child) == noErr)
        return KytFSRefToPath(child, path);

    CFURLRef url = CFURLCreateFromFSRef(nullptr, &folder);
    CFHolder holdUrl(url);
    if (!url)
        return paramErr;
    CFURLRef childUrl = CFURLCreateCopyAppendingPathComponent(nullptr, url, s, false);
    CFHolder holdChild(childUrl);
    if (!childUrl)
        return paramErr;
    std::string result;
    const OSStatus status = UrlToPath(childUrl, result);
    if (status == noErr)
        path.swap(result);
    return status;
}

OSStatus KytCFStringToHFSName(CFStringRef str, HFSUniStr255* name)
{
    const CFIndex length = CFStringGetLength(str);
    if (!str || !name || length > 255)
        return paramErr;
    // Copies the units without a terminator; name->length alone marks the end.
    CFStringGetCharacters(str, CFRangeMake(0, length), name->unicode);
    name->length = UInt16(length);
    return noErr;
}

OSStatus KytStringToHFSName(const std::string& text, TextEncoding encoding, HFSUniStr255* name)
{
    if (!name)
        return paramErr;
    // Tested first, because a null string further down is reported as malformed text and could not
    // be told from a missing converter.
    if (CFStringGetMaximumSizeForEncoding(1, CFStringEncoding(encoding)) == 0)
        return kTextUnsupportedEncodingErr;
    // The false means that the bytes are plain text, not an external representation with a byte
    // order mark.
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                            CFStringEncoding(encoding), false);
    CFHolder hold(s);
    if (!s)
        return kTextMalformedInputErr;
    // The limit counts UTF-16 units, not bytes: 200 two-byte UTF-8 characters are 400 bytes but
    // 200 units, and fit.
    return KytCFStringToHFSName(s, name);
}
