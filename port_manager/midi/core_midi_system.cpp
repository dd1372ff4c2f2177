// The "CoreMIDI" MIDI system: the machine's MIDI sources.
#include "port_manager/port_system.h"
#include "port_manager/port_system_int.h"

namespace {

// This build has no client over the MIDI stand-in yet: the system keeps the
// neutral answers (it cannot be opened and lists no source).
class CoreMidiSystem final : public MidiPortSystem {
public:
    CoreMidiSystem() : MidiPortSystem("CoreMIDI", "Mac OS X MIDI") {}
};

}  // namespace

MidiPortSystem& CoreMidiSystemInstance()
{
    static CoreMidiSystem system;
    return system;
}
