// The Audio Settings and MIDI Settings dialogs and their models.
#include "app/plx_settings_dialogs.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "platform/ls_find_application.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/midi/midi_input_port_manager.h"

#include <algorithm>

namespace {

// Lets the user pick ports in a modal dialog and puts the choice into effect through the port
// manager. A model's Run reads the manager's list, builds the dialog and runs it; on OK the dialog
// hands the chosen rows back to the model, which closes and opens ports and then saves. Rows carry
// the list index plus one, and that number is the only link between a row and its entry. A dialog
// whose constructor did not finish stays uninitialised, and its Run returns at once.
constexpr OSType kControlSignature = FourCC("KYTc");
constexpr UInt32 kSetupCommand = FourCC("AMSe");

// The settings button opens the sound settings program this system has (the
// JACK or PulseAudio one); a system without one shows no button, since a
// button that can only say "not found" helps nobody.
void SetUpSettingsButton(KytCarbonControl& button)
{
    // Only the title is used here; the program is looked up again when the button is pressed.
    std::string program, title;
    if (LSFindSoundSettingsProgram(program, title))
        button.SetTitle(title, false);
    else
        button.SetVisible(false, false);
}

// The program can have gone since the dialog opened: then the user is told,
// and the button goes.
void OpenSetupApplication(KytCarbonControl& button)
{
    std::string program, title;
    if (LSFindSoundSettingsProgram(program, title) && LSLaunchProgram(program) == noErr)
        return;
    // An empty program name means the search found nothing, otherwise the launch failed. The name
    // goes through "%s", so a percent sign in it is not read as a format. The joined string is a
    // temporary that lives until the call returns.
    KytReportWarning(nullptr, __FILE__, __LINE__, "%s",
                     program.empty() ? "No sound settings program (QjackCtl, Cadence or PulseAudio Volume Control) "
                                       "is installed."
                                     : ("Could not start " + program + ".").c_str());
    button.SetVisible(false, true);
}

// Shared by both dialogs. The setup command is consumed with close set to false, so the dialog
// stays open while the other program starts.
bool HandleSettingsCommand(KytCarbonDialog& dialog, KytCarbonControl& setupButton, UInt32 command, bool& close)
{
    if (command == kSetupCommand) {
        OpenSetupApplication(setupButton);
        close = false;
        return true;
    }
    // The qualified name skips virtual dispatch. A plain HandleCommand would land in the dialog's
    // own override, which calls this function again without end.
    return dialog.KytCarbonDialog::HandleCommand(command, close);
}

}  // namespace

// ---- Audio

AudioSettingsModel::AudioSettingsModel(void* window, CAudioPortManager& manager) : window(window), manager(manager) {}

void AudioSettingsModel::ReadDevices()
{
    // Without an open port the index is forced to -1, so Run preselects no row.
    current = manager.GetOutputPort() ? manager.GetOutputDeviceIndex() : -1;
    devices.clear();
    // A negative count is raised to 0, as the cast to size_t below would turn it into a huge
    // reservation.
    const int count = std::max(manager.GetDeviceCount(), 0);
    devices.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        char name[256];
        manager.GetDeviceName(i, name, sizeof name);
        devices.emplace_back(name);
    }
}

bool AudioSettingsModel::Run()
{
    ReadDevices();
    DialogAudio dialog(window, *this);
    dialog.Run();
    return changed;
}

bool AudioSettingsModel::SelectDevice(int index)
{
    // Skips the reopening only if all three hold: same index, a port open, and that port saved as
    // the default. Picking the current device when it is not the default therefore still closes
    // and reopens it. Both ways end in the flush and set changed; only a failed open returns
    // early.
    if (!(index == current && manager.GetOutputPort() && manager.IsDefaultPort())) {
        if (manager.GetOutputPort())
            manager.ClosePort();
        if (!manager.OpenPort(index, true))
            return false;
    }
    KytRegistry::Synchronize();
    changed = true;
    return true;
}

DialogAudio::DialogAudio(void*, AudioSettingsModel& model) : model(model)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadFromNib(bundle, CFSTR("KYT Common Dialogs"), CFSTR("8100 Audio Settings"));
        list = std::make_unique<KytCarbonListView>(this, 8110);
        setupButton = KytCarbonControl(this, kControlSignature, 8103);
        SetUpSettingsButton(setupButton);
        // The status becomes an exception, so a failed column setup takes the same reporting path
        // as a failed load.
        if (const OSStatus s = list->Setup(1, DataBrowserPropertyID(FourCC("AUDI"))); s != noErr)
            throw KytCarbonError(s);
        SetDataBrowserSelectionFlags(list->GetControl(), kDataBrowserSelectOnlyOne);
        // Set last: an exception in any step above leaves it false, and Run then never touches a
        // half-built list.
        initialized = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, "the Audio Settings dialog", KytDialogStage::kInitializing,
                               model.GetWindow());
    }
}

DialogAudio::~DialogAudio() = default;

void DialogAudio::Run()
{
    if (!initialized)
        return;
    try {
        // Row ids start at 1 because the Data Browser reserves item 0 for no item. Device 2
        // becomes row 3 and is turned back into 2 after OK.
        for (int i = 0; i < model.GetDeviceCount(); ++i)
            list->AddItem(DataBrowserItemID(i + 1), model.GetDevice(i).c_str());
        if (model.GetCurrent() != -1)
            list->SelectItem(DataBrowserItemID(model.GetCurrent() + 1), kDataBrowserItemsAssign);
        const UInt32 answer = RunModal();
        const auto& selected = list->GetSelectedRows();
        // OK with no row selected changes nothing.
        if (answer == FourCC("ok  ") && selected.size() == 1)
            model.SelectDevice(int(*selected.begin()) - 1);
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, "the Audio Settings dialog", KytDialogStage::kDisplaying,
                               model.GetWindow());
    }
}

bool DialogAudio::HandleCommand(UInt32 command, bool& close)
{
    return HandleSettingsCommand(*this, setupButton, command, close);
}

// ---- MIDI

MidiSettingsModel::MidiSettingsModel(void* window, CMidiInputPortManager& manager) : window(window), manager(manager)
{
}

void MidiSettingsModel::ReadSources()
{
    const int count = std::max(manager.GetInputCount(), 0);
    sources.clear();
    sources.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        MidiSourceEntry entry;
        // A source without an id is left out, so positions in sources can differ from the
        // manager's indexes. Later steps therefore address ports by entry id.
        if (!manager.GetInputId(i, entry.id))
            continue;
        manager.GetInputName(entry.id, entry.name);
        entry.selected = manager.IsPortOpen(entry.id);
        sources.push_back(std::move(entry));
    }
}

bool MidiSettingsModel::Run()
{
    ReadSources();
    DialogMidi dialog(window, *this);
    dialog.Run();
    return changed;
}

// Needs the entries from ReadSources: with an empty list every open port would count as unlisted
// and be closed.
bool MidiSettingsModel::Apply()
{
    // The ids first: closing a port while walking the open list would skip
    // the port after it.
    std::vector<int> unlisted;
    for (int n = 0; n < manager.GetOpenPortCount(); ++n) {
        const int id = manager.GetOpenPort(n)->GetId();
        const bool listed =
            std::any_of(sources.begin(), sources.end(), [id](const MidiSourceEntry& e) { return e.id == id; });
        if (!listed)
            unlisted.push_back(id);
    }
    for (int id : unlisted)
        manager.ClosePort(id);

    bool allOpened = true;
    // Only differences are acted on, so a port that is open and still selected is not interrupted.
    // A failed open does not stop the loop: the remaining entries are still handled, and the
    // changes already made stay in effect.
    for (const MidiSourceEntry& entry : sources) {
        const bool open = manager.IsPortOpen(entry.id);
        if (open && !entry.selected)
            manager.ClosePort(entry.id);
        else if (!open && entry.selected && !manager.OpenPort(entry.id))
            allOpened = false;
    }
    if (!allOpened) {
        KytReportWarning(window, __FILE__, __LINE__, "%s", "One or more ports could not be opened.");
        return false;
    }
    manager.SaveConfiguration();
    changed = true;
    return true;
}

DialogMidi::DialogMidi(void*, MidiSettingsModel& model) : model(model)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadFromNib(bundle, CFSTR("KYT Common Dialogs"), CFSTR("8000 MIDI Settings"));
        list = std::make_unique<KytCarbonListView>(this, 8010);
        setupButton = KytCarbonControl(this, kControlSignature, 8003);
        SetUpSettingsButton(setupButton);
        if (const OSStatus s = list->Setup(1, DataBrowserPropertyID(FourCC("MIDI"))); s != noErr)
            throw KytCarbonError(s);
        // Reached only when the load, the controls and the column setup all succeeded; Run checks
        // it before using the list.
        initialized = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, "the MIDI Settings dialog", KytDialogStage::kInitializing,
                               model.GetWindow());
    }
}

DialogMidi::~DialogMidi() = default;

void DialogMidi::Run()
{
    if (!initialized)
        return;
    try {
        std::vector<MidiSourceEntry>& sources = model.GetSources();
        for (size_t i = 0; i < sources.size(); ++i) {
            list->AddItem(DataBrowserItemID(i + 1), sources[i].name.c_str());
            // Adds to the selection, since several sources can be open at once; assigning would
            // keep only the last one.
            if (sources[i].selected)
                list->SelectItem(DataBrowserItemID(i + 1), kDataBrowserItemsAdd);
        }
        // Sorting moves the rows on screen but not their ids, so row i + 1 still means sources[i]
        // when the selection is read back.
        list->SetSortColumn(DataBrowserPropertyID(FourCC("MIDI")), true);
        // Any other answer leaves before the entries are changed, so the ports stay as they were.
        if (RunModal() != FourCC("ok  "))
            return;
        const auto& selected = list->GetSelectedRows();
        // Every entry is overwritten, also with false, so deselecting a source is what makes Apply
        // close its port.
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i].selected = selected.count(DataBrowserItemID(i + 1)) != 0;
        model.Apply();
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, "the MIDI Settings dialog", KytDialogStage::kDisplaying,
                               model.GetWindow());
    }
}

bool DialogMidi::HandleCommand(UInt32 command, bool& close)
{
    return HandleSettingsCommand(*this, setupButton, command, close);
}
