// Resolution of sound-file locations: relative locations below the user's and
// the installed sound folders, and packed alias data.
#include "framework/kyt_sound_location.h"

#include "framework/kyt_fs_refs.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_text_utils.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr char kUserScheme[] = "usersound://";
constexpr char kInstallationScheme[] = "installationsound://";
constexpr char kAliasScheme[] = "alias://";

// A percent-encoded character takes three; anything longer cannot decode to a
// text within the limit.
constexpr size_t kAliasLocationMax = 3 * kAliasTextMax;

bool HasScheme(const std::string& location, const char* scheme)
{
    const size_t n = strlen(scheme);
    return location.size() >= n && strncasecmp(location.c_str(), scheme, n) == 0;
}

// The base folder of a scheme; false when the registry cannot give one.
bool UserSoundFolder(std::string& out)
{
    return KytRegistry::GetSoundFolderPath(out);
}

bool InstalledSoundFolder(std::string& out)
{
    // A thrown OSStatus becomes the same false result as a folder that is not found, so
    // ResolveBelow has one failure path and the exception does not reach callers of
    // KytResolveSoundLocation.
    try {
        return KytRegistry::GetInstalledSoundsPath(out);
    } catch (OSStatus) {
        return false;  // found, but its path could not be made
    }
}

// The result is built in a local path and swapped in only at the end, which keeps location
// unchanged on every failure. rest must not refer to location itself; the caller passes a substr
// copy.
bool ResolveBelow(bool (*base)(std::string&), const std::string& rest, std::string& location)
{
    std::string folder;
    if (!base(folder))
        return false;
    std::string path;
    if (!KytResolveRelativeLocation(folder, rest, path))
        return false;
    location.swap(path);
    return true;
}

bool ResolveAlias(const std::string& rest, std::string& location)
{
    // Checked before the copy and the decoding, so an oversized text costs no work.
    // KytDecodeAliasData applies the tighter kAliasTextMax to the decoded text.
    if (rest.size() > kAliasLocationMax)
        return false;
    std::string text = rest;
    KytPercentDecode(text);
    AliasHandle alias = nullptr;
    // On failure the handle is still null, so there is nothing to dispose of. From here on this
    // function owns alias and must reach DisposeAlias.
    if (KytDecodeAliasData(text, &alias) != noErr)
        return false;
    FSRef target;
    Boolean changed = false;
    bool resolved = false;
    // The NoUI flag keeps resolution from putting up dialogs, such as a server login. changed is
    // required by the call but not used: the stored location is not rewritten.
    if (FSResolveAliasWithMountFlags(nullptr, alias, &target, &changed, kResolveAliasFileNoUI) == noErr) {
        std::string path;
        if (KytFSRefToPath(target, path) == noErr) {
            location.swap(path);
            resolved = true;
        }
    }
    DisposeAlias(alias);
    return resolved;
}

}  // namespace

bool KytResolveSoundLocation(std::string& location)
{
    if (HasScheme(location, kUserScheme))
        return ResolveBelow(UserSoundFolder, location.substr(strlen(kUserScheme)), location);
    if (HasScheme(location, kInstallationScheme))
        return ResolveBelow(InstalledSoundFolder, location.substr(strlen(kInstallationScheme)), location);
    if (HasScheme(location, kAliasScheme))
        return ResolveAlias(location.substr(strlen(kAliasScheme)), location);
    return false;
}

bool KytDecodeLocationPieces(const std::string& rest, std::vector<std::string>& pieces)
{
    pieces.clear();
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = rest.find('/', start);
        // For "a/" the second round starts at 2, the size of rest, and stops here. An empty rest
        // has start 0, so it goes on as one empty piece and is refused below.
        if (end == std::string::npos && start == rest.size() && start > 0)
            break;  // a final '/' adds no piece
        std::string piece = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        KytPercentDecode(piece);
        // Checked after decoding: "%2E%2E" and "a%2Fb" must not pass as names.
        if (!FSIsSingleComponent(piece))
            return false;
        // When a later piece is refused, the earlier ones stay in pieces, so the contents count
        // only when the result is true.
        pieces.push_back(std::move(piece));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool KytResolveRelativeLocation(const std::string& base, const std::string& rest, std::string& out)
{
    FSRef folder;
    if (KytPathToFSRef(base, &folder) != noErr)
        return false;
    std::vector<std::string> pieces;
    if (!KytDecodeLocationPieces(rest, pieces) || pieces.empty())
        return false;
    FSRef current = folder;
    // Walks down one component at a time, each looked up in the item found before it. A name that
    // cannot be converted or does not exist ends the walk.
    for (const std::string& piece : pieces) {
        HFSUniStr255 name;
        FSRef child;
        if (KytStringToHFSName(piece, kKytTextEncodingUTF8, &name) != noErr ||
            FSMakeFSRefUnicode(&current, name.length, name.unicode, GetApplicationTextEncoding(), &child) != noErr)
            return false;
        current = child;
    }
    // References are canonical: a link inside the folder that leads out of it shows here.
    const std::string inside = folder.path == "/" ? folder.path : folder.path + "/";
    // The final '/' in inside keeps a sibling out: for the folder /a/Sounds, /a/Sounds2/x does not
    // match "/a/Sounds/". The size test also refuses the folder itself.
    if (current.path.size() <= inside.size() || current.path.compare(0, inside.size(), inside) != 0)
        return false;
    std::string path;
    if (KytFSRefToPath(current, path) != noErr)
        return false;
    out.swap(path);
    return true;
}

OSStatus KytUnpackBits(const UInt8* src, size_t srcLength, UInt8* dst, size_t dstLength)
{
    // in never passes srcLength and out never passes dstLength, so the unsigned subtractions below
    // cannot wrap. Each count is checked against both before bytes move.
    size_t in = 0, out = 0;
    while (out < dstLength) {
        if (in >= srcLength)
            return paramErr;  // truncated
        // The sign of the header picks the kind of run. With dstLength 6, the bytes 02 41 42 43 FE
        // 44 copy three literals, then FE (-2) repeats 44 three times, giving 41 42 43 44 44 44.
        const SInt8 header = static_cast<SInt8>(src[in++]);
        if (header >= 0) {
            const size_t count = size_t(header) + 1;  // literal bytes
            if (srcLength - in < count)
                return paramErr;
            if (dstLength - out < count)
                return paramErr;
            memcpy(dst + out, src + in, count);
            in += count;
            out += count;
        } else if (header != -128) {
            const size_t count = size_t(1 - header);  // one byte repeated 2..128 times
            if (in >= srcLength)
                return paramErr;
            if (dstLength - out < count)
                return paramErr;
            memset(dst + out, src[in++], count);
            out += count;
        }
        // -128 is a no-op header.
    }
    return noErr;
}

OSStatus KytDecodeAliasData(const std::string& aliasText, AliasHandle* out)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    if (aliasText.size() > kAliasTextMax)
        return paramErr;
    std::vector<unsigned char> data;
    try {
        // The decoder receives a C string, which would end at an embedded zero byte and hide the
        // text after it, so such text is refused first.
        if (aliasText.find('\0') != std::string::npos || !KytBase64Decode(aliasText.c_str(), data))
            return paramErr;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    if (data.size() < 5)
        return paramErr;
    // Each byte is widened to UInt32 before its shift, so a high top byte cannot run into the sign
    // bit of an int. The bytes 2C 01 00 00 give 300.
    const UInt32 length = UInt32(data[0]) | UInt32(data[1]) << 8 | UInt32(data[2]) << 16 | UInt32(data[3]) << 24;
    // Tested before the record is allocated, so a corrupt length word cannot request up to 4 GiB.
    if (length > kAliasRecordMax)
        return kAliasTooLongErr;
    AliasRecord* record = new (std::nothrow) AliasRecord();
    if (!record)
        return memFullErr;
    try {
        record->resize(length);
    } catch (const std::bad_alloc&) {
        delete record;
        return memFullErr;
    }
    // The packed data follows the four length bytes. The record is handed to the caller only after
    // it is filled completely; on failure it is deleted here and *out stays null.
    const OSStatus status = KytUnpackBits(data.data() + 4, data.size() - 4, record->data(), length);
    if (status != noErr) {
        delete record;
        return status;
    }
    *out = record;
    return noErr;
}
