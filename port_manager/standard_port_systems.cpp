// The standalone program's port systems, created once in their fixed order.
#include "port_manager/port_system.h"
#include "port_manager/port_system_int.h"

void InstallStandardPortSystems()
{
    CoreAudioSystemInstance();
    CoreMidiSystemInstance();
    DummyAudioSystemInstance();
}
