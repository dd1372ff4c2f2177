// Test scaffolding shared by the port-layer tests.
#include "fake_ports.h"

OnlyTestSystems::OnlyTestSystems()
{
    InstallStandardPortSystems();   // so a factory made later finds them already disabled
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
