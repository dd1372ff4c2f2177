// Port system registries and the neutral MIDI system answers.
#include "port_manager/port_system.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_ports.h"

namespace {
// Checks the registries that port systems join when constructed and leave when destroyed, and the
// answers of a MidiPortSystem that overrides nothing. Audio systems share one list; MIDI systems
// have one vector in registration order and another for the enabled ones, whose order changes with
// SetEnabled. These registries outlive a single test, so the tests compare with the names found at
// their start or keep their own systems apart. The Names helpers turn a registry into strings,
// with a null pointer giving an empty result, so content and order are compared together.
std::vector<std::string> Names(const AudioPortSystemList* list)
{
    std::vector<std::string> names;
    if (list)
        for (const AudioPortSystem* system : *list)
            names.push_back(system->GetName());
    return names;
}

std::vector<std::string> Names(const MidiPortSystemVector* systems)
{
    std::vector<std::string> names;
    if (systems)
        for (const MidiPortSystem* system : *systems)
            names.push_back(system->GetName());
    return names;
}

using Strings = std::vector<std::string>;
}  // namespace

TEST(PortSystem, StandardSystemsInTheirOrder)
{
    InstallStandardPortSystems();
    // A second call that registered again would double the names expected below.
    InstallStandardPortSystems();   // once only
    EXPECT_EQ(Names(GetAudioPortSystemList()), (Strings{"CoreAudio", "None"}));
    EXPECT_EQ(Names(GetMidiPortSystems()), (Strings{"CoreMIDI"}));
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), (Strings{"CoreMIDI"}));

    const AudioPortSystemList& audio = *GetAudioPortSystemList();
    EXPECT_EQ(audio.front()->GetFlags(), 7);
    EXPECT_EQ(audio.front()->GetDescription(), "CoreAudio");
    EXPECT_EQ(audio.back()->GetFlags(), 1);
    EXPECT_EQ(audio.back()->GetDescription(), "None");
    // The description users see names this platform's backends; the stored
    // identifier stays.
    EXPECT_EQ(GetMidiPortSystems()->front()->GetDescription(), "ALSA and JACK MIDI");
    EXPECT_EQ(GetMidiPortSystems()->front()->GetName(), "CoreMIDI");
}

TEST(PortSystem, AudioListFollowsItsMembers)
{
    const AudioPortSystemList* before = GetAudioPortSystemList();
    // The names are copied now because the list itself can be freed when its last member leaves,
    // so the pointer must not be used after the block below.
    const Strings names = Names(before);
    {
        // Both join in the order of construction, after whatever is there, and leave again at the
        // closing brace.
        FakeAudioSystem x("X", 3, {}), y("Y", 3, {});
        Strings expected = names;
        expected.push_back("X");
        expected.push_back("Y");
        EXPECT_EQ(Names(GetAudioPortSystemList()), expected);
        EXPECT_TRUE(x.IsEnabled());
    }
    // Which branch runs depends on whether an earlier test in the same process has installed the
    // standard systems.
    if (names.empty()) {
        // The last member leaving frees the list; the next one makes a new list.
        EXPECT_EQ(GetAudioPortSystemList(), nullptr);
        FakeAudioSystem z("Z", 3, {});
        EXPECT_EQ(Names(GetAudioPortSystemList()), (Strings{"Z"}));
    } else {
        EXPECT_EQ(Names(GetAudioPortSystemList()), names);
    }
}

TEST(PortSystem, ReenabledMidiSystemMovesToTheEnd)
{
    OnlyTestSystems only;
    FakeMidiSystem a("A", "a"), b("B", "b"), c("C", "c");
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), (Strings{"A", "B", "C"}));

    a.SetEnabled(false);
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), (Strings{"B", "C"}));
    // Disabling a system twice must leave the others and their order as they were.
    a.SetEnabled(false);
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), (Strings{"B", "C"}));
    a.SetEnabled(true);
    // Enabling appends, so A does not get its first place back.
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), (Strings{"B", "C", "A"}));
    b.SetEnabled(true);   // enabling an enabled one also moves it to the end
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), (Strings{"C", "A", "B"}));

    // Every system, enabled or not, stays in registration order.
    Strings all = Names(GetMidiPortSystems());
    // This vector can also hold systems from outside this test, so only one-letter names are kept;
    // "CoreMIDI" has eight letters and goes.
    all.erase(std::remove_if(all.begin(), all.end(), [](const std::string& n) { return n.size() != 1; }), all.end());
    EXPECT_EQ(all, (Strings{"A", "B", "C"}));
}

TEST(PortSystem, DestroyedMidiSystemsLeaveBothVectors)
{
    const Strings all = Names(GetMidiPortSystems());
    const Strings enabled = Names(GetEnabledMidiPortSystems());
    {
        FakeMidiSystem a("A", "a"), b("B", "b");
        // A disabled system is only in the full vector and an enabled one is in both, so the two
        // destructors cover both cases.
        b.SetEnabled(false);
    }
    EXPECT_EQ(Names(GetMidiPortSystems()), all);
    EXPECT_EQ(Names(GetEnabledMidiPortSystems()), enabled);
}

TEST(PortSystem, NeutralMidiAnswers)
{
    MidiPortSystem plain("Plain", "plain");
    EXPECT_FALSE(plain.Open(nullptr));
    EXPECT_EQ(plain.GetSourceCount(), 0);
    EXPECT_EQ(plain.CreateInputPort(), nullptr);
    EXPECT_FALSE(plain.HasSetupApplication());

    int id = -1;
    // The id is simply the index, even though the system has no sources; the name below is
    // likewise made from the id alone.
    EXPECT_TRUE(plain.GetSourceId(4, id));
    EXPECT_EQ(id, 4);
    std::string text;
    EXPECT_TRUE(plain.GetSourceName(7, text));
    EXPECT_EQ(text, "Port id 7");
    EXPECT_TRUE(plain.FormatSourceId(-12, text));
    EXPECT_EQ(text, "-12");

    struct Case { const char* text; bool ok; int id; };
    // Leading blanks are skipped and text after the number is ignored, so "123abc" gives 123. Text
    // without a leading number fails, and so does the 20-digit number, which is refused and not
    // clamped; 2147483647, the largest 32-bit int, still passes.
    const Case cases[] = {
        {"123abc", true, 123}, {"  42", true, 42}, {"-5", true, -5}, {"abc", false, 0},
        {"", false, 0}, {"99999999999999999999", false, 0}, {"2147483647", true, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int parsed = 0;
        EXPECT_EQ(plain.ParseSourceId(c.text, parsed), c.ok);
        // The parsed value is only compared on success; what a failure leaves in it is not fixed
        // here.
        if (c.ok) {
            EXPECT_EQ(parsed, c.id);
        }
    }
}
