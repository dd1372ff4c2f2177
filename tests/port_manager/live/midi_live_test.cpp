// Live: jack_midiseq, an independent MIDI sender on a private JACK server,
// plays a looped phrase of three notes into our CoreMIDI input port; the notes
// come out of ProcessEvents in the order they were played.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// What is wrong with notes heard from the looped phrase; empty when nothing
// is. The loop's order is on, off for 60, 64, 67, again and again. Each note
// must come at or after its place in that order; a JACK cycle missed under
// load may lose a message, so two skipped places are tolerated, while one
// message out of order costs at least four.
std::string CheckOrder(const std::vector<Note>& notes)
{
    if (notes.size() < 14)
        return "only " + std::to_string(notes.size()) + " notes";
    const Note pattern[] = {{true, 60}, {false, 60}, {true, 64}, {false, 64}, {true, 67}, {false, 67}};
    int place = -1;
    for (int p = 0; p < 6 && place < 0; ++p)
        if (pattern[p] == notes[0])
            place = p;
    if (place < 0)
        return "unexpected first note " + std::to_string(notes[0].key);
    int skipped = 0;
    for (size_t i = 1; i < notes.size(); ++i) {
        int step = 1;
        while (step <= 6 && !(pattern[(place + step) % 6] == notes[i]))
            ++step;
        if (step > 6)
            return "unexpected note " + std::to_string(notes[i].key);
        skipped += step - 1;
        place = (place + step) % 6;
    }
    return skipped <= 2 ? "" : std::to_string(skipped) + " places skipped";
}

TEST(MidiLive, NotesFromJackMidiseqReachProcessEventsInOrder)
{
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();
    // A half-second loop at 48 kHz: C4 at 0, E4 at 8000 and G4 at 16000
    // samples, each held for 4000 samples.
    KeptProgram sequencer("/usr/bin/jack_midiseq",
                           {"Seq", "24000", "0", "60", "4000", "8000", "64", "4000", "16000", "67", "4000"},
                           server.Folder() + "/midiseq.log");
    ASSERT_TRUE(sequencer.Check());

    OnlyTestSystems only;
    CoreMidiSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    TestPreferences prefs;
    CStandalonePortFactory factory;
    std::string problems;
    {
        CMidiInputPortManager manager;
        ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
        manager.RestoreConfiguration();   // selects CoreMIDI and opens what is there

        // The sequencer's port shows up within the stand-in's watch period.
        int sequencerId = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string seen;
        while (!sequencerId && std::chrono::steady_clock::now() < deadline && sequencer.Check()) {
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

        // The audio thread's part, at about 5 ms a block, until two loops
        // have played. A window spoilt by a loaded machine (messages lost
        // to missed JACK cycles) is heard again, three times at the most;
        // a message out of order spoils every window.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            std::vector<Note> notes;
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
            const std::string problem = CheckOrder(notes);
            if (problem.empty()) {
                problems.clear();
                break;
            }
            problems += "attempt " + std::to_string(attempt) + ": " + problem + "\n";
        }
        manager.Shutdown();
    }
    CoreMidiSystemInstance().SetEnabled(false);
    EXPECT_EQ(problems, "") << server.Log();
}

}  // namespace
