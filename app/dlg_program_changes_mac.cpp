/*
 * Edits which preset or performance each of 128 MIDI programs selects, in a modeless Carbon window
 * over a private copy. Show builds the window if none is open, then Load copies bank 0 from the
 * library into assignments and Fill draws them. Drops on the list and the window's commands change
 * that copy and the matching row together, with program p in row p + 1. Save writes the copy to
 * the library when OK arrives, and CloseWindow takes the list and window apart while the record
 * stays ready for another Show.
 */
#include "app/dlg_program_changes_mac.h"

#include "database/plx_db.h"
#include "database/plx_db_midi_bank.h"
#include "database/plx_db_performance.h"
#include "database/plx_db_preset.h"
#include "framework/kyt_report.h"
#include "app/plx.h"
#include "app/plx_browser.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"

#include <utility>

namespace {

constexpr OSType kSignature = FourCC("KYTc");
constexpr DataBrowserPropertyID kNumberColumn = FourCC("PCM#");
constexpr DataBrowserPropertyID kNameColumn = FourCC("PCPr");
constexpr SInt32 kListId = 11010;
constexpr SInt32 kButtonIds[3] = {11020, 11021, 11022};
constexpr UInt32 kClearAll = FourCC("PCCA");
constexpr UInt32 kClear = FourCC("PCCl");
constexpr UInt32 kAssignCurrent = FourCC("PCCu");
// A library-item list longer than this is no drag of the browser.
constexpr Size kItemListLimit = 1024 * 1024;

const EventTypeSpec kEvents[] = {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}};

}  // namespace

// The dialog's Carbon window, which it can let go of to be disposed later.
class ProgramChangesWindow : public KytCarbonDialog {
public:
    // Leaves null behind, so destroying this object afterwards no longer disposes the window;
    // whoever calls this must dispose it, as CloseWindow does.
    WindowRef Release() { return std::exchange(window, nullptr); }
};

// ---- MidiProgramListView

MidiProgramListView::MidiProgramListView(const KytCarbonDialog* dialog, SInt32 id, DialogProgramChanges* owner,
                                         PlxDb* database, int32_t itemType)
    : KytCarbonListView(dialog, id), owner(owner), database(database), itemType(itemType)
{
}

int MidiProgramListView::OnSelectionChanged()
{
    owner->UpdateClearButton();
    return 0;
}

// Tries the drag items in order and skips those without the library format, over the size limit,
// naming several nodes or naming one of another type. The result is a tree node id, not the id of
// the preset or performance behind it.
int32_t MidiProgramListView::FindDroppedNode(DragRef drag)
{
    KytDataObjectMac data(drag);
    const int count = data.GetItemCount();
    for (int i = 0; i < count; ++i) {
        std::string text;
        if (!data.HasFormat(i, kKytFormatDatabase) ||
            !data.GetStringLimited(i, kKytFormatDatabase, kItemListLimit, text))
            continue;
        PlxBrowser::NodeList nodes;
        PlxBrowser::ReadItemList(database->treeTable, text, nodes);
        if (nodes.size() == 1 && nodes.front()->type == itemType)
            return nodes.front()->id;
    }
    return 0;
}

bool MidiProgramListView::AcceptDrag(DragRef drag, DataBrowserItemID row)
{
    // The row range is tested first, so the drag's data is read only over a real program row.
    return row >= 1 && row <= DataBrowserItemID(DialogProgramChanges::kPrograms) && FindDroppedNode(drag) != 0;
}

bool MidiProgramListView::ReceiveDrop(DragRef drag, DataBrowserItemID row)
{
    if (row < 1 || row > DataBrowserItemID(DialogProgramChanges::kPrograms))
        return false;
    const int32_t nodeId = FindDroppedNode(drag);
    // The id comes from the drag, so its row is looked up again here; a node that cannot be found
    // refuses the drop.
    const TKytRowRef<PlxDbTree> node = nodeId ? database->treeTable->GetRow(nodeId) : TKytRowRef<PlxDbTree>();
    if (!node)
        return false;
    const std::string number = std::to_string(row - 1);
    UpdateItem(row, number.c_str(), node->GetName().c_str());
    // Row 61 is program 60. What is stored is node->item, the key ItemName looks up in the preset
    // or performance table, and not nodeId, which belongs to the tree.
    owner->Assign(int(row - 1), node->item);
    return true;
}

// ---- DialogProgramChanges

DialogProgramChanges::DialogProgramChanges(KytWindow* window, PlxDb* database, int32_t itemType, Plx* application)
    : window(window), database(database), itemType(itemType), application(application),
      handlerProcedure(NewEventHandlerUPP(EventHandler))
{
}

DialogProgramChanges::~DialogProgramChanges()
{
    // The handler holds this record as its user data, so it goes before anything it could reach.
    // The list was built on the dialog and therefore goes before it.
    if (handler)
        RemoveEventHandler(handler);
    listView.reset();
    dialog.reset();  // disposes the window
}

WindowRef DialogProgramChanges::GetDialogWindow() const { return dialog ? dialog->GetWindow() : nullptr; }

std::string DialogProgramChanges::PaddedName(const std::string& name) { return name + std::string(65, ' '); }

void DialogProgramChanges::Show()
{
    if (!dialog) {
        try {
            dialog = std::make_unique<ProgramChangesWindow>();
            dialog->LoadCommonDialog("11000 MIDI Program Changes");
            SetAutomaticControlDragTrackingEnabledForWindow(dialog->GetWindow(), true);
            listView = std::make_unique<MidiProgramListView>(dialog.get(), kListId, this, database, itemType);
            // A Carbon error is thrown to share the catch below, so each failed step undoes the
            // half-built window in one place.
            if (const OSStatus s = listView->Setup({kNumberColumn, kNameColumn}); s != noErr)
                throw KytCarbonError(s);
            listView->SetSortColumn(kNumberColumn, true);
            for (int i = 0; i < 3; ++i)
                buttons[i] = KytCarbonControl(dialog.get(), kSignature, kButtonIds[i]);
            buttons[1].Disable(true);
            if (const OSStatus s = InstallEventHandler(GetWindowEventTarget(dialog->GetWindow()), handlerProcedure,
                                                       std::size(kEvents), kEvents, this, &handler);
                s != noErr)
                throw KytCarbonError(s);
        } catch (...) {
            // Installing the handler is the last step that can fail, so there is no installed
            // handler to remove here. With dialog null again, the next Show starts from nothing.
            handler = nullptr;
            listView.reset();
            dialog.reset();
            return;
        }
    }
    Load();
    Fill();
    WindowRef w = dialog->GetWindow();
    SetWindowAlpha(w, 0.9);
    ShowWindow(w);
    HIToolboxSelectWindow(w);
}

void DialogProgramChanges::Load()
{
    // Zeroing first gives programs without a row the value 0, meaning unassigned, and keeps the
    // vector at 128 entries even when there is no bank.
    assignments.assign(kPrograms, 0);
    const auto bank = database->midiBankTable->GetByNumber(0);
    if (!bank)
        return;
    PlxDbMidiProgramTable::RowList rows;
    database->midiProgramTable->GetByBank(bank->id, rows);
    // Numbers outside 0..127 would index past the vector and are ignored; if two rows carry the
    // same number, the later one wins.
    for (const auto& row : rows)
        if (row->num_programme >= 0 && row->num_programme < kPrograms)
            assignments[size_t(row->num_programme)] = row->id_preset;
}

std::string DialogProgramChanges::ItemName(int32_t itemId) const
{
    std::string name;
    // Both an unassigned program and an id whose row is gone give an empty name.
    if (itemId == 0)
        return name;
    if (itemType == kPresetType) {
        if (const auto preset = database->presetTable->GetRow(itemId))
            preset->GetName(name);
    } else if (const auto performance = database->performanceTable->GetRow(itemId)) {
        performance->GetName(name);
    }
    return name;
}

void DialogProgramChanges::Fill()
{
    if (assignments.size() != size_t(kPrograms) || !listView)
        return;
    for (int k = kPrograms - 1; k >= 0; --k) {
        const std::string number = std::to_string(k);
        const std::string name = PaddedName(ItemName(assignments[size_t(k)]));
        // Row ids start at 1 because Carbon's data browser reserves 0 for "no item".
        listView->AddItem(DataBrowserItemID(k + 1), number.c_str(), name.c_str());
    }
}

void DialogProgramChanges::Save()
{
    const auto bank = database->midiBankTable->GetByNumber(0);
    if (!bank) {
        KytLog(__FILE__, __LINE__, "the library has no MIDI bank 0: the program changes were not saved\n");
        return;
    }
    // Deleting and re-adding belong together: an exception between them skips Commit. Zero
    // assignments get no row, which Load reads back as 0, so 3 assigned programs leave 3 rows.
    KytDbTransaction transaction(*database);
    database->midiProgramTable->DeleteByBank(bank->id);
    for (int k = 0; k < kPrograms && size_t(k) < assignments.size(); ++k)
        if (assignments[size_t(k)] != 0)
            database->midiProgramTable->AddProgram(bank->id, assignments[size_t(k)], k);
    transaction.Commit();
}

void DialogProgramChanges::Assign(int program, int32_t itemId)
{
    // Changes only the copy; the caller redraws the row. A program out of range is ignored.
    if (program >= 0 && size_t(program) < assignments.size())
        assignments[size_t(program)] = itemId;
    UpdateClearButton();
}

int DialogProgramChanges::SelectedProgram() const
{
    // No selection and a multiple selection both give -1, so commands act on a single row or not
    // at all.
    if (!listView || listView->GetSelectedRows().size() != 1)
        return -1;
    const DataBrowserItemID row = *listView->GetSelectedRows().begin();
    return row >= 1 && row <= DataBrowserItemID(kPrograms) ? int(row - 1) : -1;
}

void DialogProgramChanges::UpdateClearButton()
{
    // The list can report a selection before Show has bound the buttons, since it is created
    // first; there is then no control to switch.
    if (!buttons[1].GetControl())
        return;
    const int program = SelectedProgram();
    if (program >= 0 && size_t(program) < assignments.size() && assignments[size_t(program)] != 0)
        buttons[1].Enable(true);
    else
        buttons[1].Disable(true);
}

void DialogProgramChanges::ShowRow(int program, const std::string& text)
{
    const std::string number = std::to_string(program);
    listView->UpdateItem(DataBrowserItemID(program + 1), number.c_str(), text.c_str());
}

bool DialogProgramChanges::HandleCommand(UInt32 command)
{
    switch (command) {
    case kClearAll:
        // Only the copy is emptied; Cancel, or another Show, still brings back what the library
        // holds.
        assignments.assign(kPrograms, 0);
        if (listView)
            for (int k = 0; k < kPrograms; ++k)
                ShowRow(k, PaddedName(""));
        UpdateClearButton();
        return true;
    case kClear:
    case kAssignCurrent: {
        const int program = SelectedProgram();
        if (program < 0 || !application || itemType == kPresetType)
            return true;
        const auto& current = application->GetCurrentPerformanceRow();
        if (!current) {
            if (command == kAssignCurrent)
                KytReportWarning(window, __FILE__, __LINE__, "There is no performance currently loaded.");
            return true;
        }
        if (command == kClear) {
            Assign(program, 0);
            ShowRow(program, PaddedName(""));
        } else {
            Assign(program, current->id);
            // The row shows the application's name for the performance; the next Fill reads the
            // name from the performance table by the stored id.
            ShowRow(program, PaddedName(application->GetPerformanceName()));
        }
        return true;
    }
    case kHICommandOK:
        // Save comes first: if it throws, CloseWindow is skipped and the window stays open with
        // the edits, while EventHandler reports the failure.
        Save();
        CloseWindow();
        return true;
    case kHICommandCancel:
        CloseWindow();
        return true;
    default: return false;
    }
}

void DialogProgramChanges::CloseWindow()
{
    if (!dialog)
        return;
    if (handler)
        RemoveEventHandler(handler);
    handler = nullptr;
    listView.reset();
    // Unbound buttons make UpdateClearButton return early instead of touching controls of a window
    // that is going away.
    for (KytCarbonControl& b : buttons)
        b = KytCarbonControl();
    // The window's own event is still being handled: it goes once that is over.
    WindowRef w = dialog->Release();
    dialog.reset();
    HideWindow(w);
    UIInput dispose;
    dispose.kind = UIInput::kCall;
    // The call captures the window by value and not this record, so it still works if the record
    // is destroyed before the queue gets to it.
    dispose.call = [w] { DisposeWindow(w); };
    UIQueuePost(dispose);
}

OSStatus DialogProgramChanges::EventHandler(EventHandlerCallRef, EventRef event, void* self)
{
    auto* me = static_cast<DialogProgramChanges*>(self);
    // Answering noErr keeps Carbon's standard handler from disposing the window itself, which
    // would collide with the disposal CloseWindow posts.
    if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowClose) {
        me->CloseWindow();
        return noErr;
    }
    if (GetEventClass(event) != kEventClassCommand || GetEventKind(event) != kEventCommandProcess)
        return eventNotHandledErr;
    HICommand command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                          &command) != noErr)
        return eventNotHandledErr;
    try {
        // An unknown command is answered as not handled, so Carbon can offer it to the next
        // handler.
        return me->HandleCommand(command.commandID) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    } catch (const KytDbException&) {
        // Nothing may leave an event handler: a library failure of Load or Save is reported here.
        KytReportWarning(me->window, __FILE__, __LINE__, "The program changes could not be saved.");
        return noErr;
    }
}
