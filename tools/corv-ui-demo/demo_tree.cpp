// The "tree" fixture: a tree view of 1,000 items (four loose presets and four
// folders of 248 patches; "Folder 1" remembered open) in a panel that logs
// the tree's notifications and, when a drag out of the tree starts, adds the
// item's name as text (nothing for "Locked preset", so that drag does not
// start), beside a box that takes dropped text. Containers log their opening and closing; script actions ("do")
// remove a folder, select, reveal, ask for deletion and list rows and icons.
#include "demo.h"

#include "toolkit/kyt_icon_cache.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_tree_view_mac.h"
#include "platform/standard_alert.h"

#include <string>
#include <vector>

// Registers a fixture that builds a panel with a tree view and a drop box inside it, fills the
// tree, and installs named script actions. The items answer the tree's questions from their own
// fields and change those fields in the open and close callbacks, so the log and the counters show
// what the tree really called. The actions capture nothing and reach the view and its items
// through the namespace-level pointers and lists, which the fixture must therefore fill before an
// action runs. The alert service is replaced too, so an alert is logged and answered without a
// user.
void DemoKeep(KytActiveRect* view);

namespace {

int removed = 0;        // items reported removed so far
// Both callbacks add to this, so a container that gets closing and then closed counts 2.
int closings = 0;       // closing and closed notifications so far
KytTreeView* tree = nullptr;

class DemoItem : public KytTreeViewItem {
public:
    DemoItem(KytTreeView* t, DemoItem* parent, std::string name, int icon, bool container = false, bool open = false)
        : KytTreeViewItem(t, parent), name(std::move(name)), icon(icon), container(container), open(open)
    {
    }
    void GetName(std::string& out) override { out = name; }
    bool IsContainer() override { return container; }
    bool IsOpen() override { return open; }
    bool CanDelete() override { return deletable; }
    // A container ignores its own icon number: 7 while open, 0 while closed. The result follows
    // the open flag, which the callbacks below keep current.
    int GetIconId() override { return container ? (open ? 7 : 0) : icon; }
    void OnItemRemoved() override
    {
        // Counted before the base class call, so the count doesn't depend on what that call does
        // to the item.
        ++removed;
        KytTreeViewItem::OnItemRemoved();
    }
    void OnContainerOpened() override
    {
        open = true;
        DemoLog("opened %s", name.c_str());
    }
    void OnContainerClosing() override
    {
        // The open flag stays true here and falls only in OnContainerClosed, so an item still
        // answers as open while it is closing.
        ++closings;
        DemoLog("closing %s", name.c_str());
    }
    void OnContainerClosed() override
    {
        ++closings;
        open = false;
        DemoLog("closed %s", name.c_str());
    }
    std::string name;
    int icon;
    bool container;
    bool open;
    bool deletable = true;
};

// Turns a notification's word back into an item and copies its name. A zero word gives "-", so
// callers can log it without a check.
std::string NameOf(intptr_t word)
{
    auto* item = reinterpret_cast<DemoItem*>(word);
    return item ? item->name : "-";
}

// Parent of the tree and the drop box. Codes it doesn't handle go on to the base class.
class TreePanel : public KytActiveRect {
public:
    bool HandleNotification(KytNotification* n) override
    {
        switch (n->code) {
        case kKytNotifyTreeSelection:
            DemoLog("selection %d", tree->GetSelectedCount());
            return true;
        case kKytNotifyTreeOpen:
            DemoLog("open %s", NameOf(n->a).c_str());
            return true;
        case kKytNotifyTreeDragOut: {
            const auto* drag = static_cast<KytTreeDragNotification*>(n);
            auto* item = reinterpret_cast<DemoItem*>(n->a);
            auto* data = reinterpret_cast<KytDataObject*>(n->b);
            // rfind with position 0 can match only at the start, so this is a prefix test: "Locked
            // preset" gives 0 and is not added, "Bass 1" gives npos and is.
            const bool add = item->name.rfind("Locked", 0) != 0;
            if (add)
                data->PutString(int(item->GetItemId()), kKytFormatText, item->name);
            DemoLog("drag out %s before %ld%s", item->name.c_str(), long(drag->countBefore), add ? "" : ": no item");
            return true;
        }
        default:
            return KytActiveRect::HandleNotification(n);
        }
    }
};

// Takes drops of text and logs them.
class DropBox : public KytActiveRect {
public:
    int OnDragEnter(const KytPoint&, KytDataObject* data) override
    {
        // The answer is 2 when the first drag item offers text, and 1 for other data or for no
        // data object.
        return data && data->HasFormat(0, kKytFormatText) ? 2 : 1;
    }
    bool OnDragReceive(const KytPoint& p, KytDataObject* data) override
    {
        std::string text;
        const bool read = data && data->GetString(0, kKytFormatText, text);
        DemoLog("dropped \"%s\" at %d,%d", read ? text.c_str() : "?", p.x, p.y);
        return read;
    }
};

// Logs the alerts and answers them with their default button.
class TreeAlerts : public AlertService {
public:
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        // Cuts the message before its "File:" line. Without such a line find gives npos, and
        // substr then keeps the whole message.
        DemoLog("alert %s: %s", alert.title.c_str(), alert.message.substr(0, alert.message.find("\nFile:")).c_str());
        *itemHit = kAlertStdAlertOKButton;
        return noErr;
    }
};

// The actions pick presets by position, so this order must match the table in TreeFixture, not the
// sorted order on screen.
std::vector<DemoItem*> loose;    // Bass 1, Bass 2, bass 10, Locked preset
std::vector<DemoItem*> folders;  // Folder 1..4
void Select(const std::vector<DemoItem*>& items)
{
    // Cleared first, so each action's result doesn't depend on the one before.
    tree->DeselectAll();
    for (DemoItem* item : items)
        tree->AddToSelection(item);
}

void AddActions()
{
    auto& a = DemoActions();
    a["rows"] = [] {
        std::string line;
        const auto rows = HIToolboxDataBrowserRows(tree->GetBrowser());
        // Names at most the first seven rows, while the count logged below covers them all.
        for (size_t i = 0; i < rows.size() && i < 7; ++i)
            line += (i ? ", " : "") + NameOf(reinterpret_cast<intptr_t>(KytTreeViewItem::FromItemId(rows[i])));
        DemoLog("rows %zu: %s", rows.size(), line.c_str());
    };
    a["remove-folder-1"] = [] {
        // The counters run for the whole session, so the action logs differences from these
        // starting values.
        const int before = removed, closingBefore = closings;
        tree->RemoveItems({folders[0]});
        DemoLog("removed %d, closing notifications %d", removed - before, closings - closingBefore);
    };
    a["select-hidden"] = [] {  // a patch inside the closed "Folder 2", and "Bass 1"
        Select({loose[0]});
        std::vector<KytTreeViewItem*> found;
        DemoItem* hidden = nullptr;
        Handle h = NewHandle(0);
        // The patches are not kept in a list, so the browser is asked for the folder's children.
        // It fills the handle with item ids, which FromItemId maps back to items.
        GetDataBrowserItems(tree->GetBrowser(), folders[1]->GetItemId(), false, kDataBrowserItemAnyState, h);
        // The first id is read only if the handle holds at least one.
        if (GetHandleSize(h) >= Size(sizeof(DataBrowserItemID)))
            hidden = static_cast<DemoItem*>(KytTreeViewItem::FromItemId(*reinterpret_cast<DataBrowserItemID*>(*h)));
        DisposeHandle(h);
        tree->AddToSelection(hidden);
        tree->GetSelectedItems(found);
        std::string names;
        for (KytTreeViewItem* item : found)
            names += " " + static_cast<DemoItem*>(item)->name;
        DemoLog("selected %d:%s; Folder 2 open %d", tree->GetSelectedCount(), names.c_str(), int(folders[1]->open));
    };
    a["select-one"] = [] { Select({loose[1]}); };
    a["select-two"] = [] { Select({loose[0], loose[1]}); };
    a["select-locked"] = [] { Select({loose[3]}); };
    a["select-three"] = [] { Select({loose[0], loose[3], loose[1]}); };
    a["can-delete"] = [] { DemoLog("can delete %d", int(tree->CanDeleteSelection(true))); };
    a["icons"] = [] {
        // Covers 0 to 12, the same range that k % 13 gives the patches.
        for (int id = 0; id <= 12; ++id) {
            const std::string path = IconRefImagePath(KytIconCache::Instance().Fetch(id));
            DemoLog("icon %d %s", id, path.empty() ? "none" : path.substr(path.rfind('/') + 1).c_str());
        }
    };
    a["reveal"] = [] {  // "Patch 200" of the closed "Folder 3"
        DemoItem* target = nullptr;
        Handle h = NewHandle(0);
        GetDataBrowserItems(tree->GetBrowser(), folders[2]->GetItemId(), false, kDataBrowserItemAnyState, h);
        // Taken after the call that fills the handle, because resizing a handle can move its
        // block.
        const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*h);
        // The byte size divided by the id size gives the number of children. Each folder has a
        // "Patch 200", so the search stays within this folder's ids.
        for (size_t i = 0; i < size_t(GetHandleSize(h)) / sizeof(DataBrowserItemID); ++i)
            if (auto* item = static_cast<DemoItem*>(KytTreeViewItem::FromItemId(ids[i])); item->name == "Patch 200")
                target = item;
        DisposeHandle(h);
        tree->RevealItem(target);
        DemoLog("revealed %s, scroll top %d", target ? target->name.c_str() : "-", tree->GetScrollTop());
    };
}

bool TreeFixture(DemoWindow& w)
{
    // Static, because the service is registered by address and must outlive this function.
    static TreeAlerts alerts;
    SetAlertService(&alerts);
    auto* panel = new TreePanel;
    DemoKeep(panel);
    const KytPoint p0(0, 0);
    const KytSize s0(560, 240);
    if (!panel->Create(&w, &p0, &s0, nullptr, nullptr, 40, "panel", KytActiveRect::kDocumentWindowBackground))
        return false;
    auto* box = new DropBox;
    DemoKeep(box);
    const KytPoint p2(330, 10);
    const KytSize s2(220, 220);
    if (!box->Create(panel, &p2, &s2, nullptr, nullptr, 42, "drop box", KytActiveRect::kToolbarBackground))
        return false;
    tree = new KytTreeView;
    DemoKeep(tree);
    const KytPoint p1(10, 10);
    const KytSize s1(300, 220);
    if (!tree->Create(panel, &p1, &s1, 41, "tree", false, false, true))
        return false;
    // Emptied so that the fixed positions used by the actions start at 0 again if the fixture is
    // built twice.
    loose.clear();
    folders.clear();
    const struct {
        const char* name;
        int icon;
    } presets[] = {{"Bass 1", 3}, {"Bass 2", 1}, {"bass 10", 8}, {"Locked preset", 11}};
    for (const auto& p : presets)
        loose.push_back(new DemoItem(tree, nullptr, p.name, p.icon));
    loose[3]->deletable = false;
    for (DemoItem* item : {loose[1], loose[2], loose[0], loose[3]})  // out of order: the tree sorts them
        tree->AddItem(nullptr, item);
    for (int f = 1; f <= 4; ++f) {
        auto* folder = new DemoItem(tree, nullptr, "Folder " + std::to_string(f), 0, true, f == 1);
        folders.push_back(folder);
        std::vector<KytTreeViewItem*> patches;
        // Icons cycle through 0 to 12: "Patch 13" gets 0 and "Patch 200" gets 5, as 200 - 15 * 13
        // = 5.
        for (int k = 1; k <= 248; ++k)
            patches.push_back(new DemoItem(tree, folder, "Patch " + std::to_string(k), k % 13));
        // The folder goes in before its patches, so the parent is already in the tree when
        // AddChildItems names it.
        tree->AddItem(nullptr, folder);
        tree->AddChildItems(folder, patches);
    }
    AddActions();
    return true;
}

// Initialising this constant runs the lambda at program start, which enters the fixture under its
// name with no explicit call.
const bool registered = [] {
    DemoFixtures()["tree"] = TreeFixture;
    return true;
}();

}  // namespace
