// Live: jack_midiseq, an independent MIDI sender on a private JACK server,
// plays a looped phrase of three notes into our CoreMIDI input port; the notes
// come out of ProcessEvents in the order they were played.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../fake_ports.h"
#include "jack_fixture.h"
#include "modular/midi_state.h"
#include "platform/cf_bundle.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"

namespace {

struct Note {
    bool on;
    int key;
    bool operator==(const Note&) const = default;
};

TEST(MidiLive, NotesFromJackMidiseqReachProcessEventsInOrder)
{
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();
    // A half-second loop at 48 kHz: C4 at 0, E4 at 8000 and G4 at 16000
    // samples, each held for 4000 samples.
    ChildProcess sequencer("/usr/bin/jack_midiseq",
                           {"Seq", "24000", "0", "60", "4000", "8000", "64", "4000", "16000", "67", "4000"},
                           server.Folder() + "/midiseq.log");
    ASSERT_TRUE(sequencer.Running());

    OnlyTestSystems only;
    CoreMidiSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    FakePreferences prefs;
    CStandalonePortFactory factory;
    std::vector<Note> notes;
    {
        CMidiInputPortManager manager;
        ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
        manager.RestoreConfiguration();   // selects CoreMIDI and opens what is there

        // The sequencer's port shows up within the stand-in's watch period.
        int sequencerId = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string seen;
        while (!sequencerId && std::chrono::steady_clock::now() < deadline) {
            seen.clear();
            for (int i = 0; i < manager.GetInputCount(); ++i) {
                int id = 0;
                std::string name;
                if (manager.GetInputId(i, id) && manager.GetInputName(id, name)) {
                    seen += name + "; ";
                    if (name == "Seq - out")
                        sequencerId = id;
                }
            }
            if (!sequencerId)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(sequencerId, 0) << "sources: " << seen;
        if (!manager.IsPortOpen(sequencerId)) {
            ASSERT_TRUE(manager.OpenPort(sequencerId));
        }

        // The audio thread's part, at about 5 ms a block, until two loops have played.
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (notes.size() < 14 && std::chrono::steady_clock::now() < stop) {
            manager.ProcessEvents(0, 256);
            const t_event_list& list = manager.GetMidiState()->block_events;
            for (uint32_t i = 0; i < list.count; ++i) {
                const t_timed_event& e = list.events[i];
                if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
                    notes.push_back(Note{true, e.data1});
                else if ((e.status & 0xF0) == 0x80 || (e.status & 0xF0) == 0x90)
                    notes.push_back(Note{false, e.data1});
            }
            manager.BeginBlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        manager.Shutdown();
    }
    CoreMidiSystemInstance().SetEnabled(false);

    // From the first note on, the loop's order: on, off for 60, 64, 67, again and again.
    ASSERT_GE(notes.size(), 14u) << server.Log();
    size_t start = 0;
    while (start < notes.size() && !notes[start].on)
        ++start;
    ASSERT_LE(start + 12, notes.size());
    const int keys[] = {60, 64, 67};
    int k = 0;
    while (keys[k] != notes[start].key)
        ASSERT_LT(++k, 3) << "unexpected first note " << notes[start].key;
    for (size_t i = start; i + 1 < notes.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i], (Note{true, keys[k]}));
        EXPECT_EQ(notes[i + 1], (Note{false, keys[k]}));
        k = (k + 1) % 3;
    }
}

}  // namespace
