// The port layer's preference keys over the current preferences store.
#include "port_manager/port_registry.h"

#include <charconv>

namespace {
PortPreferenceStore* g_store = nullptr;

const char kAudioDefaultKey[] = "Audio_Default";
const char kMidiSystemKey[] = "Midi_System";
const char kMidiConfigPrefix[] = "Midi_Config_";

bool Get(const char* key, std::string& value) { return g_store && g_store->GetString(key, value); }
bool Set(const char* key, const char* value) { return g_store && g_store->SetString(key, value); }
}  // namespace

PortPreferenceStore::~PortPreferenceStore() = default;

bool PortPreferenceStore::Synchronize() { return true; }

PortPreferenceStore* SetPortPreferenceStore(PortPreferenceStore* store)
{
    PortPreferenceStore* previous = g_store;
    g_store = store;
    return previous;
}

bool AudioPortMgrRegistry::GetDefaultDevice(std::string& key) { return Get(kAudioDefaultKey, key); }

bool AudioPortMgrRegistry::SetDefaultDevice(const char* key) { return Set(kAudioDefaultKey, key); }

bool StandaloneMidiPortRegistry::GetMidiSystem(std::string& name) { return Get(kMidiSystemKey, name); }

bool StandaloneMidiPortRegistry::SetMidiSystem(const char* name) { return Set(kMidiSystemKey, name); }

bool StandaloneMidiPortRegistry::GetMidiConfig(const std::string& systemName, std::string& config)
{
    return Get((kMidiConfigPrefix + systemName).c_str(), config);
}

bool StandaloneMidiPortRegistry::SetMidiConfig(const std::string& systemName, const char* config)
{
    return Set((kMidiConfigPrefix + systemName).c_str(), config);
}

bool MidiPortMgrRegistry::GetMidiChannel(int& channel)
{
    if (!g_store)
        return false;
    std::string text;
    int value = 0;
    if (g_store->GetString("Midi_Channel", text)) {
        const char* begin = text.data();
        const char* end = begin + text.size();
        while (begin < end && *begin == ' ')
            ++begin;
        if (std::from_chars(begin, end, value).ec != std::errc())
            value = 0;
    }
    channel = value >= 1 && value <= 16 ? value : 1;
    return true;
}

bool MidiPortMgrRegistry::Synchronize() { return g_store && g_store->Synchronize(); }
