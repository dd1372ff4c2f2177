// The Audio Settings and MIDI Settings dialogs over fake port systems: the
// shipped NIB windows run modally, rows chosen and OK or Cancel pressed
// through the input queue; what the port managers open and close and what
// the preferences hold afterwards, as tables of cases.
#include "app/plx_settings_dialogs.h"

#include "platform/cf_bundle.h"
#include "platform/core_midi_backend.h"
#include "platform/standard_alert.h"
#include "platform/ui/carbon_events.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"
#include "tests/framework/temp_home.h"
#include "tests/app/dialog_input.h"
#include "tests/port_manager/fake_ports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

namespace {

constexpr UInt32 kOk = FourCC("ok  ");
constexpr UInt32 kCancel = FourCC("not!");
constexpr UInt32 kSetup = FourCC("AMSe");

using namespace plxtest;

class SettingsDialogs : public ::testing::Test {
protected:
    SettingsDialogs() : previousAlerts(SetAlertService(&alerts))
    {
        home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
    }
    ~SettingsDialogs() override
    {
        while (UIQueueCount())
            UIQueuePumpOnce();
        SetAlertService(previousAlerts);
    }

    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const StandardAlertRequest& a : alerts.Shown())
            out.push_back(a.message);
        return out;
    }

    TempHome home;
    ScriptedAlertService alerts;
    AlertService* previousAlerts;
    OnlyTestSystems only;
    TestPreferences prefs;
};

// ---- Audio

struct AudioCase {
    const char* what;
    const char* savedDefault;                // "" for none
    bool firstOpens;                         // device 0 of three opens
    std::function<void(DialogAudio&)> user;  // what the user does, then the dialog ends
    int opensAfter;                          // Open calls the dialog made
    int deviceAfter;                         // the open device afterwards, -1 for none
    const char* storedAfter;
    bool changed;
};

TEST_F(SettingsDialogs, AudioDeviceChoices)
{
    const AudioCase cases[] = {
        {"the default again, OK: no reopen", "k1", true,
         [](DialogAudio& d) { Command(d, kOk); }, 0, 1, "k1", true},
        {"the open device not the default, OK: reopened and saved", "gone", true,
         [](DialogAudio& d) { Command(d, kOk); }, 1, 0, "k0", true},
        {"another device, OK", "k1", true,
         [](DialogAudio& d) { Choose(d.GetList(), {3}); Command(d, kOk); }, 1, 2, "k2", true},
        {"deselect all, OK: nothing", "k1", true,
         [](DialogAudio& d) { Choose(d.GetList(), {}); Command(d, kOk); }, 0, 1, "k1", false},
        {"another device, Cancel: nothing", "k1", true,
         [](DialogAudio& d) { Choose(d.GetList(), {3}); Command(d, kCancel); }, 0, 1, "k1", false},
        {"a device that fails: none open, nothing saved", "k1", false,
         [](DialogAudio& d) { Choose(d.GetList(), {1}); Command(d, kOk); }, 1, -1, "k1", false},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioSystem system("A", 7,
                               {{"Zero", "drv", "k0", c.firstOpens}, {"One", "drv", "k1"}, {"Two", "drv", "k2"}});
        CStandalonePortFactory factory;
        ASSERT_TRUE(factory.Initialize());
        prefs.Set("Audio_Default", c.savedDefault);
        {
            CAudioPortManager manager;
            ASSERT_TRUE(manager.Open(&factory, nullptr, nullptr, nullptr, nullptr));
            const size_t opensBefore = system.openAttempts.size();
            AudioSettingsModel model(nullptr, manager);
            model.ReadDevices();
            ASSERT_EQ(model.GetDeviceCount(), 3);
            EXPECT_EQ(model.GetDevice(2), "Two");
            {
                DialogAudio dialog(nullptr, model);
                ASSERT_TRUE(dialog.IsInitialized());
                // The device in use is the only row selected when the dialog shows.
                Call([&] {
                    EXPECT_EQ(dialog.GetList()->GetSelectedRows(),
                              std::set<DataBrowserItemID>{DataBrowserItemID(model.GetCurrent() + 1)});
                });
                c.user(dialog);
                dialog.Run();
            }
            EXPECT_EQ(int(system.openAttempts.size() - opensBefore), c.opensAfter);
            EXPECT_EQ(manager.GetOutputPort() ? manager.GetOutputDeviceIndex() : -1, c.deviceAfter);
            EXPECT_EQ(prefs.Get("Audio_Default"), c.storedAfter);
            EXPECT_EQ(model.IsChanged(), c.changed);
            manager.CloseAll();
        }
        prefs.Erase("Audio_Default");
        alerts.Shown();
    }
}

TEST_F(SettingsDialogs, AudioWithoutAnOpenDeviceSelectsNoRowAndTheSetupButtonWarnsOnce)
{
    FakeAudioSystem system("A", 7, {{"Zero", "drv", "k0", false}});
    CStandalonePortFactory factory;
    ASSERT_TRUE(factory.Initialize());
    CAudioPortManager manager;
    EXPECT_FALSE(manager.Open(&factory, nullptr, nullptr, nullptr, nullptr));
    home.Set("PATH", home.root);  // no sound settings program on it
    const size_t warningsBefore = alerts.Shown().size();
    AudioSettingsModel model(nullptr, manager);
    model.ReadDevices();
    EXPECT_EQ(model.GetCurrent(), -1);
    DialogAudio dialog(nullptr, model);
    ASSERT_TRUE(dialog.IsInitialized());
    bool visibleBefore = true, visibleAfter = true;
    Call([&] { visibleBefore = HIViewIsVisible(dialog.GetSetupButton().GetControl()); });
    Call([&] { EXPECT_TRUE(dialog.GetList()->GetSelectedRows().empty()); });
    Command(dialog, kSetup);
    Call([&] { visibleAfter = HIViewIsVisible(dialog.GetSetupButton().GetControl()); });
    Command(dialog, kCancel);
    dialog.Run();
    EXPECT_FALSE(visibleBefore);
    EXPECT_FALSE(visibleAfter);
    std::vector<std::string> shown = Shown();
    shown.erase(shown.begin(), shown.begin() + long(warningsBefore));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("No sound settings program", 0), 0u) << shown[0];
}

// With QjackCtl installed the button is named for it and starts it.
TEST_F(SettingsDialogs, TheSetupButtonStartsTheSystemsSoundSettingsProgram)
{
    FakeAudioSystem system("A", 7, {{"Zero", "drv", "k0", false}});
    CStandalonePortFactory factory;
    ASSERT_TRUE(factory.Initialize());
    CAudioPortManager manager;
    EXPECT_FALSE(manager.Open(&factory, nullptr, nullptr, nullptr, nullptr));
    const std::string mark = home.root + "/started";
    {
        std::ofstream stand_in(home.root + "/qjackctl");
        stand_in << "#!/bin/sh\ntouch '" << mark << "'\n";
    }
    ASSERT_EQ(chmod((home.root + "/qjackctl").c_str(), 0755), 0);
    home.Set("PATH", home.root + ":/usr/bin:/bin");
    const size_t warningsBefore = alerts.Shown().size();
    AudioSettingsModel model(nullptr, manager);
    model.ReadDevices();
    DialogAudio dialog(nullptr, model);
    ASSERT_TRUE(dialog.IsInitialized());
    bool visible = false;
    std::string title;
    Call([&] {
        visible = HIViewIsVisible(dialog.GetSetupButton().GetControl());
        title = dialog.GetSetupButton().GetTitle();
    });
    Command(dialog, kSetup);
    Command(dialog, kCancel);
    dialog.Run();
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, "JACK Settings...");
    for (int i = 0; i < 200 && access(mark.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    EXPECT_EQ(access(mark.c_str(), F_OK), 0) << "the stand-in qjackctl did not run";
    EXPECT_EQ(alerts.Shown().size(), warningsBefore);
}

// ---- MIDI

std::string Saved(const std::string& key, const std::string& name)
{
    return "#" + std::to_string(CoreMidiStableId(key)) + ":" + name + " ";
}

struct MidiCase {
    const char* what;
    std::string stored;                     // the saved list the manager starts from
    std::function<void(DialogMidi&, FakeCoreMidiBackend&)> user;
    std::vector<std::string> openAfter;     // source keys
    std::string storedAfter;
    int warnings;
};

TEST_F(SettingsDialogs, MidiSourceChoices)
{
    // Rows are the sources in the system's order: 1 Dev:Keys, 2 Pads, 3 Dev:Drums.
    const std::string keys = Saved("Dev:Keys", "Keys"), pads = Saved("Pads", "Pads");
    const MidiCase cases[] = {
        {"two chosen, OK: both open and saved", "",
         [](DialogMidi& d, FakeCoreMidiBackend&) { Choose(d.GetList(), {1, 2}); Command(d, kOk); },
         {"Dev:Keys", "Pads"}, keys + pads, 0},
        {"none chosen, OK: every port closed, an empty list saved", keys + pads,
         [](DialogMidi& d, FakeCoreMidiBackend&) { Choose(d.GetList(), {}); Command(d, kOk); }, {}, "", 0},
        {"changes, then Cancel: nothing", keys + pads,
         [](DialogMidi& d, FakeCoreMidiBackend&) { Choose(d.GetList(), {3}); Command(d, kCancel); },
         {"Dev:Keys", "Pads"}, keys + pads, 0},
        {"one of two fails to open: the other opens, one warning, nothing saved", "",
         [](DialogMidi& d, FakeCoreMidiBackend& b) {
             Choose(d.GetList(), {1, 3});
             Call([&b] { b.RemoveSource("Dev:Drums"); });
             Command(d, kOk);
         },
         {"Dev:Keys"}, "", 1},
        {"one of two fails to open over a saved list: the saved list stays", pads,
         [](DialogMidi& d, FakeCoreMidiBackend& b) {
             Choose(d.GetList(), {1, 3});
             Call([&b] { b.RemoveSource("Dev:Drums"); });
             Command(d, kOk);
         },
         {"Dev:Keys"}, pads, 1},
    };
    for (const MidiCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCoreMidiBackend backend;
        CoreMidiSystemInstance().SetEnabled(true);
        CFBundleSetMainBundleName("Corvane");
        backend.AddSource("Dev", "Keys");
        backend.AddSource("", "Pads");
        backend.AddSource("Dev", "Drums");
        prefs.Set("Midi_System", "CoreMIDI");
        prefs.Set("Midi_Config_CoreMIDI", c.stored);
        CStandalonePortFactory factory;
        {
            CMidiInputPortManager manager;
            ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
            manager.RestoreConfiguration();
            const size_t warningsBefore = alerts.Shown().size();
            MidiSettingsModel model(nullptr, manager);
            model.ReadSources();
            ASSERT_EQ(model.GetSources().size(), 3u);
            EXPECT_EQ(model.GetSources()[2].id, int(CoreMidiStableId("Dev:Drums")));
            {
                DialogMidi dialog(nullptr, model);
                ASSERT_TRUE(dialog.IsInitialized());
                c.user(dialog, backend);
                dialog.Run();
            }
            std::set<int> open, expected;
            for (int n = 0; n < manager.GetOpenPortCount(); ++n)
                open.insert(manager.GetOpenPort(n)->GetId());
            for (const std::string& key : c.openAfter)
                expected.insert(int(CoreMidiStableId(key)));
            EXPECT_EQ(open, expected);
            EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI"), c.storedAfter);
            EXPECT_EQ(int(alerts.Shown().size() - warningsBefore), c.warnings);
            manager.Shutdown();
        }
        CoreMidiSystemInstance().SetEnabled(false);
    }
}

// No source at all: OK closes what was open and saves an empty configuration.
TEST_F(SettingsDialogs, MidiWithoutSourcesSavesAnEmptyConfiguration)
{
    FakeCoreMidiBackend backend;
    CoreMidiSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    backend.AddSource("Dev", "Keys");
    prefs.Set("Midi_System", "CoreMIDI");
    prefs.Set("Midi_Config_CoreMIDI", Saved("Dev:Keys", "Keys"));
    CStandalonePortFactory factory;
    {
        CMidiInputPortManager manager;
        ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
        manager.RestoreConfiguration();
        ASSERT_EQ(manager.GetOpenPortCount(), 1);
        backend.RemoveSource("Dev:Keys");
        MidiSettingsModel model(nullptr, manager);
        model.ReadSources();
        EXPECT_TRUE(model.GetSources().empty());
        {
            DialogMidi dialog(nullptr, model);
            ASSERT_TRUE(dialog.IsInitialized());
            Command(dialog, kOk);
            dialog.Run();
        }
        EXPECT_EQ(manager.GetOpenPortCount(), 0);
        EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI"), "");
        manager.Shutdown();
    }
    CoreMidiSystemInstance().SetEnabled(false);
}

// Ports of sources that are gone are closed, two neighbours in the open list
// included (closing while walking the list would skip the second).
TEST_F(SettingsDialogs, MidiClosesEveryVanishedSource)
{
    FakeCoreMidiBackend backend;
    CoreMidiSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    backend.AddSource("Dev", "Keys");
    backend.AddSource("", "Pads");
    backend.AddSource("Dev", "Drums");
    CStandalonePortFactory factory;
    CMidiInputPortManager manager;
    ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
    manager.RestoreConfiguration();
    ASSERT_EQ(manager.GetOpenPortCount(), 3);
    backend.RemoveSource("Dev:Keys");
    backend.RemoveSource("Pads");
    MidiSettingsModel model(nullptr, manager);
    model.ReadSources();
    ASSERT_EQ(model.GetSources().size(), 1u);
    EXPECT_TRUE(model.Apply());
    ASSERT_EQ(manager.GetOpenPortCount(), 1);
    EXPECT_EQ(manager.GetOpenPort(0)->GetId(), int(CoreMidiStableId("Dev:Drums")));
    EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI"), Saved("Dev:Drums", "Drums"));
    manager.Shutdown();
    CoreMidiSystemInstance().SetEnabled(false);
}

}  // namespace
