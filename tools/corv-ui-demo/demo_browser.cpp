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
// The "library-dialogs" fixture is the same with the library and general
// dialogs and the browser's commands; its actions log what they answer:
//   command CODE  status CODE  context     (the browser's menu commands, CODE
//                                           four characters, "cut " included)
//   saveas PATH;NAME   info PATH   about   message BUTTONS;ICON;MAIN;DETAIL;YES;NO
//   programs  (shows the program-changes dialog)   programs-drop ROW;PATH
//   programs-list  (its rows "program N TEXT", trailing blanks as "+65")
//   programs-select ROW   programs-forget (deletes the record, its window open)
//   fields ID;ID...  (the front dialog's controls' texts: "field ID TEXT")
#include "demo.h"

#include "framework/kyt_registry.h"
#include "app/dialog_about_mac.h"
#include "app/dialog_check_msgbox_mac.h"
#include "app/dialog_edit_info_mac.h"
#include "app/dialog_save_as_mac.h"
#include "app/dlg_program_changes_mac.h"
#include "app/plx.h"
#include "app/plx_browser.h"
#include "preferences/plx_registry.h"
#include "toolkit/kyt_nav_dialog_window.h"
#include "platform/ui/data_browser.h"
#include "platform/ui/hiview.h"
#include "platform/ui/system_controls.h"
#include "toolkit/kyt_data_object.h"

#include <fstream>
#include <memory>
#include <sstream>

// Scripts drive a library browser and its dialogs through named actions, with results written to
// the session log. A fixture function opens the library, builds the views in the demo window and
// then registers the actions, whose handlers share one Session through State(). A path in a script
// is resolved by Find to a database node, and by Shown to the browser's item for that node, so
// some actions need the item to be present and others only the node. The dialogs fixture runs the
// browser fixture first and adds its own actions on top.
void DemoKeep(KytActiveRect* view);
const std::string& DemoLibraryPath();

namespace {

// The application object of the program-changes dialog: nothing but its
// current performance, which no script loads.
class DemoPlx : public Plx {
public:
    DemoPlx() : Plx(false) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return false; }
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override { return nullptr; }
    PlxParameterSet* CreateParameterSet() override { return nullptr; }
};

// The unique_ptr members own their objects, while browser and window are borrowed. The importer
// and the dialog are both given the raw database pointer, so db has to outlive them.
struct Session {
    std::unique_ptr<PlxDb> db;
    std::unique_ptr<PlxImport> importer;
    PlxBrowser* browser = nullptr;  // kept by the demo's view list
    std::unique_ptr<DialogProgramChanges> programs;
    std::unique_ptr<DemoPlx> application;
    KytWindow* window = nullptr;
};

Session& State()
{
    static Session session;
    return session;
}

// The browser's parent: opens what the browser asks to open.
class BrowserHost : public KytActiveRect {
public:
    // Takes only the open-row command and leaves the rest to the base class. The answer is given
    // twice, in the command's opened field and in the return value; a command without a row is
    // logged as "-".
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
        // The base class handles the choice first, so LogRows reads the tree after that handling
        // and not before it.
        const bool handled = PlxBrowser::HandleNotification(record);
        // The sender is compared by address, so a pop-up notification from another control does
        // not log a filter.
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
        // Messages of other types fail the cast and are ignored.
        if (auto* m = dynamic_cast<BrowserSelChangedMsg*>(msg))
            DemoLog("selected kind %d name \"%s\" text \"%s\"", m->kind, m->name.c_str(), m->text.c_str());
    }
};

// Takes drops of library items: logs the item list, keeps the exchange text.
class ItemDropBox : public KytActiveRect {
public:
    int OnDragEnter(const KytPoint&, KytDataObject* data) override
    {
        // Answers 2 when the data offers the XML format and 1 otherwise, which includes a null
        // data object.
        return data && data->HasFormat(0, kKytFormatXml) ? 2 : 1;
    }
    bool OnDragReceive(const KytPoint&, KytDataObject* data) override
    {
        std::string list, xml;
        // The reads are chained: if the item list cannot be read, the XML is not asked for and
        // stays empty, and the drop returns false.
        const bool read = data && data->GetString(0, kKytFormatDatabase, list) &&
                          data->GetString(0, kKytFormatXml, xml);
        // Written even when reading failed, so a file left by an earlier drop is replaced and not
        // mistaken for this one's. The temporary stream closes at the end of the statement, before
        // the log line appears.
        std::ofstream("drop.xml", std::ios::binary) << xml;
        DemoLog("dropped items %d list \"%s\" xml %zu bytes", data ? data->GetItemCount() : 0, list.c_str(), xml.size());
        return read;
    }
};

// Walks down from the top root one name at a time: "Bank/Lead" looks up Bank under the root, then
// Lead under Bank. An empty path gives the root itself, and "Bank/" gives the same node as "Bank".
// The walk stops at the first name that is not found, logs the whole path and returns null.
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

// Two different misses are told apart in the log: Find reports a path with no node, and this
// reports a node for which the browser has no item. One failed lookup therefore logs one line, and
// callers need only test for null.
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
    // Empty text gives no parts at all, not one empty part, so "select" without paths just clears
    // the selection.
    if (text.empty())
        return parts;
    size_t from = 0;
    for (size_t at; (at = text.find(';', from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    // What follows the last separator is added even when empty. For "A;" the search ends with from
    // at 2, the length of the text, where substr still returns an empty string. "A;;B" gives three
    // parts.
    parts.push_back(text.substr(from));
    return parts;
}

void LogRows()
{
    PlxBrowser& browser = *State().browser;
    for (DataBrowserItemID id : HIToolboxDataBrowserRows(browser.GetTreeView().GetBrowser())) {
        // Rows whose item is not a PlxBrowserItem are left out of the log.
        auto* item = dynamic_cast<PlxBrowserItem*>(KytTreeViewItem::FromItemId(id));
        if (!item)
            continue;
        int depth = 0;
        // Depth is the number of ancestors, so an item without a parent is logged with 0 and its
        // child with 1.
        for (KytTreeViewItem* p = item->GetParent(); p; p = p->GetParent())
            ++depth;
        std::string name;
        item->GetName(name);
        // The qualified call asks the base class for its own open state, so an override in a
        // derived item would not change what is logged.
        DemoLog("row %d %d %s%s", depth, item->GetIconId(), name.c_str(), item->KytTreeViewItem::IsOpen() ? " +" : "");
    }
}

// The handlers keep a reference to the browser itself, so State().browser must be set before this
// runs and the browser must live as long as scripts can call them. Registering again replaces the
// handlers under the same names.
void AddActions()
{
    auto& a = DemoArgumentActions();
    PlxBrowser& browser = *State().browser;
    a["rows"] = [](const std::string&) { LogRows(); };
    a["flags"] = [](const std::string&) {
        PlxDbTreeTable::NodeList open;
        // Counts rows in the library table, not in the view, so the result can differ from the "+"
        // marks that "rows" logs.
        State().db->treeTable->GetRowsWhere("ouvert = 'T'", open);
        DemoLog("flags %zu", open.size());
    };
    a["where"] = [&browser](const std::string& path) {
        CGRect frame;
        PlxBrowserItem* item = Shown(path);
        // When the item exists but has no row frame, the action ends without a log line.
        if (!item || !HIToolboxDataBrowserRowFrame(browser.GetTreeView().GetBrowser(), item->GetItemId(), &frame))
            return;
        const KytPoint at = browser.GetTreeView().GetWindowPosition();
        // The row frame is relative to the browser control, so the tree view's window position is
        // added. Only y is halfway along the row; x is a fixed 60 from its left edge. With the
        // tree at (10, 20) and a row at (0, 36) that is 18 high, the line shows 70 and 65.
        DemoLog("where %s %d %d", path.c_str(), at.x + int(frame.origin.x) + 60,
                at.y + int(frame.origin.y + frame.size.height / 2));
    };
    a["select"] = [&browser](const std::string& paths) {
        // Clearing first makes the listed paths the whole selection. A path that fails is logged
        // by Shown or Find and the remaining ones are still added.
        browser.GetTreeView().DeselectAll();
        for (const std::string& path : Split(paths))
            if (PlxBrowserItem* item = Shown(path))
                browser.GetTreeView().AddToSelection(item);
    };
    // Uses Find and not Shown, because the node to reveal may not have an item in the browser yet.
    a["reveal"] = [&browser](const std::string& path) { browser.RevealItem(Find(path)); };
    a["collapse"] = [](const std::string& path) {
        if (PlxBrowserItem* item = Shown(path))
            item->Collapse();
    };
    a["add"] = [](const std::string& args) {
        const std::vector<std::string> parts = Split(args);
        // A name containing ";" splits into three parts and gets the usage line instead of a
        // folder. DemoLog returns void, so its call can stand in the return statement.
        if (parts.size() != 2)
            return DemoLog("add PATH;NAME");
        // The folder is added through the table and not through the browser, so the change reaches
        // the browser from the library's side.
        if (const PlxBrowser::NodeRef parent = Find(parts[0]))
            State().db->treeTable->AddItem(parts[1], PlxDbTree::Folder, 0, parent->id, false, true);
    };
    a["rename"] = [](const std::string& args) {
        const std::vector<std::string> parts = Split(args);
        // A wrong number of parts leaves item null and logs nothing, unlike "add", which prints
        // its usage.
        PlxBrowserItem* item = parts.size() == 2 ? Shown(parts[0]) : nullptr;
        if (item)
            DemoLog("rename %s", item->RenameTo(parts[1], true) ? "true" : "false");
    };
    a["mark"] = [](const std::string& path) {
        // Sets the flag on the database node without going through the browser's item, so it also
        // works for a node that is not shown.
        if (const PlxBrowser::NodeRef node = Find(path))
            node->SetOpen(true);
    };
    a["default"] = [](const std::string& number) {
        // Text that does not start with a number stores 0, which is what atoi returns for it.
        PlxRegistry::SetDefaultInstrument(std::atoi(number.c_str()));
        KytRegistry::Synchronize();
    };
    a["refresh"] = [&browser](const std::string&) { browser.RefreshChildren(nullptr); };
    a["copy"] = [&browser](const std::string&) {
        // The object from BeginWrite has to go back through EndWrite, with the copying done in
        // between; "paste" pairs BeginRead and EndRead in the same way.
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
    // Checked before anything is opened or created, so a missing option leaves no half-built views
    // behind.
    if (DemoLibraryPath().empty()) {
        std::fprintf(stderr, "corv-ui-demo: the browser fixture needs --library FILE\n");
        return false;
    }
    DemoLogAlerts();
    Session& s = State();
    // Opening the library and upgrading its schema may both throw; the message goes to standard
    // error and the fixture reports failure. If the upgrade is what throws, s.db still holds the
    // opened library.
    try {
        s.db = std::make_unique<PlxDb>(DemoLibraryPath());
        s.db->UpgradeSchema();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corv-ui-demo: %s\n", e.what());
        return false;
    }
    // Has to be started on the open database before the browser is created, because the browser is
    // handed this importer.
    s.importer = std::make_unique<PlxImport>(true);
    s.importer->BeginImport(s.db.get());

    auto* host = new BrowserHost;
    // Each view goes to the keep list before Create is called, so an early return on failure still
    // leaves it with an owner.
    DemoKeep(host);
    const KytPoint p0(0, 0);
    const KytSize s0(560, 240);
    if (!host->Create(&w, &p0, &s0, nullptr, nullptr, 50, "host", KytActiveRect::kDocumentWindowBackground))
        return false;
    auto* box = new ItemDropBox;
    DemoKeep(box);
    // Positions are relative to the host, which is 560 wide and 240 high. The browser covers x
    // from 0 to 390 and the box x from 400 to 550, so they do not overlap and a drag can go from
    // one to the other.
    const KytPoint p2(400, 10);
    const KytSize s2(150, 220);
    if (!box->Create(host, &p2, &s2, nullptr, nullptr, 52, "drop box", KytActiveRect::kToolbarBackground))
        return false;
    s.browser = new DemoBrowser;
    DemoKeep(s.browser);
    if (!s.browser->Create(host, nullptr, KytPoint(0, 0), KytSize(390, 240), s.db.get(),
                           s.db->treeTable->GetTopRoot(), s.importer.get(), 51, "Browser panel"))
        return false;
    // Static because the browser goes on notifying it after this function returns. It is attached
    // before the first refresh, so selection messages sent during that refresh are logged too.
    static SelectionLog selections;
    s.browser->Attach(&selections);
    s.browser->RefreshChildren(nullptr);
    AddActions();
    return true;
}

std::string Text(const std::string& code)
{
    std::string padded = code;
    // Pads or cuts to exactly four characters: "cut" becomes "cut ", so a script line that lost
    // its trailing blank still names the command, and longer text keeps its first four.
    padded.resize(4, ' ');
    return padded;
}

// Packs the four characters with the first in the highest byte: "cut " is 0x63, 0x75, 0x74, 0x20
// and gives 0x63757420. The uint8_t casts keep a character above 0x7F from being sign-extended
// over the other bytes.
unsigned Code(const std::string& text)
{
    const std::string c = Text(text);
    return unsigned((uint8_t(c[0]) << 24) | (uint8_t(c[1]) << 16) | (uint8_t(c[2]) << 8) | uint8_t(c[3]));
}

void AddDialogActions()
{
    auto& a = DemoArgumentActions();
    PlxBrowser& browser = *State().browser;
    a["command"] = [&browser](const std::string& code) {
        DemoLog("command %s %s", Text(code).c_str(), browser.ProcessCommand(Code(code)) ? "handled" : "passed");
    };
    a["status"] = [&browser](const std::string& code) {
        // The "-" stays in the log when the browser supplies no text for the command. The mark is
        // likewise logged as "-" unless hasMark comes back true, so markOn alone has no effect.
        std::string text = "-";
        bool hasMark = false, markOn = false;
        const bool enabled = browser.GetCommandStatus(Code(code), text, hasMark, markOn);
        DemoLog("status %s %s \"%s\" %s", Text(code).c_str(), enabled ? "enabled" : "disabled", text.c_str(),
                hasMark ? (markOn ? "marked" : "unmarked") : "-");
    };
    a["context"] = [&browser](const std::string&) {
        std::vector<UInt32> commands;
        browser.GetContextMenuCommands(KytPoint(0, 0), commands);
        std::string line;
        for (UInt32 c : commands) {
            std::string code;
            // Undoes Code, highest byte first, so 0x63757420 reads 'cut ' again. A zero command is
            // written as a bare 0, since four null characters would end the line early when it is
            // printed as a C string.
            for (int shift = 24; shift >= 0; shift -= 8)
                code += char((c >> shift) & 0xFF);
            line += c ? " '" + code + "'" : " 0";
        }
        DemoLog("context%s", line.c_str());
    };
    a["saveas"] = [](const std::string& args) {
        const std::vector<std::string> parts = Split(args);
        if (parts.size() != 2)
            return DemoLog("saveas PATH;NAME");
        const PlxBrowser::NodeRef folder = Find(parts[0]);
        // A modifiable copy, logged after Run, so the line shows the name as it stands once the
        // dialog has finished.
        std::string name = parts[1];
        SaveAsModel model(State().window);
        const bool saved = model.Run(folder, PlxDbTree::Instrument, "Save Instrument As", name);
        DemoLog("saveas %s \"%s\"", saved ? "true" : "false", name.c_str());
    };
    a["info"] = [](const std::string& path) {
        EditInfoModel model(State().window, State().db.get(), Find(path));
        DemoLog("info %s", model.Edit() ? "true" : "false");
    };
    a["fields"] = [](const std::string& args) {
        WindowRef front = nullptr;
        // The first visible window in the toolbox's list counts as the front one. If none is
        // visible, each requested field is logged as missing.
        for (WindowRef w : HIToolboxWindows())
            if (IsWindowVisible(w)) {
                front = w;
                break;
            }
        for (const std::string& id : Split(args)) {
            const ControlID cid{FourCC("KYTc"), SInt32(std::atoi(id.c_str()))};
            ControlRef c = nullptr;
            if (!front || GetControlByID(front, &cid, &c) != noErr || !c)
                DemoLog("field %s missing", id.c_str());
            else
                DemoLog("field %s %s", id.c_str(), HIToolboxControlText(c).c_str());
        }
    };
    a["about"] = [](const std::string&) {
        DialogAbout about(State().window);
        DemoLog("about %s", about.Show(false) ? "true" : "false");
    };
    a["message"] = [](const std::string& args) {
        std::vector<std::string> parts = Split(args);
        // Fills omitted trailing fields with empty strings, so "1;2;Hello" can be indexed up to
        // parts[5] without a length check. Extra fields are cut off.
        parts.resize(6);
        // Turns an empty field into a null pointer, so leaving a text out and giving it as empty
        // mean the same to Run. The pointers refer into parts, which must stay unchanged until Run
        // returns.
        const auto Or = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        CheckMsgboxModel model(State().window);
        const int result = model.Run(unsigned(std::atoi(parts[0].c_str())), unsigned(std::atoi(parts[1].c_str())),
                                     nullptr, "Message", nullptr, Or(parts[2]), Or(parts[3]), Or(parts[4]),
                                     Or(parts[5]));
        DemoLog("message %d check %d", result, model.checkBoxState ? 1 : 0);
    };
    a["programs"] = [](const std::string&) {
        Session& s = State();
        // Application and dialog are made on first use and then kept, so a later "programs" shows
        // the same dialog again until "programs-forget" drops it. The application comes first
        // because the dialog is given its raw pointer.
        if (!s.application)
            s.application = std::make_unique<DemoPlx>();
        if (!s.programs)
            s.programs = std::make_unique<DialogProgramChanges>(s.window, s.db.get(),
                                                                DialogProgramChanges::kPerformanceType,
                                                                s.application.get());
        s.programs->Show();
        DemoLog("programs %s", s.programs->GetDialogWindow() ? "shown" : "not shown");
    };
    a["programs-drop"] = [](const std::string& args) {
        const std::vector<std::string> parts = Split(args);
        Session& s = State();
        const PlxBrowser::NodeRef node = parts.size() == 2 ? Find(parts[1]) : PlxBrowser::NodeRef();
        // The same line answers a wrong argument count, a dialog without a list and an unknown
        // path; in the last case Find has already logged the path.
        if (!s.programs || !s.programs->GetListView() || !node)
            return DemoLog("programs-drop ROW;PATH with the dialog shown");
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        // The payload is the node's id as decimal text with a trailing blank, so node 42 is sent
        // as "42 ".
        drag->PutString(1, kKytFormatDatabase, std::to_string(node->id) + " ");
        const bool dropped = HIToolboxDataBrowserDrop(s.programs->GetListView()->GetControl(), drag->GetDrag(),
                                                      DataBrowserItemID(std::atoi(parts[0].c_str())));
        // The drag is disposed of whether the list took it or refused it, and only after the drop
        // call has finished with it.
        KytDataObjectMac::DisposeDrag(drag);
        DemoLog("programs-drop %s", dropped ? "taken" : "refused");
    };
    a["programs-select"] = [](const std::string& row) {
        if (State().programs && State().programs->GetListView())
            State().programs->GetListView()->SelectItem(DataBrowserItemID(std::atoi(row.c_str())),
                                                        kDataBrowserItemsAssign);
    };
    a["programs-list"] = [](const std::string&) {
        Session& s = State();
        if (!s.programs || !s.programs->GetListView())
            return DemoLog("programs: no list");
        for (DataBrowserItemID id : HIToolboxDataBrowserRows(s.programs->GetListView()->GetControl())) {
            const auto& texts = s.programs->GetListView()->GetRows().at(id);
            std::string name = texts.size() > 1 ? texts[1] : "";
            const size_t end = name.find_last_not_of(' ');
            // Trailing blanks are counted and then cut, so that they can be seen in the log:
            // "Lead" followed by two blanks has its last other character at 3 and length 6, giving
            // 2 and the text "Lead+2". A name made only of blanks finds no such character, so its
            // whole length is counted.
            const size_t blanks = end == std::string::npos ? name.size() : name.size() - end - 1;
            name.resize(name.size() - blanks);
            DemoLog("program %s %s%s", texts.empty() ? "?" : texts[0].c_str(), name.c_str(),
                    blanks ? ("+" + std::to_string(blanks)).c_str() : "");
        }
    };
    a["programs-forget"] = [](const std::string&) {
        // The dialog goes before the application because it was built with a pointer to it. Both
        // are null afterwards, so the next "programs" builds a new pair.
        State().programs.reset();
    State().application.reset();
        DemoLog("programs forgotten");
    };
}

bool LibraryDialogsFixture(DemoWindow& w)
{
    // Must come first: it sets State().browser, which AddDialogActions dereferences, and if it
    // fails no dialog action is registered.
    if (!BrowserFixture(w))
        return false;
    State().window = &w;
    // Static because the service is given its address and is used after this function has
    // returned.
    static KytNavDialogWindow fileDialogs;  // the export's save dialog
    SetNavDialogService(&fileDialogs);
    AddDialogActions();
    return true;
}

// Initialising this constant runs the lambda at program start, which only enters the two functions
// in the table. No library is opened until a fixture is chosen and called.
const bool registered = [] {
    DemoFixtures()["browser"] = BrowserFixture;
    DemoFixtures()["library-dialogs"] = LibraryDialogsFixture;
    return true;
}();

}  // namespace

// The library goes after the views (DemoReleaseViews): no item holds a row then.
void DemoCloseBrowserLibrary()
{
    // The database goes last because the dialog and the importer were given pointers to it.
    // Resetting an empty pointer does nothing, so the function also works when no library was
    // opened or no dialog was shown.
    State().programs.reset();
    State().importer.reset();
    State().db.reset();
}
