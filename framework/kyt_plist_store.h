// The preferences' file store: one XML property list per application id,
// "<id>.plist" in $XDG_CONFIG_HOME for the current user and in the first
// folder of $XDG_CONFIG_DIRS for any user (read only). A save writes a new
// file beside the old one and renames it over, so a crash never leaves half a
// file; a file that could not be read is kept aside before it is replaced, as
// "<id>.plist.unreadable", or "<id>.plist.unreadable.N" (the first free N)
// when an earlier kept copy has that name.
#pragma once
#include "platform/cf_preferences.h"

#include <mutex>
#include <set>
#include <string>

class KytPlistFileStore : public CFPreferencesStore {
public:
    // Any thread (called under the preferences lock).
    bool Load(const std::string& applicationID, bool anyUser, CFPreferencesValues& values) override;
    bool Save(const std::string& applicationID, const CFPreferencesValues& values) override;

    // The file of a domain; false for an id that is not one plain file name
    // or when the folder cannot be found (made, for the current user).
    static bool FilePath(const std::string& applicationID, bool anyUser, bool createFolder, std::string& path);

    // The process-wide store, installed by the registry.
    static KytPlistFileStore& Instance();

private:
    // Copies kept of one domain's unreadable files; past them a save fails
    // rather than lose the user's file.
    static constexpr int kKeptCopiesMax = 1000;
    // Gives the file at path a new ".unreadable" name beside it; false when none could be made.
    static bool KeepAside(const std::string& path);

    std::set<std::string> unreadable;  // ids whose user file could not be read
};
