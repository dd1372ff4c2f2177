// The "browser" fixture: the library browser over the library file given
// with --library, in a panel that logs the open commands and the selection
// messages, beside a box that takes dropped library items (it logs the item
// list and writes the exchange text to drop.xml). Alerts are logged and shown
// in the alert window. A filter chosen in the pop-up logs "filter INDEX" and
// the rows. Script actions ("do NAME ARGUMENTS"; a node is named
// by its path of display names from the top, joined by '/'):
//   rows                the visible rows: "row DEPTH ICON NAME" and "+" when open
//   flags               "flags N": the nodes stored expanded
//   where PATH          "where PATH X Y": the middle of the node's row in the window
//   select PATH;PATH... reveal PATH   collapse PATH (as the user's close)
//   add PATH;NAME       a new folder under the node   rename PATH;NAME
//   mark PATH           stores the node expanded, as another program would
//   default N           stores "Default_Instrument"
//   refresh  copy  paste  delete   (the browser's operations)
#include "demo.h"

#include "framework/kyt_registry.h"
#include "plx/plx_browser.h"
#include "plx/plx_registry.h"
#include "platform/ui/data_browser.h"
#include "toolkit/kyt_data_object.h"

#include <fstream>
#include <memory>
#include <sstream>

void DemoKeep(KytActiveRect* view);
const std::string& DemoLibraryPath();

namespace {

struct Session {
    std::unique_ptr<PlxDb> db;
    std::unique_ptr<PlxImport> importer;
    PlxBrowser* browser = nullptr;  // kept by the demo's view list
};

Session& State()
{
    static Session session;
    return session;
}

// The browser's parent: opens what the browser asks to open.
class BrowserHost : public KytActiveRect {
public:
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        auto* open = dynamic_cast<PlxOpenDbRowCmd*>(command);
        if (!open)
            return KytActiveRect::HandleCustomCommand(command);
        DemoLog("open %s", open->row ? open->row->GetName().c_str() : "-");
        open->opened = true;
        return true;
    }
};

void LogRows();

// Logs the filter the user chooses, and what it shows.
class DemoBrowser : public PlxBrowser {
public:
    bool HandleNotification(KytNotification* record) override
    {
        const bool handled = PlxBrowser::HandleNotification(record);
        if (record && record->sender == &GetFilterBox() && record->code == kKytNotifyPopUpChosen) {
            DemoLog("filter %d", GetFilterBox().GetSelectedIndex());
            LogRows();
        }
        return handled;
    }
};

class SelectionLog : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* m = dynamic_cast<BrowserSelChangedMsg*>(msg))
            DemoLog("selected kind %d name \"%s\" text \"%s\"", m->kind, m->name.c_str(), m->text.c_str());
    }
};

// Takes drops of library items: logs the item list, keeps the exchange text.
class ItemDropBox : public KytActiveRect {
public:
    int OnDragEnter(const KytPoint&, KytDataObject* data) override
    {
        return data && data->HasFormat(0, kKytFormatXml) ? 2 : 1;
    }
    bool OnDragReceive(const KytPoint&, KytDataObject* data) override
    {
        std::string list, xml;
        const bool read = data && data->GetString(0, kKytFormatDatabase, list) &&
                          data->GetString(0, kKytFormatXml, xml);
        std::ofstream("drop.xml", std::ios::binary) << xml;
        DemoLog("dropped items %d list \"%s\" xml %zu bytes", data ? data->GetItemCount() : 0, list.c_str(), xml.size());
        return read;
    }
};

PlxBrowser::NodeRef Find(const std::string& path)
{
    PlxDb& db = *State().db;
    PlxBrowser::NodeRef node = db.treeTable->GetTopRoot();
    std::istringstream in(path);
    for (std::string name; node && std::getline(in, name, '/');)
        node = db.treeTable->GetChildByName(node->id, name);
    if (!node)
        DemoLog("no node %s", path.c_str());
    return node;
}

PlxBrowserItem* Shown(const std::string& path)
{
    const PlxBrowser::NodeRef node = Find(path);
    PlxBrowserItem* item = node ? State().browser->FindItem(node->id) : nullptr;
    if (node && !item)
        DemoLog("not shown %s", path.c_str());
    return item;
}

// "A;B" as {A, B}; "A;" as {A, ""}.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    size_t from = 0;
    for (size_t at; (at = text.find(';', from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

void LogRows()
{
    PlxBrowser& browser = *State().browser;
    for (DataBrowserItemID id : HIToolboxDataBrowserRows(browser.GetTreeView().GetBrowser())) {
        auto* item = dynamic_cast<PlxBrowserItem*>(KytTreeViewItem::FromItemId(id));
        if (!item)
            continue;
        int depth = 0;
        for (KytTreeViewItem* p = item->GetParent(); p; p = p->GetParent())
            ++depth;
        std::string name;
        item->GetName(name);
        DemoLog("row %d %d %s%s", depth, item->GetIconId(), name.c_str(), item->KytTreeViewItem::IsOpen() ? " +" : "");
    }
}

void AddActions()
{
    auto& a = DemoArgumentActions();
    PlxBrowser& browser = *State().browser;
    a["rows"] = [](const std::string&) { LogRows(); };
    a["flags"] = [](const std::string&) {
        PlxDbTreeTable::NodeList open;
        State().db->treeTable->GetRowsWhere("ouvert = 'T'", open);
        DemoLog("flags %zu", open.size());
    };
    a["where"] = [&browser](const std::string& path) {
        CGRect frame;
        PlxBrowserItem* item = Shown(path);
        if (!item || !HIToolboxDataBrowserRowFrame(browser.GetTreeView().GetBrowser(), item->GetItemId(), &frame))
            return;
        const KytPoint at = browser.GetTreeView().GetWindowPosition();
        DemoLog("where %s %d %d", path.c_str(), at.x + int(frame.origin.x) + 60,
                at.y + int(frame.origin.y + frame.size.height / 2));
    };
    a["select"] = [&browser](const std::string& paths) {
        browser.GetTreeView().DeselectAll();
        for (const std::string& path : Split(paths))
            if (PlxBrowserItem* item = Shown(path))
                browser.GetTreeView().AddToSelection(item);
    };
    a["reveal"] = [&browser](const std::string& path) { browser.RevealItem(Find(path)); };
    a["collapse"] = [](const std::string& path) {
        if (PlxBrowserItem* item = Shown(path))
            item->Collapse();
    };
    a["add"] = [](const std::string& args) {
        const std::vector<std::string> parts = Split(args);
        if (parts.size() != 2)
            return DemoLog("add PATH;NAME");
        if (const PlxBrowser::NodeRef parent = Find(parts[0]))
            State().db->treeTable->AddItem(parts[1], PlxDbTree::Folder, 0, parent->id, false, true);
    };
    a["rename"] = [](const std::string& args) {
        const std::vector<std::string> parts = Split(args);
        PlxBrowserItem* item = parts.size() == 2 ? Shown(parts[0]) : nullptr;
        if (item)
            DemoLog("rename %s", item->RenameTo(parts[1], true) ? "true" : "false");
    };
    a["mark"] = [](const std::string& path) {
        if (const PlxBrowser::NodeRef node = Find(path))
            node->SetOpen(true);
    };
    a["default"] = [](const std::string& number) {
        PlxRegistry::SetDefaultInstrument(std::atoi(number.c_str()));
        KytRegistry::Synchronize();
    };
    a["refresh"] = [&browser](const std::string&) { browser.RefreshChildren(nullptr); };
    a["copy"] = [&browser](const std::string&) {
        KytDataObject* clipboard = KytClipboard::Instance().BeginWrite();
        browser.CopyToClipboard(clipboard);
        KytClipboard::Instance().EndWrite(clipboard);
    };
    a["paste"] = [&browser](const std::string&) {
        KytDataObject* clipboard = KytClipboard::Instance().BeginRead();
        DemoLog("paste %s", browser.PasteFromClipboard(clipboard) ? "true" : "false");
        KytClipboard::Instance().EndRead(clipboard);
    };
    a["delete"] = [&browser](const std::string&) { browser.DeleteSelection(); };
}

bool BrowserFixture(DemoWindow& w)
{
    if (DemoLibraryPath().empty()) {
        std::fprintf(stderr, "corv-ui-demo: the browser fixture needs --library FILE\n");
        return false;
    }
    DemoLogAlerts();
    Session& s = State();
    try {
        s.db = std::make_unique<PlxDb>(DemoLibraryPath());
        s.db->UpgradeSchema();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corv-ui-demo: %s\n", e.what());
        return false;
    }
    s.importer = std::make_unique<PlxImport>(true);
    s.importer->BeginImport(s.db.get());

    auto* host = new BrowserHost;
    DemoKeep(host);
    const KytPoint p0(0, 0);
    const KytSize s0(560, 240);
    if (!host->Create(&w, &p0, &s0, nullptr, nullptr, 50, "host", KytActiveRect::kDocumentWindowBackground))
        return false;
    auto* box = new ItemDropBox;
    DemoKeep(box);
    const KytPoint p2(400, 10);
    const KytSize s2(150, 220);
    if (!box->Create(host, &p2, &s2, nullptr, nullptr, 52, "drop box", KytActiveRect::kToolbarBackground))
        return false;
    s.browser = new DemoBrowser;
    DemoKeep(s.browser);
    if (!s.browser->Create(host, nullptr, KytPoint(0, 0), KytSize(390, 240), s.db.get(),
                           s.db->treeTable->GetTopRoot(), s.importer.get(), 51, "Browser panel"))
        return false;
    static SelectionLog selections;
    s.browser->Attach(&selections);
    s.browser->RefreshChildren(nullptr);
    AddActions();
    return true;
}

const bool registered = [] {
    DemoFixtures()["browser"] = BrowserFixture;
    return true;
}();

}  // namespace

// The library goes after the views (DemoReleaseViews): no item holds a row then.
void DemoCloseBrowserLibrary()
{
    State().importer.reset();
    State().db.reset();
}
