// The MIDI byte parser: one table of byte streams and the messages they make.
#include "port_manager/midi/midi_byte_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds raw byte streams to the parser and compares the messages that come out of its callback
// with the expected ones. Each stream gets a new parser, and Collect copies each finished event
// into a vector that travels through the parser as an untyped pointer. Message leaves out the
// event time, so a separate test keeps whole events and checks their time and packed layout.
struct Message {
    int status, data1, data2;
    bool operator==(const Message&) const = default;
};

// The cast cannot be checked, so the target passed along with this function must be a
// std::vector<Message>.
void Collect(void* target, const t_midi_event& e)
{
    static_cast<std::vector<Message>*>(target)->push_back(
        Message{midi_event_status(e), midi_event_data1(e), midi_event_data2(e)});
}

std::vector<Message> Parse(const std::vector<int>& bytes)
{
    // A new parser for each stream keeps running status from leaking into the next row; "data
    // without status" would otherwise pick up an earlier status.
    CMidiByteParser parser;
    std::vector<Message> out;
    for (int b : bytes)
        parser.Parse(UInt8(b), 0, Collect, &out);
    return out;
}

struct Case {
    const char* what;
    std::vector<int> bytes;
    std::vector<Message> expected;
};

TEST(MidiByteParser, ByteTable)
{
    // Data bytes a message does not have are expected as 0. In "clock inside a note on" the 0xF8
    // comes out first because it needs no data, while 0x3C is held until 0x64 completes the note.
    const Case cases[] = {
        {"clock, clock, start, clock", {0xF8, 0xF8, 0xFA, 0xF8}, {{0xF8, 0, 0}, {0xF8, 0, 0}, {0xFA, 0, 0}, {0xF8, 0, 0}}},
        {"one program change", {0xC3, 0x05}, {{0xC3, 0x05, 0}}},
        {"running status", {0x90, 0x3C, 0x64, 0x3C, 0x00}, {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x00}}},
        {"clock inside a note on", {0x90, 0x3C, 0xF8, 0x64}, {{0xF8, 0, 0}, {0x90, 0x3C, 0x64}}},
        {"SysEx skipped", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x80, 0x40, 0x00}, {{0x80, 0x40, 0x00}}},
        {"clock inside SysEx", {0xF0, 0x01, 0xF8, 0x02, 0xF7}, {{0xF8, 0, 0}}},
        {"program change with running status", {0xC5, 0x07, 0x08}, {{0xC5, 0x07, 0}, {0xC5, 0x08, 0}}},
        {"channel pressure takes one byte", {0xD2, 0x40}, {{0xD2, 0x40, 0}}},
        {"pitch bend takes two", {0xE1, 0x00, 0x40}, {{0xE1, 0x00, 0x40}}},
        {"song position", {0xF2, 0x10, 0x20}, {{0xF2, 0x10, 0x20}}},
        {"quarter frame and song select", {0xF1, 0x20, 0xF3, 0x05}, {{0xF1, 0x20, 0}, {0xF3, 0x05, 0}}},
        {"tune request at once", {0xF6}, {{0xF6, 0, 0}}},
        {"data after F4 ignored", {0xF4, 0x12, 0x34, 0x90, 0x3C, 0x64}, {{0x90, 0x3C, 0x64}}},
        {"data after F5 ignored", {0x90, 0xF5, 0x3C, 0x64}, {}},
        {"data without status", {0x3C, 0x64}, {}},
        {"sensing, reset and the undefined F9, FD", {0xFE, 0xFF, 0xF9, 0xFD}, {{0xFE, 0, 0}, {0xFF, 0, 0}, {0xF9, 0, 0}, {0xFD, 0, 0}}},
        {"a new status drops a half message", {0xB0, 0x07, 0x90, 0x3C, 0x40}, {{0x90, 0x3C, 0x40}}},
        {"controller with running status", {0xB0, 0x7B, 0x00, 0x07, 0x64}, {{0xB0, 0x7B, 0x00}, {0xB0, 0x07, 0x64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.bytes), c.expected);
    }
}

TEST(MidiByteParser, StampsTheGivenTime)
{
    CMidiByteParser parser;
    std::vector<t_midi_event> events;
    auto keep = [](void* target, const t_midi_event& e) { static_cast<std::vector<t_midi_event>*>(target)->push_back(e); };
    for (int b : {0x90, 0x3C, 0x64})
        parser.Parse(UInt8(b), 7, keep, &events);
    // This must stop the test on a wrong count, because the lines below read events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 7u);
    EXPECT_EQ(events[0].packed, 0x00643C90u);   // status low, then data 1, data 2, top byte 0
}

}  // namespace
