// The library browser's commands over the browser fixture: the status table
// by selection, the context menu, New Folder through the text input box,
// Export through the save dialog, and the performance default.
#include "preferences/plx_registry.h"
#include "tests/app/browser_fixture.h"
#include "tests/app/dialog_user.h"

#include <iomanip>

namespace {

// The stored "Default_Instrument".
int DefaultInstrument()
{
    // Starts at 0, the value the toggle test expects once the default has been cleared.
    int id = 0;
    PlxRegistry::GetDefaultInstrument(id);
    return id;
}

using U = DialogUser;

// The four characters as one big-endian code.
unsigned C(const char* c)
{
    // "NFol" becomes 0x4E466F6C. Four characters are read, so shorter codes are padded, as in "cut
    // ". The uint8_t casts keep a character above 0x7F from sign-extending into the other bytes.
    return unsigned((uint8_t(c[0]) << 24) | (uint8_t(c[1]) << 16) | (uint8_t(c[2]) << 8) | uint8_t(c[3]));
}

class BrowserCommands : public BrowserTest {
protected:
    void TearDown() override
    {
        // The scripted user is cancelled before the base fixture is torn down, so a script left
        // over from a failed test does not outlive the browser it was meant for.
        user.Cancel();
        BrowserTest::TearDown();
    }
    // Reveals every node before selecting any, with a pump between, so that events raised by
    // revealing are handled before the selection is made. An empty list leaves nothing selected.
    void Show(const std::vector<NodeRef>& nodes)
    {
        for (const NodeRef& n : nodes)
            browser->RevealItem(n);
        Pump();
        Select(nodes);
    }
    // "enabled|text|mark" with "-" for a text or mark left untouched.
    std::string Status(const char* code)
    {
        // The dash is a sentinel: if it is still there after the call, the command did not write a
        // text. A performance that is not the default gives "1|Set Performance as Default|off" for
        // SDPe.
        std::string text = "-";
        bool hasMark = false, markOn = false;
        const bool enabled = browser->GetCommandStatus(C(code), text, hasMark, markOn);
        return std::string(enabled ? "1" : "0") + "|" + text + "|" + (hasMark ? (markOn ? "on" : "off") : "-");
    }
    std::string Hex(const std::string& bytes)
    {
        std::ostringstream s;
        // Produces the same form as SQLite's hex(), two uppercase digits per byte: "Drums" gives
        // 4472756D73. The width has to be set again for each byte because setw lasts for one
        // output, and unsigned char keeps high bytes from turning negative.
        for (unsigned char b : bytes)
            s << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int(b);
        return s.str();
    }
    NodeRef Node(int32_t id) { return db->treeTable->GetRow(id); }
    DialogUser user;
};

TEST_F(BrowserCommands, TheStatusFollowsTheSelection)
{
    const NodeRef instruments = Node(2);
    // Three levels above the deep node lies an ordinary folder, which can be renamed, unlike the
    // top-level one.
    const NodeRef a = deep->GetParent()->GetParent()->GetParent();
    struct Case {
        const char* what;
        std::vector<NodeRef> selection;
        std::vector<std::pair<const char*, std::string>> expected;
    };
    // Each row lists just the codes worth checking for that selection; a code left out is not
    // tested. SDPe keeps its general text while disabled and changes it for a performance.
    const Case cases[] = {
        {"nothing", {},
         {{"NFol", "0|-|-"}, {"open", "0|-|-"}, {"Impo", "1|-|-"}, {"Expo", "0|-|-"}, {"GInf", "0|-|-"},
          {"Rena", "0|-|-"}, {"SDPe", "0|Set as Default|-"}, {"clea", "0|-|-"}, {"copy", "0|-|-"},
          {"past", "0|-|-"}, {"cut ", "0|-|-"}}},
        {"an instrument", {bass},
         {{"NFol", "1|-|-"}, {"open", "1|Open Inst&rument|-"}, {"Expo", "1|-|-"},
          {"GInf", "1|Instrument &Info...|-"}, {"Rena", "1|-|-"}, {"SDPe", "0|Set as Default|-"},
          {"clea", "1|-|-"}, {"copy", "1|-|-"}, {"cut ", "0|-|-"}}},
        {"a preset", {soft},
         {{"NFol", "0|-|-"}, {"open", "1|Open P&reset|-"}, {"GInf", "1|Preset &Info...|-"}, {"Rena", "1|-|-"}}},
        {"a sub-patch", {sub}, {{"open", "1|Open Sub-Patc&h|-"}, {"GInf", "1|Sub-Patch &Info...|-"}}},
        {"a performance", {performance},
         {{"NFol", "0|-|-"}, {"open", "1|Open &Performance|-"}, {"GInf", "0|-|-"}, {"Rena", "1|-|-"},
          {"SDPe", "1|Set Performance as Default|off"}}},
        {"a module type", {module},
         {{"NFol", "1|-|-"}, {"open", "0|-|-"}, {"GInf", "0|-|-"}, {"Rena", "0|-|-"}, {"clea", "0|-|-"}}},
        {"the module root", {Node(3)}, {{"NFol", "0|-|-"}, {"Rena", "0|-|-"}}},
        {"a top-level folder", {instruments},
         {{"NFol", "1|-|-"}, {"open", "0|-|-"}, {"Expo", "1|-|-"}, {"Rena", "0|-|-"}, {"clea", "0|-|-"},
          {"copy", "1|-|-"}}},
        {"a folder", {a}, {{"NFol", "1|-|-"}, {"open", "0|-|-"}, {"Rena", "1|-|-"}}},
        {"two items", {bass, lead},
         {{"NFol", "0|-|-"}, {"open", "0|-|-"}, {"Expo", "1|-|-"}, {"GInf", "0|-|-"}, {"Rena", "0|-|-"},
          {"clea", "1|-|-"}, {"copy", "1|-|-"}, {"past", "0|-|-"}}},
    };
    for (const Case& c : cases) {
        // All cases share the same expectation line, so the trace is what names the failing
        // selection.
        SCOPED_TRACE(c.what);
        Show(c.selection);
        for (const auto& [code, expected] : c.expected)
            EXPECT_EQ(Status(code), expected) << code;
    }

    // With library items on the clipboard: paste for none or one item, not for two.
    Show({bass});
    // The table above ran before anything was copied, which is why "past" was disabled there even
    // with no selection. This copy is what turns it on.
    EXPECT_TRUE(browser->ProcessCommand(C("copy")));
    for (const auto& [selection, expected] :
         std::vector<std::pair<std::vector<NodeRef>, std::string>>{{{}, "1|-|-"}, {{lead}, "1|-|-"},
                                                                    {{bass, lead}, "0|-|-"}}) {
        Show(selection);
        EXPECT_EQ(Status("past"), expected) << selection.size();
    }
}

// SDPe closes the menu when exactly one performance is selected and the product supports
// performances; failing either condition, GInf takes the last place.
TEST_F(BrowserCommands, TheContextMenuEndsWithTheDefaultCommandForOnePerformanceOnly)
{
    // The part common to every case. The comparison is exact, so the order and the position of the
    // zero entries count too.
    const std::vector<UInt32> head = {C("NFol"), C("open"), 0, C("Impo"), C("Expo"), 0, C("undo"), C("redo"),
                                      C("copy"), C("past"), C("clea"), 0, C("Rena"), 0};
    struct Case {
        std::vector<NodeRef> selection;
        bool performances;
        const char* last;
    };
    const Case cases[] = {
        {{performance}, true, "SDPe"},
        {{performance}, false, "GInf"},
        {{bass}, true, "GInf"},
        {{performance, bass}, true, "GInf"},
        {{}, true, "GInf"},
    };
    for (const Case& c : cases) {
        // Set before the menu is requested; the first two cases differ in this flag alone.
        product_->performances = c.performances;
        Show(c.selection);
        std::vector<UInt32> commands;
        EXPECT_TRUE(browser->HasContextMenu(KytPoint(0, 0)));
        EXPECT_TRUE(browser->GetContextMenuCommands(KytPoint(0, 0), commands));
        std::vector<UInt32> expected = head;
        expected.push_back(C(c.last));
        EXPECT_EQ(commands, expected) << c.last;
    }
}

TEST_F(BrowserCommands, SetAsDefaultTogglesThePerformanceAndItsMark)
{
    Show({performance});
    // The preference holds the node's item number, not the tree row id that the folder tests use
    // as a parent.
    const int32_t id = performance->item;
    EXPECT_TRUE(browser->ProcessCommand(C("SDPe")));
    EXPECT_EQ(DefaultInstrument(), id);
    EXPECT_EQ(Status("SDPe"), "1|Set Performance as Default|on");
    // The same command run again on the current default clears it, storing 0 and switching the
    // mark off.
    EXPECT_TRUE(browser->ProcessCommand(C("SDPe")));
    EXPECT_EQ(DefaultInstrument(), 0);
    EXPECT_EQ(Status("SDPe"), "1|Set Performance as Default|off");
}

TEST_F(BrowserCommands, NewFolderStoresTheTextAsTypedAndRevealsIt)
{
    // Besides a plain name, these are a printf format and a piece of SQL. Either would be altered
    // or cause an error if the name were used as a format string or pasted unquoted into a
    // statement.
    for (const std::string typed : {"Drums", "%s%n", "'; DROP TABLE Arbre; --"}) {
        Show({bass});
        // The script is armed before the command because ProcessCommand opens the box and the
        // answer has to come while it is open.
        user.Start({[&](WindowRef w) {
            EXPECT_EQ(U::Text(w, 12020), "Untitled Folder");
            U::Type(typed);
            U::Click(w, 12001);
        }});
        EXPECT_TRUE(browser->ProcessCommand(C("NFol")));
        Pump();
        // Reads the library through the separate SQLite shell, so the check does not depend on the
        // browser's own tables. Hex keeps quotes and percent signs out of the comparison.
        const std::string sql = "SELECT hex(nom), type FROM Arbre WHERE parent=" + std::to_string(bass->id) +
                                " AND type=13";
        // Exactly one row must come back; for "Drums" the output is "4472756D73|13".
        EXPECT_EQ(Sqlite3Shell(lib, sql).out, Hex(typed) + "|13\n");
        const NodeRef made = db->treeTable->GetRowWhere(("type=13 AND parent=" + std::to_string(bass->id)).c_str());
        ASSERT_TRUE(made);
        ASSERT_NE(Item(made), nullptr);
        EXPECT_TRUE(Item(made)->IsSelected());
        // Removes the folder so the next pass again finds a single row and is again offered the
        // plain "Untitled Folder".
        db->treeTable->DeleteRow(made->id);
    }
    EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(BrowserCommands, NewFolderWarnsOfATakenNameInAnyCaseAndOffersTheNextOne)
{
    // Takes the default name beforehand, so the first box has to offer "Untitled Folder 2".
    Folder("Untitled Folder", bass->id, false);
    Show({bass});
    std::vector<std::string> offered;
    user.Start({
        [&](WindowRef w) {
            offered.push_back(U::Text(w, 12020));
            // Differs from the existing folder in case alone and must still count as taken. The
            // warning is followed by a second box, which the next step accepts unchanged.
            U::Type("untitled FOLDER");
            U::Click(w, 12001);
        },
        [&](WindowRef w) {
            offered.push_back(U::Text(w, 12020));
            U::Click(w, 12001);
        },
    });
    EXPECT_TRUE(browser->ProcessCommand(C("NFol")));
    // The second offer is built from what the user typed, keeping its case, and not from the
    // default name.
    EXPECT_EQ(offered, (std::vector<std::string>{"Untitled Folder 2", "untitled FOLDER 2"}));
    EXPECT_EQ(LastAlert(), "An item with that name already exists.");
    EXPECT_EQ(Sqlite3Shell(lib, "SELECT nom FROM Arbre WHERE type=13 AND parent=" + std::to_string(bass->id) +
                                    " ORDER BY id")
                  .out,
              "Untitled Folder\nuntitled FOLDER 2\n");

    // Cancel creates nothing; a library that refuses the row says so.
    user.Start({[&](WindowRef w) { U::Click(w, 12002); }});
    browser->ProcessCommand(C("NFol"));
    user.Start({[&](WindowRef w) {
        // Writing is switched off while the box is open, on the browser's own connection, so the
        // command gets as far as storing the row and fails there.
        sqlite3_exec(db->Handle(), "PRAGMA query_only=1;", nullptr, nullptr, nullptr);
        U::Click(w, 12001);
    }});
    browser->ProcessCommand(C("NFol"));
    // Makes the connection writable again for whatever follows, teardown included.
    sqlite3_exec(db->Handle(), "PRAGMA query_only=0;", nullptr, nullptr, nullptr);
    EXPECT_EQ(LastAlert(), "Could not create folder.");
    // Still the two folders from before: neither the cancelled box nor the refused row added one.
    EXPECT_EQ(Count("SELECT count(*) FROM Arbre WHERE type=13 AND parent=" + std::to_string(bass->id)), 2);
}

TEST_F(BrowserCommands, ExportWritesTheSelectionAsAGzipExchangeFileAndRemembersTheFolder)
{
    const std::string out = folder.File("out");
    std::filesystem::create_directories(out);
    NavResponder responder;
    std::vector<NavDialogDescription> seen;
    std::string answerFolder = out;
    responder.respond = [&](NavDialogRef d) {
        // Keeps each dialog's description for later checks, then accepts the suggested file name
        // in whatever folder answerFolder holds at that moment.
        seen.push_back(NavDialogDescribe(d));
        NavDialogSetAnswer(d, kNavUserActionSaveAs, {answerFolder}, NavDialogDescribe(d).saveFileName);
        return noErr;
    };
    // The remembered folder is static and outlives a test, so it is cleared here and again at the
    // end.
    PlxBrowser::ExportFolder().clear();

    Show({bass});
    EXPECT_TRUE(browser->ProcessCommand(C("Expo")));
    // Asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].windowTitle, "Export");
    EXPECT_EQ(seen[0].saveFileName, "Bass.cxf");
    const std::string file = out + "/Bass.cxf";
    // The shell prints "ok" only if the check before it succeeds, so one comparison covers the
    // exit status: first for the gzip stream, then for well-formed XML.
    EXPECT_EQ(RunShell("gzip -t " + ShellQuote(file) + " && echo ok").out, "ok\n");
    EXPECT_EQ(RunShell("zcat " + ShellQuote(file) + " | xmllint --noout - && echo ok").out, "ok\n");
    // Builds the expected text by running the writer directly on the same selection; the unpacked
    // file must match it byte for byte.
    PlxExchangeTreeSelection selection(*db, {bass->id});
    std::ostringstream text;
    PlxExchangeWriter().Write(&*db, selection.Items(), text);
    EXPECT_EQ(RunShell("zcat " + ShellQuote(file)).out, text.str());
    // The folder is remembered with a trailing slash, although the dialog's answer had none.
    EXPECT_EQ(PlxBrowser::ExportFolder(), out + "/");

    // Two items: "Untitled"; a folder that cannot be written warns and is remembered all the same.
    answerFolder = "/proc";  // no file can be made there, not even by root
    Show({bass, lead});
    EXPECT_TRUE(browser->ProcessCommand(C("Expo")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].saveFileName, "Untitled.cxf");
    // The failed path shows that the second export used the new answer and the "Untitled" name
    // given to a multiple selection.
    EXPECT_EQ(LastAlert(), "Error exporting to " + answerFolder + "/Untitled.cxf");
    EXPECT_EQ(alerts.Shown().back().title, "Warning");
    EXPECT_EQ(PlxBrowser::ExportFolder(), answerFolder + "/");
    PlxBrowser::ExportFolder().clear();
}

}  // namespace
