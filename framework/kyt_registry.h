// The process-wide access point to the user's preferences and the product's
// folders. Preferences are typed values in the application's preferences
// domain, read back with fallbacks for hand-edited values. The product's
// start-up code creates one instance of a subclass; the static operations act
// on it and answer false (or do nothing) while there is none.
#pragma once
#include "framework/kyt_string_data_proxy.h"
#include "platform/cf_string.h"
#include "platform/file_manager.h"
#include "platform/text_encoding.h"

#include <string>

class KytRegistry {
public:
    // UI thread. Becomes the process instance; installs the property-list file
    // store of the preferences unless a store is installed already.
    KytRegistry();
    // Writes pending preference changes, releases the id, clears the instance.
    virtual ~KytRegistry();
    KytRegistry(const KytRegistry&) = delete;
    KytRegistry& operator=(const KytRegistry&) = delete;

    // The process instance, or null.
    static KytRegistry* Instance();

    // Stores the names (shortName and version are accepted and not kept) and
    // the preferences application id (reverse-domain, one file name). False
    // without an instance or when the id cannot be made.
    static bool Init(const char* applicationName, const char* shortName, const char* version,
                     const char* applicationId, const char* productFolder, const char* exchangeExtension,
                     const char* exchangeType);

    // The names stored by Init; "" without an instance.
    static const char* GetApplicationName();
    static const char* GetExchangeFileExtension();
    static const char* GetExchangeFileType();
    // Program changes load performances (true) or presets: the instance's
    // DoesUsePerformances; false without an instance.
    static bool UsesPerformances();
    // Any thread. Writes pending preference changes to disk (and reads what
    // others changed); false when writing failed or there is no instance.
    static bool Synchronize();

    // Typed preferences. Setters with anyUser set store nothing and answer
    // true (system-wide values are the administrator's). Keys are ASCII. A
    // getter answers false for an absent or unreadable value and then leaves
    // out untouched; with anyUser it reads the any-user value.
    bool SetString(bool anyUser, const char* key, const std::string& text);
    bool SetInt(bool anyUser, const char* key, int value);
    bool SetBool(bool anyUser, const char* key, bool value);
    // Stores an alias of the existing item at path; false when there is none.
    bool SetAlias(bool anyUser, const char* key, const std::string& path);
    bool GetString(bool anyUser, const char* key, std::string& out);
    // A number that fits an int, or text parsed as a decimal integer (leading
    // space and a sign accepted, stops at the first non-digit, no digits read
    // as 0); false for text out of the int range.
    bool GetInt(bool anyUser, const char* key, int& out);
    // A boolean, or text beginning, in any case, with "true", "yes" or "1"
    // (true), else "false", "no" or "0" (false).
    bool GetBool(bool anyUser, const char* key, bool& out);
    // The POSIX path of the aliased item (a folder ends in '/'); false when it is gone.
    bool GetAlias(bool anyUser, const char* key, std::string& out);

    // Framework keys.
    // "Omni_Mode": the stored value; true when absent, unreadable or without an instance. Always true.
    static bool GetOmniMode(bool& out);
    static bool SetOmniMode(bool omni);
    // "Midi_Channel": 1..16; 1 when absent, unreadable or out of range. False
    // (out untouched) only without an instance.
    static bool GetMidiChannel(int& out);
    // Stores n when 1 <= n <= 16, else 1.
    static bool SetMidiChannel(int n);
    // "Sound_Folder": the aliased folder; when absent or gone, the user's
    // Music folder (made when missing). False without an instance or when
    // neither can be had.
    static bool GetSoundFolderPath(std::string& out);
    static bool SetSoundFolder(const std::string& folderPath);
    // "Tooltip_Enable": as GetOmniMode.
    static bool GetTooltipEnable(bool& out);

    // Folders and files. OS error codes: 0 for success.
    // The user's support folder ($XDG_DATA_HOME/Kytmark Systems/<product folder>),
    // each missing level made.
    static OSStatus GetSupportFolder(FSRef* out);
    // The installed resource folder, and in it subfolder when one is given.
    // Every level must exist; nothing is made.
    static OSStatus FindResourceFolder(FSRef* out, const char* subfolder);
    // name.extension (name alone without extension) in "Bitmaps" for the
    // extensions "png" and "spritedef", else in the resource folder itself.
    static OSStatus FindResourceFileRef(const char* name, const char* extension, FSRef* out);
    static bool FindResourceFile(const char* name, const char* extension, FSRef* out);
    // The POSIX path of the resource file; false when it is not found. Throws
    // the OS error code (an OSStatus) when a found file's path cannot be made.
    static bool GetResourceFilePath(const char* name, const char* extension, std::string& out);
    static bool GetBitmapPath(const char* name, std::string& out);     // "png" in "Bitmaps"
    static bool GetSpriteDefPath(const char* name, std::string& out);  // "spritedef" in "Bitmaps"
    // "Sounds" in the resource folder; throws as GetResourceFilePath.
    static bool GetInstalledSoundsPath(std::string& out);
    // The log file: "Logs" in the user's library folder, application name + ".txt"
    // ($XDG_STATE_HOME/Kytmark Systems/Logs/<name>.txt); folders made, the file need not exist.
    static bool GetLogFilePath(std::string& out);

    // A string data proxy whose text comes from plain functions (the
    // "audio_library" path variable reads GetSoundFolderPath through one).
    class StringDataProxy : public KytStringDataProxy {
    public:
        typedef bool (*ReadFunction)(std::string& out);
        typedef bool (*WriteFunction)(const std::string& value);
        StringDataProxy(ReadFunction read, WriteFunction write) : reader(read), writer(write) {}
        bool GetString(std::string& out) override { return reader && reader(out); }
        bool SetString(const std::string& value) override { return writer && writer(value); }
        // A new proxy with the same functions and a count of 0.
        StringDataProxy* Clone() const { return new StringDataProxy(reader, writer); }

    private:
        ReadFunction reader;
        WriteFunction writer;  // may be null: the proxy is read-only
    };

protected:
    // Slot of UsesPerformances: false here; the product's registry answers true.
    virtual bool DoesUsePerformances() const { return false; }

private:
    // The stored value (retained, caller releases) of key, or null.
    CFTypeRef CopyValue(bool anyUser, const char* key);
    // Stores value under key for the current user; false when the key cannot be made.
    bool StoreValue(const char* key, CFTypeRef value);

    TextEncoding encoding;               // the application text encoding
    std::string applicationName;         // also the log file's base name
    std::string exchangeExtension;       // ".cxf"
    std::string exchangeType;            // "corvane-exchange-file"
    std::string productFolder;           // "Corvane 4"
    CFStringRef applicationId = nullptr; // preferences domain; null until Init
};
