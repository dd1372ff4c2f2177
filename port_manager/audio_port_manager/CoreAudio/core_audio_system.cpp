// The "CoreAudio" audio system: the machine's real audio outputs.
#include "port_manager/port_system.h"
#include "port_manager/port_system_int.h"

namespace {

// This build has no output port over the audio stand-in yet, so the system
// makes no port and the factory lists no device for it.
class CoreAudioSystem final : public AudioPortSystem {
public:
    CoreAudioSystem() : AudioPortSystem("CoreAudio", "CoreAudio", 7) {}
    CAudioPort* CreatePort() override { return nullptr; }
};

}  // namespace

AudioPortSystem& CoreAudioSystemInstance()
{
    static CoreAudioSystem system;
    return system;
}
