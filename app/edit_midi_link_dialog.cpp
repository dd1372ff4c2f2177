// The Edit MIDI Link dialog: pop-up positions, value texts, load, run and read back.
#include "app/edit_midi_link_dialog.h"

#include "modular/parameter.h"

namespace {

constexpr OSType kSignature = FourCC("KYTc");
constexpr const char kDialogName[] = "the Edit MIDI Link dialog";

}  // namespace

// Maps a controller to its pop-up item, counted from 1. Pitch wheel and aftertouch take the first
// two items, so numbered controllers are shifted by 3: controller 0 is item 3 and controller 7 is
// item 10.
int EditMidiLinkControllerPosition(int controller)
{
    if (controller == kMidiLinkPitchWheel)
        return 1;
    if (controller == kMidiLinkAftertouch)
        return 2;
    return controller + 3;
}

// Exact inverse of EditMidiLinkControllerPosition, so item 10 gives 7 again; a change to the
// menu's order must be made in both.
int EditMidiLinkControllerFromPosition(int position)
{
    if (position == 1)
        return kMidiLinkPitchWheel;
    if (position == 2)
        return kMidiLinkAftertouch;
    return position - 3;
}

// Item 1 stands for the default channel and pushes the others down by one: channel 1 is item 2,
// channel 16 is item 17.
int EditMidiLinkChannelPosition(int channel) { return channel == kMidiLinkDefaultChannel ? 1 : channel + 1; }

int EditMidiLinkChannelFromPosition(int position) { return position == 1 ? kMidiLinkDefaultChannel : position - 1; }

std::string EditMidiLinkValueText(Parameter* formatter, int position)
{
    if (!formatter)
        return std::to_string(position);
    // This moves the formatter, which both sliders share, so the position has to be set before
    // each reading of the text. Without a formatter the bare number is shown.
    formatter->SetPosition(position);
    return formatter->GetDisplayText();
}

// ---- EditMidiLinkModel

EditMidiLinkModel::EditMidiLinkModel(KytWindow* window) : window(window) {}

// Defined here, where parameter.h makes Parameter a complete type for deleting the formatter.
EditMidiLinkModel::~EditMidiLinkModel() = default;

bool EditMidiLinkModel::Run(bool isNew, const std::string& name, int controller, int channel, int minimum,
                            int maximum, Parameter* parameter)
{
    this->isNew = isNew;
    this->name = name;
    this->controller = controller;
    this->channel = channel;
    this->minimum = minimum;
    this->maximum = maximum;
    // A clone is used because formatting a value changes the parameter's position; the caller's
    // parameter keeps its own. The model owns the clone, which outlives the dialog below.
    formatter.reset(parameter ? parameter->Clone() : nullptr);
    DialogEditMidiLink dialog(window, *this);
    return dialog.Run();
}

// ---- DialogEditMidiLink

DialogEditMidiLink::EditMidiLinkSlider::EditMidiLinkSlider(const KytCarbonDialog* dialog, SInt32 id)
    : KytCarbonActionControl(dialog, kSignature, id)
{
}

void DialogEditMidiLink::EditMidiLinkSlider::Attach(KytCarbonControl* text, Parameter* format)
{
    // Both pointers are borrowed: the text belongs to the dialog and the formatter to the model,
    // and format may be null.
    valueText = text;
    formatter = format;
}

void DialogEditMidiLink::EditMidiLinkSlider::OnAction()
{
    if (!valueText)
        return;
    valueText->SetStaticText(EditMidiLinkValueText(formatter, GetValue()), true);
}

DialogEditMidiLink::DialogEditMidiLink(KytWindow*, EditMidiLinkModel& model) : model(model)
{
    FSRef bundle;
    // Without the bundle nothing is reported; initialized stays false and Run answers false.
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        dialog.LoadFromNib(bundle, CFSTR("KYT Common Dialogs"), CFSTR("6000 Edit MIDI Link"));
        nameText = std::make_unique<KytCarbonControl>(&dialog, kSignature, 6010);
        controllerMenu = std::make_unique<KytCarbonControl>(&dialog, kSignature, 6015);
        channelMenu = std::make_unique<KytCarbonControl>(&dialog, kSignature, 6020);
        minimumSlider = std::make_unique<EditMidiLinkSlider>(&dialog, 6025);
        minimumText = std::make_unique<KytCarbonControl>(&dialog, kSignature, 6030);
        maximumSlider = std::make_unique<EditMidiLinkSlider>(&dialog, 6035);
        maximumText = std::make_unique<KytCarbonControl>(&dialog, kSignature, 6040);
        initialized = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing, model.window);
    }
}

bool DialogEditMidiLink::Run()
{
    if (!initialized)
        return false;
    try {
        dialog.SetTitle(model.isNew ? "Add MIDI Link" : "Edit MIDI Link");
        nameText->SetStaticText(model.name, false);
        controllerMenu->SetValue(EditMidiLinkControllerPosition(model.controller));
        channelMenu->SetValue(EditMidiLinkChannelPosition(model.channel));
        minimumSlider->SetValue(model.minimum);
        maximumSlider->SetValue(model.maximum);
        // The first texts are written directly, because the sliders update them only from
        // OnAction, which is not installed yet.
        minimumText->SetStaticText(EditMidiLinkValueText(model.formatter.get(), model.minimum), false);
        maximumText->SetStaticText(EditMidiLinkValueText(model.formatter.get(), model.maximum), false);
        // Attach comes before InstallActionProc, so the first movement already finds its text and
        // formatter.
        minimumSlider->Attach(minimumText.get(), model.formatter.get());
        maximumSlider->Attach(maximumText.get(), model.formatter.get());
        minimumSlider->InstallActionProc();
        maximumSlider->InstallActionProc();
        const UInt32 closing = dialog.RunModal();
        // The controls are read back whichever command ended the dialog, so the model's values
        // count only when the result is true.
        model.controller = EditMidiLinkControllerFromPosition(controllerMenu->GetValue());
        model.channel = EditMidiLinkChannelFromPosition(channelMenu->GetValue());
        model.minimum = minimumSlider->GetValue();
        model.maximum = maximumSlider->GetValue();
        return closing == kHICommandOK;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying, model.window);
        return false;
    }
}
