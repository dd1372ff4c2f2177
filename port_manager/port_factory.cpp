// Neutral port factory and the standalone factory over the port systems.
#include "port_manager/port_factory.h"

#include <cstring>
#include <memory>

#include "port_manager/audio_port_manager/audio_port.h"
#include "port_manager/port_registry.h"
#include "port_manager/port_system.h"
#include "port_manager/sync_input_port.h"

// Answers the core's port questions from two sources: fixed neutral values in the base class, and
// the registered port systems in the standalone class. BuildDeviceTable probes each enabled audio
// system into one flat output table, whose index then selects names, keys, flags and new ports. On
// the MIDI side a successful SelectMidiSystem comes first; until then the source queries report
// zero or failure. The owner has to be set before that selection, since the system receives it
// when it opens. The system lists are shared by the whole process, so enabling or disabling a
// system shows in every standalone factory.
std::string PortDeviceKeyCut(const char* key)
{
    if (!key)
        return std::string();
    // The scan stops after 256 bytes, which is enough to tell a key that fits from one that is too
    // long. A key of exactly 255 bytes is kept whole.
    size_t length = strnlen(key, kPortDeviceKeyMax + 1);
    if (length > kPortDeviceKeyMax) {
        // Keys are UTF-8 text: a cut inside a character would leave a key the
        // preferences cannot store, so the cut moves back to the character's start.
        length = kPortDeviceKeyMax;
        // key[length] is the first byte dropped. If it has the form 10xxxxxx, the cut lies inside
        // a character. For a three-byte character at offsets 254 to 256, key[255] is such a byte,
        // length drops to 254, key[254] is a lead byte, and 254 bytes remain.
        while (length > 0 && (static_cast<unsigned char>(key[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(key, length);
}

// ---- CPortFactory: neutral answers

CPortFactory::CPortFactory() : m_owner(nullptr) {}

CPortFactory::~CPortFactory() = default;

// The call is virtual, so a derived factory that overrides only BuildDeviceTable gets its own
// table built here. The base's own answer is false.
bool CPortFactory::Initialize() { return BuildDeviceTable(); }

CAudioPort* CPortFactory::CreateAudioInputPort(int) { return nullptr; }

CAudioPort* CPortFactory::CreateAudioPort(int) { return nullptr; }

CMidiInputPort* CPortFactory::CreateMidiInputPort() { return nullptr; }

CMidiOutputPort* CPortFactory::CreateMidiOutputPort() { return nullptr; }

CSyncInputPort* CPortFactory::CreateSyncInputPort() { return new CSyncInputPort; }

void CPortFactory::SetOwner(CMidiInputPortManager* owner) { m_owner = owner; }

const char* CPortFactory::GetInputDeviceDriverName(int) { return ""; }

const char* CPortFactory::GetOutputDeviceDriverName(int) { return ""; }

int CPortFactory::GetInputDeviceFlags(int) { return 0; }

int CPortFactory::GetOutputDeviceFlags(int) { return 0; }

// The neutral count is -1, where a standalone factory with an empty table reports 0. Code that
// uses a count as a size has to allow for the negative value.
int CPortFactory::GetInputDeviceCount() { return -1; }

int CPortFactory::GetOutputDeviceCount() { return -1; }

int CPortFactory::GetInputDeviceSystemIndex(int) { return -1; }

int CPortFactory::GetOutputDeviceSystemIndex(int) { return -1; }

const char* CPortFactory::GetInputDeviceName(int) { return nullptr; }

const char* CPortFactory::GetOutputDeviceName(int) { return nullptr; }

void CPortFactory::GetInputDeviceKey(int, std::string& key) { key.clear(); }

void CPortFactory::GetOutputDeviceKey(int, std::string& key) { key.clear(); }

int CPortFactory::GetMidiInputCount() { return 0; }

// Reports success with id 0 for whatever index is given, while GetMidiInputCount reports no
// sources. The result alone therefore does not prove that a source exists.
bool CPortFactory::GetMidiInputId(int, int& id)
{
    id = 0;
    return true;
}

bool CPortFactory::GetMidiInputName(int, std::string& name)
{
    name.clear();
    return true;
}

bool CPortFactory::FormatMidiInputId(int, std::string& text)
{
    text.clear();
    return true;
}

bool CPortFactory::ParseMidiInputId(const char*, int& id)
{
    id = 0;
    return true;
}

// The neutral factory presents one system at index 0. GetMidiSystemName, SelectMidiSystem and
// RestoreMidiSystem agree with this, so restoring and then selecting succeeds without a real
// system behind it.
int CPortFactory::GetMidiSystemCount() { return 1; }

void CPortFactory::GetMidiSystemName(int systemIndex, std::string& name)
{
    name = systemIndex == 0 ? "System MIDI" : "";
}

bool CPortFactory::SelectMidiSystem(int systemIndex) { return systemIndex == 0; }

void CPortFactory::ReleaseMidiSystem() {}

bool CPortFactory::RestoreMidiSystem(int& systemIndex)
{
    systemIndex = 0;
    return true;
}

void CPortFactory::SaveMidiSystem() {}

bool CPortFactory::GetMidiConfig(int, std::string& config)
{
    config.clear();
    return true;
}

void CPortFactory::SetMidiConfig(int, const char*) {}

bool CPortFactory::HasMidiSetupApplication() { return false; }

void CPortFactory::OpenMidiSetupApplication() {}

bool CPortFactory::CreateInputDeviceTable() { return false; }

bool CPortFactory::BuildDeviceTable() { return false; }

// ---- CStandalonePortFactory

CStandalonePortFactory::CStandalonePortFactory()
    : m_inputDeviceCount(0), m_outputDeviceCount(0), m_selectedMidiSystem(nullptr)
{
    // Runs before the lists are first read, because GetAudioPortSystemList and GetMidiPortSystems
    // return null while no system is registered.
    InstallStandardPortSystems();
}

CStandalonePortFactory::~CStandalonePortFactory() = default;

// The base constructor has already installed the systems, so the loops here find them. They only
// change the enabled state, which has to happen before Initialize, as the device table skips
// disabled systems when it is built.
CSilentPortFactory::CSilentPortFactory()
{
    if (AudioPortSystemList* audio = GetAudioPortSystemList())
        for (AudioPortSystem* s : *audio)
            s->SetEnabled(s->GetName() == "None");
    // Walks the list of all MIDI systems, not the enabled one: SetEnabled(false) erases the system
    // from the enabled list, which would invalidate an iterator over it.
    if (MidiPortSystemVector* midi = GetMidiPortSystems())
        for (MidiPortSystem* s : *midi)
            s->SetEnabled(false);
}

// Null for an index outside the table is what lets each getter below fall back to a neutral
// answer. The pointer goes into the vector, so it must not be kept while the table can still grow.
const CPortOutputDevice* CStandalonePortFactory::OutputDevice(int index) const
{
    return index >= 0 && size_t(index) < m_outputDevices.size() ? &m_outputDevices[size_t(index)] : nullptr;
}

const CPortInputDevice* CStandalonePortFactory::InputDevice(int index) const
{
    return index >= 0 && size_t(index) < m_inputDevices.size() ? &m_inputDevices[size_t(index)] : nullptr;
}

// The index is a position in the enabled list and shifts when a system is enabled or disabled:
// with two enabled, disabling the first turns index 1 into index 0. The list pointer needs no null
// test because the getter creates the list on demand.
MidiPortSystem* CStandalonePortFactory::EnabledMidiSystem(int systemIndex)
{
    MidiPortSystemVector* systems = GetEnabledMidiPortSystems();
    if (systemIndex < 0 || size_t(systemIndex) >= systems->size())
        return nullptr;
    return (*systems)[size_t(systemIndex)];
}

CAudioPort* CStandalonePortFactory::CreateAudioInputPort(int) { return nullptr; }

// deviceIndex counts in the whole table. The port is created but not opened here; opening it takes
// the system's own index, from GetOutputDeviceSystemIndex.
CAudioPort* CStandalonePortFactory::CreateAudioPort(int deviceIndex)
{
    const CPortOutputDevice* device = OutputDevice(deviceIndex);
    return device ? device->system->CreatePort() : nullptr;
}

CMidiInputPort* CStandalonePortFactory::CreateMidiInputPort()
{
    return m_selectedMidiSystem ? m_selectedMidiSystem->CreateInputPort() : nullptr;
}

CSyncInputPort* CStandalonePortFactory::CreateSyncInputPort() { return new CMidiSyncInputPort; }

const char* CStandalonePortFactory::GetInputDeviceDriverName(int index)
{
    const CPortInputDevice* device = InputDevice(index);
    return device ? device->driverName.c_str() : "";
}

const char* CStandalonePortFactory::GetOutputDeviceDriverName(int index)
{
    const CPortOutputDevice* device = OutputDevice(index);
    return device ? device->driverName.c_str() : "";
}

int CStandalonePortFactory::GetInputDeviceFlags(int index)
{
    const CPortInputDevice* device = InputDevice(index);
    return device ? device->flags : 0;
}

int CStandalonePortFactory::GetOutputDeviceFlags(int index)
{
    const CPortOutputDevice* device = OutputDevice(index);
    // Output flags belong to the audio system, so its devices all report the same value, whereas
    // input flags are stored per device.
    return device ? device->system->GetFlags() : 0;
}

int CStandalonePortFactory::GetInputDeviceCount() { return m_inputDeviceCount; }

int CStandalonePortFactory::GetOutputDeviceCount() { return m_outputDeviceCount; }

int CStandalonePortFactory::GetInputDeviceSystemIndex(int index)
{
    const CPortInputDevice* device = InputDevice(index);
    return device ? device->systemIndex : -1;
}

// Translates a table index into the index within the device's own system. If the first system
// lists two devices and the second three, table index 3 gives system index 1.
int CStandalonePortFactory::GetOutputDeviceSystemIndex(int index)
{
    const CPortOutputDevice* device = OutputDevice(index);
    return device ? device->systemIndex : -1;
}

const char* CStandalonePortFactory::GetInputDeviceName(int index)
{
    const CPortInputDevice* device = InputDevice(index);
    return device ? device->name.c_str() : nullptr;
}

// A missing device gives null, while a listed device without a display name gives an empty string,
// so the two can be told apart. GetOutputDeviceDriverName gives an empty string in both cases.
const char* CStandalonePortFactory::GetOutputDeviceName(int index)
{
    const CPortOutputDevice* device = OutputDevice(index);
    return device ? device->displayName.c_str() : nullptr;
}

void CStandalonePortFactory::GetInputDeviceKey(int index, std::string& key)
{
    const CPortInputDevice* device = InputDevice(index);
    key = device ? device->key : std::string();
}

void CStandalonePortFactory::GetOutputDeviceKey(int index, std::string& key)
{
    const CPortOutputDevice* device = OutputDevice(index);
    key = device ? device->key : std::string();
}

int CStandalonePortFactory::GetMidiInputCount()
{
    return m_selectedMidiSystem ? m_selectedMidiSystem->GetSourceCount() : 0;
}

bool CStandalonePortFactory::GetMidiInputId(int sourceIndex, int& id)
{
    // Cleared first, so the caller has a defined value even when no system is selected. The name,
    // text and parse queries below do the same.
    id = 0;
    return m_selectedMidiSystem && m_selectedMidiSystem->GetSourceId(sourceIndex, id);
}

bool CStandalonePortFactory::GetMidiInputName(int id, std::string& name)
{
    name.clear();
    return m_selectedMidiSystem && m_selectedMidiSystem->GetSourceName(id, name);
}

bool CStandalonePortFactory::FormatMidiInputId(int id, std::string& text)
{
    text.clear();
    return m_selectedMidiSystem && m_selectedMidiSystem->FormatSourceId(id, text);
}

bool CStandalonePortFactory::ParseMidiInputId(const char* text, int& id)
{
    id = 0;
    return m_selectedMidiSystem && m_selectedMidiSystem->ParseSourceId(text, id);
}

int CStandalonePortFactory::GetMidiSystemCount() { return int(GetEnabledMidiPortSystems()->size()); }

void CStandalonePortFactory::GetMidiSystemName(int systemIndex, std::string& name)
{
    MidiPortSystem* system = EnabledMidiSystem(systemIndex);
    name = system ? system->GetDescription() : std::string();
}

bool CStandalonePortFactory::SelectMidiSystem(int systemIndex)
{
    // The previous selection stays open: callers release it first.
    MidiPortSystem* system = EnabledMidiSystem(systemIndex);
    // The owner is handed over at this point, so a later SetOwner does not by itself reach a
    // system already open. When Open fails, the earlier selection stays in place.
    if (!system || !system->Open(m_owner))
        return false;
    m_selectedMidiSystem = system;
    return true;
}

// Closes the system before forgetting it. A second call finds null and does nothing, so releasing
// without a selection is allowed.
void CStandalonePortFactory::ReleaseMidiSystem()
{
    if (m_selectedMidiSystem)
        m_selectedMidiSystem->Close();
    m_selectedMidiSystem = nullptr;
}

// Only looks up the index; the caller still has to select it. When nothing is saved or the saved
// system is not enabled, the result is false and systemIndex is left as it was.
bool CStandalonePortFactory::RestoreMidiSystem(int& systemIndex)
{
    std::string stored;
    if (!StandaloneMidiPortRegistry::GetMidiSystem(stored))
        return false;
    const MidiPortSystemVector& systems = *GetEnabledMidiPortSystems();
    for (size_t i = 0; i < systems.size(); ++i) {
        // Matching by name keeps the saved choice valid when positions change: a system saved
        // while at index 1 is found at index 0 once the one before it is disabled.
        if (systems[i]->GetName() == stored) {
            systemIndex = int(i);
            return true;
        }
    }
    return false;
}

// Without a selection nothing is written, so the previously saved name stays.
void CStandalonePortFactory::SaveMidiSystem()
{
    if (m_selectedMidiSystem)
        StandaloneMidiPortRegistry::SetMidiSystem(m_selectedMidiSystem->GetName());
}

bool CStandalonePortFactory::GetMidiConfig(int systemIndex, std::string& config)
{
    config.clear();
    MidiPortSystem* system = EnabledMidiSystem(systemIndex);
    // The index is turned into the system's name before storage is reached, so a saved port list
    // stays with its system when the enabled order changes.
    return system && StandaloneMidiPortRegistry::GetMidiConfig(system->GetName(), config);
}

void CStandalonePortFactory::SetMidiConfig(int systemIndex, const char* config)
{
    if (MidiPortSystem* system = EnabledMidiSystem(systemIndex))
        StandaloneMidiPortRegistry::SetMidiConfig(system->GetName(), config ? config : "");
}

bool CStandalonePortFactory::HasMidiSetupApplication()
{
    return m_selectedMidiSystem && m_selectedMidiSystem->HasSetupApplication();
}

void CStandalonePortFactory::OpenMidiSetupApplication()
{
    if (m_selectedMidiSystem)
        m_selectedMidiSystem->OpenSetupApplication();
}

bool CStandalonePortFactory::CreateInputDeviceTable()
{
    // A derived factory may report a negative count, which as a size_t would ask for a huge table,
    // so it is taken as 0. Assigning replaces the old contents, so the call can be repeated.
    const int count = GetInputDeviceCount();
    m_inputDevices.assign(size_t(count > 0 ? count : 0), CPortInputDevice{"", "", "", 0, 0, 0, 0});
    return true;
}

bool CStandalonePortFactory::BuildDeviceTable()
{
    // Nothing is cleared beforehand: devices are appended, so each is listed once only if this
    // runs once per factory.
    AudioPortSystemList* systems = GetAudioPortSystemList();
    // No registered audio system counts as success with an empty table, unlike the base class,
    // which answers false.
    if (!systems)
        return true;
    for (AudioPortSystem* system : *systems) {
        if (!system->IsEnabled())
            continue;
        // A system whose probe port cannot be made lists nothing; the others still do.
        std::unique_ptr<CAudioPort> probe(system->CreatePort());
        if (!probe)
            continue;
        // The probe exists only to list devices and is deleted at the end of the pass. Its strings
        // are therefore copied into the table, with null replaced by an empty string, since a
        // std::string cannot be built from null.
        probe->EnumerateDevices();
        const int count = probe->GetDeviceCount();
        for (int i = 0; i < count; ++i) {
            const char* display = probe->GetDisplayName(i);
            const char* driver = probe->GetDriverName(i);
            // The table size is read before the element is added, so it equals the new element's
            // position. After a first system with two devices, the next system's first device gets
            // table index 2 and system index 0.
            m_outputDevices.push_back(CPortOutputDevice{display ? display : "", driver ? driver : "",
                                                        PortDeviceKeyCut(probe->GetDeviceKey(i)),
                                                        int(m_outputDevices.size()), i, 0, system});
        }
        // A negative count adds no devices in the loop, so it must not lower the total either.
        // This keeps m_outputDeviceCount equal to the size of m_outputDevices.
        if (count > 0)
            m_outputDeviceCount += count;
    }
    return true;
}
