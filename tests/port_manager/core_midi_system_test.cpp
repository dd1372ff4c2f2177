// The CoreMIDI system and its input port over the fake MIDI backend: source
// names, saved identities and the replug by name, bytes reaching the manager,
// hot-plug and offline handling, and the manager's saved configuration.
#include "port_manager/midi/core_midi_input_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "fake_ports.h"
#include "modular/midi_state.h"
#include "platform/cf_bundle.h"
#include "platform/core_midi_backend.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"
#include "tests/support/alloc_guard.h"

namespace {

// The cast has no run-time check; it relies on the shared instance really being a CoreMidiSystem.
CoreMidiSystem& System() { return static_cast<CoreMidiSystem&>(CoreMidiSystemInstance()); }

// The defaulted comparison covers all three fields, so whole vectors of events can be compared in
// one expectation.
struct Seen {
    int status, data1, data2;
    bool operator==(const Seen&) const = default;
};

// Runs the manager without a factory, so a test opens the system itself and can set up sources or
// failures in the backend first.
class CoreMidiTest : public ::testing::Test {
protected:
    CoreMidiTest()
    {
        EXPECT_TRUE(manager.Init(nullptr, nullptr, nullptr));
    }
    ~CoreMidiTest() override
    {
        manager.Shutdown();   // without a factory the system stays open: close it here
        System().Close();
    }

    // A failed ASSERT returns from this helper but not from the test that called it.
    void OpenSystem() { ASSERT_TRUE(System().Open(&manager)); }

    // Turns a list index into a source id. It returns a value, which rules out ASSERT, so a failed
    // lookup is recorded and the id stays 0.
    int IdOf(int index)
    {
        int id = 0;
        EXPECT_TRUE(System().GetSourceId(index, id));
        return id;
    }

    // Drains the queue and returns the block's channel events.
    std::vector<Seen> Drain()
    {
        // The block's list starts afresh for each drain, so a second call returns just what was
        // queued since the first. The tests use this to check that nothing more arrived.
        manager.BeginBlock();
        manager.ProcessEvents(0, 256);
        std::vector<Seen> out;
        const t_event_list& list = manager.GetMidiState()->block_events;
        for (uint32_t i = 0; i < list.count; ++i)
            out.push_back(Seen{list.events[i].status, list.events[i].data1, list.events[i].data2});
        return out;
    }

    // The expected answer to a lost source: controller 123 with value 0 on the 16 channels in
    // order, from status 0xB0 for channel 0 to 0xBF for channel 15.
    static std::vector<Seen> AllNotesOff()
    {
        std::vector<Seen> out;
        for (int channel = 0; channel < 16; ++channel)
            out.push_back(Seen{0xB0 + channel, 123, 0});
        return out;
    }

    // Declared before the manager, so it is destroyed after it. The fixture's destructor body
    // closes the system while both still exist.
    FakeCoreMidiBackend backend;
    CMidiInputPortManager manager;
};

TEST_F(CoreMidiTest, OpeningTheSystemNeedsTheBackendAndABundleName)
{
    // The obstacles are set and removed one at a time, so each refusal has a single cause and the
    // last opening shows that no earlier failure left the system stuck.
    backend.startFails = true;
    EXPECT_FALSE(System().Open(&manager));
    backend.startFails = false;
    CFBundleSetMainBundleName("");
    EXPECT_FALSE(System().Open(&manager));
    CFBundleSetMainBundleName("Corvane");
    backend.FailCall(2);   // the input port: the client is disposed again
    EXPECT_FALSE(System().Open(&manager));
    EXPECT_FALSE(System().IsOpen());
    // A closed system answers with no sources and no port, so callers need not check whether it is
    // open first.
    EXPECT_EQ(System().GetSourceCount(), 0);
    EXPECT_EQ(System().CreateInputPort(), nullptr);
    OpenSystem();
    EXPECT_TRUE(System().Open(&manager));   // open already
    EXPECT_TRUE(System().HasSetupApplication());
}

TEST_F(CoreMidiTest, DisplayNamesJoinManufacturerDeviceAndSource)
{
    CoreMidiSourceInfo full;
    full.key = "Keystation:Port 1";
    full.name = "Port 1";
    full.deviceName = "Keystation";
    full.hasManufacturer = true;
    full.manufacturer = "M-Audio";
    backend.AddSource(full);
    backend.AddSource("Through", "Port-0");
    backend.AddSource("", "Loose");
    OpenSystem();
    ASSERT_EQ(System().GetSourceCount(), 3);
    // Manufacturer and device are joined by a space, and the source follows after a dash. Without
    // a manufacturer the name starts with the device, and without a device the source name stands
    // alone.
    const char* expected[] = {"M-Audio Keystation - Port 1", "Through - Port-0", "Loose"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::string name;
        EXPECT_TRUE(System().GetSourceName(IdOf(i), name));
        EXPECT_EQ(name, expected[i]);
    }
    int id = 0;
    // Three sources have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(System().GetSourceId(3, id));
    std::string name;
    EXPECT_FALSE(System().GetSourceName(12345, name));
}

TEST_F(CoreMidiTest, UniqueIdsAreStableNonZero31BitHashesOfTheFullName)
{
    backend.AddSource("Dev", "Keys");
    OpenSystem();
    const int id = IdOf(0);
    // The hashed text is the device and source names joined by a colon. It depends on nothing
    // else, which is why the source gets the same id when it is plugged in again below.
    EXPECT_EQ(id, CoreMidiStableId("Dev:Keys"));
    // Zero stands for no source elsewhere, and a set top bit would make the int negative; a valid
    // id avoids both.
    EXPECT_GT(id, 0);
    backend.RemoveSource("Dev:Keys");
    backend.AddSource("Dev", "Keys");
    EXPECT_EQ(IdOf(0), id);
    // A second source with the same full name takes the next free id.
    backend.AddSource("Dev", "Keys");
    // The hash is already taken by the first source, so the second gets the number after it. Such
    // an id depends on the order in which the sources appear.
    EXPECT_EQ(IdOf(1), id + 1);
}

TEST_F(CoreMidiTest, SavedIdentityRoundTripsAndFindsAReplugByName)
{
    // The name has a space and a percent sign on purpose, since both need escaping in the saved
    // text.
    backend.AddSource("Dev", "My Keys %1", 4242);
    OpenSystem();
    std::string saved;
    ASSERT_TRUE(System().FormatSourceId(4242, saved));
    // A space becomes %20 and the percent sign %25, so the last part reads %25 followed by a plain
    // 1. White space must go because it separates the entries of the stored list.
    EXPECT_EQ(saved, "4242:My%20Keys%20%251");   // no white space, '%' escaped too
    int id = 0;
    EXPECT_TRUE(System().ParseSourceId(saved.c_str(), id));
    EXPECT_EQ(id, 4242);

    // Plugged in again with a new id: found by its name.
    backend.RemoveSource("Dev:My Keys %1");
    // Same key and names as before, but id 777. The lookup by 4242 finds nothing, so the unescaped
    // name has to decide.
    CoreMidiSourceInfo replugged;
    replugged.key = "Dev:My Keys %1";
    replugged.name = "My Keys %1";
    replugged.deviceName = "Dev";
    replugged.uniqueId = 777;
    backend.AddSource(replugged);
    EXPECT_TRUE(System().ParseSourceId(saved.c_str(), id));
    EXPECT_EQ(id, 777);

    // In turn: empty text, no colon, no name, id zero, an id that isn't a number, an unknown name,
    // an escape cut short and an escaped null character. The last has the name of a source that is
    // present, yet is refused because its number doesn't fit an int.
    const char* refused[] = {"", "4242", "4242:", "0:My%20Keys", "abc:My", "99:Nobody", "99:Bad%2", "99:%00x",
                             "99999999999:My%20Keys%20%251"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(System().ParseSourceId(text, id));
        // The id still held 777 before the loop, so a refusal must also reset the output and not
        // leave an old id behind.
        EXPECT_EQ(id, 0);
    }
    // Zero is refused as an id, and the next call fails because 4242 was replaced by 777.
    EXPECT_FALSE(System().FormatSourceId(0, saved));
    EXPECT_FALSE(System().FormatSourceId(4242, saved));   // gone
}

TEST_F(CoreMidiTest, AnOfflineSourceIsNotReopenedButOneWithoutTheFlagIs)
{
    backend.AddSource("Dev", "Keys", 10);
    backend.AddSource("Dev", "Pads", 11);
    backend.SetOffline("Dev:Keys", true);
    OpenSystem();
    int id = 0;
    // The source is present and its id matches, so the offline flag alone causes the refusal.
    EXPECT_FALSE(System().ParseSourceId("10:Keys", id));
    // No offline state was ever set for this source, and that counts as online.
    EXPECT_TRUE(System().ParseSourceId("11:Pads", id));
    EXPECT_EQ(id, 11);
}

TEST_F(CoreMidiTest, BytesOfTheSourceReachTheManagerInOrder)
{
    backend.AddSource("Dev", "Keys");
    OpenSystem();
    std::unique_ptr<CMidiInputPort> port(System().CreateInputPort());
    ASSERT_TRUE(port->Open(IdOf(0), nullptr, nullptr, &manager));
    EXPECT_TRUE(static_cast<CCoreMidiInputPort*>(port.get())->IsConnected());
    // Five bytes make two notes: the second pair, 0x3E and 0x50, has no status byte and reuses
    // 0x90 by running status.
    ASSERT_TRUE(backend.Send("Dev:Keys", {0x90, 0x3C, 0x64, 0x3E, 0x50}));
    ASSERT_TRUE(backend.Send("Dev:Keys", {0x80, 0x3C, 0x00}));
    EXPECT_EQ(Drain(), (std::vector<Seen>{{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x50}, {0x80, 0x3C, 0x00}}));

    // A long SysEx crosses several packets and packet lists and is skipped whole.
    std::vector<UInt8> sysex(3000, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    ASSERT_TRUE(backend.Send("Dev:Keys", sysex));
    // A control change after the long message shows that the parser has found its way out of it;
    // nothing of the 3000 bytes may appear as an event.
    ASSERT_TRUE(backend.Send("Dev:Keys", {0xB0, 0x07, 0x64}));
    EXPECT_EQ(Drain(), (std::vector<Seen>{{0xB0, 0x07, 0x64}}));

    EXPECT_TRUE(port->Close());
    // The fake returns false once no port is connected to the source.
    EXPECT_FALSE(backend.Send("Dev:Keys", {0x90, 0x3C, 0x64}));
    // Closing clears the id, unlike an unplug, which keeps it so that the source can be found
    // again.
    EXPECT_EQ(port->GetId(), 0);
    EXPECT_TRUE(port->Close());
}

TEST_F(CoreMidiTest, TheReadProcedureNeitherAllocatesNorFrees)
{
    backend.AddSource("Dev", "Keys");
    OpenSystem();
    std::unique_ptr<CMidiInputPort> port(System().CreateInputPort());
    ASSERT_TRUE(port->Open(IdOf(0), nullptr, nullptr, &manager));
    // A SysEx over several packets, a note on with a clock inside it, and a
    // note on by running status: the whole road from the backend's thread
    // to the queue.
    std::vector<UInt8> bytes(700, 0x11);
    // The last seven of the 700 bytes are replaced by the tail, so the SysEx is 0xF0, then 692
    // data bytes, then 0xF7 at index 693.
    bytes.front() = 0xF0;
    // The clock 0xF8 sits between the two data bytes of the note, so it is reported before the
    // note, which is complete only at 0x64. The closing 0x3C and 0x00 reuse the status 0x90, which
    // the clock must not have cancelled.
    const UInt8 tail[] = {0xF7, 0x90, 0x3C, 0xF8, 0x64, 0x3C, 0x00};
    std::copy(std::begin(tail), std::end(tail), bytes.end() - long(std::size(tail)));
    {
        // Covers the sending alone. The byte vector was built before, and draining into a new
        // vector comes after the scope.
        AllocGuard guard;
        ASSERT_TRUE(backend.Send("Dev:Keys", bytes));
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
    }
    // Without a realtime callback the clock goes to the channel state too,
    // which keeps a note on of velocity 0 as a note off of velocity 64.
    EXPECT_EQ(Drain(), (std::vector<Seen>{{0xF8, 0, 0}, {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x40}}));
}

// Regression: a source without an offline flag (every source of the RtMidi
// backend) came back from a replug counted as unconnected, so its next
// unplug queued no all-notes-off and held notes sounded on.
TEST_F(CoreMidiTest, AReplugWithoutAnOfflineFlagCountsAsOnline)
{
    backend.AddSource("Dev", "Keys");
    OpenSystem();
    std::unique_ptr<CMidiInputPort> port(System().CreateInputPort());
    ASSERT_TRUE(port->Open(IdOf(0), nullptr, nullptr, &manager));
    auto* core = static_cast<CCoreMidiInputPort*>(port.get());
    // Two rounds are needed: the first unplug follows a normal opening, and the second follows a
    // replug, which is the case that matters here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        backend.RemoveSource("Dev:Keys");
        EXPECT_EQ(Drain(), AllNotesOff());
        backend.AddSource("Dev", "Keys");
        EXPECT_TRUE(core->IsConnected());
    }

    // One that comes back flagged offline is connected to, but not counted:
    // there is nothing to silence when it goes again.
    backend.RemoveSource("Dev:Keys");
    EXPECT_EQ(Drain(), AllNotesOff());
    CoreMidiSourceInfo offline;
    offline.key = "Dev:Keys";
    offline.name = "Keys";
    offline.deviceName = "Dev";
    offline.hasOffline = true;
    offline.offline = true;
    backend.AddSource(offline);
    // Having a source and being connected are separate states: the port holds the source again
    // while IsConnected stays false.
    EXPECT_NE(core->GetSource(), 0u);
    EXPECT_FALSE(core->IsConnected());
    backend.RemoveSource("Dev:Keys");
    // The port wasn't counted as connected, so this removal queues no all-notes-off.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CoreMidiTest, OpeningFailsWithoutTheSourceOrTheConnection)
{
    backend.AddSource("Dev", "Keys");
    OpenSystem();
    std::unique_ptr<CMidiInputPort> port(System().CreateInputPort());
    // No source has this id, so opening fails before there is anything to connect to.
    EXPECT_FALSE(port->Open(99, nullptr, nullptr, &manager));
    EXPECT_FALSE(port->IsOpen());
    // Now the source exists and the connection fails, so the port has to undo what it already set
    // up, including its id.
    backend.connectFails = true;
    EXPECT_FALSE(port->Open(IdOf(0), nullptr, nullptr, &manager));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->GetId(), 0);
    backend.connectFails = false;
    // The failed port left no trace in the system's list: a removal finds nothing.
    backend.RemoveSource("Dev:Keys");
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CoreMidiTest, UnplugSendsAllNotesOffAndReplugReconnects)
{
    backend.AddSource("Dev", "Keys");
    backend.AddSource("Other", "Pads");
    OpenSystem();
    const int id = IdOf(0);
    std::unique_ptr<CMidiInputPort> port(System().CreateInputPort());
    ASSERT_TRUE(port->Open(id, nullptr, nullptr, &manager));
    auto* core = static_cast<CCoreMidiInputPort*>(port.get());

    backend.RemoveSource("Other:Pads");   // not ours: nothing
    EXPECT_TRUE(Drain().empty());
    // Removing the source the port listens to could leave notes held with no note off to come, so
    // the manager gets an all-notes-off for the 16 channels.
    backend.RemoveSource("Dev:Keys");
    EXPECT_EQ(Drain(), AllNotesOff());
    EXPECT_FALSE(core->IsConnected());
    EXPECT_EQ(core->GetSource(), 0u);
    EXPECT_EQ(port->GetId(), id);   // kept, so the source is found again

    // The same names hash to the same id, and the port kept that id, so it reconnects without
    // being opened again.
    backend.AddSource("Dev", "Keys");
    EXPECT_TRUE(core->IsConnected());
    ASSERT_TRUE(backend.Send("Dev:Keys", {0x90, 0x40, 0x7F}));
    EXPECT_EQ(Drain(), (std::vector<Seen>{{0x90, 0x40, 0x7F}}));
}

TEST_F(CoreMidiTest, OfflineSendsAllNotesOffOnceAndOnlineReconnects)
{
    backend.AddSource("Dev", "Keys");
    backend.AddSource("Dev", "Pads");
    OpenSystem();
    std::unique_ptr<CMidiInputPort> keys(System().CreateInputPort()), pads(System().CreateInputPort());
    ASSERT_TRUE(keys->Open(IdOf(0), nullptr, nullptr, &manager));
    ASSERT_TRUE(pads->Open(IdOf(1), nullptr, nullptr, &manager));
    auto* k = static_cast<CCoreMidiInputPort*>(keys.get());
    auto* p = static_cast<CCoreMidiInputPort*>(pads.get());

    // Only one source of the device goes offline, so the port on the other source must stay
    // connected.
    backend.SetOffline("Dev:Keys", true);
    EXPECT_EQ(Drain(), AllNotesOff());
    EXPECT_FALSE(k->IsConnected());
    EXPECT_TRUE(p->IsConnected());
    backend.SetOffline("Dev:Keys", false);
    EXPECT_TRUE(k->IsConnected());
    // Coming back online queues nothing; there are no notes to silence.
    EXPECT_TRUE(Drain().empty());

    // The whole device: both ports, one all-notes-off.
    backend.SetDeviceOffline("Dev", true);
    EXPECT_FALSE(k->IsConnected());
    EXPECT_FALSE(p->IsConnected());
    // Two ports were lost, but the queue holds 16 events, not 32.
    EXPECT_EQ(Drain(), AllNotesOff());
    backend.SetDeviceOffline("Dev", false);
    EXPECT_TRUE(k->IsConnected());
    EXPECT_TRUE(p->IsConnected());
}

TEST_F(CoreMidiTest, AllNotesOffSkipsChannelsWithoutAFreeNode)
{
    backend.AddSource("Dev", "Keys");
    OpenSystem();
    std::unique_ptr<CMidiInputPort> port(System().CreateInputPort());
    ASSERT_TRUE(port->Open(IdOf(0), nullptr, nullptr, &manager));
    // Leaves three free nodes. The filler status 0xA0 differs from the 0xB0 range, so the events
    // added by the unplug can be told apart.
    for (int i = 0; i < kMidiEventQueueNodes - 3; ++i)
        ASSERT_TRUE(manager.QueueEvent(midi_event_make(0, 0xA0, 0, 0)));
    backend.RemoveSource("Dev:Keys");
    manager.ProcessEvents(0, 256);
    const t_event_list& list = manager.GetMidiState()->block_events;
    // The 16 messages met three free nodes, so the queue is exactly full and the other 13 were
    // dropped without harm to the events already waiting.
    ASSERT_EQ(list.count, uint32_t(kMidiEventQueueNodes));
    // The three that fitted are those for channels 0, 1 and 2, at the end of the list.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(list.events[kMidiEventQueueNodes - 3 + channel].status, 0xB0 + channel);
}

// ---- The manager's saved configuration, through the standalone factory.

class MidiConfigTest : public ::testing::Test {
protected:
    // The system must be enabled and the bundle named before Start, since opening the CoreMIDI
    // system is refused without a bundle name.
    MidiConfigTest()
    {
        CoreMidiSystemInstance().SetEnabled(true);
        CFBundleSetMainBundleName("Corvane");
    }
    ~MidiConfigTest() override
    {
        // Shut down here, while the factory, backend and preferences it works with still exist,
        // and before the system is disabled.
        manager.Shutdown();
        CoreMidiSystemInstance().SetEnabled(false);
    }

    // Reads the stored preferences and opens ports at once, so a test has to set its preferences
    // and add its sources before calling this.
    void Start()
    {
        ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
        manager.RestoreConfiguration();
    }

    std::string SavedId(const std::string& key)
    {
        for (int i = 0; i < manager.GetInputCount(); ++i) {
            int id = 0;
            std::string text;
            if (manager.GetInputId(i, id) && System().FormatSourceId(id, text) && id == CoreMidiStableId(key))
                return text;
        }
        return "";
    }

    OnlyTestSystems only;
    TestPreferences prefs;
    FakeCoreMidiBackend backend;
    CStandalonePortFactory factory;
    // Declared last and so destroyed first, because it was given the address of the factory.
    CMidiInputPortManager manager;
};

TEST_F(MidiConfigTest, WithoutAStoredListEverySourceOpensAndIsSaved)
{
    backend.AddSource("Dev", "Keys");
    // A source without a device name is hashed by its own name alone, with no colon in front, as
    // the expected text for Pads shows.
    backend.AddSource("", "Pads");
    Start();
    EXPECT_EQ(manager.GetOpenPortCount(), 2);
    EXPECT_TRUE(manager.IsConfigurationValid());
    manager.SaveConfiguration();
    const std::string keys = std::to_string(CoreMidiStableId("Dev:Keys")) + ":Keys";
    const std::string pads = std::to_string(CoreMidiStableId("Pads")) + ":Pads";
    // An entry is a # sign, the id, a colon, the escaped name and a closing space, in the order of
    // the open ports.
    EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI"), "#" + keys + " #" + pads + " ");
    EXPECT_EQ(prefs.Get("Midi_System"), "CoreMIDI");
}

TEST_F(MidiConfigTest, NoStoredListAndNoSourceLeavesTheListAbsent)
{
    Start();
    EXPECT_EQ(manager.GetOpenPortCount(), 0);
    EXPECT_FALSE(manager.IsConfigurationValid());
    manager.SaveConfiguration();
    // No list is written, not even an empty one. An empty list would mean the choice of no port,
    // and sources plugged in later would no longer open by themselves.
    EXPECT_FALSE(prefs.Has("Midi_Config_CoreMIDI"));
    EXPECT_EQ(prefs.Get("Midi_System"), "CoreMIDI");
}

TEST_F(MidiConfigTest, AnAbsentDeviceKeepsItsPlaceInTheStoredList)
{
    backend.AddSource("Dev", "Keys");
    const std::string present = std::to_string(CoreMidiStableId("Dev:Keys")) + ":Keys";
    // Two entries, of which the second names a source that isn't plugged in. Its name is escaped
    // as the manager would write it.
    const std::string stored = "#" + present + " #12345:Gone%20Synth ";
    prefs.Set("Midi_Config_CoreMIDI", stored);
    prefs.Set("Midi_System", "CoreMIDI");
    prefs.Set("Midi_Channel", "5");
    Start();
    ASSERT_EQ(manager.GetOpenPortCount(), 1);
    EXPECT_EQ(manager.GetOpenPort(0)->GetId(), CoreMidiStableId("Dev:Keys"));
    // One of two stored entries couldn't be opened, which is enough to make the configuration
    // invalid.
    EXPECT_FALSE(manager.IsConfigurationValid());
    EXPECT_EQ(manager.GetChannel(), 5);
    manager.SaveConfiguration();
    // Saving gives back the stored text unchanged, so a device that is unplugged for one session
    // isn't forgotten.
    EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI"), stored);

    // Once the user opens a port, the list is the user's new choice.
    backend.AddSource("Other", "Pads");
    ASSERT_TRUE(manager.OpenPort(CoreMidiStableId("Other:Pads")));
    manager.SaveConfiguration();
    // The absent entry is gone and the new port follows the one that was already open.
    EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI"),
              "#" + present + " #" + std::to_string(CoreMidiStableId("Other:Pads")) + ":Pads ");
}

TEST_F(MidiConfigTest, IndexWordsAndAnEmptyListAndTheChannelFallback)
{
    backend.AddSource("Dev", "Keys");
    backend.AddSource("Dev", "Pads");
    // Words without a # sign are list indexes, and extra white space between them is skipped.
    prefs.Set("Midi_Config_CoreMIDI", "  1x   7 ");
    // MIDI has 16 channels, so 40 is out of range and the manager falls back to channel 1.
    prefs.Set("Midi_Channel", "40");
    Start();
    ASSERT_EQ(manager.GetOpenPortCount(), 1);   // "1x" is index 1; index 7 does not exist
    EXPECT_EQ(manager.GetOpenPort(0)->GetId(), CoreMidiStableId("Dev:Pads"));
    EXPECT_FALSE(manager.IsConfigurationValid());
    EXPECT_EQ(manager.GetChannel(), 1);
    manager.ClosePort(CoreMidiStableId("Dev:Pads"));
    EXPECT_EQ(manager.GetOpenPortCount(), 0);

    CMidiInputPortManager second;
    // The key is now present with an empty value, which is a different case from a missing key,
    // where all sources would open.
    prefs.Set("Midi_Config_CoreMIDI", "");
    // Both managers use the one CoreMIDI system, so the first lets go of it before the second
    // starts.
    manager.Shutdown();
    ASSERT_TRUE(second.Init(&factory, nullptr, nullptr));
    second.RestoreConfiguration();
    EXPECT_EQ(second.GetOpenPortCount(), 0);
    EXPECT_TRUE(second.IsConfigurationValid());   // an empty list is a valid choice of no port
    second.Shutdown();
}

TEST_F(MidiConfigTest, AReplugWithANewIdIsRestoredByName)
{
    // No source has id 555, but the stored name matches the source with id 999, so that one opens.
    prefs.Set("Midi_Config_CoreMIDI", "#555:Keys ");
    backend.AddSource("Dev", "Keys", 999);
    Start();
    ASSERT_EQ(manager.GetOpenPortCount(), 1);
    EXPECT_EQ(manager.GetOpenPort(0)->GetId(), 999);
    // Finding the source by name counts as a full restore, even though the id has changed.
    EXPECT_TRUE(manager.IsConfigurationValid());
    EXPECT_TRUE(manager.IsPortOpen(999));
    std::string name;
    EXPECT_TRUE(manager.GetInputName(999, name));
    EXPECT_EQ(name, "Dev - Keys");
}

}  // namespace
