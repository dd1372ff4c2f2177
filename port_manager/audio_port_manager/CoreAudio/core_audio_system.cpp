// The "CoreAudio" audio system: the machine's real audio outputs.
#include "port_manager/audio_port_manager/CoreAudio/core_audio_output_port.h"
#include "port_manager/port_system.h"
#include "port_manager/port_system_int.h"

namespace {

// Allocates a fresh CCoreAudioOutputPort on each CreatePort call and shares one system object,
// built on the first call of CoreAudioSystemInstance, with everyone who asks for it.
class CoreAudioSystem final : public AudioPortSystem {
public:
    CoreAudioSystem() : AudioPortSystem("CoreAudio", "CoreAudio", 7) {}
    CAudioPort* CreatePort() override { return new CCoreAudioOutputPort; }
};

}  // namespace

AudioPortSystem& CoreAudioSystemInstance()
{
    static CoreAudioSystem system;
    return system;
}
