// The audio and MIDI systems found, and alsa-lib kept quiet while we look.
#include "platform/audio_systems.h"

#include "platform/jack_list_client.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <mutex>

namespace {

// Guards both lists and the quiet count. It is not recursive, so code holding it must not call
// another function here that locks it.
std::mutex gLock;
std::vector<std::string> gAudio, gMidi;
int gQuiet = 0;  // nesting of QuietAlsaMessages, under gLock

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

std::string Joined(const std::vector<std::string>& names)
{
    if (names.empty())
        return "none found";
    std::string out;
    // The separator goes in only once out has text: "JACK" and "ALSA" give "JACK, ALSA".
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::vector<std::string> AudioSystemsFound()
{
    std::lock_guard<std::mutex> g(gLock);
    return gAudio;
}

std::vector<std::string> MidiSystemsFound()
{
    std::lock_guard<std::mutex> g(gLock);
    return gMidi;
}

std::string AudioMidiSystemsLine()
{
    // Reads both lists under one lock; calling the two getters here would lock gLock again on the
    // same thread.
    std::lock_guard<std::mutex> g(gLock);
    return "audio: " + Joined(gAudio) + "; MIDI: " + Joined(gMidi);
}

void AudioSystemsLookAhead() { JackListClientOpenAhead(); }

void AudioSystemsSetFound(std::vector<std::string> found)
{
    std::lock_guard<std::mutex> g(gLock);
    gAudio = std::move(found);
}

void MidiSystemsSetFound(std::vector<std::string> found)
{
    std::lock_guard<std::mutex> g(gLock);
    gMidi = std::move(found);
}

QuietAlsaMessages::QuietAlsaMessages()
{
    std::lock_guard<std::mutex> g(gLock);
    // The handler is process-wide, so only the step from 0 to 1 installs it; nested or overlapping
    // objects just raise the count.
    if (gQuiet++ == 0)
        snd_lib_error_set_handler(DropAlsaMessage);
}

QuietAlsaMessages::~QuietAlsaMessages()
{
    std::lock_guard<std::mutex> g(gLock);
    // With two objects alive the count goes from 2 to 1 and the messages stay dropped; whichever
    // object dies last restores the handler.
    if (--gQuiet == 0)
        snd_lib_error_set_handler(nullptr);  // alsa-lib's own handler again
}
