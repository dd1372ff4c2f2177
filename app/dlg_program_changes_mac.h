// The MIDI program-changes dialog ("11000 MIDI Program Changes"): which
// library item each program of MIDI bank 0 selects, edited on a copy of the
// 128 assignments and written to the ProgrammeMidi table only on OK. The
// window is modeless; the record that shows it lives as long as its main
// window and disposes an open window when it goes. UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_carbon_list_view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DialogProgramChanges;
class ProgramChangesWindow;
class KytWindow;
class Plx;
class PlxDb;

// The program list: column 'PCM#' the program number 0..127 (row id k + 1),
// column 'PCPr' the assigned item's name.
class MidiProgramListView : public KytCarbonListView {
public:
    MidiProgramListView(const KytCarbonDialog* dialog, SInt32 id, DialogProgramChanges* owner, PlxDb* database,
                        int32_t itemType);

    // Enables 'PCCl' while exactly one assigned program is selected.
    int OnSelectionChanged() override;
    // One dragged item of the browser's library-item list naming exactly one
    // node of the item type, over a row 1..128.
    bool AcceptDrag(DragRef drag, DataBrowserItemID row) override;
    bool ReceiveDrag(DragRef drag, DataBrowserItemID row) override { return ReceiveDrop(drag, row); }
    // Assigns the dropped item to the row's program; the row shows its bare name.
    bool ReceiveDrop(DragRef drag, DataBrowserItemID row);

private:
    // The node id of the first drag item that names exactly one node of the
    // item type; 0 when none does.
    int32_t FindDroppedNode(DragRef drag);

    DialogProgramChanges* owner;
    PlxDb* database;
    int32_t itemType;
};

class DialogProgramChanges {
public:
    static constexpr int kPrograms = 128;
    // Item types that may be assigned: performances, or presets.
    static constexpr int32_t kPerformanceType = 16;
    static constexpr int32_t kPresetType = 9;

    // Makes no window yet; application gives the current performance (may be null).
    DialogProgramChanges(KytWindow* window, PlxDb* database, int32_t itemType, Plx* application);
    // Disposes an open window first, so none of its handlers keeps this record.
    ~DialogProgramChanges();
    DialogProgramChanges(const DialogProgramChanges&) = delete;
    DialogProgramChanges& operator=(const DialogProgramChanges&) = delete;

    // Creates the window when there is none, reloads the assignments from the
    // library (edits not confirmed are dropped), fills the list and brings
    // the window to the front.
    void Show();
    // Bank 0's assignments; all 0 without the bank.
    void Load();
    // The 128 rows, 127 down to 0.
    void Fill();
    // Replaces bank 0's program rows by the non-zero assignments, in one transaction.
    void Save();
    // The window's commands: 'PCCA' clear all, 'PCCl' clear, 'PCCu' assign the
    // current performance, 'ok  ' save and close, 'not!' close.
    bool HandleCommand(UInt32 command);
    // Closes the window: the list goes now, the window once its event is over.
    void CloseWindow();

    // Drives 'PCCl' from the selection.
    void UpdateClearButton();
    void Assign(int program, int32_t itemId);

    WindowRef GetDialogWindow() const;
    MidiProgramListView* GetListView() const { return listView.get(); }
    const std::vector<int32_t>& GetAssignments() const { return assignments; }
    int32_t GetItemType() const { return itemType; }
    KytWindow* GetOwnerWindow() const { return window; }

    // The name column's text: the name and 65 spaces.
    static std::string PaddedName(const std::string& name);

private:
    static OSStatus EventHandler(EventHandlerCallRef next, EventRef event, void* self);
    // The one selected program (0..127), or -1.
    int SelectedProgram() const;
    std::string ItemName(int32_t itemId) const;
    void ShowRow(int program, const std::string& text);

    KytWindow* window;
    PlxDb* database;
    int32_t itemType;
    std::unique_ptr<ProgramChangesWindow> dialog;  // holds the Carbon window; null while none is open
    std::unique_ptr<MidiProgramListView> listView;
    KytCarbonControl buttons[3];
    std::vector<int32_t> assignments;
    Plx* application;
    EventHandlerUPP handlerProcedure = nullptr;
    EventHandlerRef handler = nullptr;
};
