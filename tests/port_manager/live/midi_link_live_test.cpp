// Live: a MIDI link moved by the MIDI Links model from the instrument's
// channel to channel 3 is played from outside. A JACK MIDI sender (RtMidi,
// midi_cc_sender) sends B2 01 40 and B3 01 7F over and over into our
// CoreMIDI input port; the MIDI input port manager puts them into the MIDI
// state the instrument document renders with. The linked volume goes from
// 127 to position 64 and stays there: channel 4's message reaches nothing. The MIDI
// state holds channel 3's reference and has given back the shared slot's.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../fake_ports.h"
#include "document/corv_document.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "jack_fixture.h"
#include "modular/midi_state.h"
#include "modular/parameter.h"
#include "platform/cf_bundle.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "app/midi_links_dialog.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"
#include "synth/synth.h"
#include "tests/framework/temp_home.h"

namespace {

const char kInstrument[] =
    "module main(0 in, 0 out)(live_links)\n"
    "{\n"
    "    volume amp(1)(48000, 1024, 2.0);\n"
    "}\n";

// The Edit MIDI Link dialog's user: channel 3 chosen, OK.
void ChooseChannelThree()
{
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = [] {
        WindowRef w = HIToolboxModalWindow();
        KytCarbonControl(w, FourCC("KYTc"), 6020).SetValue(4);
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
        HICommand command{};
        command.commandID = kHICommandOK;
        SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
        SendEventToEventTarget(event, GetWindowEventTarget(w));
        ReleaseEvent(event);
    };
    UIQueuePost(in);
}

TEST(MidiLinkLive, ALinkMovedToChannelThreeFollowsThatChannelOnly)
{
    TempHome home;
    home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
    MainLoopUseVirtualClock(true);
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();
    KeptProgram sender(std::string(CORVANE_BIN_DIR) + "/midi_cc_sender", {"jack", "CC", "B2 01 40,B3 01 7F"},
                       server.Folder() + "/sender.log");
    ASSERT_TRUE(sender.Check());

    OnlyTestSystems only;
    CoreMidiSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    TestPreferences prefs;
    CStandalonePortFactory factory;
    {
        CMidiInputPortManager manager;
        ASSERT_TRUE(manager.Init(&factory, nullptr, nullptr));
        manager.RestoreConfiguration();
        int senderId = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!senderId && std::chrono::steady_clock::now() < deadline && sender.Check()) {
            for (int i = 0; i < manager.GetInputCount(); ++i) {
                int id = 0;
                std::string name;
                if (manager.GetInputId(i, id) && manager.GetInputName(id, name) && name == "CC - out")
                    senderId = id;
            }
            if (!senderId)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(senderId, 0) << server.Log();
        if (!manager.IsPortOpen(senderId)) {
            ASSERT_TRUE(manager.OpenPort(senderId));
        }
        t_midi_state* midi = manager.GetMidiState();

        PlxDb library(PlxDb::InMemory{});
        CorvOfflineApplication app;
        auto* doc = new CorvDocument();
        ASSERT_TRUE(doc->Initialize(&app, &manager, app.GetTypeRepository(), 48000, &library,
                                    new CorvOfflineParameterSet(), nullptr));
        app.SuspendAudio();
        doc->OpenPerformance({}, {}, kInstrument, "", "", "", "", 1);
        doc->AddMidiLink(midi, {"amp"}, 1, 17, 1, 0.0f, 1.0f);
        app.ResumeAudio(false);
        ASSERT_NE(doc->GetSynth(), nullptr);
        const int shared = midi->refs[16];

        MidiLinksModel model(midi, nullptr, doc);
        ChooseChannelThree();
        ASSERT_TRUE(model.EditLink(0));
        model.Commit();
        EXPECT_EQ(midi->refs[2], 1);
        EXPECT_EQ(midi->refs[16], shared - 1);

        // The audio thread's part, about 5 ms a block: position 64 within 10 s,
        // then held through a second of both messages.
        // The module's own report: a display copy would not follow the audio thread.
        const int amp = doc->GetSynth()->FindModuleByPath({"amp"})->index;
        ASSERT_NE(doc->GetSynth()->FindParameter(amp, 1), nullptr);
        const auto position = [&] { return int(doc->GetSynth()->GetParameterValue(amp, 1)); };
        ASSERT_EQ(position(), 127) << "the gain of 2 at the top of the range";
        std::vector<float> l(256), r(256);
        float* out[2] = {l.data(), r.data()};
        const auto Block = [&] {
            manager.ProcessEvents(0, 256);
            doc->Render(256, out);
            manager.BeginBlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        const auto reach = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (position() != 64 && std::chrono::steady_clock::now() < reach)
            Block();
        EXPECT_EQ(position(), 64);
        std::vector<int> held;
        const auto hold = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < hold) {
            Block();
            if (position() != 64)
                held.push_back(position());
        }
        EXPECT_TRUE(held.empty()) << "moved to " << held.front();

        app.SuspendAudio();
        doc->Close();
        app.ResumeAudio(false);
        delete doc;
        manager.Shutdown();
    }
    CoreMidiSystemInstance().SetEnabled(false);
    MainLoopUseVirtualClock(false);
}

}  // namespace
