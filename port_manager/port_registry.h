// The port layer's preference keys: the saved default audio device
// ("Audio_Default"), the selected MIDI system ("Midi_System") and each MIDI
// system's port list ("Midi_Config_" + system name). String values of the
// current user in the process-wide preferences registry; without a registry
// instance nothing is stored and reads fail. UI thread.
#pragma once
#include <string>

class AudioPortMgrRegistry {
public:
    static bool GetDefaultDevice(std::string& key);
    static bool SetDefaultDevice(const std::string& key);
};

class StandaloneMidiPortRegistry {
public:
    static bool GetMidiSystem(std::string& name);
    static bool SetMidiSystem(const std::string& name);
    static bool GetMidiConfig(const std::string& systemName, std::string& config);
    static bool SetMidiConfig(const std::string& systemName, const std::string& config);
};
