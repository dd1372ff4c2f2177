// The native tree view: item defaults, Create's browser set-up, the
// callbacks and notifications, bulk removal, selection across closed
// containers, Return, drags out of the tree, icons and CanDeleteSelection.
#include "toolkit/kyt_icon_cache.h"
#include "framework/kyt_report.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_tree_view_mac.h"
#include "platform/standard_alert.h"
#include "views_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Counts shared by the items and the tests; SetUp clears them. Reading a key that was never
// counted inserts it with 0, so a test can check that an event did not happen without looking it
// up first.
std::map<std::string, int>& Events()
{
    static std::map<std::string, int> events;  // "what name" -> count
    return events;
}

// Items constructed minus items destroyed. Removal deletes an item, so this number shows both a
// leak (above the expected count) and a double delete (below it).
int live = 0;

// An item that answers from its public fields at the moment it is asked. A test may therefore
// change icon or deletable after the item is in the tree and still see the new answer.
class Item : public KytTreeViewItem {
public:
    Item(KytTreeView* tree, Item* parent, std::string name, bool container = false, bool open = false)
        : KytTreeViewItem(tree, parent), name(std::move(name)), container(container), open(open)
    {
        ++live;
    }
    ~Item() override { --live; }
    void GetName(std::string& out) override { out = name; }
    bool IsContainer() override { return container; }
    bool IsOpen() override { return open; }
    bool CanDelete() override { return deletable; }
    int GetIconId() override { return icon; }
    // The count has to come before the base call: that call deletes the item, and name is gone
    // with it.
    void OnItemRemoved() override
    {
        ++Events()["removed " + name];
        KytTreeViewItem::OnItemRemoved();
    }
    // The field open changes here and in OnContainerClosed, so after construction it shows which
    // callbacks reached the item, not what a test asked for.
    void OnContainerOpened() override
    {
        open = true;
        ++Events()["opened " + name];
    }
    // Leaves open as it is: closing is the announcement, and the state changes when closed
    // arrives. Separate keys let a test see that one came without the other.
    void OnContainerClosing() override { ++Events()["closing " + name]; }
    void OnContainerClosed() override
    {
        open = false;
        ++Events()["closed " + name];
    }
    std::string name;
    bool container;
    bool open;
    bool deletable = true;
    int icon = -1;
};

// The tree's parent: records the tree notifications; 0x3002 adds a drag item unless told not to.
class Owner : public RecView {
public:
    // Logs the three tree notifications in decimal (selection 12288, open 12289, drag out 12290)
    // and reports them as handled; other codes go on to RecView. A notification without an item,
    // as a selection change sends, is logged with "-" in place of the name.
    bool HandleNotification(KytNotification* n) override
    {
        if (n->code == kKytNotifyTreeSelection || n->code == kKytNotifyTreeOpen || n->code == kKytNotifyTreeDragOut) {
            auto* item = reinterpret_cast<Item*>(n->a);
            Calls().push_back("notify " + std::to_string(n->code) + " " + (item ? item->name : "-"));
            // The cast to KytTreeDragNotification holds for this code alone, so it must stay
            // inside the check. countBefore goes into the log so that a test can see the data
            // object was still empty when the owner got it.
            if (n->code == kKytNotifyTreeDragOut) {
                const auto* drag = static_cast<KytTreeDragNotification*>(n);
                Calls().push_back("count before " + std::to_string(drag->countBefore));
                // With the flag off the notification is still logged and answered with true, but
                // the data object stays empty. That emptiness, not the return value, is what keeps
                // the tree from starting a drag.
                if (addDragItem)
                    reinterpret_cast<KytDataObject*>(n->b)->PutString(int(item->GetItemId()), kKytFormatText, item->name);
            }
            return true;
        }
        return RecView::HandleNotification(n);
    }
    bool addDragItem = true;
};

// Puts a tree of 300 x 200 at (10, 10) inside an owner of 400 x 300. Tests that turn row frames
// into mouse points depend on that offset of 10, and the drag test needs the free space to the
// right of and below the tree.
class TreeViewTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        live = 0;
        Events().clear();
        owner = Make<Owner>(window.get(), 0, 0, 400, 300, "owner");
        tree = new KytTreeView;
        const KytPoint p(10, 10);
        const KytSize s(300, 200);
        // The last three arguments are read back in CreateSetsUpTheBrowser as GetOptionA,
        // GetOptionB and GetDragOut; changing them here breaks that test, and the drag test needs
        // the last one on.
        ASSERT_TRUE(tree->Create(owner, &p, &s, 5, "tree", true, false, true));
        Pump();
        // Throws away what creation logged, so that each test starts with an empty call list.
        TakeCalls();
    }
    void TearDown() override
    {
        // Detach comes before the delete, and the live check after both but before the window
        // goes. DetachingTheTree has already detached by this point, so Detach has to stand a
        // second call.
        tree->Detach();
        delete tree;
        EXPECT_EQ(live, 0);  // every item the browser held went once
        ViewsTest::TearDown();
    }
    // The item is made on the heap and handed to the tree; tests must not delete it, because its
    // removal does. A null parent puts it at the top level.
    Item* Add(Item* parent, const std::string& name, bool container = false, bool open = false)
    {
        auto* item = new Item(tree, parent, name, container, open);
        tree->AddItem(parent, item);
        return item;
    }
    // Names of the rows in display order, from top to bottom. Children of a closed container have
    // no row and are missing here. The cast requires that the tree holds nothing but Item and
    // classes derived from it.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        for (DataBrowserItemID id : HIToolboxDataBrowserRows(tree->GetBrowser()))
            names.push_back(static_cast<Item*>(KytTreeViewItem::FromItemId(id))->name);
        return names;
    }
    // Content point of an item's row: (x offset into the row, the row's middle).
    CGPoint RowPoint(Item* item, double x)
    {
        CGRect frame;
        EXPECT_TRUE(HIToolboxDataBrowserRowFrame(tree->GetBrowser(), item->GetItemId(), &frame));
        // The frame is relative to the tree, so the tree's position of 10 is added on both axes. A
        // row 18 high at y 36 gives 10 + 36 + 9 = 55. In these tests an x of 9 hits the triangle
        // and 60 lies past it, on the row itself.
        return CGPoint{10 + frame.origin.x + x, 10 + frame.origin.y + frame.size.height / 2};
    }
    Owner* owner = nullptr;
    KytTreeView* tree = nullptr;
};

}  // namespace

TEST(TreeViewItem, DefaultsFollowTheContainerAndOpenableAnswers)
{
    // Overrides the name and the two answers under test, so everything else asked below comes from
    // the base class. It needs no tree: both constructor arguments are null.
    class Plain : public KytTreeViewItem {
    public:
        using KytTreeViewItem::KytTreeViewItem;
        void GetName(std::string& out) override { out = "plain"; }
        bool IsContainer() override { return container; }
        bool IsOpenable() override { return openable; }
        bool container = false, openable = false;
    };
    Plain item(nullptr, nullptr);
    EXPECT_EQ(item.GetItemId(), item.GetHandle());
    EXPECT_EQ(KytTreeViewItem::FromItemId(item.GetItemId()), &item);
    EXPECT_FALSE(item.IsSelected());
    EXPECT_FALSE(item.IsOpen());
    EXPECT_FALSE(item.CanDelete());
    EXPECT_EQ(item.GetIconId(), -1);
    EXPECT_EQ(item.GetSortKey(), -1);
    EXPECT_EQ(item.AcceptDrag(nullptr), 1);
    EXPECT_EQ(item.ReceiveDrop(nullptr), 1);
    // Both answers are switched together, so this shows that the four defaults follow them, not
    // which of the two each one follows.
    for (bool flag : {false, true}) {
        item.container = item.openable = flag;
        EXPECT_EQ(item.IsDraggable(), flag);
        EXPECT_EQ(item.CanAcceptItem(nullptr), flag);
        EXPECT_EQ(item.CanCopy(), flag);
        EXPECT_EQ(item.CanRename(), flag);
    }
    const DataBrowserItemID id = item.GetItemId();
    {
        // On the heap, unlike item, because OnItemRemoved deletes the object. The id is copied
        // first, since the object can't be asked afterwards.
        auto* gone = new Plain(nullptr, nullptr);
        const DataBrowserItemID goneId = gone->GetItemId();
        gone->OnItemRemoved();  // deletes it
        EXPECT_EQ(KytTreeViewItem::FromItemId(goneId), nullptr);
    }
    // Removing one item must leave the lookup of the others intact.
    EXPECT_EQ(KytTreeViewItem::FromItemId(id), &item);
}

TEST_F(TreeViewTest, CreateSetsUpTheBrowser)
{
    ControlRef browser = tree->GetBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(KytTreeView::FromBrowser(browser), tree);
    DataBrowserSelectionFlags flags = 0;
    ASSERT_EQ(GetDataBrowserSelectionFlags(browser, &flags), noErr);
    EXPECT_EQ(flags, 9u);
    DataBrowserPropertyID sort = 0;
    GetDataBrowserSortProperty(browser, &sort);
    // The browser sorts by the same property under which the cells are requested in the next test.
    EXPECT_EQ(sort, FourCC("ATCI"));
    EXPECT_TRUE(tree->GetOptionA());
    EXPECT_FALSE(tree->GetOptionB());
    EXPECT_TRUE(tree->GetDragOut());
    // The tree turns down each text command. The answers are joined, so a failure doesn't tell
    // which one said yes.
    EXPECT_FALSE(tree->UndoText() || tree->CutText() || tree->CopyText() || tree->PasteText() || tree->ClearText() ||
                 tree->IsEditingText());
}

TEST_F(TreeViewTest, ItemDataAnswersNameParentContainerAndIcon)
{
    Item* folder = Add(nullptr, "Folder", true);
    Item* leaf = Add(folder, "Leaf");
    // Set after the item was added; the request further down still sees it because the icon id is
    // asked for at request time.
    leaf->icon = 8;
    ControlRef browser = tree->GetBrowser();
    HIToolboxCellValue v;
    // Property 11 is answered with the parent's id, and with 0 for an item at the top level;
    // property 4 tells whether the item is a container.
    ASSERT_EQ(HIToolboxDataBrowserRequestValue(browser, leaf->GetItemId(), 11, &v), noErr);
    EXPECT_EQ(v.item, folder->GetItemId());
    ASSERT_EQ(HIToolboxDataBrowserRequestValue(browser, folder->GetItemId(), 11, &v), noErr);
    EXPECT_EQ(v.item, 0u);
    ASSERT_EQ(HIToolboxDataBrowserRequestValue(browser, folder->GetItemId(), 4, &v), noErr);
    EXPECT_TRUE(v.boolean);
    ASSERT_EQ(HIToolboxDataBrowserRequestValue(browser, leaf->GetItemId(), 4, &v), noErr);
    EXPECT_FALSE(v.boolean);
    ASSERT_EQ(HIToolboxDataBrowserRequestValue(browser, leaf->GetItemId(), FourCC("ATCI"), &v), noErr);
    EXPECT_EQ(v.text, "Leaf");
    EXPECT_EQ(v.iconPath.substr(v.iconPath.rfind('/') + 1), "instrument.png");
    // The same property that was answered just above is refused when the flag is true.
    EXPECT_EQ(HIToolboxDataBrowserRequestCell(browser, leaf->GetItemId(), FourCC("ATCI"), true, nullptr),
              errDataBrowserPropertyNotSupported);
    EXPECT_EQ(HIToolboxDataBrowserRequestValue(browser, leaf->GetItemId(), FourCC("xxxx"), &v),
              errDataBrowserPropertyNotSupported);
    // An id that belongs to no item gets the same error as an unknown property, so the callback
    // must look the id up before it uses the item.
    EXPECT_EQ(HIToolboxDataBrowserRequestValue(browser, 999999, FourCC("ATCI"), &v), errDataBrowserPropertyNotSupported);
}

TEST_F(TreeViewTest, IconIdsMapToTheirResources)
{
    // Several ids share one picture, such as 1 and 8. Ids without a picture, 12 and the default
    // -1, must give an empty path.
    struct Case { int id; const char* file; };
    for (const Case& c : {Case{0, "fldr.png"}, Case{7, "ofld.png"}, Case{1, "instrument.png"}, Case{8, "instrument.png"},
                          Case{2, "module.png"}, Case{9, "module.png"}, Case{3, "preset.png"}, Case{4, "subpatch.png"},
                          Case{10, "subpatch.png"}, Case{5, "midilink.png"}, Case{6, "performance.png"},
                          Case{11, "alt_preset.png"}, Case{12, ""}, Case{-1, ""}}) {
        SCOPED_TRACE(c.id);
        const std::string path = IconRefImagePath(KytIconCache::Instance().Fetch(c.id));
        EXPECT_EQ(path.empty() ? "" : path.substr(path.rfind('/') + 1), c.file);
    }
}

TEST_F(TreeViewTest, NamesSortCaseIgnoredAndNumbersByValue)
{
    // Added out of order on purpose. Compared as text without case, "bass 10" would come before
    // "Bass 2"; by value, 10 follows 2.
    for (const char* name : {"Bass 2", "bass 10", "Bass 1"})
        Add(nullptr, name);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bass 1", "Bass 2", "bass 10"}));
    // Inside a container too; an item whose name ties keeps the browser's order by id.
    Item* folder = Add(nullptr, "A folder", true, true);
    // This pair needs both rules at once. With case, "Lead 20" would come first because L sorts
    // before l; without case but as text, it would still come first because 2 sorts before 3. By
    // value 3 precedes 20, so "lead 3" leads.
    for (const char* name : {"Lead 20", "lead 3"})
        Add(folder, name);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A folder", "lead 3", "Lead 20", "Bass 1", "Bass 2", "bass 10"}));
}

TEST_F(TreeViewTest, AddingAnOpenItemShowsItExpanded)
{
    Item* open = Add(nullptr, "Open", true, true);
    Add(open, "inside open");
    Item* closed = Add(nullptr, "Shut", true, false);
    Add(closed, "inside shut");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Open", "inside open", "Shut"}));
    // The qualified call skips Item's override, which would just return the field given to the
    // constructor, and asks the base class instead.
    EXPECT_TRUE(open->KytTreeViewItem::IsOpen());
    EXPECT_FALSE(closed->KytTreeViewItem::IsOpen());
}

TEST_F(TreeViewTest, TheTriangleOpensAndClosesWithBothClosingNotifications)
{
    Item* folder = Add(nullptr, "Folder", true);
    Add(folder, "Child");
    // Lets the browser lay out its rows before the frame is read.
    Pump();
    // Worked out once for both clicks: the folder is the first row, and its child opens below it,
    // so the triangle stays where it is.
    const CGPoint triangle = RowPoint(folder, 9);
    Click(int(triangle.x), int(triangle.y));
    Pump();
    EXPECT_EQ(Events()["opened Folder"], 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Folder", "Child"}));
    Click(int(triangle.x), int(triangle.y));
    Pump();
    EXPECT_EQ(Events()["closing Folder"], 1);
    EXPECT_EQ(Events()["closed Folder"], 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Folder"}));
    EXPECT_FALSE(folder->open);
}

TEST_F(TreeViewTest, RemovingAnOpenContainerWithholdsClosingButReportsEachRemoval)
{
    Item* folder = Add(nullptr, "Folder", true, true);
    Item* sub = Add(folder, "Sub", true, true);
    Add(sub, "Deep");
    Add(folder, "Child");
    Add(nullptr, "Other");
    tree->AddToSelection(sub);
    // The result counts the entries handed in, not the items that went: two entries, but four
    // items removed.
    EXPECT_EQ(tree->RemoveItems({folder, sub}), 2);  // sub goes with folder; its entry finds nothing
    for (const char* name : {"Folder", "Sub"}) {
        EXPECT_EQ(Events()[std::string("closing ") + name], 0);
        EXPECT_EQ(Events()[std::string("closed ") + name], 0);
    }
    for (const char* name : {"Folder", "Sub", "Deep", "Child"})
        EXPECT_EQ(Events()[std::string("removed ") + name], 1) << name;
    // Five items were made and four removed, which leaves Other.
    EXPECT_EQ(live, 1);
    EXPECT_EQ(tree->GetSelectedCount(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Other"}));
    // RemoveChildren and RemoveAllItems withhold the same way.
    Item* again = Add(nullptr, "Again", true, true);
    Add(again, "x");
    // Takes out the contents and keeps the container, so Again is still there for RemoveAllItems.
    tree->RemoveChildren(again);
    EXPECT_EQ(Events()["removed x"], 1);
    tree->RemoveAllItems();
    EXPECT_EQ(Events()["closing Again"], 0);
    EXPECT_EQ(live, 0);
}

TEST_F(TreeViewTest, ReturnOpensExactlyOneSelectedItem)
{
    Item* a = Add(nullptr, "a");
    Item* b = Add(nullptr, "b");
    tree->AddToSelection(a);
    TakeCalls();
    // With a single item selected the tree handles the key itself and tells the owner to open it.
    EXPECT_TRUE(tree->HandleKeyDown(0x380000, 0));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"notify 12289 a"}));
    tree->AddToSelection(b);
    TakeCalls();
    tree->HandleKeyDown(0x380000, 0);  // not for the tree: on to the command chain
    // 3670016 is 0x380000 in decimal: the key reached the owner unchanged, and no open
    // notification was sent.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"owner key 3670016 0"}));
    // Through the keyboard: the browser holds the focus.
    tree->DeselectAll();
    tree->AddToSelection(b);
    tree->SetFocus();
    // Drops what the selection and focus changes logged, so that the list below holds the result
    // of the key alone.
    TakeCalls();
    UIInput key;
    key.kind = UIInput::kKeyDown;
    key.charCode = 13;
    key.keyCode = 36;
    UIQueuePost(key);
    Pump();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"notify 12289 b"}));
}

// The arrow keys, with the browser holding the focus: Down and Up move the
// selection a row, Right opens a container, Left closes it or goes to the
// item's container.
TEST_F(TreeViewTest, ArrowKeysMoveTheSelectionAndOpenAndClose)
{
    Item* folder = Add(nullptr, "Folder", true);
    Add(folder, "Child");
    Add(nullptr, "Zed");
    tree->AddToSelection(folder);
    tree->SetFocus();
    Pump();
    std::vector<std::string> seen;
    // One key per round, pumped before the state is read. The two Lefts in a row differ: the first
    // goes from Child to Folder, which stays open, and the second closes it.
    for (unsigned char c : {31, 30, 29, 31, 28, 28, 31}) {  // down up right down left left down
        UIInput key;
        key.kind = UIInput::kKeyDown;
        key.charCode = c;
        UIQueuePost(key);
        Pump();
        std::vector<KytTreeViewItem*> items;
        tree->GetSelectedItems(items);
        // Each line starts with the selected item, or "?" unless exactly one is selected, followed
        // by the visible rows. "Child Folder Child Zed" means that Child is selected and three
        // rows show.
        std::string line = items.size() == 1 ? static_cast<Item*>(items[0])->name : "?";
        for (const std::string& n : Shown())
            line += " " + n;
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Zed Folder Zed", "Folder Folder Zed", "Folder Folder Child Zed",
                                              "Child Folder Child Zed", "Folder Folder Child Zed",
                                              "Folder Folder Zed", "Zed Folder Zed"}));
}

TEST_F(TreeViewTest, ClicksSelectAndDoubleClicksOpen)
{
    Item* a = Add(nullptr, "a");
    Add(nullptr, "b");
    Pump();
    TakeCalls();
    const CGPoint p = RowPoint(a, 60);
    Input(UIInput::kMouseDown, int(p.x), int(p.y));
    Input(UIInput::kMouseUp, int(p.x), int(p.y));
    Input(UIInput::kMouseDown, int(p.x), int(p.y), 1, 2);
    Input(UIInput::kMouseUp, int(p.x), int(p.y), 1, 2);
    Pump();
    // One selection notification for two clicks: the second press lands on a row that is already
    // selected, so it adds just the open.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"notify 12288 -", "notify 12289 a"}));
    EXPECT_TRUE(a->IsSelected());
}

TEST_F(TreeViewTest, AnItemInAClosedContainerStillCountsAsSelected)
{
    Item* folder = Add(nullptr, "Folder", true, true);
    Item* inside = Add(folder, "Inside");
    Item* top = Add(nullptr, "Top");
    tree->AddToSelection(inside);
    tree->AddToSelection(top);
    tree->CloseContainer(folder);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Folder", "Top"}));
    EXPECT_EQ(tree->GetSelectedCount(), 2);
    // Starts with an entry that isn't selected, to show that GetSelectedItems replaces the
    // contents of the vector and doesn't append.
    std::vector<KytTreeViewItem*> selected{folder};
    EXPECT_EQ(tree->GetSelectedItems(selected), 2);
    EXPECT_EQ(selected, (std::vector<KytTreeViewItem*>{inside, top}));  // in the browser's order
    EXPECT_TRUE(inside->IsSelected());
}

TEST_F(TreeViewTest, RevealOpensTheContainersAndCentresTheItem)
{
    Item* folder = Add(nullptr, "Folder", true);
    Item* target = nullptr;
    for (int i = 0; i < 100; ++i) {
        // The names sort by value, so item 60 has the folder and items 0 to 59 above it, 61 rows
        // in all. The expected scroll position rests on that.
        Item* item = Add(folder, "Item " + std::to_string(i));
        if (i == 60)
            target = item;
    }
    tree->RevealItem(target);
    EXPECT_TRUE(folder->open);
    // Row 62 (the folder, items 0..60 sorted by value) centred in 198 pixels of rows.
    EXPECT_EQ(tree->GetScrollTop(), 61 * 18 + 9 - 99);
    tree->SetScrollTop(100000);
    // The folder and its 100 items make 101 rows, 1818 pixels; less the 198 visible, the furthest
    // position is 1620.
    EXPECT_EQ(tree->GetScrollTop(), 101 * 18 - 198);  // clamped to the content
    tree->SetScrollLeft(5);
    EXPECT_EQ(tree->GetScrollLeft(), 5);
    // Scrolling sideways must leave the vertical position alone.
    EXPECT_EQ(tree->GetScrollTop(), 101 * 18 - 198);
}

TEST_F(TreeViewTest, ADragOutStartsOnlyWhenTheOwnerAddsAnItem)
{
    Item* a = Add(nullptr, "a");
    Add(nullptr, "b");
    Pump();
    TakeCalls();
    auto DragRow = [&] {
        const CGPoint p = RowPoint(a, 60);
        Input(UIInput::kMouseDown, int(p.x), int(p.y));
        Input(UIInput::kMouseMoved, int(p.x) + 10, int(p.y) + 10);
        // The tree ends at (310, 210), so this point is outside it but still inside the owner.
        Input(UIInput::kMouseMoved, 380, 290);
        Input(UIInput::kMouseUp, 380, 290);
        Pump();
    };
    // The drag record outlives a test, so the checks compare with the count at the start and not
    // with zero.
    const int tracked = DragManagerGetRecord().trackCount;
    owner->addDragItem = false;
    DragRow();
    EXPECT_EQ(DragManagerGetRecord().trackCount, tracked);  // no drag item: no drag
    // The drag that was prepared for the owner must be given back even though it was not tracked.
    EXPECT_EQ(DragManagerGetRecord().liveDrags, 0);
    std::vector<std::string> calls = TakeCalls();
    // The press also logs a selection change ahead of the drag, so the checks look at the last two
    // entries; this guards the indexing.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 2], "notify 12290 a");
    EXPECT_EQ(calls.back(), "count before 0");
    owner->addDragItem = true;
    DragRow();
    EXPECT_EQ(DragManagerGetRecord().trackCount, tracked + 1);
    EXPECT_EQ(DragManagerGetRecord().liveDrags, 0);
    // The outline is the row's frame, moved to the screen.
    CGRect frame;
    HIToolboxDataBrowserRowFrame(tree->GetBrowser(), a->GetItemId(), &frame);
    const CGPoint origin = G(10 + int(frame.origin.x), 10 + int(frame.origin.y));
    const auto outline = DragManagerGetRecord().lastOutline;
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].left, int(origin.x));
    EXPECT_EQ(outline[0].top, int(origin.y));
}

TEST_F(TreeViewTest, DropsGoToTheItemUnderTheMouse)
{
    class Target : public Item {
    public:
        using Item::Item;
        // Answers 2 if the drag's first item holds text and 1 otherwise, which is also the base
        // class's answer. The null check comes first because the data may be missing.
        int AcceptDrag(KytDataObject* data) override { return data && data->HasFormat(0, kKytFormatText) ? 2 : 1; }
        int ReceiveDrop(KytDataObject* data) override
        {
            data->GetString(0, kKytFormatText, received);
            return 2;
        }
        std::string received;
    };
    // Built by hand because Add would make a plain Item. The tree takes it over in the same way.
    auto* target = new Target(tree, nullptr, "target", true);
    tree->AddItem(nullptr, target);
    Pump();
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    // Stored under item id 1 but read by Target at 0: reading goes by position, and this is the
    // first item.
    drag->PutString(1, kKytFormatText, "payload");
    const CGPoint p = RowPoint(target, 60);
    // Both events are posted before TrackDrag and without a Pump between, so that they are still
    // waiting when tracking starts. Without the release the tracking would have nothing to end it.
    Input(UIInput::kMouseMoved, int(p.x), int(p.y));
    Input(UIInput::kMouseUp, int(p.x), int(p.y));
    EXPECT_EQ(KytDataObjectMac::TrackDrag(nullptr, drag, nullptr), 0);
    EXPECT_EQ(target->received, "payload");
    // The test created the drag and has to dispose of it, after the last use.
    KytDataObjectMac::DisposeDrag(drag);
}

TEST_F(TreeViewTest, CanDeleteSelectionWarnsWithTheNameAsText)
{
    ScriptedAlertService alerts;
    // The service is a local object, so it must be unset before the test returns. Keep to EXPECT
    // until then: a failing ASSERT would return early and leave the pointer behind.
    SetAlertService(&alerts);
    Item* one = Add(nullptr, "one");
    // Used as a format string, this name would come out changed; the messages below must show it
    // exactly as it is.
    Item* two = Add(nullptr, "100% %s %n");
    Item* three = Add(nullptr, "three");
    two->deletable = false;
    EXPECT_FALSE(tree->CanDeleteSelection(true));  // nothing selected
    tree->AddToSelection(one);
    EXPECT_TRUE(tree->CanDeleteSelection(true));
    tree->AddToSelection(two);
    tree->AddToSelection(three);
    // One item out of three refuses, which is enough for a no; with several selected the message
    // also asks to change the selection.
    EXPECT_FALSE(tree->CanDeleteSelection(true));
    tree->DeselectAll();
    tree->AddToSelection(two);
    EXPECT_FALSE(tree->CanDeleteSelection(true));
    // The same refusal, but with false no alert appears. The empty selection above was silent too,
    // so four refusals leave two alerts.
    EXPECT_FALSE(tree->CanDeleteSelection(false));
    SetAlertService(nullptr);
    const auto shown = alerts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Warning");
    EXPECT_EQ(shown[0].message, "\"100% %s %n\" cannot be deleted. Please change your selection.");
    EXPECT_EQ(shown[1].message, "\"100% %s %n\" cannot be deleted.");
}

TEST_F(TreeViewTest, ACallbackForADeletedItemFindsNothing)
{
    Item* a = Add(nullptr, "a");
    // Taken before the removal, which deletes the item.
    const DataBrowserItemID id = a->GetItemId();
    tree->RemoveItems({a});
    EXPECT_EQ(KytTreeViewItem::FromItemId(id), nullptr);
    // Ids without an item still have to give the sort an answer, and that answer is true.
    EXPECT_TRUE(KytTreeView::ItemCompareCallback(tree->GetBrowser(), id, id, FourCC("ATCI")));
    KytTreeView::ItemNotificationCallback(tree->GetBrowser(), id, kDataBrowserItemRemoved);  // no second delete
    EXPECT_FALSE(KytTreeView::AcceptDragCallback(tree->GetBrowser(), nullptr, id));
    DragItemRef ref = 0;
    // Without an item there is nothing to drag, so the callback declines and no drag starts.
    EXPECT_FALSE(KytTreeView::AddDragItemCallback(tree->GetBrowser(), nullptr, id, &ref));
}

TEST_F(TreeViewTest, DetachingTheTreeRemovesEveryItemOnceWithoutClosing)
{
    Item* folder = Add(nullptr, "Folder", true, true);
    Add(folder, "Child");
    tree->Detach();
    // Checked before TearDown deletes the tree, so it is Detach that must have removed the items.
    EXPECT_EQ(live, 0);
    EXPECT_EQ(Events()["removed Child"], 1);
    EXPECT_EQ(Events()["closing Folder"], 0);
    EXPECT_TRUE(folder != nullptr);
}
