// Port system base classes and their process-wide registries.
#include "port_manager/port_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>


namespace {

// Plain pointers, constant-initialised to null before any constructor runs, so
// a system constructed during static start-up always finds them in order.
AudioPortSystemList* g_audioSystems = nullptr;
// Holds the MIDI systems in construction order, enabled or not. The pointers are not owned; each
// system removes itself when destroyed.
MidiPortSystemVector* g_midiSystems = nullptr;
// The enabled subset, in which a factory's MIDI system index counts.
MidiPortSystemVector* g_enabledMidiSystems = nullptr;

void RemoveFirst(MidiPortSystemVector* systems, MidiPortSystem* system)
{
    if (!systems)
        return;
    auto it = std::find(systems->begin(), systems->end(), system);
    if (it != systems->end())
        systems->erase(it);
}

// Takes the pointer by reference so that the global itself becomes null; the next registration
// then creates a new list instead of using the freed one.
void FreeWhenEmpty(MidiPortSystemVector*& systems)
{
    if (systems && systems->empty()) {
        delete systems;
        systems = nullptr;
    }
}

}  // namespace

PortSystem::PortSystem(const char* name, const char* description)
    : m_enabled(true), m_name(name), m_description(description)
{
}

PortSystem::~PortSystem() = default;

void PortSystem::SetEnabled(bool enabled) { m_enabled = enabled; }

AudioPortSystem::AudioPortSystem(const char* name, const char* description, int flags)
    : PortSystem(name, description), m_flags(flags)
{
    if (!g_audioSystems)
        g_audioSystems = new AudioPortSystemList;
    // Registers the object while a derived constructor has yet to run, so its virtual functions
    // must not be called through the list until construction ends.
    g_audioSystems->push_back(this);
}

AudioPortSystem::~AudioPortSystem()
{
    if (!g_audioSystems)
        return;
    auto it = std::find(g_audioSystems->begin(), g_audioSystems->end(), this);
    if (it != g_audioSystems->end())
        g_audioSystems->erase(it);
    if (g_audioSystems->empty()) {
        delete g_audioSystems;
        g_audioSystems = nullptr;
    }
}

CAudioPort* AudioPortSystem::CreatePort() { return nullptr; }

MidiPortSystem::MidiPortSystem(const char* name, const char* description) : PortSystem(name, description)
{
    if (!g_midiSystems)
        g_midiSystems = new MidiPortSystemVector;
    g_midiSystems->push_back(this);
    // Matches m_enabled, which the base constructor sets to true. The flag and membership of this
    // list have to stay in step.
    GetEnabledMidiPortSystems()->push_back(this);
}

MidiPortSystem::~MidiPortSystem()
{
    // A disabled system has already left the enabled list in SetEnabled.
    if (m_enabled) {
        RemoveFirst(g_enabledMidiSystems, this);
        FreeWhenEmpty(g_enabledMidiSystems);
    }
    RemoveFirst(g_midiSystems, this);
    FreeWhenEmpty(g_midiSystems);
}

void MidiPortSystem::SetEnabled(bool enabled)
{
    PortSystem::SetEnabled(enabled);
    MidiPortSystemVector* systems = GetEnabledMidiPortSystems();
    // Removing first keeps a system from being listed twice when it is enabled again. It also
    // moves it to the end: enabling A in the order A, B gives B, A.
    RemoveFirst(systems, this);
    if (enabled)
        systems->push_back(this);
}

bool MidiPortSystem::Open(CMidiInputPortManager*) { return false; }

void MidiPortSystem::Close() {}

int MidiPortSystem::GetSourceCount() { return 0; }

bool MidiPortSystem::GetSourceId(int index, int& id)
{
    // By default a source's id is its index, and the index is not checked against the source
    // count.
    id = index;
    return true;
}

bool MidiPortSystem::GetSourceName(int id, std::string& text)
{
    char name[48];
    snprintf(name, sizeof name, "Port id %ld", long(id));
    text = name;
    return true;
}

CMidiInputPort* MidiPortSystem::CreateInputPort() { return nullptr; }

bool MidiPortSystem::ParseSourceId(const char* text, int& id)
{
    // A leading decimal number, as "%ld" reads it; one that does not fit an id
    // is refused rather than wrapped.
    if (!text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long value = strtol(text, &end, 10);
    // end == text means no digits were found. The explicit limits matter where long is wider than
    // 32 bits: "12abc" gives 12, while "abc" and "2147483648" are refused.
    if (end == text || errno == ERANGE || value < -2147483647L - 1 || value > 2147483647L)
        return false;
    id = int(value);
    return true;
}

bool MidiPortSystem::FormatSourceId(int id, std::string& text)
{
    char number[24];
    snprintf(number, sizeof number, "%ld", long(id));
    text = number;
    return true;
}

bool MidiPortSystem::HasSetupApplication() { return false; }

void MidiPortSystem::OpenSetupApplication() {}

AudioPortSystemList* GetAudioPortSystemList() { return g_audioSystems; }

MidiPortSystemVector* GetMidiPortSystems() { return g_midiSystems; }

// Unlike the two getters above, this one creates the list when needed, so callers use the result
// without a null test. Destroying the last enabled system frees the list, so the pointer should
// not be kept.
MidiPortSystemVector* GetEnabledMidiPortSystems()
{
    if (!g_enabledMidiSystems)
        g_enabledMidiSystems = new MidiPortSystemVector;
    return g_enabledMidiSystems;
}
