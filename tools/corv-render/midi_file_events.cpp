// Standard MIDI files through JUCE's MidiFile: every track's channel
// messages with their times in seconds from the file's tempo map.
#include "tools/corv-render/render_events.h"
#include "tools/corv-render/render_inputs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

size_t read_be(const uint8_t* p, int n)
{
    size_t v = 0;
    for (int k = 0; k < n; ++k)
        v = v << 8 | p[k];
    return v;
}

// The events a file's tracks hold (channel, meta and system), counted in one
// pass before the file is parsed for real: a file with too many is refused
// before any of them is stored. Stops counting past the limit and at the
// first byte that does not fit (the parser then decides about the rest).
size_t count_events(const uint8_t* data, size_t size, size_t limit)
{
    size_t count = 0;
    size_t pos = 0;
    while (pos + 8 <= size && count <= limit) {
        const bool track = memcmp(data + pos, "MTrk", 4) == 0;
        const size_t length = read_be(data + pos + 4, 4);
        pos += 8;
        const size_t end = length > size - pos ? size : pos + length;
        if (!track) {
            pos = end;
            continue;
        }
        uint8_t running = 0;
        const auto vlq = [&](size_t& value) {
            value = 0;
            for (int k = 0; k < 4 && pos < end; ++k) {
                const uint8_t b = data[pos++];
                value = value << 7 | (b & 0x7F);
                if (!(b & 0x80))
                    return true;
            }
            return false;
        };
        while (pos < end && count <= limit) {
            size_t value = 0;
            if (!vlq(value) || pos >= end)   // the delta time
                break;
            uint8_t status = data[pos];
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                pos += status == 0xFF ? 2 : 1;   // meta type, or system exclusive
                if (pos > end || !vlq(value) || value > end - pos)
                    break;
                pos += value;
                ++count;
                continue;
            }
            if (status & 0x80) {
                running = status;
                ++pos;
            } else if (!running) {
                break;
            }
            const int bytes = (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0 ? 1 : 2;
            pos += static_cast<size_t>(bytes);
            ++count;
        }
        pos = end;
    }
    return count;
}

}  // namespace

bool read_midi_file(const std::string& path, std::vector<RenderEvent>& out, std::string& error)
{
    std::string bytes;
    if (!read_input_file(path, bytes, error))
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (out.size() + count_events(data, bytes.size(), kRenderMaxEvents) > kRenderMaxEvents) {
        error = path + " holds more than 1000000 events";
        return false;
    }
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    juce::MidiFile midi;
    int format = 0;
    // No note-off pairing: the renderer plays the events as they come, and
    // pairing is quadratic in the notes of one time.
    if (!midi.readFrom(stream, false, &format)) {
        error = path + " is not a standard MIDI file";
        return false;
    }
    if (midi.getTimeFormat() == 0) {
        error = path + " has no time format";
        return false;
    }
    // Ticks to seconds in one walk over the tempo changes of every track
    // (the tempo map is shared); events of one tick keep their track order.
    const double quarter_ticks = midi.getTimeFormat() & 0x7FFF;
    const bool smpte = midi.getTimeFormat() < 0;
    const double smpte_ticks = smpte ? -(midi.getTimeFormat() >> 8) * (midi.getTimeFormat() & 0xFF) : 1;
    struct Timed {
        double tick;
        RenderEvent event;
    };
    std::vector<std::pair<double, double>> tempos;   // tick, seconds per quarter note
    std::vector<Timed> timed;
    for (int t = 0; t < midi.getNumTracks(); ++t) {
        for (const juce::MidiMessageSequence::MidiEventHolder* holder : *midi.getTrack(t)) {
            const juce::MidiMessage& m = holder->message;
            if (m.isTempoMetaEvent()) {
                tempos.emplace_back(m.getTimeStamp(), m.getTempoSecondsPerQuarterNote());
                continue;
            }
            const juce::uint8* bytes = m.getRawData();
            const int size = m.getRawDataSize();
            if (size < 1 || bytes[0] < 0x80 || bytes[0] >= 0xF0)
                continue;   // meta and system events play no part
            timed.push_back({m.getTimeStamp(), {0, bytes[0], static_cast<uint8_t>(size > 1 ? bytes[1] & 0x7F : 0),
                                                static_cast<uint8_t>(size > 2 ? bytes[2] & 0x7F : 0)}});
        }
    }
    const auto by_tick = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(tempos.begin(), tempos.end(), by_tick);
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    double last_tick = 0, at = 0, seconds_per_tick = 0.5 / quarter_ticks;   // 120 beats a minute until told
    size_t next_tempo = 0;
    for (Timed& e : timed) {
        if (smpte) {
            e.event.seconds = e.tick / smpte_ticks;
        } else {
            for (; next_tempo < tempos.size() && tempos[next_tempo].first < e.tick; ++next_tempo) {
                at += (tempos[next_tempo].first - last_tick) * seconds_per_tick;
                last_tick = tempos[next_tempo].first;
                seconds_per_tick = tempos[next_tempo].second / quarter_ticks;
            }
            e.event.seconds = at + (e.tick - last_tick) * seconds_per_tick;
        }
        if (!std::isfinite(e.event.seconds) || e.event.seconds < 0 || e.event.seconds > kRenderMaxSeconds)
            continue;
        if (out.size() >= kRenderMaxEvents) {
            error = path + " holds more than 1000000 events";
            return false;
        }
        out.push_back(e.event);
    }
    return true;
}
