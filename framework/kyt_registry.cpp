// Preferences registry: typed values over the preferences stand-in, and the
// product's folders over the folder table of the platform layer.
#include "framework/kyt_registry.h"

#include "framework/kyt_fs_refs.h"
#include "framework/kyt_plist_store.h"
#include "framework/kyt_text_utils.h"
#include "platform/alias_manager.h"
#include "platform/cf_data.h"
#include "platform/cf_number.h"
#include "platform/cf_preferences.h"
#include "platform/folder_manager.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

// Reads and writes the typed preferences of one application and finds the folders and files the
// program uses. Most calls work through gInstance, the registry constructed last, and Init must
// give it an application id before values can be read or stored. Setters turn a value into a Core
// Foundation object and pass it to StoreValue; getters take one from CopyValue and check its type.
// Synchronize and the destructor ask the preferences to save. Folder lookups start at a standard
// folder and go down through Child, or through ChildFolder where a missing folder is to be made.
std::atomic<KytRegistry*> gInstance{nullptr};

// Releases a Core Foundation object at the end of a scope.
struct CFHolder {
    CFTypeRef ref;
    explicit CFHolder(CFTypeRef r) : ref(r) {}
    ~CFHolder() { CFRelease(ref); }
    // A copy would release the same reference a second time.
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
};

// Keys are ASCII.
CFStringRef MakeKey(const char* key) { return key ? CFStringCreateWithCString(nullptr, key, kCFStringEncodingASCII) : nullptr; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// ASCII only and independent of the locale; the bytes of longer UTF-8 characters pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The text begins with word, compared without regard to ASCII case.
bool BeginsWith(const std::string& text, const char* word)
{
    // Only the text is lowered, so word must be given in lower case; a capital in it would never
    // match.
    const size_t n = strlen(word);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[i]) != word[i])
            return false;
    return true;
}

// Text as strtol reads it in base 10, limited to int: false only when out of range.
bool ParseDecimal(const std::string& text, int& out)
{
    size_t i = 0;
    // from_chars accepts neither leading white space nor a plus sign, so both are skipped by hand.
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // Text without digits counts as 0 and succeeds: "abc" gives 0, while " 42 ms" gives 42.
    if (end == i) {
        out = 0;
        return true;
    }
    long long v = 0;
    const auto [p, ec] = std::from_chars(text.data() + i, text.data() + end, v);
    (void)p;
    // Digits too many even for long long end here; out keeps its old value on every false return.
    if (ec != std::errc())
        return false;
    if (negative)
        v = -v;
    // Checked after the sign is applied, so "-2147483648" passes and "2147483648" does not.
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    return true;
}

// Text XML can carry, so one value can never keep the others from being saved.
bool StorableText(const std::string& s)
{
    // The bytes must be unsigned: as a signed char, the 0xC3 that begins a UTF-8 "é" would be
    // negative and be refused as a control character.
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return false;
    return true;
}

// Makes a reference to an existing item only; a missing one comes back as an error, which
// ChildFolder relies on.
OSStatus Child(const FSRef& folder, const std::string& name, TextEncoding encoding, FSRef* out)
{
    HFSUniStr255 hfs;
    if (const OSStatus s = KytStringToHFSName(name, encoding, &hfs); s != noErr)
        return s;
    return FSMakeFSRefUnicode(&folder, hfs.length, hfs.unicode, encoding, out);
}

// The child folder, made when missing.
OSStatus ChildFolder(const FSRef& folder, const std::string& name, TextEncoding encoding, FSRef* out)
{
    const OSStatus s = Child(folder, name, encoding, out);
    // Only "not found" leads to creation; success and every other error go straight back to the
    // caller.
    if (s != fnfErr)
        return s;
    return FSCreateFolderChild(&folder, name, out);
}

}  // namespace

KytRegistry::KytRegistry() : encoding(GetApplicationTextEncoding())
{
    // A store set before the registry is constructed stays in use; the file store is only the
    // default.
    if (!CFPreferencesGetStore())
        CFPreferencesSetStore(&KytPlistFileStore::Instance());
    gInstance.store(this);
}

KytRegistry::~KytRegistry()
{
    if (applicationId) {
        // The save needs the id to name the domain, so it comes before the release.
        CFPreferencesAppSynchronize(applicationId);
        CFRelease(applicationId);
    }
    KytRegistry* self = this;
    // Clears the pointer only if it still names this registry, so destroying an older one leaves a
    // newer one in place. The exchange overwrites its first argument on failure, hence the local
    // copy of this.
    gInstance.compare_exchange_strong(self, nullptr);
}

KytRegistry* KytRegistry::Instance() { return gInstance.load(); }

// Fills in the current registry, so one must be constructed first. The second and third arguments
// are ignored, and null texts become empty strings.
bool KytRegistry::Init(const char* applicationName, const char*, const char*, const char* applicationId,
                       const char* productFolder, const char* exchangeExtension, const char* exchangeType)
{
    KytRegistry* r = Instance();
    if (!r)
        return false;
    r->applicationName = applicationName ? applicationName : "";
    r->productFolder = productFolder ? productFolder : "";
    r->exchangeExtension = exchangeExtension ? exchangeExtension : "";
    r->exchangeType = exchangeType ? exchangeType : "";
    CFStringRef id = applicationId ? KytCreateCFString(applicationId) : nullptr;
    if (r->applicationId)
        CFRelease(r->applicationId);
    // Stored even when null: a missing or unconvertible id leaves the registry without one, and
    // later reads and writes of values then fail.
    r->applicationId = id;
    return id != nullptr;
}

// The pointer refers to the registry's own string, so it must not be kept past the next Init or
// the registry's end; the same holds for the two getters below.
const char* KytRegistry::GetApplicationName() { return Instance() ? Instance()->applicationName.c_str() : ""; }

const char* KytRegistry::GetExchangeFileExtension() { return Instance() ? Instance()->exchangeExtension.c_str() : ""; }

const char* KytRegistry::GetExchangeFileType() { return Instance() ? Instance()->exchangeType.c_str() : ""; }

bool KytRegistry::UsesPerformances() { return Instance() && Instance()->DoesUsePerformances(); }

bool KytRegistry::Synchronize()
{
    KytRegistry* r = Instance();
    return r && r->applicationId && CFPreferencesAppSynchronize(r->applicationId);
}

// The caller owns the reference returned and must release it, which the getters do with a
// CFHolder. Null means there was no id, no usable key or no value.
CFTypeRef KytRegistry::CopyValue(bool anyUser, const char* key)
{
    if (!applicationId)
        return nullptr;
    CFHolder k(MakeKey(key));
    if (!k.ref)
        return nullptr;
    const auto ks = static_cast<CFStringRef>(k.ref);
    return anyUser ? CFPreferencesCopyValue(ks, applicationId, kCFPreferencesAnyUser, kCFPreferencesCurrentHost)
                   : CFPreferencesCopyAppValue(ks, applicationId);
}

bool KytRegistry::StoreValue(const char* key, CFTypeRef value)
{
    // Null is refused because CFPreferencesSetAppValue takes it as a request to remove the key.
    if (!applicationId || !value)
        return false;
    CFHolder k(MakeKey(key));
    if (!k.ref)
        return false;
    CFPreferencesSetAppValue(static_cast<CFStringRef>(k.ref), value, applicationId);
    // True means the value was handed to the preferences, not that it has been saved; only
    // Synchronize reports on that.
    return true;
}

bool KytRegistry::SetString(bool anyUser, const char* key, const std::string& text)
{
    // Nothing is stored for any user, so true here does not mean that a later read will find the
    // text; SetInt and SetBool do the same.
    if (anyUser)
        return true;
    if (!StorableText(text))
        return false;
    CFHolder v(KytCreateCFString(text));
    return v.ref && StoreValue(key, v.ref);
}

bool KytRegistry::SetInt(bool anyUser, const char* key, int value)
{
    if (anyUser)
        return true;
    CFHolder v(CFNumberCreate(nullptr, kCFNumberIntType, &value));
    return v.ref && StoreValue(key, v.ref);
}

bool KytRegistry::SetBool(bool anyUser, const char* key, bool value)
{
    if (anyUser)
        return true;
    // The two booleans are shared constants that this code does not own, so no CFHolder releases
    // them.
    return StoreValue(key, value ? kCFBooleanTrue : kCFBooleanFalse);
}

bool KytRegistry::SetAlias(bool anyUser, const char* key, const std::string& path)
{
    FSRef ref;
    if (KytPathToFSRef(path, &ref) != noErr)
        return false;
    AliasHandle alias = nullptr;
    if (FSNewAlias(nullptr, &ref, &alias) != noErr)
        return false;
    // CFDataCreate copies the bytes, so the alias can be disposed of at once, before the result is
    // checked.
    CFHolder data(CFDataCreate(nullptr, alias->data(), CFIndex(alias->size())));
    DisposeAlias(alias);
    if (!data.ref)
        return false;
    // Tested last, so a path that cannot be made into an alias fails for any user too.
    if (anyUser)
        return true;
    return StoreValue(key, data.ref);
}

bool KytRegistry::GetString(bool anyUser, const char* key, std::string& out)
{
    CFHolder v(CopyValue(anyUser, key));
    // No conversion is made: a number or boolean stored under the key gives false.
    if (CFGetTypeID(v.ref) != kCFTypeIDString)
        return false;
    std::string text;
    if (KytCFStringToString(static_cast<CFStringRef>(v.ref), kCFStringEncodingUTF8, text) != noErr)
        return false;
    out.swap(text);
    return true;
}

// Takes a number, or a string in the form ParseDecimal reads, so a text without digits gives 0 and
// true. A boolean is refused, and out changes only on success.
bool KytRegistry::GetInt(bool anyUser, const char* key, int& out)
{
    CFHolder v(CopyValue(anyUser, key));
    switch (CFGetTypeID(v.ref)) {
    case kCFTypeIDNumber: {
        int n = 0;
        // CFNumberGetValue reports false when the number does not fit an int without loss.
        if (!CFNumberGetValue(static_cast<CFNumberRef>(v.ref), kCFNumberIntType, &n))
            return false;
        out = n;
        return true;
    }
    case kCFTypeIDString: {
        std::string text;
        int n = 0;
        if (KytCFStringToString(static_cast<CFStringRef>(v.ref), kCFStringEncodingUTF8, text) != noErr ||
            !ParseDecimal(text, n))
            return false;
        out = n;
        return true;
    }
    default: return false;
    }
}

bool KytRegistry::GetBool(bool anyUser, const char* key, bool& out)
{
    CFHolder v(CopyValue(anyUser, key));
    switch (CFGetTypeID(v.ref)) {
    // Core Foundation has a single true object, so comparing pointers is enough.
    case kCFTypeIDBoolean: out = v.ref == kCFBooleanTrue; return true;
    case kCFTypeIDString: {
        std::string text;
        if (KytCFStringToString(static_cast<CFStringRef>(v.ref), kCFStringEncodingUTF8, text) != noErr)
            return false;
        // Only the beginning counts, in this order: "Yes please" is yes, "0ff" is no.
        if (BeginsWith(text, "true") || BeginsWith(text, "yes") || BeginsWith(text, "1")) {
            out = true;
            return true;
        }
        // Reached only when no yes word matched. "10" has already been read as true by its "1",
        // while "nothing" is false by its "no".
        if (BeginsWith(text, "false") || BeginsWith(text, "no") || BeginsWith(text, "0")) {
            out = false;
            return true;
        }
        return false;
    }
    // Numbers are not read as booleans: a stored number 1 gives false as the result and leaves out
    // alone, though the string "1" is true.
    default: return false;
    }
}

bool KytRegistry::GetAlias(bool anyUser, const char* key, std::string& out)
{
    CFHolder v(CopyValue(anyUser, key));
    if (CFGetTypeID(v.ref) != kCFTypeIDData)
        return false;
    const auto data = static_cast<CFDataRef>(v.ref);
    const UInt8* bytes = CFDataGetBytePtr(data);
    // The record is a copy of the bytes; the resolver takes a pointer to a record it may change,
    // and the preference data must stay as it is.
    AliasRecord record(bytes, bytes + CFDataGetLength(data));
    FSRef target;
    Boolean changed = false;
    // Resolving shows no dialogs, so a target that cannot be reached simply gives false.
    if (FSResolveAliasWithMountFlags(nullptr, &record, &target, &changed, kResolveAliasFileNoUI) != noErr)
        return false;
    std::string path;
    if (KytFSRefToPath(target, path) != noErr)
        return false;
    out.swap(path);
    return true;
}

bool KytRegistry::GetOmniMode(bool& out)
{
    bool v = true;
    // Without a registry or a readable value the mode is on, and the call still returns true;
    // GetTooltipEnable works the same way.
    if (KytRegistry* r = Instance(); !r || !r->GetBool(false, "Omni_Mode", v))
        v = true;
    out = v;
    return true;
}

bool KytRegistry::SetOmniMode(bool omni)
{
    KytRegistry* r = Instance();
    return r && r->SetBool(false, "Omni_Mode", omni);
}

bool KytRegistry::GetMidiChannel(int& out)
{
    KytRegistry* r = Instance();
    if (!r)
        return false;
    int channel = 1;
    // A stored channel outside 1 to 16 is read as 1, so a stored 17 gives 1.
    if (!r->GetInt(false, "Midi_Channel", channel) || channel < 1 || channel > 16)
        channel = 1;
    out = channel;
    return true;
}

bool KytRegistry::SetMidiChannel(int n)
{
    KytRegistry* r = Instance();
    // An out-of-range channel is replaced, not refused: 20 is stored as 1.
    return r && r->SetInt(false, "Midi_Channel", n >= 1 && n <= 16 ? n : 1);
}

bool KytRegistry::GetSoundFolderPath(std::string& out)
{
    KytRegistry* r = Instance();
    if (!r)
        return false;
    // GetAlias leaves out alone when it fails, so a folder that was never set or no longer
    // resolves falls through to the user's music folder, which is made if missing.
    if (r->GetAlias(false, "Sound_Folder", out))
        return true;
    FSRef music;
    std::string path;
    if (FSFindFolder(kUserDomain, kMusicDocumentsFolderType, true, &music) != noErr ||
        KytFSRefToPath(music, path) != noErr)
        return false;
    out.swap(path);
    return true;
}

bool KytRegistry::SetSoundFolder(const std::string& folderPath)
{
    KytRegistry* r = Instance();
    return r && r->SetAlias(false, "Sound_Folder", folderPath);
}

bool KytRegistry::GetTooltipEnable(bool& out)
{
    bool v = true;
    if (KytRegistry* r = Instance(); !r || !r->GetBool(false, "Tooltip_Enable", v))
        v = true;
    out = v;
    return true;
}

OSStatus KytRegistry::GetSupportFolder(FSRef* out)
{
    KytRegistry* r = Instance();
    if (!r || !out)
        return paramErr;
    FSRef support, maker;
    if (const OSStatus s = FSFindFolder(kUserDomain, kApplicationSupportFolderType, true, &support); s != noErr)
        return s;
    // Each level must exist before the next can be made in it, so the maker's folder comes first
    // and the product's folder goes inside it.
    if (const OSStatus s = ChildFolder(support, kMakerFolderName, r->encoding, &maker); s != noErr)
        return s;
    return ChildFolder(maker, r->productFolder, r->encoding, out);
}

OSStatus KytRegistry::FindResourceFolder(FSRef* out, const char* subfolder)
{
    KytRegistry* r = Instance();
    if (!r || !out)
        return paramErr;
    FSRef resources;
    // Installed resources are only looked up: neither this folder nor the subfolder below is
    // created.
    if (const OSStatus s = FSFindFolder(kLocalDomain, kInstalledResourcesFolderType, false, &resources); s != noErr)
        return s;
    if (!subfolder) {
        *out = resources;
        return noErr;
    }
    return Child(resources, subfolder, r->encoding, out);
}

OSStatus KytRegistry::FindResourceFileRef(const char* name, const char* extension, FSRef* out)
{
    KytRegistry* r = Instance();
    if (!r || !out || !name)
        return paramErr;
    // The comparison is case-sensitive: "knob" with "png" is sought as Bitmaps/knob.png, but with
    // "PNG" directly in the resources folder.
    const bool bitmap = extension && (strcmp(extension, "png") == 0 || strcmp(extension, "spritedef") == 0);
    FSRef folder;
    if (const OSStatus s = FindResourceFolder(&folder, bitmap ? "Bitmaps" : nullptr); s != noErr)
        return s;
    std::string file = name;
    if (extension)
        file = file + "." + extension;
    return Child(folder, file, r->encoding, out);
}

bool KytRegistry::FindResourceFile(const char* name, const char* extension, FSRef* out)
{
    return Instance() && FindResourceFileRef(name, extension, out) == noErr;
}

bool KytRegistry::GetResourceFilePath(const char* name, const char* extension, std::string& out)
{
    FSRef ref;
    if (!FindResourceFile(name, extension, &ref))
        return false;
    std::string path;
    if (const OSStatus s = KytFSRefToPath(ref, path); s != noErr)
        throw s;
    out.swap(path);
    return true;
}

bool KytRegistry::GetBitmapPath(const char* name, std::string& out) { return GetResourceFilePath(name, "png", out); }

bool KytRegistry::GetSpriteDefPath(const char* name, std::string& out)
{
    return GetResourceFilePath(name, "spritedef", out);
}

bool KytRegistry::GetInstalledSoundsPath(std::string& out)
{
    FSRef sounds;
    if (!Instance() || FindResourceFolder(&sounds, "Sounds") != noErr)
        return false;
    std::string path;
    if (const OSStatus s = KytFSRefToPath(sounds, path); s != noErr)
        throw s;
    out.swap(path);
    return true;
}

bool KytRegistry::GetLogFilePath(std::string& out)
{
    KytRegistry* r = Instance();
    if (!r)
        return false;
    FSRef library, logs;
    HFSUniStr255 name;
    if (FSFindFolder(kUserDomain, kDomainLibraryFolderType, true, &library) != noErr ||
        ChildFolder(library, "Logs", r->encoding, &logs) != noErr ||
        KytStringToHFSName(r->applicationName + ".txt", r->encoding, &name) != noErr)
        return false;
    std::string path;
    // The path is built from the folder and a name because an FSRef can only stand for an existing
    // item, and the log file may not exist yet. Only the Logs folder is made here.
    if (KytGetChildPath(logs, name, path) != noErr)
        return false;
    out.swap(path);
    return true;
}
