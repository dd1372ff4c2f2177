// The library browser over a library file and the headless tree view:
// listing with the stored expanded flags, the filter, the tree table's
// messages, revealing, the selection message, opening, renaming, the
// library-item list, the clipboard, drags and deletion.
#include "tests/app/browser_fixture.h"

#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include <fstream>

TEST_F(BrowserTest, StartsWithOnlyTheMarkedFoldersOpen)
{
    EXPECT_EQ(Rows(), kStartRows);
    EXPECT_EQ(Item(marked), nullptr);  // marked, but under a closed folder
}

TEST_F(BrowserTest, TheFilterListsItsRootsAndNeverTheHiddenPresets)
{
    struct Case {
        int index;
        std::vector<std::string> top;
    };
    const Case cases[] = {
        {0, {"Imports", "Instruments", "Modules", "Performances", "Sub-patches"}},
        {1, {"Performances"}},
        {2, {"Modules"}},
        {3, {"Modules", "Sub-patches"}},
        {4, {"Instruments"}},
        {5, {"Instruments", "Performances"}},
        {6, {"Imports"}},
    };
    for (const Case& c : cases) {
        browser->GetFilterBox().SelectItem(c.index);
        // The notification a user's choice would send is handed to the browser directly, so its
        // own handler does the relisting.
        Notify(&browser->GetFilterBox(), kKytNotifyPopUpChosen, c.index);
        std::vector<std::string> top;
        // Only top rows begin with the digit, since deeper ones begin with blanks. The name
        // follows the first two characters, and an open row also loses " +" at its end: "0
        // Instruments +" has 15 characters, and 15 - 4 leaves the 11 of "Instruments".
        for (const std::string& row : Rows())
            if (row.rfind("0 ", 0) == 0)
                top.push_back(row.substr(2, row.find(" +") == std::string::npos ? std::string::npos : row.size() - 4));
        EXPECT_EQ(top, c.top) << c.index;
    }
    // The last case's filter is still chosen here; the imports root is empty, so it stands alone.
    EXPECT_EQ(Rows(), std::vector<std::string>{"0 Imports"});
    EXPECT_STREQ(PlxBrowser::kFilterNames[6], "Show Imports");
}

TEST_F(BrowserTest, AddedNodesShowOnlyUnderFoldersMarkedExpanded)
{
    // "Closed" is not marked: nothing changes in the view.
    Folder("Quiet", closed->id, false);
    EXPECT_EQ(Rows(), kStartRows);
    // "C" is closed in the view but now marked: the new node opens it.
    const NodeRef c = deep->GetParent();
    c->SetOpen(true);
    Folder("New", c->id, false);
    const std::vector<std::string> rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "      0 C +"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "        0 New"), rows.end());
    // Deep was stored in C before: opening the folder lists all it holds, not just the node that
    // was added.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "        1 Deep"), rows.end());
    // Under an open folder the node is added once.
    Folder("Beside", 2, false);
    const std::vector<std::string> after = Rows();
    EXPECT_EQ(std::count(after.begin(), after.end(), "  0 Beside"), 1);
}

TEST_F(BrowserTest, RevealThreeDeepMarksOpensAndSelects)
{
    // X, Y and Z are all closed, so Far has no item yet. The reveal has to open them from the top
    // down, since each level gets its items only when the one above is open.
    browser->RevealItem(far);
    ASSERT_NE(Item(far), nullptr);
    EXPECT_TRUE(Item(far)->IsSelected());
    // The stored flag is 'T' for an expanded folder and NULL for a closed one. Counting it shows
    // that the reveal changed the library and not just the view.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre WHERE nom IN ('X','Y','Z') AND ouvert = 'T';"), 3);
    const std::vector<std::string> rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "        3 Far"), rows.end());
}

TEST_F(BrowserTest, RevealOfAFilteredNodeSwitchesToShowAllAndBackWhenNotFound)
{
    browser->GetFilterBox().SelectItem(2);  // Show Modules
    browser->RefreshChildren(nullptr);
    // Soft lies under Instruments, which the modules filter does not list, so it can be shown only
    // after the filter changes.
    browser->RevealItem(soft);
    EXPECT_EQ(browser->GetFilterBox().GetSelectedIndex(), 0);
    ASSERT_NE(Item(soft), nullptr);
    EXPECT_TRUE(Item(soft)->IsSelected());
    // A node under the hidden-presets root is never shown: the filter comes back.
    const NodeRef hidden = Folder("H", 7, false);
    // The reveal above left the filter at its first entry, so it is set to modules again. A reveal
    // that finds nothing has to restore both the pop-up and the rows, which are checked
    // separately.
    browser->GetFilterBox().SelectItem(2);
    browser->RefreshChildren(nullptr);
    browser->RevealItem(hidden);
    EXPECT_EQ(browser->GetFilterBox().GetSelectedIndex(), 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0 Modules"}));
}

TEST_F(BrowserTest, AUserCloseIsStoredAndARefreshKeepsTheFlags)
{
    const int openBefore = Count("SELECT COUNT(*) FROM Arbre WHERE ouvert = 'T';");
    // Relisting opens items in the view by itself. That must not be stored as if the user had done
    // it, so the number of stored flags is compared after a refresh of the whole tree and after
    // one of a single root.
    browser->RefreshChildren(nullptr);
    browser->RefreshChildren(Item(db->treeTable->GetPatchRoot()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre WHERE ouvert = 'T';"), openBefore);
    EXPECT_EQ(Rows(), kStartRows);

    {
        // The block lets this node go before Restart closes the library, which must not happen
        // while a test still holds one.
        const NodeRef a = db->treeTable->GetChildByName(2, "A");
        Item(a)->Collapse();  // as the user's click on the triangle
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre WHERE nom = 'A' AND ouvert IS NULL;"), 1);
        EXPECT_EQ(browser->FindItem(db->treeTable->GetChildByName(a->id, "B")->id), nullptr);  // its items went
    }
    Restart();
    const std::vector<std::string> rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "  0 A"), rows.end());
    // A's own flag is enough to keep B out of the listing, since the children of a closed folder
    // get no rows.
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "    0 B +"), rows.end());
}

TEST_F(BrowserTest, TheSelectionMessageNamesOneModuleTypeOrSubPatch)
{
    // The module type and the sub-patch have items to select only once their roots are open.
    // Whatever this sends is cleared below, before the first check.
    Item(db->treeTable->GetModuleRoot())->Expand();
    Item(db->treeTable->GetLibraryRoot())->Expand();
    messages.seen.clear();
    Select({module});
    // The module type is announced by its second name, "vco", not by the label "VCO" in the tree,
    // and without text. The sub-patch below is announced by its tree name, with its comment as the
    // text.
    EXPECT_EQ(messages.seen, std::vector<std::string>{"8|vco|"});
    messages.seen.clear();
    Select({sub});
    EXPECT_EQ(messages.seen, std::vector<std::string>{"10|Sub|sub comment"});
    messages.seen.clear();
    Select({module, sub});
    // Select adds the nodes one by one, so a message for the module alone may be sent before the
    // sub-patch joins it. Both outcomes pass, but the pair itself must not be announced.
    EXPECT_TRUE(messages.seen.empty() || messages.seen == std::vector<std::string>{"8|vco|"});
    messages.seen.clear();
    browser->GetTreeView().AddToSelection(Item(bass));  // a third: nothing
    EXPECT_TRUE(messages.seen.empty());
}

TEST_F(BrowserTest, DoubleClickTogglesFoldersAndOpensItems)
{
    const NodeRef a = db->treeTable->GetChildByName(2, "A");
    // The item travels as an integer in the notification. The same notification sent twice closes
    // the folder and opens it again, without a command to the host.
    EXPECT_TRUE(Notify(&browser->GetTreeView(), kKytNotifyTreeOpen, reinterpret_cast<intptr_t>(Item(a))));
    EXPECT_FALSE(Item(a)->KytTreeViewItem::IsOpen());
    EXPECT_TRUE(Notify(&browser->GetTreeView(), kKytNotifyTreeOpen, reinterpret_cast<intptr_t>(Item(a))));
    EXPECT_TRUE(Item(a)->KytTreeViewItem::IsOpen());
    EXPECT_EQ(host->openCommands, 0);

    Item(bass)->Expand();
    EXPECT_TRUE(Notify(&browser->GetTreeView(), kKytNotifyTreeOpen, reinterpret_cast<intptr_t>(Item(soft))));
    EXPECT_EQ(host->openCommands, 1);
    host->opens = false;
    // The host still handles the command but reports that nothing was opened, and the browser
    // passes that on as its own answer.
    EXPECT_FALSE(Notify(&browser->GetTreeView(), kKytNotifyTreeOpen, reinterpret_cast<intptr_t>(Item(soft))));
    EXPECT_EQ(host->openCommands, 2);
    // A double click that hit no item carries a null pointer and must be answered without using
    // it.
    EXPECT_FALSE(Notify(&browser->GetTreeView(), kKytNotifyTreeOpen, 0));
}

TEST_F(BrowserTest, ThePopUpSpacerAndTreeFillThePaneAtEverySize)
{
    const int popUp = browser->GetFilterBox().GetSize().height;
    // The spacer is 5 high, so the tree begins at popUp + 5 and gets what is left of the pane: 300
    // - popUp - 5 here, and 180 - popUp - 5 after the resize. The pop-up takes the new width but
    // keeps its height.
    EXPECT_EQ(browser->GetTreeView().GetPosition().y, popUp + 5);
    EXPECT_EQ(browser->GetTreeView().GetSize().height, 300 - popUp - 5);
    browser->SetSize(KytSize(220, 180));
    EXPECT_EQ(browser->GetFilterBox().GetSize().width, 220);
    EXPECT_EQ(browser->GetFilterBox().GetSize().height, popUp);
    EXPECT_EQ(browser->GetTreeView().GetSize().width, 220);
    EXPECT_EQ(browser->GetTreeView().GetSize().height, 180 - popUp - 5);
}

TEST_F(BrowserTest, TheScrollPositionIsTheTreeViews)
{
    browser->RevealItem(far);  // rows enough to scroll
    Item(bass)->Expand();
    browser->SetScrollPosition(KytPoint(0, 40));
    // Read back from the browser and from the tree view, to show that the browser keeps no
    // position of its own that could drift from the tree's.
    EXPECT_EQ(browser->GetScrollPosition().y, 40);
    EXPECT_EQ(browser->GetTreeView().GetScrollTop(), 40);
    EXPECT_EQ(browser->GetScrollPosition().x, browser->GetTreeView().GetScrollLeft());
}

TEST_F(BrowserTest, NotificationsBeforeCreateAndAfterDetachAreNotHandled)
{
    // Create was not called, so this browser has no library to list. The handler has to notice
    // that before it acts on the pop-up.
    PlxBrowser fresh;
    KytNotification n{&fresh.GetFilterBox(), kKytNotifyPopUpChosen, 0, 0};
    EXPECT_FALSE(fresh.HandleNotification(&n));
    // TearDown detaches the browser once more through Stop, so Detach has to bear a second call.
    browser->Detach();
    KytNotification m{&browser->GetTreeView(), kKytNotifyTreeOpen, 0, 0};
    EXPECT_FALSE(browser->HandleNotification(&m));
}

TEST_F(BrowserTest, RenamingFollowsTheNameRules)
{
    Item(bass)->Expand();
    struct Case {
        NodeRef node;
        const char* to;
        bool answer;
        const char* stored;  // the name afterwards
        const char* alert;
    };
    // The cases run in order on one library, each starting from the names the last one left.
    // Changing only the case of a name does not clash with the item itself, while "lead" does
    // clash with "Lead", so siblings are compared without regard to case. An empty or unchanged
    // name alters nothing and still answers true.
    const Case cases[] = {
        {bass, "bass", true, "bass", ""},
        {bass, "lead", false, "bass", "There is already an item named"},  // beside "Lead"
        {bass, "", true, "bass", ""},
        {bass, "bass", true, "bass", ""},
        {soft, "Hard tone", true, "Hard tone", ""},
    };
    for (const Case& c : cases) {
        const size_t alertsBefore = alerts.Shown().size();
        // Looked up again for each case, since a rename may relist the tree and leave an earlier
        // item pointer dangling.
        PlxBrowserItem* item = Item(c.node);
        ASSERT_NE(item, nullptr) << c.to;
        EXPECT_EQ(item->RenameTo(c.to, true), c.answer) << c.to;
        EXPECT_EQ(db->treeTable->GetRow(c.node->id)->GetName(), c.stored) << c.to;
        // An empty alert text in the table means that no alert may appear at all, which the count
        // taken before the rename shows.
        if (*c.alert) {
            ASSERT_GT(alerts.Shown().size(), alertsBefore) << c.to;
            EXPECT_NE(LastAlert().find(c.alert), std::string::npos) << LastAlert();
        } else {
            EXPECT_EQ(alerts.Shown().size(), alertsBefore) << c.to << ": " << LastAlert();
        }
    }
    ASSERT_NE(Item(bass), nullptr);
    EXPECT_TRUE(Item(bass)->IsSelected());
    // A sub-patch's includers are rewritten.
    Item(db->treeTable->GetLibraryRoot())->Expand();
    ASSERT_TRUE(Item(sub)->RenameTo("Sub Two", true));
    std::string source;
    db->patchTable->GetRow(lead->item)->GetSource(source);
    // The include uses a form derived from the name, in lower case with the blank as an
    // underscore, so "Sub Two" becomes "sub_two". Lead's row is fetched for its source, because
    // the rename has to reach the stored text of each includer.
    EXPECT_EQ(source, "#include \"sub_two\"\n");
    // Rename acts only on items the user may change.
    Item(db->treeTable->GetPatchRoot())->Rename("Other");
    EXPECT_EQ(db->treeTable->GetPatchRoot()->GetName(), "Instruments");
}

TEST(BrowserItemList, WritesIdsWithABlankAndReadsUntilTheFirstBadNumber)
{
    // Item lists need only the tree table, so a library in memory does and no browser or window is
    // made.
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    PlxDbTreeTable& t = *db.treeTable;
    const NodeRef a = t.AddItem("a", PlxDbTree::Folder, 0, 2, false, true);
    const NodeRef b = t.AddItem("b", PlxDbTree::Folder, 0, 2, false, true);
    std::string text;
    PlxBrowser::WriteItemList({b, a, t.GetRow(2)}, text);
    // The ids keep the order of the list given, not that of the tree, and each is followed by a
    // blank, the last one too.
    EXPECT_EQ(text, std::to_string(b->id) + " " + std::to_string(a->id) + " 2 ");
    struct Case {
        std::string text;
        std::vector<int32_t> ids;
    };
    const std::string A = std::to_string(a->id), B = std::to_string(b->id);
    // A well-formed number without a row, such as 999 or -1, is skipped and reading goes on; a
    // token that is no 32-bit number ends it, keeping the nodes read so far. 4294967298 is 2^32 +
    // 2: cut to 32 bits it would wrongly name row 2, the Instruments root. In "- 2" the sign
    // stands apart from its digit, so even the 2 is not read.
    const Case cases[] = {
        {B + " " + A + " ", {b->id, a->id}},
        {"\t" + A + "\n\r " + B, {a->id, b->id}},
        {A + " 999 " + B, {a->id, b->id}},          // no row: dropped
        {A + " x " + B, {a->id}},                   // stops at what is no number
        {A + " 4294967298 " + B, {a->id}},          // beyond 32 bits: stops
        {A + " -2147483649 " + B, {a->id}},
        {"+" + A + " -1 " + B, {a->id, b->id}},
        {"", {}},
        {"- 2", {}},
    };
    for (const Case& c : cases) {
        NodeList nodes;
        PlxBrowser::ReadItemList(db.treeTable, c.text, nodes);
        std::vector<int32_t> ids;
        for (const NodeRef& n : nodes)
            ids.push_back(n->id);
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

TEST_F(BrowserTest, CopyAndPasteFollowTheSelection)
{
    Item(bass)->Expand();
    Select({soft, hard});
    KytDataObject* copy = KytClipboard::Instance().BeginWrite();
    browser->CopyToClipboard(copy);
    KytClipboard::Instance().EndWrite(copy);
    std::string text;
    ASSERT_TRUE(KytClipboard::Instance().BeginRead()->GetString(0, kKytFormatDatabase, text));
    // Either order passes, since the order in which the tree view reports its selection is not
    // what is tested here.
    EXPECT_TRUE(text == std::to_string(soft->id) + " " + std::to_string(hard->id) + " " ||
                text == std::to_string(hard->id) + " " + std::to_string(soft->id) + " ")
        << text;

    // Nothing selected: a new folder under the imports root.
    browser->GetTreeView().DeselectAll();
    ASSERT_TRUE(browser->PasteFromClipboard(KytClipboard::Instance().BeginRead()));
    EXPECT_TRUE(db->treeTable->GetChildByName(5, "Copy of Items"));
    // One instrument selected: the presets go into it.
    Select({lead});
    ASSERT_TRUE(browser->PasteFromClipboard(KytClipboard::Instance().BeginRead()));
    // Type 9 is a preset node. Lead held no presets before, so the two found under it are the
    // copies of Soft and Hard.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre WHERE parent = " + std::to_string(lead->id) + " AND type = 9;"), 2);
    // Two selected: nothing.
    const int nodes = Count("SELECT COUNT(*) FROM Arbre;");
    Select({lead, bass});
    // The paste answers true even though it does nothing, so only the unchanged number of nodes
    // shows that nothing was copied.
    ASSERT_TRUE(browser->PasteFromClipboard(KytClipboard::Instance().BeginRead()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre;"), nodes);
    // A target that cannot hold presets: the question; No changes nothing.
    Item(db->treeTable->GetPerformanceRoot())->Expand();
    Select({performance});
    const std::string before = Sha();
    // The answer is queued before the paste, because the question is put and answered inside the
    // call.
    alerts.Answer(kAlertStdAlertCancelButton);
    ASSERT_TRUE(browser->PasteFromClipboard(KytClipboard::Instance().BeginRead()));
    EXPECT_EQ(alerts.Shown().back().title, "Paste");
    EXPECT_EQ(LastAlert(), "Can not paste under selected item. Do you want to paste under Imports folder ?");
    EXPECT_EQ(Sha(), before);
    // Every copied node deleted.
    KytDataObject* clipboard = KytClipboard::Instance().BeginWrite();
    // No row has this id, so the list on the clipboard is well formed but yields no node, just as
    // if the copied item had been deleted since.
    clipboard->PutString(0, kKytFormatDatabase, "99999 ");
    KytClipboard::Instance().EndWrite(clipboard);
    ASSERT_TRUE(browser->PasteFromClipboard(KytClipboard::Instance().BeginRead()));
    EXPECT_EQ(LastAlert(), "Paste error : The copied item was deleted.");
}

TEST_F(BrowserTest, DragsAnswerByTheListAndThePlacementRules)
{
    Item(bass)->Expand();
    Item(db->treeTable->GetPerformanceRoot())->Expand();
    const NodeRef a = db->treeTable->GetChildByName(2, "A");
    const NodeRef b = db->treeTable->GetChildByName(a->id, "B");
    // Offers a drag holding the given list, or plain foreign text when the list is empty, and
    // returns what the target row answers while it hovers: 4 where the drop is allowed, 1 where it
    // is refused.
    auto Answer = [&](const std::string& list, const NodeRef& target) {
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        if (!list.empty())
            drag->PutString(1, kKytFormatDatabase, list);
        else
            drag->PutString(1, kKytFormatText, "foreign");
        const int answer = Item(target)->AcceptDrag(drag);
        KytDataObjectMac::DisposeDrag(drag);
        return answer;
    };
    const std::string patchRoot = "2 ";
    EXPECT_EQ(Answer(patchRoot, a), 1);                              // a top-level folder
    EXPECT_EQ(Answer(std::to_string(a->id) + " ", b), 1);            // a folder into its own sub-folder
    EXPECT_EQ(Answer("", a), 1);                                     // a drag from another program
    EXPECT_EQ(Answer(std::to_string(soft->id) + " ", lead), 4);      // a preset onto another instrument
    EXPECT_EQ(Answer(std::to_string(soft->id) + " ", performance), 1);  // a performance holds no preset
    EXPECT_EQ(Answer(std::to_string(b->id) + " ", bass), 1);         // a folder of instruments into an instrument
    // The same folder that Bass refused is taken here, so the answer depends on the target and not
    // on the list alone.
    EXPECT_EQ(Answer(std::to_string(b->id) + " ", db->treeTable->GetPatchRoot()), 4);
}

TEST_F(BrowserTest, ADropStopsAtTheFirstNameClashAndRelistsTheTree)
{
    Item(bass)->Expand();
    // Gives Lead a preset with the name of the first one dropped. Hard would not clash, so its
    // staying in Bass shows that the drop ends at the first clash instead of skipping it.
    const NodeRef softLead = Preset(lead->id, "Soft", lead->item);
    (void)softLead;
    const std::string before = Sha();
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    drag->PutString(1, kKytFormatDatabase, std::to_string(soft->id) + " " + std::to_string(hard->id) + " ");
    // The answer is 4 although nothing was moved: a name clash counts as a drop that was dealt
    // with, while a database error answers 0.
    EXPECT_EQ(Item(lead)->ReceiveDrop(drag), 4);
    KytDataObjectMac::DisposeDrag(drag);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(LastAlert(), "This container already contains an item named 'Soft'.");
    EXPECT_EQ(Sha(), before);
    // Listed anew, as stored: Bass open with both presets.
    ASSERT_NE(Item(soft), nullptr);
    EXPECT_EQ(Item(soft)->GetParentBrowserItem(), Item(bass));
    EXPECT_NE(Item(hard), nullptr);
}

TEST_F(BrowserTest, ADragCarriesTheListAndTheExchangeTextOnce)
{
    Item(bass)->Expand();
    Select({soft, bass});
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    DragItemRef ref = 0;
    // Calls the callback directly, as the control does when a row is dragged. It is asked for
    // Soft's row alone, yet the one drag item it adds carries the whole selection in both formats.
    ASSERT_TRUE(KytTreeView::AddDragItemCallback(browser->GetTreeView().GetBrowser(), drag->GetDrag(),
                                                 Item(soft)->GetItemId(), &ref));
    EXPECT_EQ(drag->GetItemCount(), 1);
    std::string list, xml;
    ASSERT_TRUE(drag->GetString(0, kKytFormatDatabase, list));
    ASSERT_TRUE(drag->GetString(0, kKytFormatXml, xml));
    NodeList nodes;
    browser->ReadItemList(list, nodes);
    // Soft lies inside Bass, but the list keeps both: it mirrors the selection and leaves nested
    // nodes in.
    EXPECT_EQ(nodes.size(), 2u);
    // The text is the exchange writer's for the same selection.
    PlxExchangeWriter writer;
    std::ostringstream expected;
    std::vector<const PlxExchangeItem*> selection;
    for (PlxBrowserItem* item : browser->GetSelectedBrowserItems())
        selection.push_back(item);
    writer.Write(&*db, selection, expected);
    EXPECT_EQ(xml, expected.str());
    // A second request for the same drag adds nothing.
    KytTreeDragNotification again;
    again.sender = &browser->GetTreeView();
    again.code = kKytNotifyTreeDragOut;
    again.a = reinterpret_cast<intptr_t>(Item(bass));
    again.b = reinterpret_cast<intptr_t>(drag);
    // Says that the drag already held an item when this request came. The browser still has to
    // answer true, but a second item would carry the same selection twice.
    again.countBefore = 1;
    EXPECT_TRUE(browser->HandleNotification(&again));
    EXPECT_EQ(drag->GetItemCount(), 1);
    KytDataObjectMac::DisposeDrag(drag);
}

namespace {

// Rows of item tables without a node, links and program rows that point nowhere.
const char* const kOrphanQueries[] = {
    "SELECT COUNT(*) FROM Patch WHERE id_patch NOT IN (SELECT item FROM Arbre WHERE type IN (7, 10));",
    "SELECT COUNT(*) FROM Preset WHERE id_preset NOT IN (SELECT item FROM Arbre WHERE type = 9);",
    "SELECT COUNT(*) FROM MidiLink WHERE id_midilink NOT IN (SELECT item FROM Arbre WHERE type = 12);",
    "SELECT COUNT(*) FROM Performance WHERE id_performance NOT IN (SELECT item FROM Arbre WHERE type = 16);",
    ("SELECT COUNT(*) FROM PatchLink WHERE id_patch NOT IN (SELECT id_patch FROM Patch) OR id_subpatch NOT IN "
     "(SELECT id_patch FROM Patch);"),
    "SELECT COUNT(*) FROM ProgrammeMidi WHERE id_preset NOT IN (SELECT id_performance FROM Performance);",
    "SELECT COUNT(*) FROM Arbre WHERE parent NOT IN (SELECT id FROM Arbre) AND type <> 1;",
};

}  // namespace

TEST_F(BrowserTest, ASubPatchStillIncludedIsNotDeleted)
{
    // With Lead this makes seven users of Sub, more than the refusal lists.
    for (int i = 1; i <= 6; ++i)
        Patch(2, "User " + std::to_string(i), false, "#include \"sub\"\n");
    Item(db->treeTable->GetLibraryRoot())->Expand();
    Select({sub});
    const std::string before = Sha();
    // No answer is queued, and the deletion still gets past its question to the check for users:
    // the scripted alerts agree unless a test says otherwise.
    browser->DeleteSelection();
    EXPECT_EQ(Sha(), before);
    ASSERT_EQ(alerts.Shown().size(), 2u);  // the question, then the refusal
    const std::string message = LastAlert();
    EXPECT_EQ(message.rfind("Sub-patch Sub cannot be deleted because it is used in the following instruments:\n - ", 0),
              0u)
        << message;
    // Each listed name begins with "\n - ", so counting that counts the list lines. Starting the
    // next search at at + 1 moves past the match just found; five lines come out for seven users.
    size_t lines = 0;
    for (size_t at = message.find("\n - "); at != std::string::npos; at = message.find("\n - ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 5u);
    // With every user selected too, it goes.
    Select({sub, lead});
    for (int i = 1; i <= 6; ++i)
        browser->GetTreeView().AddToSelection(Item(db->treeTable->GetChildByName(2, "User " + std::to_string(i))));
    browser->DeleteSelection();
    EXPECT_FALSE(db->treeTable->GetRow(sub->id));
    // The includers went together with Sub, so a link row left behind by any of them would show up
    // here.
    for (const char* query : kOrphanQueries)
        EXPECT_EQ(Count(query), 0) << query;
}

TEST_F(BrowserTest, OneSubPatchUserIsNamedAsASubPatch)
{
    Patch(4, "Outer", true, "#include \"sub\"\n");
    Item(db->treeTable->GetLibraryRoot())->Expand();
    Select({sub, lead});  // Lead goes too: Outer alone keeps Sub
    browser->DeleteSelection();
    // A single remaining user is named within the sentence, together with its kind, instead of in
    // a list.
    EXPECT_EQ(LastAlert(), "Sub-patch Sub cannot be deleted because it is used in sub-patch Outer.");
    EXPECT_TRUE(db->treeTable->GetRow(sub->id));
}

TEST_F(BrowserTest, AFolderAndAnItemInsideItAreDeletedOnce)
{
    {
        // These nodes are let go at the end of the block, before the deletion, for the same reason
        // as deep below.
        const NodeRef a = db->treeTable->GetChildByName(2, "A");
        const NodeRef b = db->treeTable->GetChildByName(a->id, "B");
        // The inner folder is selected along with the outer one that already covers it, so a
        // deletion that took each selected node by itself would meet B twice.
        Select({b, a});
    }
    const int nodes = Count("SELECT COUNT(*) FROM Arbre;");
    // Copied out now, because deep is emptied on the next line and the patch row is looked up by
    // this id afterwards.
    const int32_t deepPatch = deep->item;
    deep = NodeRef();  // a node held elsewhere leaves the file when it is let go
    browser->DeleteSelection();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre;"), nodes - 5);  // A, B, C, Deep, Deep tone
    EXPECT_FALSE(db->treeTable->GetChildByName(2, "A"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Patch WHERE id_patch = " + std::to_string(deepPatch) + ";"), 0);
    for (const char* query : kOrphanQueries)
        EXPECT_EQ(Count(query), 0) << query;
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[1], "0 Instruments +");
    EXPECT_EQ(rows[2], "  1 Bass");
}

TEST_F(BrowserTest, DeletingClearsTheDefaultsThatNameTheDeletedRows)
{
    Item(bass)->Expand();
    auto patch = db->patchTable->GetRow(bass->item);
    patch->SetDefaultPreset(db->presetTable->GetRow(soft->item));
    const auto map = db->treeTable->GetChildByName(bass->id, "Map");
    patch->SetDefaultMidiLink(db->midiLinkTable->GetRow(map->item));
    Select({soft, map});
    browser->DeleteSelection();
    // Fetched again after the deletion, so that the check does not rest on the row object in which
    // the defaults were set. A cleared default is 0.
    patch = db->patchTable->GetRow(bass->item);
    EXPECT_EQ(patch->id_preset_defaut, 0);
    EXPECT_EQ(patch->id_midi_link_defaut, 0);
}

// The program map and "Default_Instrument" name performances when the
// registry uses them, presets and instruments otherwise; here preset 1,
// instrument (patch) 1 and performance 1 share their id.
TEST_F(BrowserTest, ProgramRowsAndTheDefaultFollowTheKindTheyName)
{
    // Assertions that end the test: only when the three ids are equal can the cases show that the
    // kind of the deleted node decides, and not just its number.
    ASSERT_EQ(db->presetTable->GetRow(1)->id, 1);
    ASSERT_EQ(deep->item, 1);
    ASSERT_EQ(performance->item, 1);
    struct Case {
        bool performances;
        PlxDbTree::EType type;  // of the deleted node, item 1
        int programRows;        // left for key 1
        int defaultAfter;
    };
    const Case cases[] = {
        {true, PlxDbTree::Preset, 1, 1},       // a preset: the performance's program stays
        {true, PlxDbTree::Instrument, 1, 1},   // an instrument: the performance stays the default
        {true, PlxDbTree::Performance, 0, 0},  // the performance: both go
        {false, PlxDbTree::Preset, 0, 1},      // presets are what programs name
        {false, PlxDbTree::Instrument, 0, 0},  // its preset 1 goes with it
    };
    for (const Case& c : cases) {
        Close();  // a library as built, for each case
        // The distance from the start of the array is the case's index, so the files are case0.cvl
        // to case4.cvl. lib is assigned in the same step because Open reads the path from it.
        PlxDbCreateLibraryFile(lib = folder.File("case" + std::to_string(&c - cases) + ".cvl"));
        Open();
        Build();
        product_->performances = c.performances;
        Start();
        const NodeRef node = db->treeTable->GetByTypeAndItem(c.type, 1);
        db->midiProgramTable->AddProgram(db->midiBankTable->GetByNumber(0)->id, 1, 5);
        // Set again in each round: the registry outlives the library, and the third case leaves 0
        // in it.
        registry->SetInt(false, "Default_Instrument", 1);
        browser->RevealItem(node);
        Select({node});
        browser->DeleteSelection();
        EXPECT_FALSE(db->treeTable->GetRow(node->id)) << (&c - cases);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ProgrammeMidi WHERE id_preset = 1;"), c.programRows) << (&c - cases);
        // Neither expected result is -1, so an entry that could not be read cannot pass for a
        // right one.
        int stored = -1;
        registry->GetInt(false, "Default_Instrument", stored);
        EXPECT_EQ(stored, c.defaultAfter) << (&c - cases);
    }
}

TEST_F(BrowserTest, NoDeletesNothingAndTheArrowComesBack)
{
    std::vector<ThemeCursor> cursors;
    // The observer writes into a local vector by reference, so it is taken off again below before
    // that vector goes out of scope.
    HIToolboxSetObservers([&](ThemeCursor c) { cursors.push_back(c); }, nullptr);
    Select({bass});
    const std::string before = Sha();
    alerts.Answer(kAlertStdAlertCancelButton);
    browser->DeleteSelection();
    HIToolboxSetObservers(nullptr, nullptr);
    EXPECT_EQ(Sha(), before);
    EXPECT_EQ(alerts.Shown().front().title, "Corvane");
    EXPECT_EQ(LastAlert(), "Are you sure you want to delete these item(s) ?");
    ASSERT_FALSE(cursors.empty());
    // Only the last cursor counts: the deletion may show others while it runs, but declining has
    // to leave the arrow.
    EXPECT_EQ(cursors.back(), kThemeArrowCursor);
    EXPECT_NE(Item(bass), nullptr);
}

TEST_F(BrowserTest, AFailureMidwayKeepsWhatWasDeletedAndRelistsTheView)
{
    Item(bass)->Expand();
    // Makes SQLite refuse one preset only, so the failure comes partway through Bass's contents.
    // RAISE(ABORT) undoes the failing statement but not what earlier statements did.
    db->ExecuteFormat("CREATE TRIGGER refuse_hard BEFORE DELETE ON Preset WHEN old.id_preset = %d "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                      int(hard->item));
    // The ids are copied before the nodes are let go, since a preset still held here would not
    // leave the file when it is deleted.
    const int32_t softId = soft->id, hardId = hard->id;
    soft = hard = NodeRef();
    Select({bass});
    EXPECT_THROW(browser->DeleteSelection(), KytDbException);
    // Soft went before Hard refused; Hard and Bass stay, and the view shows the file.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre WHERE id = " + std::to_string(softId) + ";"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arbre WHERE id = " + std::to_string(hardId) + ";"), 1);
    // There is no refresh in the test between the throw and this check, so the browser itself
    // relists before it lets the exception out.
    EXPECT_EQ(browser->FindItem(softId), nullptr);
    ASSERT_NE(Item(bass), nullptr);
    EXPECT_NE(browser->FindItem(hardId), nullptr);
}

TEST_F(BrowserTest, ARenameOrADropThatFailsAnswersFalseOrZero)
{
    Item(bass)->Expand();
    // Refuses every change to an existing tree row, which stops both a rename and a move to
    // another parent.
    db->Execute("CREATE TRIGGER refuse_changes BEFORE UPDATE ON Arbre BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Unlike DeleteSelection, a rename turns the database error into its answer and lets no
    // exception out.
    EXPECT_FALSE(Item(soft)->RenameTo("Softer", true));
    EXPECT_EQ(db->treeTable->GetRow(soft->id)->GetName(), "Soft");
    ASSERT_NE(Item(soft), nullptr);  // listed anew, as stored
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    drag->PutString(1, kKytFormatDatabase, std::to_string(soft->id) + " ");
    EXPECT_EQ(Item(lead)->ReceiveDrop(drag), 0);
    KytDataObjectMac::DisposeDrag(drag);
    EXPECT_EQ(Count("SELECT parent FROM Arbre WHERE id = " + std::to_string(soft->id) + ";"), bass->id);
}

TEST_F(BrowserTest, TheImportCommandRevealsEachNewFolderAndRemovesOneThatImportedNothing)
{
    // Folder A (holding B > C > Deep) saved as A.cxf, Bass as Tones.cxf.
    const auto exported = [&](const std::string& name, int32_t id) {
        PlxExchangeTreeSelection selection(*db, {id});
        std::ostringstream text;
        PlxExchangeWriter().Write(&*db, selection.Items(), text);
        const std::string path = folder.File(name);
        // An expectation and not an assertion, since this lambda returns a value and ASSERT_TRUE
        // works only in functions returning void.
        EXPECT_TRUE(PlxWriteExchangeFile(path, text.str()));
        return path;
    };
    // Three steps up from Deep: C, then B, then A.
    const NodeRef a = deep->GetParent()->GetParent()->GetParent();
    const std::vector<std::string> chosen = {exported("A.cxf", a->id), exported("Tones.cxf", bass->id)};
    NavResponder responder;
    responder.respond = [&](NavDialogRef d) {
        // Both files are handed over in one answer, so a single command imports them in this
        // order, each into a folder of its own.
        NavDialogSetAnswer(d, kNavUserActionOpen, chosen);
        return noErr;
    };
    EXPECT_TRUE(importer->RunImportCommand(window.get(), browser.get()));
    Pump();
    const auto rows = Rows();
    // Both revealed and open in the view; the second selected.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
              (std::vector<std::string>{"0 Imports +", "  0 A +", "    0 B", "  0 Tones +"}));
    // After a run over several files this is the folder of the last one, here Tones.
    const NodeRef tones = db->treeTable->GetRow(importer->stagingFolderId);
    ASSERT_TRUE(tones);
    EXPECT_EQ(tones->GetUtf8Name(), "Tones");
    EXPECT_TRUE(Item(tones)->IsSelected());
    // Type 6 is the imports root, so the A and B under Instruments are not counted. The file's own
    // folder A has the name of the staging folder made for it; kept apart, they would give A > A >
    // B and a count of 0.
    EXPECT_EQ(Count("SELECT count(*) FROM Arbre a JOIN Arbre f ON a.parent = f.id WHERE f.nom = 'A' AND f.parent = "
                    "(SELECT id FROM Arbre WHERE type = 6) AND a.nom = 'B'"),
              1);  // collapsed: A holds B directly

    // An empty file: its folder is gone from the library and from the view.
    const std::vector<std::string> empty = {folder.Write("Empty.cxf", "")};
    responder.respond = [&](NavDialogRef d) {
        NavDialogSetAnswer(d, kNavUserActionOpen, empty);
        return noErr;
    };
    EXPECT_FALSE(importer->RunImportCommand(window.get(), browser.get()));
    Pump();
    // The whole listing is compared with that of the first command, so neither a leftover folder
    // nor a change to the earlier imports would pass.
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Count("SELECT count(*) FROM Arbre WHERE nom = 'Empty'"), 0);
    EXPECT_EQ(LastAlert(), "Nothing was imported from " + empty[0] + ".");
}

// Files dropped from a file manager: a MOM text or an exchange file imports
// as the Import command imports it, into a staging folder of its own; a drag
// holding any other file is refused while it hovers.
TEST_F(BrowserTest, FilesDroppedFromAFileManagerImportAsTheImportCommandDoes)
{
    CTypeRepository types;
    // The text below uses vco and stereo_audio_out, so the importer has to know these types before
    // the drop.
    register_builtin_module_types(types);
    importer->SetModuleTypes(&types);
    const std::string mom = folder.File("Hand Made.mom");
    {
        // The stream is closed at the end of this block, so the text is complete on disk before
        // the file is dragged.
        std::ofstream out(mom);
        out << "module main(0 in, 0 out)(hand)\n{\n    vco osc(1)(44100, 1024);\n"
               "    stereo_audio_out speaker(1)(44100, 1024);\n    wire(osc, 1, speaker, 1);\n}\n";
    }
    const std::string other = folder.File("notes.txt");
    std::ofstream(other) << "words\n";
    auto Drag = [](const std::vector<std::string>& paths) {
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        for (size_t i = 0; i < paths.size(); ++i)
            drag->PutString(int(i + 1), kKytFormatFileUrl, paths[i]);
        return drag;
    };
    KytDataObjectMac* refused = Drag({mom, other});
    EXPECT_EQ(Item(bass)->AcceptDrag(refused), 1);
    KytDataObjectMac::DisposeDrag(refused);

    KytDataObjectMac* drag = Drag({mom});
    EXPECT_EQ(Item(bass)->AcceptDrag(drag), 4);
    EXPECT_EQ(Item(bass)->ReceiveDrop(drag), 4);
    KytDataObjectMac::DisposeDrag(drag);
    // The drop landed on Bass, but nothing goes there: the file gets a staging folder under the
    // imports root, named after the file without its extension. The instrument inside takes the
    // same name, not the "main" of its module line.
    const NodeRef staged = db->treeTable->GetChildByName(db->treeTable->GetImportRoot()->id, "Hand Made");
    ASSERT_TRUE(staged);
    const NodeRef instrument = db->treeTable->GetChildByName(staged->id, "Hand Made");
    ASSERT_TRUE(instrument);
    EXPECT_EQ(instrument->type, PlxDbTree::Instrument);
}
