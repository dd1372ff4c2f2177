// The MIDI Links dialog and its model: every MIDI link of a document, one
// row each, whose controller, channel and range are edited (through the Edit
// MIDI Link dialog) or deleted. The dialog works on a snapshot: edits only
// mark entries, and the model commits the marks to the document in one pass
// when the dialog ends with OK. UI thread only.
#pragma once
#include "modular/parameter.h"
#include "toolkit/kyt_carbon_list_view.h"

#include <memory>
#include <string>
#include <vector>

class KytWindow;
class Parameter;
class SynthDocument;
struct t_midi_state;

// One link as the document lists it. The loaded triple names the engine's
// link while the current values are edited; it never changes.
class MidiLinkInfo {
public:
    virtual ~MidiLinkInfo() = default;

    // Each stores the value and sets modified only when it differs (floats exactly).
    void SetController(int value);
    void SetChannel(int value);
    void SetMinimum(float value);
    void SetMaximum(float value);
    void SetModified(bool value) { modified = value; }
    void SetDeleted(bool value) { deleted = value; }

    std::vector<std::string> path;   // instance names from the top container down to the module
    int parameter = 0;               // parameter index within the module
    int controller = 0;              // 0..129
    int channel = 0;                 // 1..17
    int loadedParameter = 0;
    int loadedController = 0;
    int loadedChannel = 0;
    float minimum = 0.0f;            // fraction 0..1 of the control's travel (position / 127)
    float maximum = 1.0f;            // same scale; below minimum inverts the sweep
    bool modified = false;           // controller, channel, minimum or maximum changed
    bool deleted = false;            // the user deleted the link
};

class MidiLinksModel {
public:
    // Takes the snapshot of the document's links (none without a synth).
    // midi is the application's MIDI state, whose channel references the
    // link operations keep; window is the dialogs' parent.
    MidiLinksModel(t_midi_state* midi, KytWindow* window, SynthDocument* document);
    ~MidiLinksModel();
    MidiLinksModel(const MidiLinksModel&) = delete;
    MidiLinksModel& operator=(const MidiLinksModel&) = delete;

    // Runs the MIDI Links dialog; OK commits.
    void Edit();
    // Texts of an entry: "N/A" for an index out of range or a control that
    // cannot be resolved; "Aftertouch", "Pitch Wheel", "Default" or decimals.
    std::string GetControlName(int index);
    std::string GetControllerText(int index) const;
    std::string GetChannelText(int index) const;
    // The running module's parameter object; null when it is gone.
    std::unique_ptr<Parameter> GetParameter(int index);
    // True for an index out of range.
    bool IsDeleted(int index) const;
    void Delete(int index);
    void DeleteAll();
    // Runs the Edit MIDI Link dialog on the entry; true when OK changed it.
    bool EditLink(int index);
    // Applies the marks in entry order, with the application's audio suspended.
    void Commit();

    const std::vector<MidiLinkInfo>& GetLinks() const { return links; }
    KytWindow* GetWindow() const { return window; }

private:
    bool InRange(int index) const { return index >= 0 && index < int(links.size()); }

    t_midi_state* midiState;
    KytWindow* window;
    SynthDocument* document;
    std::vector<MidiLinkInfo> links;   // in the document's order; row id of entry i is i + 1
};

class DialogMidiLinks : public KytCarbonDialog {
public:
    class MidiLinkView : public KytCarbonListView {
    public:
        MidiLinkView(DialogMidiLinks* dialog, SInt32 id) : KytCarbonListView(dialog, id), dialog(dialog) {}
        int OnSelectionChanged() override;

    private:
        DialogMidiLinks* dialog;
    };

    // Loads "7000 MIDI Links" and binds the list and buttons 7010 and 7011;
    // stays uninitialised (silently without the shared resources, warned on
    // a failure). The window is the parent the caller names.
    DialogMidiLinks(KytWindow* window, MidiLinksModel& model);
    // Fills the list, runs the dialog modally and commits after OK.
    void Run();
    // 'open' edits the one selected link, 'clea' deletes the selected links,
    // 'RmvA' deletes them all; OK and Cancel close.
    bool HandleCommand(UInt32 command, bool& close) override;
    // Edit for exactly one selected row, delete for one or more; a button
    // is touched only when its state changes.
    void UpdateButtons();
    bool IsInitialized() const { return initialized; }
    MidiLinkView* GetList() const { return list.get(); }

private:
    void AddRow(int index);

    MidiLinksModel& model;
    bool initialized = false;
    std::unique_ptr<MidiLinkView> list;
    std::unique_ptr<KytCarbonControl> editButton;     // 7010
    std::unique_ptr<KytCarbonControl> deleteButton;   // 7011
};
