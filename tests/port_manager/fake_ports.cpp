// Test scaffolding shared by the port-layer tests.
#include "fake_ports.h"

#include "framework/kyt_registry.h"
#include "platform/cf_preferences.h"
#include "platform/cf_string.h"

namespace {
// Gives the port-layer tests preferences that live in memory and a guard that switches off the
// port systems already enabled. TestPreferences replaces the process-wide preferences store when
// built and puts the former one back when destroyed, so nested objects must end in the reverse
// order of their making. Reads and writes pass through the registry, while erasing goes straight
// to the preferences calls under the same application id.
constexpr const char* kTestAppId = "com.kytmark.corvane4.porttest";
}

// Keeps what is saved, so nothing reaches the disk.
class MemoryPreferencesStore : public CFPreferencesStore {
public:
    bool Load(const std::string& id, bool anyUser, CFPreferencesValues& values) override
    {
        // Clearing first means that an id never saved, or a load for any user, yields an empty set
        // and still counts as success.
        values.Clear();
        if (!anyUser && m_saved.count(id))
            values = m_saved[id];
        return true;
    }
    bool Save(const std::string& id, const CFPreferencesValues& values) override
    {
        m_saved[id] = values;
        return true;
    }

private:
    std::map<std::string, CFPreferencesValues> m_saved;
};

TestPreferences::TestPreferences() : m_store(std::make_unique<MemoryPreferencesStore>())
{
    m_previousStore = CFPreferencesSetStore(m_store.get());
    // The memory store is already installed here, so whatever the registry loads or saves goes
    // there.
    m_registry = std::make_unique<KytRegistry>();
    KytRegistry::Init("Corvane", "Corvane", "4.0", kTestAppId, "Corvane 4", ".cxf", "corvane-exchange-file");
}

TestPreferences::~TestPreferences()
{
    // The registry ends while the memory store is still installed and alive; m_store itself is
    // freed only after this body.
    m_registry.reset();
    CFPreferencesSetStore(m_previousStore);
}

void TestPreferences::Set(const char* key, const std::string& value) { m_registry->SetString(false, key, value); }

bool TestPreferences::Has(const char* key)
{
    std::string value;
    return m_registry->GetString(false, key, value);
}

std::string TestPreferences::Get(const char* key)
{
    std::string value;
    m_registry->GetString(false, key, value);
    return value;
}

void TestPreferences::Erase(const char* key)
{
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFStringRef id = CFStringCreateWithCString(nullptr, kTestAppId, kCFStringEncodingUTF8);
    // A null value removes the key.
    CFPreferencesSetAppValue(k, nullptr, id);
    CFRelease(k);
    CFRelease(id);
}

OnlyTestSystems::OnlyTestSystems()
{
    InstallStandardPortSystems();   // so a factory made later finds them already disabled
    // Only systems enabled at this moment are recorded, so one that was already off stays off
    // afterwards.
    if (AudioPortSystemList* audio = GetAudioPortSystemList())
        for (AudioPortSystem* system : *audio)
            if (system->IsEnabled())
                m_disabled.push_back(system);
    const MidiPortSystemVector enabled = *GetEnabledMidiPortSystems();
    for (MidiPortSystem* system : enabled)
        m_disabled.push_back(system);
    for (PortSystem* system : m_disabled)
        system->SetEnabled(false);
}

OnlyTestSystems::~OnlyTestSystems()
{
    for (PortSystem* system : m_disabled)
        system->SetEnabled(true);
}
