// What corv-render plays: channel messages at times in seconds, from a note
// list ("start_seconds note velocity length_seconds" a line) or from a
// standard MIDI file.
#pragma once
#include "modular/block_events.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RenderEvent {
    double seconds;     // from the start of the render
    uint8_t status;     // a channel message: 0x80 .. 0xEF
    uint8_t data1;
    uint8_t data2;
};

// Limits of what a render plays, so a bad file cannot make it run for days.
constexpr double kRenderMaxSeconds = 3600.0;
// The fastest tempo --host-tempo takes, in beats per minute.
constexpr double kRenderMaxHostTempo = 999.0;
constexpr size_t kRenderMaxEvents = 1000000;

// The notes of a note list, on MIDI channel 1: a note on at the start and a
// note off (velocity 64) at start + length. Blank lines and text after '#'
// are ignored; numbers use the C locale. Note 0..127, velocity 1..127,
// start >= 0 and length > 0, both at most kRenderMaxSeconds. False with
// "line N: what" in error for the first bad line.
bool read_note_list(std::string_view text, std::vector<RenderEvent>& out, std::string& error);

// The channel messages of every track of a standard MIDI file, at the times
// its tempo map gives them (meta and system events are left out). False with
// a message when the file cannot be read or is not a MIDI file.
bool read_midi_file(const std::string& path, std::vector<RenderEvent>& out, std::string& error);

// The words of a line, split at blanks, tabs and carriage returns.
std::vector<std::string_view> split_words(std::string_view line);

// Sorts by time, keeping the order of equal times except that a note off
// goes before a note on of the same time (a note that ends where the next
// begins).
void sort_render_events(std::vector<RenderEvent>& events);

// The events of a render as its audio blocks take them (synth/audio_block.h):
// each block gets the events whose sample, round(seconds * rate), falls in
// it, at their offset in the block (events given in time order). The state's
// lists start empty.
class RenderEventFeed : public KytBlockEvents {
public:
    RenderEventFeed(t_midi_state* state, const std::vector<RenderEvent>& events, int rate);

    t_midi_state* BlockState() override { return state; }
    int DeliverBlockEvents(int frames) override;
    void EndBlockEvents() override;

private:
    t_midi_state* state;
    const std::vector<RenderEvent>& events;
    int rate;
    size_t next = 0;    // the first event not delivered
    int64_t start = 0;  // the sample the next block starts at
};
