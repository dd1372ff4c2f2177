// The Edit MIDI Link dialog and its model: one linked control's controller,
// channel and range of positions. The main window's add-link command and
// the MIDI Links dialog run it; the model holds the values, and the caller
// applies them only when the dialog ended with OK. UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"

#include <memory>
#include <string>

class KytWindow;
class Parameter;

// Controller codes: 0..127 a control change, 128 aftertouch, 129 the pitch
// wheel. Channel codes: 1..16 a MIDI channel, 17 the instrument's current one.
constexpr int kMidiLinkAftertouch = 128;
constexpr int kMidiLinkPitchWheel = 129;
constexpr int kMidiLinkDefaultChannel = 17;

// The 1-based positions of the dialog's two pop-up menus: the controller
// menu lists the pitch wheel, aftertouch, then control changes 0..127; the
// channel menu "Default", then channels 1..16.
int EditMidiLinkControllerPosition(int controller);
int EditMidiLinkControllerFromPosition(int position);
int EditMidiLinkChannelPosition(int channel);
int EditMidiLinkChannelFromPosition(int position);
// The text shown beside a range slider for position 0..127: the formatter's
// display text at that position (the formatter's position changes), or the
// position in decimal without a formatter.
std::string EditMidiLinkValueText(Parameter* formatter, int position);

class EditMidiLinkModel {
public:
    explicit EditMidiLinkModel(KytWindow* window);
    ~EditMidiLinkModel();
    EditMidiLinkModel(const EditMidiLinkModel&) = delete;
    EditMidiLinkModel& operator=(const EditMidiLinkModel&) = delete;

    // Stores the values and a private copy of the parameter (none for null),
    // runs the dialog once. True when it closed with OK; the four values are
    // read back from the controls also after Cancel. False at once when the
    // shared resources are missing (silently) or the dialog failed (warned).
    bool Run(bool isNew, const std::string& name, int controller, int channel, int minimum, int maximum,
             Parameter* parameter);

    KytWindow* window;                     // parent of messages, not owned
    bool isNew = false;                    // titles the dialog "Add MIDI Link", else "Edit MIDI Link"
    std::string name = "N/A";              // the linked control's display name
    std::unique_ptr<Parameter> formatter;  // turns positions into display texts only
    int controller = 0;                    // 0..129
    int channel = kMidiLinkDefaultChannel; // 1..17
    int minimum = 0;                       // position 0..127
    int maximum = 127;                     // position 0..127; below minimum inverts the sweep
};

class DialogEditMidiLink {
public:
    // A range slider that rewrites its value text while it is dragged.
    class EditMidiLinkSlider : public KytCarbonActionControl {
    public:
        EditMidiLinkSlider(const KytCarbonDialog* dialog, SInt32 id);
        // Neither is owned; both may be null.
        void Attach(KytCarbonControl* text, Parameter* formatter);
        void OnAction() override;

    private:
        KytCarbonControl* valueText = nullptr;
        Parameter* formatter = nullptr;
    };

    // Loads "6000 Edit MIDI Link" and binds its controls; stays uninitialised
    // (silently without the shared resources, warned on a failure). The
    // window is the parent the caller names; the dialog is app-modal.
    DialogEditMidiLink(KytWindow* window, EditMidiLinkModel& model);
    // Modal; fills the model from the controls whichever button closed it.
    // True for OK; false uninitialised or after a failure (warned).
    bool Run();
    bool IsInitialized() const { return initialized; }

private:
    EditMidiLinkModel& model;
    bool initialized = false;
    KytCarbonDialog dialog;
    std::unique_ptr<KytCarbonControl> nameText;
    std::unique_ptr<KytCarbonControl> controllerMenu;
    std::unique_ptr<KytCarbonControl> channelMenu;
    std::unique_ptr<EditMidiLinkSlider> minimumSlider;
    std::unique_ptr<KytCarbonControl> minimumText;
    std::unique_ptr<EditMidiLinkSlider> maximumSlider;
    std::unique_ptr<KytCarbonControl> maximumText;
};
