// The "settings" fixture: the Audio Settings and MIDI Settings dialogs over
// the in-memory CoreAudio and CoreMIDI backends (three output devices, the
// second open; three MIDI sources, "Dev Keys" open).
//   "Audio Settings..."  the dialog; logs the model's answer and the open device.
//   "MIDI Settings..."   the dialog; logs the model's answer and the open sources.
#include "demo.h"

#include "framework/kyt_registry.h"
#include "platform/cf_bundle.h"
#include "platform/core_audio_backend.h"
#include "platform/core_midi_backend.h"
#include "app/plx_settings_dialogs.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"
#include "port_manager/port_system_int.h"
#include "toolkit/kyt_native_controls.h"

#include <string>

void DemoKeep(KytActiveRect* view);

namespace {

int Silence(int, int, float**, void*) { return 0; }

// The ports the dialogs change; made once, on the first use.
struct Ports {
    Ports()
    {
        audio.AddDevice("Built-in Output", "builtin", 2);
        audio.AddDevice("USB Interface", "usb", 2);
        audio.AddDevice("HDMI", "hdmi", 2);
        midi.AddSource("Dev", "Keys");
        midi.AddSource("", "Pads");
        midi.AddSource("Dev", "Drums");
        CoreAudioSystemInstance().SetEnabled(true);
        CoreMidiSystemInstance().SetEnabled(true);
        CFBundleSetMainBundleName("Corvane");
        factory.Initialize();
        audioManager.Open(&factory, nullptr, nullptr, Silence, nullptr);
        audioManager.OpenPort(1, false);
        // CoreMIDI with its first source listened to, as a saved configuration gives them.
        if (KytRegistry* r = KytRegistry::Instance()) {
            r->SetString(false, "Midi_System", "CoreMIDI");
            r->SetString(false, "Midi_Config_CoreMIDI", "");
        }
        midiManager.Init(&factory, nullptr, nullptr);
        midiManager.RestoreConfiguration();
        int id = 0;
        if (midiManager.GetInputId(0, id))
            midiManager.OpenPort(id);
    }
    FakeCoreAudioBackend audio;
    FakeCoreMidiBackend midi;
    CStandalonePortFactory factory;
    CAudioPortManager audioManager;
    CMidiInputPortManager midiManager;
};

Ports& ThePorts()
{
    static Ports ports;
    return ports;
}

class SettingsPanel : public DemoPanel {
public:
    bool HandleNotification(KytNotification* n) override
    {
        DemoPanel::HandleNotification(n);
        if (n->code != kKytNotifyButtonPressed || !n->sender)
            return false;
        Ports& ports = ThePorts();
        const std::string which = n->sender->GetName();
        if (which == "Audio Settings...") {
            AudioSettingsModel model(nullptr, ports.audioManager);
            const bool changed = model.Run();
            DemoLog("audio settings: %d, device %d", changed ? 1 : 0,
                    ports.audioManager.GetOutputPort() ? ports.audioManager.GetOutputDeviceIndex() : -1);
        } else if (which == "MIDI Settings...") {
            MidiSettingsModel model(nullptr, ports.midiManager);
            const bool changed = model.Run();
            std::string open;
            for (int i = 0; i < ports.midiManager.GetOpenPortCount(); ++i) {
                std::string name;
                ports.midiManager.GetInputName(ports.midiManager.GetOpenPort(i)->GetId(), name);
                open += " [" + name + "]";
            }
            DemoLog("midi settings: %d, open%s", changed ? 1 : 0, open.c_str());
        }
        return true;
    }
};

bool SettingsFixture(DemoWindow& w)
{
    DemoLogAlerts();
    ThePorts();
    auto* panel = new SettingsPanel;
    DemoKeep(panel);
    const KytPoint p0(10, 10);
    const KytSize s0(420, 60);
    bool ok = panel->Create(&w, &p0, &s0, nullptr, nullptr, 20, "panel", KytActiveRect::kToolbarBackground);
    int x = 10;
    for (const char* title : {"Audio Settings...", "MIDI Settings..."}) {
        auto* button = new KytButton;
        DemoKeep(button);
        const KytPoint at(x, 10);
        const KytSize size(150, 0);
        ok = button->Create(panel, &at, &size, 30 + x, title) && ok;
        x += 160;
    }
    return ok;
}

const bool registered = [] {
    DemoFixtures()["settings"] = SettingsFixture;
    return true;
}();

}  // namespace
