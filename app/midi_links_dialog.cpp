// The MIDI Links dialog: the snapshot of a document's links, its list and
// buttons, and the commit of the marked entries.
#include "app/midi_links_dialog.h"

#include "modular/module.h"
#include "app/edit_midi_link_dialog.h"
#include "app/plx.h"
#include "app/synth_document.h"
#include "modular/type_record.h"
#include "synth/synth.h"

#include <optional>

namespace {

constexpr const char kDialogName[] = "the MIDI Links dialog";
constexpr DataBrowserPropertyID kNameColumn = FourCC("PARA");
constexpr DataBrowserPropertyID kControllerColumn = FourCC("CONT");
constexpr DataBrowserPropertyID kChannelColumn = FourCC("CHAN");
// The signature and a number such as 7010 together identify a control in the nib, so this value
// has to match the one stored there.
constexpr OSType kSignature = FourCC("KYTc");

// Position 0..127 of a stored range end.
int Position(float fraction) { return int(fraction * 127.0f + 0.4f); }

}  // namespace

// ---- MidiLinkInfo

void MidiLinkInfo::SetController(int value)
{
    // The mark is sticky: going from 7 to 10 and back to 7 leaves modified set, because each step
    // is compared with the current value and not with the loaded one.
    if (value != controller) {
        controller = value;
        modified = true;
    }
}

void MidiLinkInfo::SetChannel(int value)
{
    if (value != channel) {
        channel = value;
        modified = true;
    }
}

void MidiLinkInfo::SetMinimum(float value)
{
    if (value != minimum) {
        minimum = value;
        modified = true;
    }
}

void MidiLinkInfo::SetMaximum(float value)
{
    if (value != maximum) {
        maximum = value;
        modified = true;
    }
}

// ---- MidiLinksModel

MidiLinksModel::MidiLinksModel(t_midi_state* midi, KytWindow* window, SynthDocument* document)
    : midiState(midi), window(window), document(document)
{
    if (!document)
        return;
    SynthDocumentMidiLinks listed;
    document->ListMidiLinks(listed);
    // The lists run in parallel and paths sets the count, so the others must be at least as long.
    // The old values are kept apart from the current ones because Commit names a link by them
    // after an edit.
    for (size_t i = 0; i < listed.paths.size(); ++i) {
        MidiLinkInfo info;
        info.path = listed.paths[i];
        info.parameter = listed.parameters[i];
        info.controller = listed.controllers[i];
        info.channel = listed.channels[i];
        info.loadedParameter = listed.oldParameters[i];
        info.loadedController = listed.oldControllers[i];
        info.loadedChannel = listed.oldChannels[i];
        info.minimum = listed.minima[i];
        info.maximum = listed.maxima[i];
        links.push_back(std::move(info));
    }
}

MidiLinksModel::~MidiLinksModel() = default;

void MidiLinksModel::Edit()
{
    DialogMidiLinks dialog(window, *this);
    dialog.Run();
}

std::string MidiLinksModel::GetControlName(int index)
{
    Synth* synth = document ? document->GetSynth() : nullptr;
    if (!InRange(index) || !synth)
        return "N/A";
    // The path is resolved anew on each call, so no module pointer from the time of the snapshot
    // is kept.
    return document->GetControlDisplayName(synth->FindModuleByPath(links[size_t(index)].path),
                                           links[size_t(index)].parameter);
}

std::string MidiLinksModel::GetControllerText(int index) const
{
    if (!InRange(index))
        return "N/A";
    const int controller = links[size_t(index)].controller;
    // Codes 0 to 127 fall through to decimals: 74 gives "74", while 128 and 129 give names.
    if (controller == kMidiLinkAftertouch)
        return "Aftertouch";
    if (controller == kMidiLinkPitchWheel)
        return "Pitch Wheel";
    return std::to_string(controller);
}

std::string MidiLinksModel::GetChannelText(int index) const
{
    if (!InRange(index))
        return "N/A";
    const int channel = links[size_t(index)].channel;
    return channel == kMidiLinkDefaultChannel ? "Default" : std::to_string(channel);
}

std::unique_ptr<Parameter> MidiLinksModel::GetParameter(int index)
{
    Synth* synth = document ? document->GetSynth() : nullptr;
    if (!InRange(index) || !synth)
        return nullptr;
    t_module* module = synth->FindModuleByPath(links[size_t(index)].path);
    return std::unique_ptr<Parameter>(module_display_parameter(module, links[size_t(index)].parameter));
}

bool MidiLinksModel::IsDeleted(int index) const { return !InRange(index) || links[size_t(index)].deleted; }

void MidiLinksModel::Delete(int index)
{
    // This only sets a mark. The entry keeps its place in links, so the row ids of the entries
    // after it (index + 1) still match.
    if (InRange(index))
        links[size_t(index)].SetDeleted(true);
}

void MidiLinksModel::DeleteAll()
{
    for (MidiLinkInfo& link : links)
        link.SetDeleted(true);
}

bool MidiLinksModel::EditLink(int index)
{
    if (!InRange(index))
        return false;
    MidiLinkInfo& link = links[size_t(index)];
    EditMidiLinkModel edit(window);
    // The stored ends are fractions, the dialog's are whole positions. Position adds 0.4 before
    // truncating, which makes up for a product that falls just under a whole number: 64/127 gives
    // 64, while 0.5 gives 63.5 + 0.4 and so 63. The temporary Parameter lives until Run returns.
    if (!edit.Run(false, GetControlName(index), link.controller, link.channel, Position(link.minimum),
                  Position(link.maximum), GetParameter(index).get()))
        return false;
    // A single-precision multiply, as the link table stores its ends.
    constexpr float kStep = 1.0f / 127.0f;
    const float minimum = float(edit.minimum) * kStep;
    const float maximum = float(edit.maximum) * kStep;
    // The comparison is with the entry's present values, so a second edit is judged against the
    // first. An end between two positions, such as 0.5, comes back as 63/127 and counts as a
    // change even if its slider was not moved.
    if (edit.controller == link.controller && edit.channel == link.channel && minimum == link.minimum &&
        maximum == link.maximum)
        return false;
    link.SetController(edit.controller);
    link.SetChannel(edit.channel);
    link.SetMinimum(minimum);
    link.SetMaximum(maximum);
    link.SetModified(true);
    return true;
}

void MidiLinksModel::Commit()
{
    if (!document)
        return;
    // The audio thread dispatches controllers through the link table.
    std::optional<PlxAudioSuspension> suspension;
    // The optional holds the suspension until Commit returns, so it spans the whole loop; without
    // an application none is made.
    if (Plx* application = document->GetApplication())
        suspension.emplace(*application);
    for (MidiLinkInfo& link : links) {
        // Deletion is tested first, so a link edited and then deleted is only removed. The loaded
        // values name it, because the document has not seen the edits.
        if (link.deleted) {
            document->RemoveMidiLink(midiState, link.path, link.loadedParameter, link.loadedChannel,
                                     link.loadedController);
        } else if (link.modified) {
            // After a change from channel 17 to 3, the link is removed under 17 and added under 3.
            // An edit of the controller or range alone is replaced in place.
            if (link.channel != link.loadedChannel) {
                // A replacement in place would keep the old channel's reference
                // and never take the new one, so the link would not fire.
                document->RemoveMidiLink(midiState, link.path, link.loadedParameter, link.loadedChannel,
                                         link.loadedController);
                document->AddMidiLink(midiState, link.path, link.parameter, link.channel, link.controller,
                                      link.minimum, link.maximum);
            } else {
                document->ReplaceMidiLink(link.path, link.loadedParameter, link.loadedChannel,
                                          link.loadedController, link.parameter, 0, link.channel, link.controller,
                                          link.minimum, link.maximum);
            }
            link.SetModified(false);
        }
    }
}

// ---- DialogMidiLinks

int DialogMidiLinks::MidiLinkView::OnSelectionChanged()
{
    // The constructor sets initialized last, after creating both buttons. A selection change
    // reported before that must not reach UpdateButtons, which dereferences them.
    if (dialog && dialog->IsInitialized())
        dialog->UpdateButtons();
    return 0;
}

DialogMidiLinks::DialogMidiLinks(KytWindow*, MidiLinksModel& model) : model(model)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadFromNib(bundle, CFSTR("KYT Common Dialogs"), CFSTR("7000 MIDI Links"));
        list = std::make_unique<MidiLinkView>(this, 7020);
        // AddRow passes its texts in this same column order: name, controller, channel. Change
        // both together, or texts land under the wrong heading.
        if (const OSStatus status = list->Setup(3, kNameColumn, kControllerColumn, kChannelColumn); status != noErr)
            throw KytCarbonError(status);
        editButton = std::make_unique<KytCarbonControl>(this, kSignature, 7010);
        deleteButton = std::make_unique<KytCarbonControl>(this, kSignature, 7011);
        initialized = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

void DialogMidiLinks::AddRow(int index)
{
    const std::string name = model.GetControlName(index);
    const std::string controller = model.GetControllerText(index);
    const std::string channel = model.GetChannelText(index);
    // Row ids start at 1 because the Data Browser reserves 0 for "no item". Entry 0 becomes row 1,
    // and HandleCommand subtracts 1 to get back.
    list->AddItem(DataBrowserItemID(index + 1), name.c_str(), controller.c_str(), channel.c_str());
}

void DialogMidiLinks::Run()
{
    if (!initialized)
        return;
    try {
        for (int i = 0; i < int(model.GetLinks().size()); ++i)
            if (!model.IsDeleted(i))
                AddRow(i);
        list->SetSortColumn(kNameColumn, true);
        // No row is selected yet, and UpdateButtons runs only on a selection change, so the
        // starting state is set here.
        editButton->Disable(true);
        deleteButton->Disable(true);
        if (RunModal() == kHICommandOK)
            model.Commit();
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
    }
}

bool DialogMidiLinks::HandleCommand(UInt32 command, bool& close)
{
    if (command == FourCC("open")) {
        close = false;
        const auto& selected = list->GetSelectedRows();
        if (selected.size() != 1)
            return true;
        // The id is copied out before the removal below changes the selection. Row 3, for entry 2,
        // is removed and added again under the same id to show its new texts, then selected again.
        const DataBrowserItemID row = *selected.begin();
        if (model.EditLink(int(row) - 1)) {
            list->RemoveSelectedItems();
            AddRow(int(row) - 1);
            list->SelectItem(row, kDataBrowserItemsAssign);
        }
        return true;
    }
    if (command == FourCC("clea")) {
        close = false;
        // The entries are marked before the rows go, because the selection that names them is lost
        // with the rows.
        for (DataBrowserItemID row : list->GetSelectedRows())
            model.Delete(int(row) - 1);
        list->RemoveSelectedItems();
        return true;
    }
    if (command == FourCC("RmvA")) {
        close = false;
        model.DeleteAll();
        list->RemoveAllItems();
        return true;
    }
    return KytCarbonDialog::HandleCommand(command, close);
}

void DialogMidiLinks::UpdateButtons()
{
    const size_t count = list->GetSelectedRows().size();
    const auto Set = [](KytCarbonControl& button, bool enabled) {
        if (button.IsEnabled() == enabled)
            return;
        if (enabled)
            button.Enable(true);
        else
            button.Disable(true);
    };
    // With three rows selected, delete is enabled and edit is not, since EditLink takes a single
    // entry; with none, both are disabled.
    Set(*editButton, count == 1);
    Set(*deleteButton, count >= 1);
}
