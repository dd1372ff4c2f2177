// The neutral and the standalone port factory, over fake port systems.
#include "port_manager/port_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_ports.h"
#include "port_manager/sync_input_port.h"

// Checks the fixed answers of the plain factory, then how the standalone factory builds its device
// table and its MIDI choice from the registered port systems. The fake systems count the ports and
// calls they receive, so the tests also see which systems were left alone. Initialize fills the
// output table, whose row numbers the device queries and CreateAudioPort take. For MIDI,
// SelectMidiSystem opens a system, later queries go to it, and ReleaseMidiSystem closes it; the
// choice and the settings are kept in the preferences if there are any.
TEST(PortFactory, NeutralAnswers)
{
    CPortFactory factory;
    EXPECT_FALSE(factory.Initialize());
    EXPECT_EQ(factory.CreateAudioPort(0), nullptr);
    EXPECT_EQ(factory.CreateAudioInputPort(0), nullptr);
    EXPECT_EQ(factory.CreateMidiInputPort(), nullptr);
    EXPECT_EQ(factory.CreateMidiOutputPort(), nullptr);
    // The caller owns the ports a factory creates, hence the unique_ptr.
    std::unique_ptr<CSyncInputPort> sync(factory.CreateSyncInputPort());
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->IsExternal());
    EXPECT_EQ(factory.GetInputDeviceCount(), -1);
    EXPECT_EQ(factory.GetOutputDeviceCount(), -1);
    EXPECT_EQ(factory.GetOutputDeviceSystemIndex(0), -1);
    EXPECT_EQ(factory.GetOutputDeviceFlags(0), 0);
    EXPECT_EQ(factory.GetOutputDeviceName(0), nullptr);
    EXPECT_STREQ(factory.GetOutputDeviceDriverName(0), "");
    // Starting from "x" shows that the call clears the string and does not just leave it alone.
    std::string text = "x";
    factory.GetOutputDeviceKey(0, text);
    EXPECT_EQ(text, "");

    EXPECT_EQ(factory.GetMidiSystemCount(), 1);
    factory.GetMidiSystemName(0, text);
    EXPECT_EQ(text, "System MIDI");
    factory.GetMidiSystemName(1, text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(factory.SelectMidiSystem(0));
    EXPECT_FALSE(factory.SelectMidiSystem(1));
    int index = -1;
    EXPECT_TRUE(factory.RestoreMidiSystem(index));
    EXPECT_EQ(index, 0);
    int id = -1;
    // The plain factory answers true with id 0 for source 3 as well as for the text "12" below, so
    // neither the index nor the number is passed through.
    EXPECT_TRUE(factory.GetMidiInputId(3, id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(factory.ParseMidiInputId("12", id));
    EXPECT_EQ(id, 0);
    text = "x";
    EXPECT_TRUE(factory.GetMidiConfig(0, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(factory.HasMidiSetupApplication());
    EXPECT_FALSE(factory.CreateInputDeviceTable());

    auto* owner = reinterpret_cast<CMidiInputPortManager*>(&factory);   // only stored
    factory.SetOwner(owner);
    EXPECT_EQ(factory.GetOwner(), owner);
}

TEST(StandalonePortFactory, DeviceTableFromEnabledSystems)
{
    OnlyTestSystems only;
    // Longer than the 255 bytes the table keeps of a key, to show the cut.
    const std::string longKey(300, 'k');
    FakeAudioSystem a("A", 7, {{"Alpha", "drvA", "a0"}, {"Beta", "drvB", longKey}});
    // This system is enabled but cannot create a port, so its device must be missing from the
    // table without stopping the systems after it.
    FakeAudioSystem broken("Broken", 5, {{"Lost", "drv", "lost"}}, /*createFails=*/true);
    FakeAudioSystem off("Off", 3, {{"Hidden", "drv", "hidden"}});
    FakeAudioSystem b("B", 1, {{"Gamma", "drvC", "c0"}});
    off.SetEnabled(false);

    CStandalonePortFactory factory;
    ASSERT_TRUE(factory.Initialize());
    ASSERT_EQ(factory.GetOutputDeviceCount(), 3);

    struct Row { const char* name; const char* driver; std::string key; int systemIndex; int flags; };
    const Row rows[] = {
        {"Alpha", "drvA", "a0", 0, 7},
        {"Beta", "drvB", std::string(255, 'k'), 1, 7},   // cut to 255 bytes
        {"Gamma", "drvC", "c0", 0, 1},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(factory.GetOutputDeviceName(i), rows[i].name);
        EXPECT_STREQ(factory.GetOutputDeviceDriverName(i), rows[i].driver);
        std::string key;
        factory.GetOutputDeviceKey(i, key);
        EXPECT_EQ(key, rows[i].key);
        EXPECT_EQ(factory.GetOutputDeviceSystemIndex(i), rows[i].systemIndex);
        EXPECT_EQ(factory.GetOutputDeviceFlags(i), rows[i].flags);
        // Each row also stores its own position in the whole table.
        EXPECT_EQ(factory.GetOutputDevices()[size_t(i)].tableIndex, i);
    }

    // One probe port per enabled system, enumerated and deleted again.
    EXPECT_EQ(a.enumerations, 1);
    EXPECT_EQ(b.enumerations, 1);
    // A disabled system is not even probed, while the broken one below is tried once.
    EXPECT_EQ(off.portsCreated, 0);
    EXPECT_EQ(broken.portsCreated, 1);
    EXPECT_EQ(a.portsLive, 0);
    EXPECT_EQ(b.portsLive, 0);

    // Row 2 is Gamma, so the port has to come from system B, whose live count goes up.
    std::unique_ptr<CAudioPort> port(factory.CreateAudioPort(2));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(b.portsLive, 1);
    EXPECT_EQ(factory.CreateAudioInputPort(0), nullptr);

    // The count here is 0, where the plain factory answers -1.
    EXPECT_EQ(factory.GetInputDeviceCount(), 0);
    EXPECT_TRUE(factory.CreateInputDeviceTable());
    std::unique_ptr<CSyncInputPort> sync(factory.CreateSyncInputPort());
    EXPECT_TRUE(sync->IsExternal());   // follows MIDI clock
    EXPECT_FALSE(sync->IsHostSync());
}

TEST(StandalonePortFactory, MidiQueriesWithoutSelectionAreNeutral)
{
    OnlyTestSystems only;
    // Registered but not selected, so none of the calls below may reach it; its counters show that
    // at the end.
    FakeMidiSystem m("M1", "Midi One");
    CStandalonePortFactory factory;
    // The start values differ from the neutral ones to show that a failing query still writes its
    // output: the id becomes 0 and the text empty.
    int id = -1;
    std::string text = "x";
    EXPECT_EQ(factory.GetMidiInputCount(), 0);
    EXPECT_FALSE(factory.GetMidiInputId(0, id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(factory.GetMidiInputName(5, text));
    EXPECT_EQ(text, "");
    text = "x";
    EXPECT_FALSE(factory.FormatMidiInputId(5, text));
    EXPECT_EQ(text, "");
    id = -1;
    EXPECT_FALSE(factory.ParseMidiInputId("5", id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(factory.CreateMidiInputPort(), nullptr);
    EXPECT_FALSE(factory.HasMidiSetupApplication());
    factory.OpenMidiSetupApplication();
    EXPECT_EQ(m.setupOpened, 0);
    factory.ReleaseMidiSystem();
    EXPECT_EQ(m.closeCalls, 0);
}

TEST(StandalonePortFactory, MidiSystemChoiceAndPreferences)
{
    OnlyTestSystems only;
    TestPreferences prefs;
    // A system that cannot open is still counted, named and given settings; only selecting it
    // fails.
    FakeMidiSystem one("M1", "Midi One"), two("M2", "Midi Two", /*opens=*/false);
    CStandalonePortFactory factory;
    auto* owner = reinterpret_cast<CMidiInputPortManager*>(&prefs);   // only passed on
    factory.SetOwner(owner);

    EXPECT_EQ(factory.GetMidiSystemCount(), 2);
    std::string text;
    factory.GetMidiSystemName(1, text);
    EXPECT_EQ(text, "Midi Two");   // the description is shown...
    factory.GetMidiSystemName(2, text);
    EXPECT_EQ(text, "");

    EXPECT_FALSE(factory.SelectMidiSystem(1));   // cannot open
    // A failed selection leaves nothing selected.
    EXPECT_EQ(factory.GetSelectedMidiSystem(), nullptr);
    EXPECT_FALSE(factory.SelectMidiSystem(7));
    ASSERT_TRUE(factory.SelectMidiSystem(0));
    // Opening passes on the owner held at that moment, so SetOwner has to come before the
    // selection.
    EXPECT_EQ(one.openedWith, owner);
    EXPECT_EQ(factory.GetMidiInputCount(), 3);
    EXPECT_TRUE(factory.HasMidiSetupApplication());
    factory.OpenMidiSetupApplication();
    EXPECT_EQ(one.setupOpened, 1);
    int id = -1;
    EXPECT_TRUE(factory.GetMidiInputId(2, id));   // the neutral system's id is the index
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(factory.GetMidiInputName(9, text));
    EXPECT_EQ(text, "Port id 9");

    factory.SaveMidiSystem();
    EXPECT_EQ(prefs.Get("Midi_System"), "M1");   // ...the name is stored

    // The key is built from the name of the system at the given index, not from the selected one:
    // index 1 writes under M2 while M1 is selected.
    factory.SetMidiConfig(1, "#5:Keys ");
    EXPECT_EQ(prefs.Get("Midi_Config_M2"), "#5:Keys ");
    factory.SetMidiConfig(4, "ignored");   // no such system: nothing stored
    EXPECT_FALSE(prefs.Has("Midi_Config_M1"));
    EXPECT_FALSE(prefs.Has("Midi_Config_"));
    text = "x";
    EXPECT_TRUE(factory.GetMidiConfig(1, text));
    EXPECT_EQ(text, "#5:Keys ");
    EXPECT_FALSE(factory.GetMidiConfig(0, text));   // nothing stored for M1
    EXPECT_EQ(text, "");
    EXPECT_FALSE(factory.GetMidiConfig(4, text));

    struct Case { const char* stored; bool found; int index; };
    // The stored text must equal a system's name in full: "M1x" and "M" fail, and so does the
    // description "Midi One". M2 is found although it cannot open, because restoring only looks up
    // the index.
    const Case cases[] = {{"M1", true, 0}, {"M2", true, 1}, {"M1x", false, 0}, {"M", false, 0}, {"Midi One", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs.Set("Midi_System", c.stored);
        int index = -1;
        EXPECT_EQ(factory.RestoreMidiSystem(index), c.found);
        // After a miss only the return value is checked, so the index must not be relied on.
        if (c.found) {
            EXPECT_EQ(index, c.index);
        }
    }
    // A missing entry gives the same answer as a name that matches nothing.
    prefs.Erase("Midi_System");
    int index = -1;
    EXPECT_FALSE(factory.RestoreMidiSystem(index));

    factory.ReleaseMidiSystem();
    EXPECT_EQ(one.closeCalls, 1);
    EXPECT_EQ(factory.GetSelectedMidiSystem(), nullptr);
    EXPECT_EQ(factory.GetMidiInputCount(), 0);
}

TEST(StandalonePortFactory, WithoutPreferencesNothingIsStored)
{
    OnlyTestSystems only;
    FakeMidiSystem one("M1", "Midi One");
    CStandalonePortFactory factory;
    // Selecting works without preferences. Saving then does nothing, and both reads below report
    // that nothing was found.
    ASSERT_TRUE(factory.SelectMidiSystem(0));
    factory.SaveMidiSystem();
    factory.SetMidiConfig(0, "#1:a ");
    int index = -1;
    EXPECT_FALSE(factory.RestoreMidiSystem(index));
    std::string text;
    EXPECT_FALSE(factory.GetMidiConfig(0, text));
}
