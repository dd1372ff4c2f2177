// Internal to the port layer: the standalone program's port systems, each a
// function-local singleton created on first call (so no static-initialisation
// order matters) and living until process exit.
#pragma once

class AudioPortSystem;
class MidiPortSystem;

AudioPortSystem& CoreAudioSystemInstance();   // "CoreAudio", flags 7
MidiPortSystem& CoreMidiSystemInstance();     // "CoreMIDI", "ALSA and JACK MIDI"
AudioPortSystem& DummyAudioSystemInstance();  // "None", flags 1
