// Which audio and MIDI systems the real backends found on this machine, for
// the one plain line a program says about them at start, and the quieting of
// the systems' own libraries, whose messages would otherwise reach stderr.
#pragma once
#include <string>
#include <vector>

// Any thread. The audio systems (RtAudio's APIs) that listed an output
// device at the backend's last look, in the order they are tried; empty
// before the first look or when none did.
std::vector<std::string> AudioSystemsFound();
// Any thread. The MIDI systems (the ALSA sequencer, JACK) the backend could
// open when it started; empty before or when none could.
std::vector<std::string> MidiSystemsFound();
// The one line: "audio: JACK; MIDI: ALSA sequencer, JACK", with "none
// found" for an empty list.
std::string AudioMidiSystemsLine();

// UI thread, a program's start (the standalone's): begins on a thread of its
// own what the first look at the systems would wait for, the JACK server's
// answer to our list client, while the start does other work.
void AudioSystemsLookAhead();

// Backends only. Record what they found.
void AudioSystemsSetFound(std::vector<std::string> found);
void MidiSystemsSetFound(std::vector<std::string> found);
// Backends only. While alive, alsa-lib's messages (a machine without a sound
// card prints a dozen lines per look) are dropped instead of printed; the
// backend reports what it could not open in its own terms.
class QuietAlsaMessages {
public:
    QuietAlsaMessages();
    ~QuietAlsaMessages();
    QuietAlsaMessages(const QuietAlsaMessages&) = delete;
    QuietAlsaMessages& operator=(const QuietAlsaMessages&) = delete;
};
