// Core Foundation preferences: loaded domains in memory, kept by a store.
#include "platform/cf_preferences.h"

#include <mutex>

// The functions below compare userName with these by pointer, so a separately created string with
// the same text does not select the any-user domain.
const CFStringRef kCFPreferencesAnyApplication = CFSTR("kCFPreferencesAnyApplication");
const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");

namespace {

// The values of one application id as last loaded, plus changes not yet saved. dirty is set by
// each set or removal and cleared by a successful synchronize.
struct Domain {
    CFPreferencesValues values;
    bool dirty = false;
};

struct Preferences {
    // Guards store and domains, and is held while the store's Load and Save run. It is not
    // recursive, so a store must not call back into the preferences functions.
    std::mutex lock;
    CFPreferencesStore* store = nullptr;
    std::map<std::pair<std::string, bool>, Domain> domains;  // (application id, any user)
};

Preferences& Prefs()
{
    // Built on first use, so preferences can be used from static initializers in other source
    // files.
    static Preferences p;
    return p;
}

bool Utf8(CFStringRef s, std::string& out) { return s && CFStringCopyUtf8(s, out); }

// The loaded domain, loading it on first use. Lock held.
Domain& Load(Preferences& p, const std::string& app, bool anyUser)
{
    auto key = std::make_pair(app, anyUser);
    auto it = p.domains.find(key);
    if (it != p.domains.end())
        return it->second;
    // The entry is created before loading and stays cached even when the store fails, so a failed
    // load is not tried again until the domain is dropped. Map references stay valid while other
    // domains are inserted.
    Domain& d = p.domains[key];
    if (p.store && !p.store->Load(app, anyUser, d.values))
        d.values.Clear();
    return d;
}

CFPropertyListRef Copy(Domain& d, const std::string& key)
{
    CFTypeRef v = d.values.Get(key);
    // Retained while the lock is still held, so the caller's value outlives a domain that another
    // thread drops right afterwards.
    return v ? CFRetain(v) : nullptr;
}

}  // namespace

CFPreferencesValues::CFPreferencesValues(const CFPreferencesValues& other) { *this = other; }

CFPreferencesValues& CFPreferencesValues::operator=(const CFPreferencesValues& other)
{
    // Without this test, assigning an object to itself would clear the very values about to be
    // copied.
    if (this != &other) {
        Clear();
        for (const auto& [k, v] : other.values)
            values[k] = CFRetain(v);
    }
    return *this;
}

CFPreferencesValues::~CFPreferencesValues() { Clear(); }

void CFPreferencesValues::Set(const std::string& key, CFTypeRef value)
{
    auto it = values.find(key);
    // Retained before the old value is released, so setting the same object again cannot destroy
    // it in between.
    if (value)
        CFRetain(value);
    if (it != values.end()) {
        CFRelease(it->second);
        if (value)
            it->second = value;
        else
            values.erase(it);
    } else if (value) {
        values.emplace(key, value);
    }
}

CFTypeRef CFPreferencesValues::Get(const std::string& key) const
{
    auto it = values.find(key);
    return it == values.end() ? nullptr : it->second;
}

void CFPreferencesValues::Clear()
{
    for (auto& [k, v] : values)
        CFRelease(v);
    values.clear();
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    std::string k, app;
    if (!Utf8(key, k) || !Utf8(applicationID, app))
        return nullptr;
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    // The any-user domain is loaded only when the current user has no value for the key.
    if (CFPropertyListRef v = Copy(Load(p, app, false), k))
        return v;
    return Copy(Load(p, app, true), k);
}

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef)
{
    std::string k, app;
    if (!Utf8(key, k) || !Utf8(applicationID, app))
        return nullptr;
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    // Any userName other than the any-user constant, null included, reads the current user's
    // domain.
    return Copy(Load(p, app, userName == kCFPreferencesAnyUser), k);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID)
{
    std::string k, app;
    if (!Utf8(key, k) || !Utf8(applicationID, app))
        return;
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    Domain& d = Load(p, app, false);
    d.values.Set(k, value);
    // Set even when the value is unchanged or a missing key is removed, so the next synchronize
    // saves the domain.
    d.dirty = true;
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef)
{
    if (userName == kCFPreferencesAnyUser)
        return;  // system-wide defaults are the administrator's
    // The lock is taken inside this call; taking it here as well would deadlock.
    CFPreferencesSetAppValue(key, value, applicationID);
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID)
{
    std::string app;
    if (!Utf8(applicationID, app))
        return false;
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    Domain& d = Load(p, app, false);
    if (d.dirty && p.store) {
        // On failure the domain stays loaded and dirty, so its changes remain readable and the
        // next synchronize tries again.
        if (!p.store->Save(app, d.values))
            return false;
    }
    d.dirty = false;
    // Without a store, the loaded domains are the only copy and must be kept. With one, both are
    // dropped and load again at their next use; d refers to an erased entry from here on.
    if (p.store) {
        // Re-read: hand edits and other processes' changes show from now on.
        p.domains.erase(std::make_pair(app, false));
        p.domains.erase(std::make_pair(app, true));
    }
    return true;
}

CFPreferencesStore* CFPreferencesSetStore(CFPreferencesStore* store)
{
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    CFPreferencesStore* previous = p.store;
    p.store = store;
    // Loaded domains came from the previous store, so they are dropped without saving. Synchronize
    // first to keep changes.
    p.domains.clear();
    return previous;
}

CFPreferencesStore* CFPreferencesGetStore()
{
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    return p.store;
}

void CFPreferencesDiscardDomains()
{
    Preferences& p = Prefs();
    std::lock_guard<std::mutex> g(p.lock);
    p.domains.clear();
}

bool CFPreferencesMemoryStore::Load(const std::string& applicationID, bool anyUser, CFPreferencesValues& values)
{
    auto it = saved.find(std::make_pair(applicationID, anyUser));
    // An id never saved is an empty domain, not a failure. No lock is taken here, since the caller
    // already holds the preferences lock.
    if (it == saved.end())
        values.Clear();
    else
        values = it->second;
    return true;
}

bool CFPreferencesMemoryStore::Save(const std::string& applicationID, const CFPreferencesValues& values)
{
    saved[std::make_pair(applicationID, false)] = values;
    return true;
}

void CFPreferencesMemoryStore::SetAnyUser(const std::string& applicationID, const CFPreferencesValues& values)
{
    // Called from outside the preferences functions, unlike Load and Save, so it takes their lock
    // itself. An any-user domain already loaded keeps its old values until it is dropped by a
    // synchronize or a discard.
    std::lock_guard<std::mutex> g(Prefs().lock);
    saved[std::make_pair(applicationID, true)] = values;
}
