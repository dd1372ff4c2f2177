// The library browser's test fixture: a library file with a small tree of
// folders, instruments, presets, a module type and a performance, shown in
// the browser over the headless tree view, and the product's registry.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include "platform/standard_alert.h"
#include "app/plx_browser.h"
#include "tests/database/library_fixture.h"
#include "tests/support/nav_responder.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_data_object.h"

namespace {

using NodeRef = PlxBrowser::NodeRef;
using NodeList = PlxBrowser::NodeList;

// The product's registry: program changes and "Default_Instrument" name performances.
class ProductRegistry : public KytRegistry {
public:
    // Read at each call of DoesUsePerformances, so a test can change it through product_ while the
    // registry is in place.
    bool performances = true;

protected:
    bool DoesUsePerformances() const override { return performances; }
};

// The browser's parent: takes the open command, opening what it is told to.
class Host : public RecView {
public:
    // Counts each open command and writes the host's answer into it. The return value says only
    // that the command was handled, so a refused open still returns true; anything else goes on to
    // RecView.
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        auto* open = dynamic_cast<PlxOpenDbRowCmd*>(command);
        if (!open)
            return RecView::HandleCustomCommand(command);
        ++openCommands;
        open->opened = opens;
        return true;
    }
    int openCommands = 0;
    bool opens = true;
};

// Keeps each selection message as "kind|name|text". Only tests empty the list, so they clear it
// before a step whose messages they check.
class Messages : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* m = dynamic_cast<BrowserSelChangedMsg*>(msg))
            seen.push_back(std::to_string(m->kind) + "|" + m->name + "|" + m->text);
    }
    std::vector<std::string> seen;
};

class BrowserTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        registry.reset();
        auto product = std::make_unique<ProductRegistry>();
        // Taken before the move below empties the local pointer; registry then owns the object and
        // this one only borrows it.
        product_ = product.get();
        registry = std::move(product);
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        previousAlerts = SetAlertService(&alerts);
        lib = folder.File("browser.cvl");
        PlxDbCreateLibraryFile(lib);
        Open();
        Build();
        Start();
    }
    void TearDown() override
    {
        // The browser and the library go first, while the scripted alerts are still installed and
        // the base fixture still stands.
        Close();
        SetAlertService(previousAlerts);
        ViewsTest::TearDown();
    }
    void Open()
    {
        db.emplace(lib);
        // These tests are about what is written, not how durably: no waits for the disk.
        sqlite3_exec(db->Handle(), "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        db->UpgradeSchema();
        importer = std::make_unique<PlxImport>(true);
        // The importer gets the address of the database inside the optional, so Close must let the
        // importer go before db, and Open must not run twice without a Close between.
        importer->BeginImport(&*db);
    }
    void Start()
    {
        host = Make<Host>(window.get(), 0, 0, 400, 300, "host");
        browser = std::make_unique<PlxBrowser>();
        ASSERT_TRUE(browser->Create(host, nullptr, KytPoint(0, 0), KytSize(300, 300), &*db, db->treeTable->GetTopRoot(),
                                    importer.get(), 7, "Browser panel"));
        browser->Attach(&messages);
        browser->RefreshChildren(nullptr);
        Pump();
    }
    void Stop()
    {
        // The check lets Stop run when there is no browser, as after a SetUp that ended early on a
        // failed assertion.
        if (browser)
            browser->Detach();
        browser.reset();
        views.clear();
        host = nullptr;
    }
    // Closes the library, every node the test holds let go first.
    void Close()
    {
        Stop();
        // The node members are listed by hand: a new NodeRef member has to be added here, or it
        // would still be held when db goes.
        for (NodeRef* n : {&deep, &closed, &marked, &far, &bass, &soft, &hard, &sub, &lead, &module, &performance})
            *n = NodeRef();
        importer.reset();
        db.reset();
    }
    // Shows the same file through new objects, so only what was stored in it survives. Build is
    // not run again, so the node members stay empty; a test lets its own nodes go before the call
    // and looks them up afresh.
    void Restart()
    {
        Close();
        Open();
        Start();
    }

    NodeRef Folder(const std::string& name, int32_t parent, bool open)
    {
        return db->treeTable->AddItem(name, PlxDbTree::Folder, 0, parent, open, true);
    }
    // Returns the tree node, not the patch row. The links are taken up at once, so Build creates
    // Sub before Lead, whose source includes it.
    NodeRef Patch(int32_t parent, const std::string& name, bool sub, const std::string& source = "x",
                  const std::string& comment = "")
    {
        auto row = db->patchTable->CreatePatch(parent, name, "", "", comment, source, nullptr, nullptr, sub, 0, 0, 0,
                                               0, true);
        std::list<std::string> missing;
        row->UpdateSubPatchLinks(missing);
        // The type is needed beside the id: each item table counts for itself, so a preset and an
        // instrument can both be item 1.
        return db->treeTable->GetByTypeAndItem(sub ? PlxDbTree::Library : PlxDbTree::Instrument, row->id);
    }
    // The two ids are of different kinds: parent is a tree node's id, patchId the item id of the
    // instrument, or 0 for a preset that belongs to none, such as Far.
    NodeRef Preset(int32_t parent, const std::string& name, int32_t patchId)
    {
        auto row = db->presetTable->CreatePreset(parent, name, "", "", "", "p", nullptr, nullptr, patchId, true);
        return db->treeTable->GetByTypeAndItem(PlxDbTree::Preset, row->id);
    }

    // Instruments (open) > A (open) > B (open) > C (closed) > "Deep" instrument
    // with preset "Deep tone"; Instruments > "Closed" (closed) > "Marked"
    // (marked open, closed in view by its parent) ; Instruments > X > Y > Z
    // (all closed) > preset "Far"; Instruments > Bass with Soft, Hard, map;
    // Lead including the sub-patch "Sub"; a module type "VCO"; a performance.
    void Build()
    {
        KytDbTransaction transaction(*db);  // one sync for the whole fixture
        // The fixed parent ids are the roots: 2 Instruments, 3 Modules, 4 Sub-patches, 5 Imports,
        // 6 Performances and 7 the hidden presets.
        const NodeRef a = Folder("A", 2, true);
        const NodeRef b = Folder("B", a->id, true);
        const NodeRef c = Folder("C", b->id, false);
        // Deep is the first patch and its tone the first preset, so both are item 1, as is the one
        // performance. A test relies on these equal ids, so nothing of these kinds may be created
        // earlier.
        deep = Patch(c->id, "Deep", false);
        Preset(deep->id, "Deep tone", deep->item);
        closed = Folder("Closed", 2, false);
        marked = Folder("Marked", closed->id, true);
        const NodeRef x = Folder("X", 2, false);
        const NodeRef y = Folder("Y", x->id, false);
        const NodeRef z = Folder("Z", y->id, false);
        far = Preset(z->id, "Far", 0);
        bass = Patch(2, "Bass", false);
        soft = Preset(bass->id, "Soft", bass->item);
        hard = Preset(bass->id, "Hard", bass->item);
        db->midiLinkTable->CreateMidiLink(bass->id, "Map", "", "", "", "m", nullptr, nullptr, bass->item, true);
        sub = Patch(4, "Sub", true, "s", "sub comment");
        lead = Patch(2, "Lead", false, "#include \"sub\"\n");
        auto vco = db->moduleTable->CreateModule(3, "VCO", "vco", "Sources", true);
        module = db->treeTable->GetByTypeAndItem(PlxDbTree::Module, vco->id);
        auto perf = db->performanceTable->CreatePerformance(6, "Gig", bass->item, 0, 0, "", "", "", "", 4, 200, true);
        performance = db->treeTable->GetByTypeAndItem(PlxDbTree::Performance, perf->id);
        transaction.Commit();
    }

    // Null when the node has no row in the view, as under a closed folder. Tests expand or reveal
    // the parent before they use the result.
    PlxBrowserItem* Item(const NodeRef& node) { return browser->FindItem(node->id); }
    // The visible rows: "depth icon name" with "+" for a container open in the view.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (DataBrowserItemID id : HIToolboxDataBrowserRows(browser->GetTreeView().GetBrowser())) {
            auto* item = dynamic_cast<PlxBrowserItem*>(KytTreeViewItem::FromItemId(id));
            int depth = 0;
            for (KytTreeViewItem* p = item->GetParent(); p; p = p->GetParent())
                ++depth;
            std::string name;
            item->GetName(name);
            // The qualified call goes past any override, so the mark tells the state of the view's
            // item, not the stored flag.
            out.push_back(std::string(size_t(depth) * 2, ' ') + std::to_string(item->GetIconId()) + " " + name +
                          (item->KytTreeViewItem::IsOpen() ? " +" : ""));
        }
        return out;
    }
    // Adds the nodes one at a time, so the browser can react to a selection that is only partly
    // made.
    void Select(const std::vector<NodeRef>& nodes)
    {
        browser->GetTreeView().DeselectAll();
        for (const NodeRef& n : nodes)
            browser->GetTreeView().AddToSelection(Item(n));
    }
    // Gives the first column as a number, and 0 for NULL or for no row at all. A later row
    // overwrites an earlier one, so the query should yield one value.
    int Count(const std::string& sql)
    {
        struct One : KytDbCallback {
            bool OnRow(int32_t n, char** values, char**) override
            {
                value = n > 0 && values[0] ? std::atoi(values[0]) : 0;
                return true;
            }
            int value = 0;
        } one;
        // Query takes a format, so the text is passed through "%s" and a percent sign in it stays
        // as it is.
        db->Query(&one, "%s", sql.c_str());
        return one.value;
    }
    std::string Sha()
    {
        db->StoredVersion();  // nothing pending: every operation committed
        return RunShell("sha256sum " + ShellQuote(lib) + " | cut -c1-64").out;
    }
    // Cuts the message at its file details, which vary from run to run. Without them find gives
    // npos and substr keeps the whole text.
    std::string LastAlert()
    {
        const auto shown = alerts.Shown();
        if (shown.empty())
            return "";
        const std::string& m = shown.back().message;
        return m.substr(0, m.find("\nFile:  "));
    }
    bool Notify(KytActiveRect* sender, int code, intptr_t a = 0)
    {
        KytNotification n{sender, code, a, 0};
        return browser->HandleNotification(&n);
    }

    testsupport::TempDir folder{"corvane-browser"};
    std::string lib;
    std::optional<PlxDb> db;
    std::unique_ptr<PlxImport> importer;
    std::unique_ptr<PlxBrowser> browser;
    ProductRegistry* product_ = nullptr;
    ScriptedAlertService alerts;
    AlertService* previousAlerts = nullptr;
    Messages messages;
    Host* host = nullptr;
    NodeRef deep, closed, marked, far, bass, soft, hard, sub, lead, module, performance;
};

// Siblings stand in name order, not in order of creation: Bass is listed before Closed, which was
// made first.
const std::vector<std::string> kStartRows = {
    "0 Imports", "0 Instruments +", "  0 A +",   "    0 B +",      "      0 C",     "  1 Bass",
    "  0 Closed", "  1 Lead",       "  0 X",     "0 Modules",      "0 Performances", "0 Sub-patches",
};

}  // namespace
