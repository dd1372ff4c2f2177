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
    // Writes pending changes out; true when nothing failed.
    virtual bool Synchronize();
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

// The framework's preference keys the MIDI input port manager reads, and the
// write-out after it saved its configuration.
class MidiPortMgrRegistry {
public:
    // "Midi_Channel": 1..16; 1 when absent, unreadable or out of range. False
    // (channel untouched) only without a preferences store.
    static bool GetMidiChannel(int& channel);
    static bool Synchronize();
};
