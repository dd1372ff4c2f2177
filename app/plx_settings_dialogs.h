// The Audio Settings and MIDI Settings dialogs of the standalone program: a
// model gathers the devices (or MIDI sources), runs its NIB dialog, and
// changes ports only after OK. UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_carbon_list_view.h"

#include <memory>
#include <string>
#include <vector>

class CAudioPortManager;
class CMidiInputPortManager;

// Chooses the audio output device and saves it as the default for the next start.
class AudioSettingsModel {
public:
    // window: parent of the dialog and its messages (may be null); the
    // manager outlives the model.
    AudioSettingsModel(void* window, CAudioPortManager& manager);

    // Reads the devices, runs the dialog; true when a device was put in place.
    bool Run();
    // current and the device names, in the manager's order.
    void ReadDevices();
    // Puts device index in place; the same device, when it is the saved
    // default, is not reopened. Flushes the preferences on success.
    bool SelectDevice(int index);
    const std::string& GetDevice(int index) const { return devices.at(size_t(index)); }
    int GetDeviceCount() const { return int(devices.size()); }
    int GetCurrent() const { return current; }
    bool IsChanged() const { return changed; }
    void* GetWindow() const { return window; }

private:
    void* window;
    CAudioPortManager& manager;
    int current = -1;                  // the open output device when read, -1 for none
    std::vector<std::string> devices;  // display names, at most 255 bytes
    bool changed = false;
};

class DialogAudio : public KytCarbonDialog {
public:
    // Loads "8100 Audio Settings"; a failure is reported and leaves the dialog
    // uninitialised (Run does nothing). The model's window is the parent.
    DialogAudio(void* window, AudioSettingsModel& model);
    ~DialogAudio() override;

    // Shows the devices, runs modally, and on OK with one row selected
    // selects that device.
    void Run();
    // 'AMSe': opens the sound settings program, or warns and hides its button when it
    // is not installed; 'ok  ', 'not!': close.
    bool HandleCommand(UInt32 command, bool& close) override;

    bool IsInitialized() const { return initialized; }
    KytCarbonListView* GetList() const { return list.get(); }
    const KytCarbonControl& GetSetupButton() const { return setupButton; }

private:
    AudioSettingsModel& model;
    std::unique_ptr<KytCarbonListView> list;  // control 8110, column 'AUDI'
    KytCarbonControl setupButton;             // 8103
    bool initialized = false;
};

// One MIDI source as the dialog shows it.
struct MidiSourceEntry {
    std::string name;
    int id = 0;             // the MIDI system's persistent id of the source
    bool selected = false;  // read: its port is open; after OK: the user chose it
};

// Chooses the MIDI sources the program listens to and saves the choice.
class MidiSettingsModel {
public:
    MidiSettingsModel(void* window, CMidiInputPortManager& manager);

    // Reads the sources, runs the dialog; true when a configuration was put
    // in place without error.
    bool Run();
    void ReadSources();
    // Closes the ports of unlisted sources, then closes, keeps or opens a port
    // per entry. Saves the configuration when every open worked; otherwise
    // warns "One or more ports could not be opened." and saves nothing.
    bool Apply();

    std::vector<MidiSourceEntry>& GetSources() { return sources; }
    bool IsChanged() const { return changed; }
    void* GetWindow() const { return window; }

private:
    void* window;
    CMidiInputPortManager& manager;
    std::vector<MidiSourceEntry> sources;
    bool changed = false;
};

class DialogMidi : public KytCarbonDialog {
public:
    // Loads "8000 MIDI Settings"; a failure is reported and leaves the dialog
    // uninitialised (Run does nothing).
    DialogMidi(void* window, MidiSettingsModel& model);
    ~DialogMidi() override;

    // Shows the sources (the open ones selected, sorted by name), runs
    // modally, and on OK takes the selection into the model and applies it.
    void Run();
    bool HandleCommand(UInt32 command, bool& close) override;

    bool IsInitialized() const { return initialized; }
    KytCarbonListView* GetList() const { return list.get(); }
    const KytCarbonControl& GetSetupButton() const { return setupButton; }

private:
    MidiSettingsModel& model;
    std::unique_ptr<KytCarbonListView> list;  // control 8010, column 'MIDI'
    KytCarbonControl setupButton;             // 8003
    bool initialized = false;
};
