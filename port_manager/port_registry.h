// The port layer's preference keys: the saved default audio device
// ("Audio_Default"), the selected MIDI system ("Midi_System") and each MIDI
// system's port list ("Midi_Config_" + system name). String values of the
// current user. Without a preferences store nothing is stored and reads fail.
// UI thread.
#pragma once
#include <string>

// Where the values live: the process-wide preferences registry in the program,
// a fake in tests.
class PortPreferenceStore {
public:
    virtual ~PortPreferenceStore();
    virtual bool GetString(const char* key, std::string& value) = 0;
    virtual bool SetString(const char* key, const char* value) = 0;
};

// Replaces the store (null: none); returns the previous one. Not owned.
PortPreferenceStore* SetPortPreferenceStore(PortPreferenceStore* store);

class AudioPortMgrRegistry {
public:
    static bool GetDefaultDevice(std::string& key);
    static bool SetDefaultDevice(const char* key);
};

class StandaloneMidiPortRegistry {
public:
    static bool GetMidiSystem(std::string& name);
    static bool SetMidiSystem(const char* name);
    static bool GetMidiConfig(const std::string& systemName, std::string& config);
    static bool SetMidiConfig(const std::string& systemName, const char* config);
};
