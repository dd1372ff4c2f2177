// Apple Event descriptors for file items.
#include "platform/apple_events.h"

#include "platform/cf_url_escapes.h"

#include <cstring>

namespace {

// The path of a file URL ("file://" with an empty or "localhost" host), or "" when it is none.
std::string PathFromFileUrl(const std::string& url)
{
    std::string rest;
    if (url.rfind("file://localhost/", 0) == 0)
        rest = url.substr(16);
    else if (url.rfind("file:///", 0) == 0)
        rest = url.substr(7);
    else
        return std::string();
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits after the percent sign; otherwise the sign is copied as
        // it stands. "%41" gives 4 * 16 + 1 = 65, the letter A.
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && UrlHexDigitValue(rest[i + 1]) >= 0 && UrlHexDigitValue(rest[i + 2]) >= 0) {
            path += char(UrlHexDigitValue(rest[i + 1]) * 16 + UrlHexDigitValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // "%00" decodes to a zero byte, which would end the path early in C calls. The whole URL is
    // then refused through the empty result, which AECoerceDesc turns into errAECoercionFail.
    return path.find('\0') == std::string::npos ? path : std::string();
}

// Copies by length, so zero bytes survive; AEGetFSSpec relies on that to find its separator.
// Callers check d for null first.
std::string Text(const AEDesc* d) { return std::string(d->data.begin(), d->data.end()); }

}  // namespace

OSErr AECreateDesc(DescType type, const void* data, size_t size, AEDesc* result)
{
    // Null data is accepted only with size 0, which makes an empty descriptor.
    if (!result || (size && !data))
        return paramErr;
    result->descriptorType = type;
    const auto* bytes = static_cast<const UInt8*>(data);
    result->data.assign(bytes, bytes + size);
    return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc)
{
    // The descriptor is emptied rather than freed, so it can be filled again or disposed of twice.
    // Null is accepted too.
    if (desc) {
        desc->descriptorType = typeNull;
        desc->data.clear();
    }
    return noErr;
}

OSErr AECreateFSRefDesc(const FSRef& ref, AEDesc* result)
{
    return AECreateDesc(typeFSRef, ref.path.data(), ref.path.size(), result);
}

OSErr AECreateFSSpecDesc(const FSSpec& spec, AEDesc* result)
{
    // The zero byte separates parent from name, since a POSIX path cannot contain one: "/tmp" and
    // "a.txt" take 4 + 1 + 5 = 10 bytes.
    std::string bytes = spec.parent.path;
    bytes += '\0';
    bytes += spec.name;
    return AECreateDesc(typeFSS, bytes.data(), bytes.size(), result);
}

OSErr AECreateFileURLDesc(const std::string& path, AEDesc* result)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: a UTF-8 byte held in a signed char could be negative, and c >> 4
    // would then index before hex.
    for (unsigned char c : path) {
        // Escaping the percent sign itself lets PathFromFileUrl restore the exact path. A space
        // becomes "%20", and the two UTF-8 bytes C3 A9 become "%C3%A9".
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?') {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        } else {
            url += char(c);
        }
    }
    return AECreateDesc(typeFileURL, url.data(), url.size(), result);
}

OSErr AEGetFSRef(const AEDesc* desc, FSRef* ref)
{
    if (!desc || !ref)
        return paramErr;
    if (desc->descriptorType != typeFSRef)
        return errAEWrongDataType;
    const std::string path = Text(desc);
    if (path.find('\0') != std::string::npos)
        return paramErr;
    return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr));
}

OSErr AEGetFSSpec(const AEDesc* desc, FSSpec* spec)
{
    if (!desc || !spec)
        return paramErr;
    if (desc->descriptorType != typeFSS)
        return errAEWrongDataType;
    const std::string bytes = Text(desc);
    // The split is purely textual: unlike AEGetFSRef, nothing here asks the file system about the
    // item.
    const size_t zero = bytes.find('\0');
    if (zero == std::string::npos)
        return paramErr;
    spec->parent.path = bytes.substr(0, zero);
    spec->name = bytes.substr(zero + 1);
    return noErr;
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    // A request for the same type is a plain copy, with no check of the data, and works even for
    // types the switch below does not know.
    if (desc->descriptorType == toType) {
        *result = *desc;
        return noErr;
    }
    // Every conversion goes through the item's path.
    std::string path;
    FSSpec spec;
    switch (desc->descriptorType) {
    case typeFSRef: path = Text(desc); break;
    case typeFileURL: path = PathFromFileUrl(Text(desc)); break;
    case typeFSS:
        if (AEGetFSSpec(desc, &spec) != noErr)
            return errAECoercionFail;
        // A root parent is dropped to an empty string so that the added slash is not doubled.
        path = (spec.parent.path == "/" ? "" : spec.parent.path) + "/" + spec.name;
        break;
    default: return errAECoercionFail;
    }
    // Catches the empty string from a bad URL as well as relative paths, so the splitting below
    // can count on finding a slash.
    if (path.empty() || path[0] != '/')
        return errAECoercionFail;
    if (toType == typeFSRef) {
        FSRef ref;
        // Only this conversion makes a new FSRef from the path; its specific error is replaced by
        // errAECoercionFail. The other two work on the text alone.
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
            return errAECoercionFail;
        return AECreateFSRefDesc(ref, result);
    }
    if (toType == typeFSS) {
        // "/tmp/a" gives parent "/tmp" and name "a"; "/tmp" gives parent "/" and name "tmp".
        const size_t slash = path.rfind('/');
        return AECreateFSSpecDesc(FSSpec{FSRef{slash == 0 ? "/" : path.substr(0, slash)}, path.substr(slash + 1)},
                                  result);
    }
    if (toType == typeFileURL)
        return AECreateFileURLDesc(path, result);
    return errAECoercionFail;
}
