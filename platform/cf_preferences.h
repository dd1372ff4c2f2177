// Core Foundation preferences stand-in: typed values (strings, numbers,
// booleans, data) per application id, for the current user (read and
// written) and for any user (read only: system defaults). Domains are loaded
// on first use and written by CFPreferencesAppSynchronize through a store:
// the framework's registry installs the one that keeps one XML property list
// per application id under $XDG_CONFIG_HOME unless another is installed first
// (tests that make a registry install a CFPreferencesMemoryStore, or point
// $XDG_CONFIG_HOME at a folder of their own).
#pragma once
#include "platform/cf_string.h"

#include <map>
#include <string>

typedef CFTypeRef CFPropertyListRef;

// Domain selectors; compared by identity.
extern const CFStringRef kCFPreferencesAnyApplication;
extern const CFStringRef kCFPreferencesCurrentApplication;
extern const CFStringRef kCFPreferencesAnyHost;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentUser;

// Any thread (one lock guards the domains). A retained copy of the value of
// key for the application: the current user's, else the any-user value; null
// when absent (caller releases).
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
// The value of one domain only: any user or the current user (the host is not
// told apart: one machine).
CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName);
// Sets (null: removes) the current user's value; written at the next synchronize.
void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
// As above for the current user; any-user domains are never written here.
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);
// Writes pending changes of the current user's domain, then reads both
// domains again so that changes made by others show. False when writing failed
// (the changes stay pending).
Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);

// Values of one domain: key (UTF-8) to a retained property-list object.
class CFPreferencesValues {
public:
    CFPreferencesValues() = default;
    CFPreferencesValues(const CFPreferencesValues& other);
    CFPreferencesValues& operator=(const CFPreferencesValues& other);
    ~CFPreferencesValues();

    // Retains value (null removes the key).
    void Set(const std::string& key, CFTypeRef value);
    // Not retained for the caller; null when absent.
    CFTypeRef Get(const std::string& key) const;
    void Clear();
    const std::map<std::string, CFTypeRef>& All() const { return values; }

private:
    std::map<std::string, CFTypeRef> values;
};

// Where domains are kept between runs. Called with the preferences lock held.
class CFPreferencesStore {
public:
    virtual ~CFPreferencesStore() = default;
    // The saved values of a domain (none saved: empty, true). False when they
    // exist but cannot be read; the domain then starts empty.
    virtual bool Load(const std::string& applicationID, bool anyUser, CFPreferencesValues& values) = 0;
    // Replaces the current user's saved values for applicationID; false on failure.
    virtual bool Save(const std::string& applicationID, const CFPreferencesValues& values) = 0;
};
// A store that keeps saved domains in memory, for tests: a "restart"
// (CFPreferencesDiscardDomains) loads what was saved before it.
class CFPreferencesMemoryStore : public CFPreferencesStore {
public:
    bool Load(const std::string& applicationID, bool anyUser, CFPreferencesValues& values) override;
    bool Save(const std::string& applicationID, const CFPreferencesValues& values) override;
    // The any-user values an administrator would have set.
    void SetAnyUser(const std::string& applicationID, const CFPreferencesValues& values);

private:
    std::map<std::pair<std::string, bool>, CFPreferencesValues> saved;
};

// Any thread. Installs a store (not owned; null: memory only), forgets every
// loaded domain (unsaved changes are lost) and answers the previous store.
CFPreferencesStore* CFPreferencesSetStore(CFPreferencesStore* store);
CFPreferencesStore* CFPreferencesGetStore();
// Fake backend: forgets every loaded domain, as a new process would start.
void CFPreferencesDiscardDomains();
