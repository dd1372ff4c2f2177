// Note lists and their ordering; the MIDI file reader is midi_file_events.cpp.
#include "tools/corv-render/render_events.h"

#include "modular/midi_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Reads note lists into timed channel messages, puts events in playing order and hands them to the
// MIDI state block by block. A note line becomes two events, an on and an off, so the list is out
// of time order as soon as notes overlap and has to go through sort_render_events before a
// RenderEventFeed takes it. The feed keeps a cursor into the sorted list and a running sample
// position, and both only move forward.
std::string_view trim(std::string_view s)
{
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// The whole word has to be the number, so "60a" fails. An int does not take "60.0", which keeps
// fractions out of notes and velocities.
template <class T>
bool parse_number(std::string_view word, T& value)
{
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// A note on with velocity 0 counts as a note off, as MIDI defines it; the mask drops the channel.
bool is_note_off(const RenderEvent& e)
{
    return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
}

}  // namespace

// The words are views into line, so the text behind it must outlive them.
std::vector<std::string_view> split_words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t\r", pos)) != std::string_view::npos) {
        size_t end = line.find_first_of(" \t\r", pos);
        if (end == std::string_view::npos)
            end = line.size();
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Appends to out, and on a bad line the events of the lines before it stay there.
bool read_note_list(std::string_view text, std::vector<RenderEvent>& out, std::string& error)
{
    int number = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        // The comment is cut before the words are counted, so "0 60 100 1 # C" has four words.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty())
            continue;
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        const std::vector<std::string_view> words = split_words(line);
        if (words.size() != 4)
            return fail("expected \"start_seconds note velocity length_seconds\"");
        double start = 0, length = 0;
        int note = 0, velocity = 0;
        if (!parse_number(words[0], start) || !std::isfinite(start) || start < 0 || start > kRenderMaxSeconds)
            return fail("start must be a number of seconds from 0 to 3600");
        if (!parse_number(words[1], note) || note < 0 || note > 127)
            return fail("note must be an integer from 0 to 127");
        if (!parse_number(words[2], velocity) || velocity < 1 || velocity > 127)
            return fail("velocity must be an integer from 1 to 127");
        if (!parse_number(words[3], length) || !std::isfinite(length) || length <= 0 || length > kRenderMaxSeconds)
            return fail("length must be a number of seconds above 0, at most 3600");
        // Each note needs two places. The count includes whatever out held before the call, so the
        // limit covers the list as a whole.
        if (out.size() + 2 > kRenderMaxEvents)
            return fail("too many notes");
        out.push_back({start, 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)});
        out.push_back({start + length, 0x80, static_cast<uint8_t>(note), 64});
    }
    return true;
}

void sort_render_events(std::vector<RenderEvent>& events)
{
    // Times are compared first. At equal times an off precedes an on, so a key struck again at 1.0
    // s is released first and the new note is not cut; stable_sort keeps the given order
    // otherwise.
    std::stable_sort(events.begin(), events.end(), [](const RenderEvent& a, const RenderEvent& b) {
        if (a.seconds != b.seconds)
            return a.seconds < b.seconds;
        return is_note_off(a) && !is_note_off(b);
    });
}

// The list is held by reference: it must outlive the feed and stay unchanged.
RenderEventFeed::RenderEventFeed(t_midi_state* state, const std::vector<RenderEvent>& events, int rate)
    : state(state), events(events), rate(rate)
{
    midi_state_begin_block(state);
}

int RenderEventFeed::DeliverBlockEvents(int frames)
{
    int delivered = 0;
    for (; next < events.size(); ++next) {
        const RenderEvent& e = events[next];
        // At 44100 Hz an event at 0.01 s is sample 441. With blocks of 256 it waits through the
        // first block (441 >= 256) and goes into the second at offset 441 - 256 = 185.
        const int64_t sample = std::llround(e.seconds * rate);
        if (sample >= start + frames)
            break;
        // The clamp puts an event from before the block at offset 0; a negative distance would
        // become a huge unsigned offset.
        midi_state_put_event(state, static_cast<uint32_t>(std::max<int64_t>(sample - start, 0)), e.status, e.data1,
                             e.data2);
        ++delivered;
    }
    start += frames;
    return delivered;
}

void RenderEventFeed::EndBlockEvents()
{
    midi_state_begin_block(state);
}
