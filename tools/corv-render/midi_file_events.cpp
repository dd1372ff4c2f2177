// Standard MIDI files through JUCE's MidiFile: every track's channel
// messages with their times in seconds from the file's tempo map.
#include "tools/corv-render/render_events.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

bool read_midi_file(const std::string& path, std::vector<RenderEvent>& out, std::string& error)
{
    // Relative paths are resolved here: JUCE's File wants an absolute one.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    if (!file.existsAsFile()) {
        error = "cannot open " + path;
        return false;
    }
    juce::FileInputStream stream(file);
    if (stream.failedToOpen()) {
        error = "cannot open " + path;
        return false;
    }
    juce::MidiFile midi;
    int format = 0;
    if (!midi.readFrom(stream, true, &format)) {
        error = path + " is not a standard MIDI file";
        return false;
    }
    if (midi.getTimeFormat() == 0) {
        error = path + " has no time format";
        return false;
    }
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t) {
        const juce::MidiMessageSequence* track = midi.getTrack(t);
        for (const juce::MidiMessageSequence::MidiEventHolder* holder : *track) {
            const juce::MidiMessage& m = holder->message;
            const juce::uint8* bytes = m.getRawData();
            const int size = m.getRawDataSize();
            if (size < 1 || bytes[0] < 0x80 || bytes[0] >= 0xF0)
                continue;   // meta and system events play no part
            const double seconds = m.getTimeStamp();
            if (!std::isfinite(seconds) || seconds < 0 || seconds > kRenderMaxSeconds)
                continue;
            if (out.size() >= kRenderMaxEvents) {
                error = path + " holds more than 1000000 events";
                return false;
            }
            out.push_back({seconds, bytes[0], static_cast<uint8_t>(size > 1 ? bytes[1] & 0x7F : 0),
                           static_cast<uint8_t>(size > 2 ? bytes[2] & 0x7F : 0)});
        }
    }
    return true;
}
