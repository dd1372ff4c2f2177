// The library browser pane: creation and layout, the items and their
// answers, listing, revealing, the tree table's messages and the child
// views' notifications.
#include "app/plx_browser.h"

#include <set>

namespace {

constexpr int kSpacerHeight = 5;

// The items made for the rows under parent; the ones made so far are deleted
// when making one throws.
std::vector<KytTreeViewItem*> MakeItemsFor(const PlxBrowserItem::NodeList& rows, PlxBrowser* browser,
                                           KytTreeView* tree, PlxDb* library, PlxBrowserItem* parent,
                                           PlxImport* importer, bool filtered)
{
    std::vector<KytTreeViewItem*> made;
    try {
        for (const PlxBrowserItem::NodeRef& row : rows) {
            // Null rows are skipped. The filter compares the types of top-level roots, so filtered
            // must be true for a top-level listing alone; deeper rows would nearly all be hidden
            // by it.
            if (!row || (filtered && browser && browser->IsHiddenByFilter(row->type)))
                continue;
            made.push_back(new PlxBrowserItem(browser, tree, row, library, parent, importer));
        }
    } catch (...) {
        for (KytTreeViewItem* item : made)
            delete item;
        throw;
    }
    return made;
}

}  // namespace

// ---- PlxBrowserItem

PlxBrowserItem::PlxBrowserItem(PlxBrowser* browser, KytTreeView* tree, const NodeRef& node, PlxDb* library,
                               PlxBrowserItem* parent, PlxImport* importer)
    : KytTreeViewItem(tree, parent), library(library), row(node), browser(browser), importer(importer)
{
    if (importer && library)
        importer->BeginImport(library);
    // The map is keyed by the row's id, so the row must be set by now. From here FindItem answers
    // this item, even before the tree view has been given it.
    if (browser)
        browser->RegisterItem(this);
}

PlxBrowserItem::~PlxBrowserItem()
{
    // The item reaches back into the browser here, so the browser's map must outlive its items.
    if (browser)
        browser->UnregisterItem(this);
}

// This is the expanded flag stored with the row, which can differ from what the view shows at the
// moment. Code that needs the view's own state calls KytTreeViewItem::IsOpen explicitly; the two
// must not be swapped.
bool PlxBrowserItem::IsOpen() { return row && row->IsExpanded(); }

bool PlxBrowserItem::IsOpenable()
{
    if (!row)
        return false;
    // Rows directly below the browser's root are not openable, whatever IsEditable says. With a
    // root of id 1, a row whose parent is 1 answers false, and one whose parent is 7 answers by
    // IsEditable. Without a root the comparison is with parent 0.
    const int32_t rootId = browser && browser->GetRoot() ? browser->GetRoot()->id : 0;
    return row->parent != rootId && row->IsEditable();
}

bool PlxBrowserItem::IsContainer() { return row && row->IsContainer(); }

int32_t PlxBrowserItem::GetChildCount() { return row ? row->CountChildren() : 0; }

bool PlxBrowserItem::CanAcceptItem(KytTreeViewItem* other)
{
    // Any item of this class is accepted, whatever its row's type. Null and tree items of another
    // class fail the cast.
    return IsContainer() && dynamic_cast<PlxBrowserItem*>(other) != nullptr;
}

void PlxBrowserItem::GetName(std::string& name) { name = row ? row->GetName() : std::string(); }

int PlxBrowserItem::GetIconId()
{
    // An item without a row is looked up as type 0. The roots and folders share one icon, and a
    // type not listed gets -1.
    switch (row ? row->type : PlxDbTree::EType(0)) {
    case PlxDbTree::PatchRoot:
    case PlxDbTree::ModuleRoot:
    case PlxDbTree::LibraryRoot:
    case PlxDbTree::ImportRoot:
    case PlxDbTree::Folder:
    case PlxDbTree::PerformanceRoot:
    case PlxDbTree::HiddenPresetsRoot: return 0;
    case PlxDbTree::Instrument: return 1;
    case PlxDbTree::Module: return 2;
    case PlxDbTree::Preset: return 3;
    case PlxDbTree::Library: return 4;
    case PlxDbTree::MidiLink: return 5;
    case PlxDbTree::Performance: return 6;
    default: return -1;
    }
}

int PlxBrowserItem::GetOpenIconId()
{
    // Open pictures exist for folders, instruments, modules and libraries. The other icons, and
    // -1, are the same open and closed.
    switch (const int closed = GetIconId()) {
    case 0: return 7;
    case 1: return 8;
    case 2: return 9;
    case 4: return 10;
    default: return closed;
    }
}

PlxBrowserItem* PlxBrowserItem::GetParentBrowserItem() const
{
    // Null for an item at the top of the tree, and for a parent that is not a browser item.
    return dynamic_cast<PlxBrowserItem*>(GetParent());
}

const PlxExchangeItem* PlxBrowserItem::GetParentItem() const { return GetParentBrowserItem(); }

std::vector<KytTreeViewItem*> PlxBrowserItem::MakeChildItems()
{
    // The rows are read anew at each call and listed without the filter: it knows root types
    // alone, so under "Show Performances" the performances inside their root would vanish.
    NodeList children;
    if (row)
        row->GetChildren(children);
    return MakeItemsFor(children, browser, GetTreeView(), library, this, importer, false);
}

void PlxBrowserItem::OnContainerOpened()
{
    KytTreeViewItem::OnContainerOpened();
    KytTreeView* tree = GetTreeView();
    if (!tree || !row)
        return;
    // Whatever an earlier opening left is listed anew (a browser that keeps
    // the rows of a closed container would otherwise show them twice).
    tree->RemoveChildren(this);
    tree->AddChildItems(this, MakeChildItems());
    // The flag is stored after the children are listed, and just when it changes, which spares a
    // needless write to the row.
    if (row->IsContainer() && !row->open)
        row->SetOpen(true);
}

void PlxBrowserItem::OnContainerClosed()
{
    KytTreeViewItem::OnContainerClosed();
    // Only a user's close reaches here: the tree view holds the notification
    // back while it removes items itself, so a refresh keeps the stored flags.
    if (KytTreeView* tree = GetTreeView())
        tree->RemoveChildren(this);
    if (row && row->open)
        row->SetOpen(false);
}

bool PlxBrowserItem::IsTopLevel() const
{
    return row && browser && browser->GetRoot() && row->parent == browser->GetRoot()->id;
}

bool PlxBrowserItem::HasTopLevelNode(const NodeList& nodes) const
{
    if (!browser || !browser->GetRoot())
        return false;
    for (const NodeRef& node : nodes)
        if (node && node->parent == browser->GetRoot()->id)
            return true;
    return false;
}

// ---- PlxBrowser: life and layout

const char* const PlxBrowser::kFilterNames[kFilterCount] = {
    "Show All",          "Show Performances",
    "Show Modules",      "Show Modules and Sub-Patches",
    "Show Instruments",  "Show Performances and Instruments",
    "Show Imports",
};

PlxBrowser::PlxBrowser() = default;

PlxBrowser::~PlxBrowser()
{
    // The items leave the map as the tree view deletes them: the view goes
    // while the map is still there.
    created = false;
    // The items' destructors call UnregisterItem as the view goes down. With created already
    // false, HandleNotification ignores anything the view reports meanwhile.
    if (treeView.GetBrowser())
        treeView.Detach();
    items.clear();
}

bool PlxBrowser::Create(KytActiveRect* parent, Plx* app, const KytPoint& position, const KytSize& size,
                        PlxDb* db, const NodeRef& rootNode, PlxImport* importerObject, int id, const char* name)
{
    busyCursor.SetKind(2);
    idleCursor.SetKind(0);
    // These members are set before any child view exists, because every item made later takes its
    // library and importer from them.
    application = app;
    importer = importerObject;
    root = rootNode;
    library = db;
    treeTable = db ? db->treeTable : nullptr;
    // Attaching makes the browser an observer of the tree table, so Update hears of rows added and
    // deleted elsewhere and the listing follows them.
    if (treeTable)
        treeTable->Attach(this);

    if (!KytActiveRect::Create(parent, &position, &size, nullptr, nullptr, id, name, nullptr)) {
        created = false;
        return false;
    }
    const KytSize pane = GetSize();
    const KytPoint origin(0, 0);
    const KytSize filterSize(pane.width, 0);
    if (!filterBox.Create(this, &origin, &filterSize, id, "FilterBox")) {
        created = false;
        return false;
    }
    // The place in kFilterNames is also the number that IsHiddenByFilter switches on, so the names
    // and the cases there must be changed together.
    for (int i = 0; i < kFilterCount; ++i)
        filterBox.InsertItem(-1, kFilterNames[i], UInt32(i));
    filterBox.SelectItem(0);
    const int filterHeight = filterBox.GetSize().height;
    const KytPoint spacerAt(0, filterHeight);
    const KytSize spacerSize(pane.width, kSpacerHeight);
    spacer.Create(this, &spacerAt, &spacerSize, nullptr, nullptr, id, nullptr, nullptr);

    const KytPoint treeAt(0, filterHeight + kSpacerHeight);
    // The tree takes what the filter box and the spacer leave. In a pane 400 high with a filter
    // box of 20 it starts at y 25 and is 375 high; in a pane too low for it the height is 0
    // instead of negative.
    const KytSize treeSize(pane.width, std::max(0, pane.height - filterHeight - kSpacerHeight));
    // created gets its value last, so notifications are acted on once all the child views exist.
    created = treeView.Create(this, &treeAt, &treeSize, id, nullptr, true, true, true);
    return created;
}

void PlxBrowser::Detach()
{
    // The child views are detached before the pane itself, while they still have it as their
    // parent.
    treeView.Detach();
    filterBox.Detach();
    spacer.Detach();
    created = false;
    KytActiveRect::Detach();
}

bool PlxBrowser::OnResize(bool)
{
    KytSize size = GetSize();
    filterBox.SetSize(KytSize(size.width, filterBox.GetSize().height));
    spacer.SetSize(KytSize(size.width, spacer.GetSize().height));
    // Measured from the spacer's lower edge, so it agrees with the layout made in Create. The
    // heights of the filter box and the spacer do not change here, so no view has to move.
    size.height = std::max(0, size.height - (spacer.GetPosition().y + spacer.GetSize().height));
    treeView.SetSize(size);
    return true;
}

KytPoint PlxBrowser::GetScrollPosition() { return KytPoint(treeView.GetScrollLeft(), treeView.GetScrollTop()); }

void PlxBrowser::SetScrollPosition(const KytPoint& position)
{
    treeView.SetScrollLeft(position.x);
    treeView.SetScrollTop(position.y);
}

// ---- items

void PlxBrowser::RegisterItem(PlxBrowserItem* item)
{
    // One item is kept for each node id. A newer item for the same row takes the entry over from
    // the older one.
    if (item && item->GetRow())
        items[item->GetRow()->id] = item;
}

void PlxBrowser::UnregisterItem(PlxBrowserItem* item)
{
    if (!item || !item->GetRow())
        return;
    const auto found = items.find(item->GetRow()->id);
    // The entry is erased just when it belongs to this very item. When a row was listed anew
    // before its old item was deleted, the old item's end must not remove the new one's entry.
    if (found != items.end() && found->second == item)
        items.erase(found);
}

PlxBrowserItem* PlxBrowser::FindItem(int32_t nodeId) const
{
    const auto found = items.find(nodeId);
    return found == items.end() ? nullptr : found->second;
}

std::vector<PlxBrowserItem*> PlxBrowser::GetSelectedBrowserItems()
{
    std::vector<KytTreeViewItem*> selected;
    treeView.GetSelectedItems(selected);
    std::vector<PlxBrowserItem*> out;
    // Items of another class are left out, so the answer can be shorter than the view's selection.
    for (KytTreeViewItem* item : selected)
        if (auto* browserItem = dynamic_cast<PlxBrowserItem*>(item))
            out.push_back(browserItem);
    return out;
}

bool PlxBrowser::IsHiddenByFilter(PlxDbTree::EType type) const
{
    // The root of the hidden presets is left out under every choice, "Show All" included.
    if (type == PlxDbTree::HiddenPresetsRoot)
        return true;
    // Each case names the root types that stay visible: choice 5 keeps the performance and patch
    // roots and hides the rest. Choice 0, or an index outside the list, hides nothing more.
    switch (const_cast<KytComboBox&>(filterBox).GetSelectedIndex()) {
    case 1: return type != PlxDbTree::PerformanceRoot;
    case 2: return type != PlxDbTree::ModuleRoot;
    case 3: return type != PlxDbTree::ModuleRoot && type != PlxDbTree::LibraryRoot;
    case 4: return type != PlxDbTree::PatchRoot;
    case 5: return type != PlxDbTree::PerformanceRoot && type != PlxDbTree::PatchRoot;
    case 6: return type != PlxDbTree::ImportRoot;
    default: return false;
    }
}

std::vector<KytTreeViewItem*> PlxBrowser::MakeItems(const NodeList& rows, PlxBrowserItem* parent, bool filtered)
{
    return MakeItemsFor(rows, this, &treeView, library, parent, importer, filtered);
}

void PlxBrowser::RefreshChildren(PlxBrowserItem* item)
{
    // Null stands for the whole tree. A container stored as collapsed needs no refresh, since its
    // children are read when it is opened.
    if (item && !item->IsOpen())
        return;
    // The selection is emptied before the items are removed, so it does not keep items that are
    // about to go.
    treeView.DeselectAll();
    if (item)
        treeView.RemoveChildren(item);
    else
        treeView.RemoveAllItems();
    NodeList rows;
    if (item)
        item->GetRow()->GetChildren(rows);
    else if (root)
        root->GetChildren(rows);
    // The row is stored as expanded but the view shows it closed. Adding the rows here as well
    // would list them twice.
    if (item && !item->KytTreeViewItem::IsOpen()) {
        treeView.OpenContainer(item);  // its opening lists the children
        return;
    }
    // The filter applies to the top level alone: the whole tree, or the item that stands for the
    // root itself.
    const bool topLevel = !item || (root && item->GetRow()->id == root->id);
    treeView.AddChildItems(item, MakeItems(rows, item, topLevel));
}

void PlxBrowser::RevealItem(const NodeRef& node)
{
    if (!node)
        return;
    treeView.BecomeTarget();
    // Up to the nearest shown ancestor, marking each one reached expanded.
    NodeRef current = node;
    PlxBrowserItem* shown = nullptr;
    // The ids already visited end the climb if the parent links ever form a circle.
    std::set<int32_t> seen{node->id};
    // With node 30 under 20 under 10 and just 10 listed, the climb marks 20 and then 10 as
    // expanded and stops with shown at 10. If no ancestor is listed, shown ends up null.
    while (!(shown = FindItem(current->id))) {
        NodeRef parent = current->GetParent();
        if (!parent || !seen.insert(parent->id).second)
            break;
        if (parent->IsContainer() && !parent->open)
            parent->SetOpen(true);
        current = parent;
    }
    // When the node itself is listed, shown is its own item and nothing has to be opened to reach
    // it.
    if (shown && shown != FindItem(node->id) && shown->IsContainer())
        treeView.OpenContainer(shown);
    // The node may still be missing because the filter hides its root. The tree is then listed
    // again under "Show All", and if that does not bring the node up either, the user's choice is
    // put back.
    if (!FindItem(node->id) && filterBox.GetSelectedIndex() != 0) {
        const int previous = filterBox.GetSelectedIndex();
        filterBox.SelectItem(0);
        RefreshChildren(nullptr);
        if (!FindItem(node->id)) {
            filterBox.SelectItem(previous);
            RefreshChildren(nullptr);
        }
    }
    if (PlxBrowserItem* item = FindItem(node->id)) {
        treeView.RevealItem(item);
        // The item joins the selection rather than replacing it, so a caller that wants this node
        // alone must clear the selection first.
        treeView.AddToSelection(item);
        if (node->IsContainer() && !node->open)
            treeView.OpenContainer(item);
    }
}

// ---- messages and notifications

void PlxBrowser::Update(KytMsg* msg)
{
    if (auto* deleted = dynamic_cast<TKytRowDeleteMsg<PlxDbTree>*>(msg)) {
        if (!deleted->row)
            return;
        // A deleted row that is not listed needs no work, as no item was made for it.
        if (PlxBrowserItem* item = FindItem(deleted->row->id)) {
            treeView.RemoveItems({item});
            Invalidate(nullptr);
        }
        return;
    }
    auto* added = dynamic_cast<TKytRowAddMsg<PlxDbTree>*>(msg);
    if (!added || !added->row || FindItem(added->row->id))
        return;  // listed already: the opening of its parent read it
    const NodeRef parent = added->row->GetParent();
    PlxBrowserItem* parentItem = parent ? FindItem(parent->id) : nullptr;
    // With the parent not listed or stored as collapsed there is no place to show the row; a later
    // opening of the parent reads it from the table.
    if (!parentItem || !parentItem->IsOpen())
        return;
    // Opening a parent that the view still shows closed lists all its children, the new row among
    // them, so the item is added by hand just when the parent is already open there.
    if (!parentItem->KytTreeViewItem::IsOpen())
        treeView.OpenContainer(parentItem);
    else
        treeView.AddItem(parentItem, new PlxBrowserItem(this, &treeView, added->row, library, parentItem, importer));
    Invalidate(nullptr);
}

void PlxBrowser::NotifySelection()
{
    const std::vector<PlxBrowserItem*> selected = GetSelectedBrowserItems();
    // Both counts are checked because GetSelectedBrowserItems drops items of other classes: one
    // browser item selected together with a foreign one is not a single selection.
    if (selected.size() != 1 || treeView.GetSelectedCount() != 1 || !library)
        return;
    const NodeRef& node = selected[0]->GetRow();
    // The row's item field is a key into a table chosen by the type: the module table here, the
    // patch table for a library. Other types, and keys without a row, send no message.
    if (node->type == PlxDbTree::Module) {
        if (const auto module = library->moduleTable->GetRow(node->item)) {
            BrowserSelChangedMsg msg(PlxDbTree::Module, module->nom_interne, "");
            Notify(&msg);
        }
    } else if (node->type == PlxDbTree::Library) {
        if (const auto patch = library->patchTable->GetRow(node->item)) {
            std::string comment;
            patch->GetComment(comment);
            BrowserSelChangedMsg msg(PlxDbTree::Library, node->GetName(), comment);
            Notify(&msg);
        }
    }
}

bool PlxBrowser::HandleOpen(KytTreeViewItem* item)
{
    auto* browserItem = dynamic_cast<PlxBrowserItem*>(item);
    if (!browserItem)
        return false;
    // Folders and roots open and close; type 5, no longer made, counts among them.
    switch (int32_t(browserItem->GetRow()->type)) {
    case PlxDbTree::PatchRoot:
    case PlxDbTree::ModuleRoot:
    case PlxDbTree::LibraryRoot:
    case 5:
    case PlxDbTree::ImportRoot:
    case PlxDbTree::Folder:
    case PlxDbTree::PerformanceRoot:
        // The view's own state decides, not the stored flag, so the click reverses what the user
        // sees.
        if (browserItem->KytTreeViewItem::IsOpen())
            browserItem->Collapse();
        else
            browserItem->Expand();
        return true;
    default: {
        // The command lives on the stack and its answer is read straight after SubmitCommand, so a
        // handler must finish within that call and must not keep the pointer.
        PlxOpenDbRowCmd command(browserItem->GetRow());
        SubmitCommand(&command);
        return command.opened;
    }
    }
}

bool PlxBrowser::HandleNotification(KytNotification* record)
{
    // Records that arrive before Create has finished or after Detach are refused here, without
    // reaching the base class.
    if (!created || !record)
        return false;
    const bool fromTree = record->sender == &treeView;
    switch (record->code) {
    case kKytNotifyPopUpChosen:
        if (record->sender != &filterBox)
            break;
        // A new filter choice changes which roots are shown, so the whole tree is listed again.
        RefreshChildren(nullptr);
        return KytActiveRect::HandleNotification(record);
    case kKytNotifyTreeSelection:
        if (!fromTree)
            break;
        NotifySelection();
        return KytActiveRect::HandleNotification(record);
    case kKytNotifyTreeOpen:
        if (!fromTree)
            break;
        // The answer is HandleOpen's own and the base class is not asked, unlike for a selection
        // or a filter choice.
        return HandleOpen(reinterpret_cast<KytTreeViewItem*>(record->a));
    case kKytNotifyTreeDragOut: {
        if (!fromTree)
            break;
        // The cast relies on the tree view sending this code with the larger drag record; a and b
        // carry the item and the data object as integers.
        const auto* drag = static_cast<KytTreeDragNotification*>(record);
        return AddDragData(reinterpret_cast<KytDataObject*>(record->b),
                           dynamic_cast<PlxBrowserItem*>(reinterpret_cast<KytTreeViewItem*>(record->a)),
                           int(drag->countBefore));
    }
    default: break;
    }
    // Unknown codes, and known ones from another sender, go on to the base class.
    return KytActiveRect::HandleNotification(record);
}
