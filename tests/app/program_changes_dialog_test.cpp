// The MIDI program-changes dialog over the browser fixture's library: the
// list of bank 0's programs, drops of library items, the buttons, OK and
// Cancel read back with the sqlite3 shell, and the record going while its
// window is open.
#include "app/dlg_program_changes_mac.h"
#include "app/plx.h"
#include "tests/app/browser_fixture.h"
#include "tests/app/dialog_user.h"

namespace {

using U = DialogUser;

// An application object that only holds the current performance.
class App : public Plx {
public:
    App() : Plx(false) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return false; }
    // The factories answer null, so this object can supply no port, document or parameter set. The
    // tests never call Init on it; they only set its current performance.
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override { return nullptr; }
    PlxParameterSet* CreateParameterSet() override { return nullptr; }
};

class ProgramChangesTest : public BrowserTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the dialog is built on its window and library.
        BrowserTest::SetUp();
        dialog = std::make_unique<DialogProgramChanges>(window.get(), &*db, DialogProgramChanges::kPerformanceType,
                                                        &app);
    }
    void TearDown() override
    {
        // The dialog goes before the base fixture takes down the window and library it was given.
        // The pump between them lets work the dialog left queued run while both still exist.
        dialog.reset();
        Pump();
        BrowserTest::TearDown();
    }
    // Drops one drag holding one item per list (library-item lists) on row.
    bool Drop(DataBrowserItemID row, const std::vector<std::string>& lists)
    {
        // Drag items are numbered from 1, hence i + 1. Each string becomes one item holding node
        // ids, each id followed by a space. The drag is disposed of here whether or not the drop
        // was taken.
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        for (size_t i = 0; i < lists.size(); ++i)
            drag->PutString(int(i + 1), kKytFormatDatabase, lists[i]);
        const bool dropped = HIToolboxDataBrowserDrop(List(), drag->GetDrag(), row);
        KytDataObjectMac::DisposeDrag(drag);
        return dropped;
    }
    ControlRef List() { return dialog->GetListView()->GetControl(); }
    // The array reference of five chars admits only a four-letter code with its terminator, so a
    // column name of another length does not compile.
    std::string Cell(DataBrowserItemID row, const char (&column)[5])
    {
        HIToolboxCellValue value;
        HIToolboxDataBrowserRequestValue(List(), row, FourCC(column), &value);
        return value.text;
    }
    // The ids used below: 11001 OK, 11002 Cancel, 11020 clear all, 11021 clear the selected row,
    // 11022 assign the current performance. The pump runs what the click queued before the test
    // looks at the result.
    void Press(SInt32 id)
    {
        U::Click(dialog->GetDialogWindow(), id);
        Pump();
    }
    void SelectRow(DataBrowserItemID row)
    {
        dialog->GetListView()->SelectItem(row, kDataBrowserItemsAssign);
        Pump();
    }
    // One line per stored program, as bank|preset|program with a newline after each; an empty
    // string means no rows. The shell reads the library file itself, so edits still held by the
    // dialog do not show.
    std::string Programs() { return Sqlite3Shell(lib, "SELECT id_banque, id_preset, num_programme FROM ProgrammeMidi ORDER BY num_programme").out; }
    std::string BankId() { return Sqlite3Shell(lib, "SELECT id_banquemidi FROM BanqueMidi WHERE num_banque=0").out; }
    bool ClearEnabled() { return IsControlEnabled(U::Find(dialog->GetDialogWindow(), 11021)); }

    App app;
    std::unique_ptr<DialogProgramChanges> dialog;
    // An unassigned row shows this padding alone. A stored or assigned name has it appended, while
    // a freshly dropped name stands bare.
    const std::string pad = std::string(65, ' ');
};

TEST_F(ProgramChangesTest, AnEmptyBankShows128UnassignedProgramsInOrder)
{
    dialog->Show();
    WindowRef w = dialog->GetDialogWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindowVisible(w));
    CGFloat alpha = 0;
    GetWindowAlpha(w, &alpha);
    EXPECT_FLOAT_EQ(float(alpha), 0.9f);
    std::vector<DataBrowserItemID> expected;
    // Row ids run from 1 and programs from 0, so row 6 is program 5 and row 128 is program 127.
    for (DataBrowserItemID id = 1; id <= 128; ++id)
        expected.push_back(id);
    EXPECT_EQ(HIToolboxDataBrowserRows(List()), expected);
    EXPECT_EQ(Cell(1, "PCM#"), "0");
    EXPECT_EQ(Cell(128, "PCM#"), "127");
    EXPECT_EQ(Cell(6, "PCPr"), pad);
    EXPECT_FALSE(ClearEnabled());
}

TEST_F(ProgramChangesTest, ADroppedPerformanceIsSavedByOkAndDroppedByCancel)
{
    // The drag carries the tree node's id, but the assignments and the table hold the
    // performance's item; the dialog has to translate one into the other.
    const std::string gig = std::to_string(performance->id) + " ";
    // Cancel runs first, while the table is still empty, so a row it wrote by mistake would show.
    // After OK there would already be one.
    for (const SInt32 button : {11002, 11001}) {  // Cancel, then OK
        dialog->Show();
        ASSERT_TRUE(Drop(5, {gig}));
        EXPECT_EQ(Cell(5, "PCPr"), "Gig");  // the bare name after a drop
        EXPECT_EQ(dialog->GetAssignments()[4], performance->item);
        Press(button);
        EXPECT_EQ(dialog->GetDialogWindow(), nullptr);
        // Row 5 is index 4 and program 4. BankId ends in a newline, which is cut off before the
        // rest of the expected line is joined on.
        EXPECT_EQ(Programs(), button == 11001 ? BankId().substr(0, BankId().size() - 1) + "|" +
                                                    std::to_string(performance->item) + "|4\n"
                                              : "");
    }
    // Shown again: the stored assignment, its name padded.
    dialog->Show();
    EXPECT_EQ(Cell(5, "PCPr"), "Gig" + pad);
    SelectRow(5);
    EXPECT_TRUE(ClearEnabled());
    SelectRow(6);
    EXPECT_FALSE(ClearEnabled());
    // Clear all, then OK: no rows left.
    Press(11020);
    // Row 6 is still selected here, so emptying row 5 shows that this button does not depend on
    // the selection.
    EXPECT_EQ(Cell(5, "PCPr"), pad);
    Press(11001);
    EXPECT_EQ(Programs(), "");
}

TEST_F(ProgramChangesTest, OnlyOneItemOfTheAssignedKindIsTaken)
{
    auto other = db->performanceTable->CreatePerformance(6, "Other", bass->item, 0, 0, "", "", "", "", 4, 200, true);
    // A second performance is needed only for its node id, which is looked up by type and item
    // because a drag names nodes.
    const NodeRef second = db->treeTable->GetByTypeAndItem(PlxDbTree::Performance, other->id);
    dialog->Show();
    const std::string gig = std::to_string(performance->id) + " ";
    struct Case {
        const char* what;
        DataBrowserItemID row;
        std::vector<std::string> lists;
        bool taken;
    };
    // Valid rows are 1 to 128, so 0 and 129 lie just outside. In the last case the preset item is
    // passed over and the next item is still tried.
    const Case cases[] = {
        {"a preset", 3, {std::to_string(soft->id) + " "}, false},
        {"two performances in one item", 3, {gig + std::to_string(second->id) + " "}, false},
        {"no row", 0, {gig}, false},
        {"a row past the last", 129, {gig}, false},
        {"a deleted node", 3, {"99999 "}, false},
        {"a preset item, then a performance item", 3, {std::to_string(soft->id) + " ", gig}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Drop(c.row, c.lists), c.taken) << c.what;
    }
    std::vector<int32_t> expected(128, 0);
    // The window stays open through all the cases, so the whole array is compared: row 3 is index
    // 2, and a refused drop that wrote to another row would show here.
    expected[2] = performance->item;
    EXPECT_EQ(dialog->GetAssignments(), expected);
}

TEST_F(ProgramChangesTest, AssignTakesTheCurrentPerformanceAndWarnsWithoutOne)
{
    dialog->Show();
    SelectRow(10);
    Press(11022);
    // With no current performance the button only warns, and the selected row 10, index 9, stays
    // 0.
    EXPECT_EQ(LastAlert(), "There is no performance currently loaded.");
    EXPECT_EQ(dialog->GetAssignments()[9], 0);

    const auto row = db->performanceTable->GetRow(performance->item);
    // The name given here differs from the library's "Gig", so the cell shows which of the two the
    // dialog takes. The assignment itself is still the item.
    app.SetCurrentPerformance(performance, row, "Gig (edited)", true);
    Press(11022);
    EXPECT_EQ(dialog->GetAssignments()[9], performance->item);
    EXPECT_EQ(Cell(10, "PCPr"), "Gig (edited)" + pad);
    EXPECT_TRUE(ClearEnabled());
    // Row 10 is still selected. Clearing it also disables the button, since the selected row no
    // longer has an assignment.
    Press(11021);
    EXPECT_EQ(dialog->GetAssignments()[9], 0);
    EXPECT_EQ(Cell(10, "PCPr"), pad);
    EXPECT_FALSE(ClearEnabled());
    // The application object is a member and outlives TearDown, so its node and row references are
    // dropped here, while the library is still open.
    app.SetCurrentPerformance(NodeRef(), Plx::PerformanceRef(), "", true);
}

// Every Show reloads: edits not confirmed are gone. A library without bank 0
// shows empty programs and saves nothing.
TEST_F(ProgramChangesTest, ShowReloadsAndALibraryWithoutTheBankSavesNothing)
{
    dialog->Show();
    Drop(2, {std::to_string(performance->id) + " "});
    // Show is called with the window already open, and must still reload from the library rather
    // than keep the drop on row 2.
    dialog->Show();
    EXPECT_EQ(dialog->GetAssignments(), std::vector<int32_t>(128, 0));
    EXPECT_EQ(Cell(2, "PCPr"), pad);

    // The bank goes while the window is open, so OK has no bank to store the new drop under.
    db->Execute("DELETE FROM BanqueMidi;");
    Drop(2, {std::to_string(performance->id) + " "});
    Press(11001);
    EXPECT_EQ(Programs(), "");
    dialog->Show();
    EXPECT_EQ(HIToolboxDataBrowserRows(List()).size(), 128u);
}

// The record goes (its main window detached) while the window is open: the
// window goes with it, and a late close or command finds nothing.
TEST_F(ProgramChangesTest, TheRecordTakesItsOpenWindowWithIt)
{
    dialog->Show();
    WindowRef w = dialog->GetDialogWindow();
    const auto before = HIToolboxWindows();
    dialog.reset();
    const auto after = HIToolboxWindows();
    EXPECT_EQ(std::count(after.begin(), after.end(), w), 0);
    // Exactly one window fewer: the dialog's own went and the fixture's others stayed.
    EXPECT_EQ(after.size() + 1, before.size());
    // Anything still queued for the destroyed record would run here and must not touch it.
    // TearDown then resets a pointer that is already null.
    Pump();
}

// The close box: the window goes once its event is over; Show makes a new one.
TEST_F(ProgramChangesTest, TheCloseBoxDropsTheWindowAndShowMakesItAgain)
{
    dialog->Show();
    WindowRef w = dialog->GetDialogWindow();
    Drop(7, {std::to_string(performance->id) + " "});
    EventRef close = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, 0, &close);
    SendEventToEventTarget(close, GetWindowEventTarget(w));
    ReleaseEvent(close);
    // The dialog forgets its window and list as soon as the event is handled; the window itself is
    // looked for only after the pump. From then on w is just a value to compare and must not be
    // used as a window.
    EXPECT_EQ(dialog->GetDialogWindow(), nullptr);
    EXPECT_EQ(dialog->GetListView(), nullptr);
    Pump();
    const auto windows = HIToolboxWindows();
    EXPECT_EQ(std::count(windows.begin(), windows.end(), w), 0);
    // The close box acts like Cancel: the drop on row 7 was never stored.
    EXPECT_EQ(Programs(), "");
    dialog->Show();
    EXPECT_NE(dialog->GetDialogWindow(), nullptr);
}

}  // namespace
