// Live: the Audio Settings and MIDI Settings dialogs over a private JACK
// server (the dummy driver). The JACK device is listed and chosen with OK:
// jack_lsp then shows our two output ports. A jack_midiseq source is chosen
// in the MIDI dialog: its notes arrive, and a fresh manager's
// RestoreConfiguration opens it again from what the dialog saved.
#include "app/plx_settings_dialogs.h"

#include "modular/midi_state.h"
#include "platform/cf_bundle.h"
#include "platform/standard_alert.h"
#include "platform/ui/carbon_events.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"
#include "tests/framework/temp_home.h"
#include "tests/app/dialog_input.h"
#include "tests/port_manager/fake_ports.h"
#include "tests/port_manager/live/jack_device.h"
#include "tests/port_manager/live/jack_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

constexpr UInt32 kOk = FourCC("ok  ");

using namespace plxtest;

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SettingsLive : public ::testing::Test {
protected:
    SettingsLive() : previousAlerts(SetAlertService(&alerts))
    {
        home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
    }
    ~SettingsLive() override
    {
        while (UIQueueCount())
            UIQueuePumpOnce();
        SetAlertService(previousAlerts);
    }
    TempHome home;
    ScriptedAlertService alerts;
    AlertService* previousAlerts;
    OnlyTestSystems only;
    TestPreferences prefs;
};

TEST_F(SettingsLive, TheJackDeviceChosenWithOkPlaysIntoJack)
{
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();
    CoreAudioSystemInstance().SetEnabled(true);
    std::unique_ptr<CStandalonePortFactory> factory;
    std::string jackKey, keys;
    const int jack = FindJackOutput(factory, jackKey, keys);
    ASSERT_GE(jack, 0) << "no JACK device among: " << keys;
    EXPECT_EQ(jackKey, "jack:system");
    prefs.Set("Audio_Default", "");
    {
        CAudioPortManager manager;
        manager.Open(factory.get(), nullptr, nullptr, nullptr, nullptr);
        AudioSettingsModel model(nullptr, manager);
        model.ReadDevices();
        ASSERT_GT(model.GetDeviceCount(), jack);
        {
            DialogAudio dialog(nullptr, model);
            ASSERT_TRUE(dialog.IsInitialized());
            Choose(dialog.GetList(), {DataBrowserItemID(jack + 1)});
            Command(dialog, kOk);
            dialog.Run();
        }
        ASSERT_NE(manager.GetOutputPort(), nullptr);
        EXPECT_EQ(manager.GetOutputDeviceIndex(), jack);
        EXPECT_EQ(prefs.Get("Audio_Default"), jackKey);
        const std::string lsp = server.Folder() + "/jack_lsp.log";
        ASSERT_EQ(RunProgram("/usr/bin/jack_lsp", {}, 10, lsp), 0);
        const std::vector<std::string> ports = Lines(lsp);
        std::set<std::string> ours;
        for (const std::string& p : ports)
            if (p.rfind("Corvane:", 0) == 0)
                ours.insert(p);
        EXPECT_EQ(ours, (std::set<std::string>{"Corvane:outport 0", "Corvane:outport 1"}));
        manager.CloseAll();
    }
    CoreAudioSystemInstance().SetEnabled(false);
}

// Note-ons heard within seconds.
int NotesHeard(CMidiInputPortManager& manager, double seconds)
{
    int notes = 0;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (notes < 3 && std::chrono::steady_clock::now() < stop) {
        manager.ProcessEvents(0, 256);
        const t_event_list& list = manager.GetMidiState()->block_events;
        for (uint32_t i = 0; i < list.count; ++i)
            if ((list.events[i].status & 0xF0) == 0x90 && list.events[i].data2 > 0)
                ++notes;
        manager.BeginBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return notes;
}

TEST_F(SettingsLive, AJackMidiseqSourceChosenPlaysAndIsRestored)
{
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();
    KeptProgram sequencer("/usr/bin/jack_midiseq", {"Seq", "24000", "0", "60", "4000", "8000", "64", "4000"},
                          server.Folder() + "/midiseq.log");
    ASSERT_TRUE(sequencer.Check());
    CoreMidiSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    prefs.Set("Midi_System", "CoreMIDI");
    prefs.Set("Midi_Config_CoreMIDI", "");  // nothing open at the start
    CStandalonePortFactory factory;
    int sequencerId = 0;
    {
        CMidiInputPortManager manager;
        ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
        manager.RestoreConfiguration();
        MidiSettingsModel model(nullptr, manager);
        // The sequencer's port shows up within the stand-in's watch period.
        size_t row = 0;
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sequencerId && std::chrono::steady_clock::now() < deadline && sequencer.Check()) {
            model.ReadSources();
            seen.clear();
            for (size_t i = 0; i < model.GetSources().size(); ++i) {
                seen += model.GetSources()[i].name + "; ";
                if (model.GetSources()[i].name == "Seq - out") {
                    sequencerId = model.GetSources()[i].id;
                    row = i + 1;
                }
            }
            if (!sequencerId)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(sequencerId, 0) << "sources: " << seen;
        EXPECT_FALSE(manager.IsPortOpen(sequencerId));
        {
            DialogMidi dialog(nullptr, model);
            ASSERT_TRUE(dialog.IsInitialized());
            Choose(dialog.GetList(), {DataBrowserItemID(row)});
            Command(dialog, kOk);
            dialog.Run();
        }
        EXPECT_TRUE(alerts.Shown().empty());
        ASSERT_TRUE(manager.IsPortOpen(sequencerId));
        EXPECT_GE(NotesHeard(manager, 10), 3);
        manager.Shutdown();
    }
    EXPECT_EQ(prefs.Get("Midi_Config_CoreMIDI").rfind("#" + std::to_string(sequencerId) + ":", 0), 0u)
        << prefs.Get("Midi_Config_CoreMIDI");
    {
        CMidiInputPortManager fresh;
        ASSERT_TRUE(fresh.Init(&factory, nullptr, nullptr));
        fresh.RestoreConfiguration();
        EXPECT_TRUE(fresh.IsPortOpen(sequencerId));
        EXPECT_GE(NotesHeard(fresh, 10), 3);
        fresh.Shutdown();
    }
    CoreMidiSystemInstance().SetEnabled(false);
}

}  // namespace
