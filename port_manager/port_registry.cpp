// The port layer's preference keys over the preferences registry.
#include "port_manager/port_registry.h"

#include "framework/kyt_registry.h"

namespace {
// Turns each port setting into a registry key and passes it through two small helpers to the
// process-wide registry. These strings are the storage format: changing one leaves values saved
// under the old key unread.
const char kAudioDefaultKey[] = "Audio_Default";
const char kMidiSystemKey[] = "Midi_System";
const char kMidiConfigPrefix[] = "Midi_Config_";

bool Get(const std::string& key, std::string& value)
{
    // The instance is fetched on each call, and a null one gives false before value is touched.
    // Get and Set pass the same first argument, so a read looks where the write went.
    KytRegistry* registry = KytRegistry::Instance();
    return registry && registry->GetString(false, key.c_str(), value);
}

bool Set(const std::string& key, const std::string& value)
{
    KytRegistry* registry = KytRegistry::Instance();
    return registry && registry->SetString(false, key.c_str(), value);
}
}  // namespace

bool AudioPortMgrRegistry::GetDefaultDevice(std::string& key) { return Get(kAudioDefaultKey, key); }

bool AudioPortMgrRegistry::SetDefaultDevice(const std::string& key) { return Set(kAudioDefaultKey, key); }

bool StandaloneMidiPortRegistry::GetMidiSystem(std::string& name) { return Get(kMidiSystemKey, name); }

bool StandaloneMidiPortRegistry::SetMidiSystem(const std::string& name) { return Set(kMidiSystemKey, name); }

bool StandaloneMidiPortRegistry::GetMidiConfig(const std::string& systemName, std::string& config)
{
    // A system named "X" is read from "Midi_Config_X", so two systems with the same name would
    // share one entry.
    return Get(kMidiConfigPrefix + systemName, config);
}

bool StandaloneMidiPortRegistry::SetMidiConfig(const std::string& systemName, const std::string& config)
{
    return Set(kMidiConfigPrefix + systemName, config);
}
