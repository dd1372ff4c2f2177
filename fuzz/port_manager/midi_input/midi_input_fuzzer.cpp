// Feeds outside input to the MIDI input road. The text up to the first new
// line is a saved source identity, as read back from preferences; the bytes
// after it come from a source, through the CoreMIDI stand-in's read procedure,
// the port's byte parser, the event queue and one block's drain. Parsing must
// give a present source or nothing, and the drain must empty the queue and
// report only the realtime kinds, within their ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modular/midi_state.h"
#include "platform/cf_bundle.h"
#include "platform/core_midi_backend.h"
#include "port_manager/midi/core_midi_input_port.h"
#include "port_manager/port_system_int.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

int RealtimeReports = 0;

int CheckRecord(const int record[4], void*)
{
    ++RealtimeReports;
    const int kind = record[0], a = record[1], b = record[2];
    Check(record[3] == 0);
    switch (kind) {
    case kMidiRealtimeProgramChange: Check(a >= 0 && a <= 15 && b >= 0 && b <= 127); break;
    case kMidiRealtimeSongPosition: Check(a >= 0 && a <= 16383 && b == 0); break;
    case kMidiRealtimeClock: Check(a >= 1 && b == 0); break;
    case kMidiRealtimeStart:
    case kMidiRealtimeStop:
    case kMidiRealtimeContinue:
    case kMidiRealtimeReset: Check(a == 0 && b == 0); break;
    default: Check(false);
    }
    return 0;
}

struct Road {
    FakeCoreMidiBackend backend;
    CMidiInputPortManager manager;
    CMidiInputPort* port = nullptr;
    std::vector<int> ids;   // the present sources

    Road()
    {
        CFBundleSetMainBundleName("Corvane");
        backend.AddSource("Dev", "Keys", 10);
        backend.AddSource("", "Loose Pads %1", 11);
        Check(manager.Init(nullptr, CheckRecord, nullptr));
        CoreMidiSystem& system = static_cast<CoreMidiSystem&>(CoreMidiSystemInstance());
        Check(system.Open(&manager));
        ids = {10, 11};
        port = system.CreateInputPort();
        Check(port && port->Open(10, CheckRecord, nullptr, &manager));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Road* road = new Road;   // kept for the process: the MIDI system is process-wide
    CoreMidiSystem& system = static_cast<CoreMidiSystem&>(CoreMidiSystemInstance());

    const uint8_t* newline = static_cast<const uint8_t*>(memchr(data, '\n', size));
    const size_t textSize = newline ? size_t(newline - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textSize);
    int id = -1;
    if (system.ParseSourceId(text.c_str(), id)) {
        Check(id == road->ids[0] || id == road->ids[1]);
        std::string saved;
        Check(system.FormatSourceId(id, saved));
    } else {
        Check(id == 0);
    }

    const std::vector<UInt8> bytes(newline ? newline + 1 : data + size, data + size);
    RealtimeReports = 0;
    if (!bytes.empty())
        Check(road->backend.Send("Dev:Keys", bytes));
    const int channelEvents = road->manager.ProcessEvents(0, 256);
    // Every event takes at least one byte, and at most 1024 wait in the queue.
    Check(channelEvents >= 0 && size_t(channelEvents) <= bytes.size() && channelEvents <= kMidiEventQueueNodes);
    Check(size_t(RealtimeReports) <= bytes.size());
    const t_event_list& list = road->manager.GetMidiState()->block_events;
    Check(list.count == uint32_t(channelEvents));
    for (uint32_t i = 0; i < list.count; ++i)
        Check(list.events[i].status >= 0x80 && list.events[i].status < 0xF0 && list.events[i].data1 < 0x80 &&
              list.events[i].data2 < 0x80 && list.events[i].time == 0);
    road->manager.BeginBlock();
    RealtimeReports = 0;
    Check(road->manager.ProcessEvents(0, 256) == 0 && RealtimeReports == 0);   // the queue is empty again
    road->manager.BeginBlock();
    return 0;
}
