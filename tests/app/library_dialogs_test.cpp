// The library and general dialogs over the shipped "KYT Common Dialogs" NIB
// and a real library: Save As, Rename, the text input box, the message box
// and the about box, driven by a scripted user clicking and typing inside
// their modal loops.
#include "app/dialog_about_mac.h"
#include "app/dialog_check_msgbox_mac.h"
#include "app/dialog_edit_info_mac.h"
#include "app/dialog_generic_textbox.h"
#include "app/dialog_rename_mac.h"
#include "app/dialog_save_as_mac.h"
#include "preferences/plx_registry.h"
#include "tests/app/browser_fixture.h"
#include "tests/app/dialog_user.h"

#include <regex>

namespace {

// The stored "Default_Instrument".
int DefaultInstrument()
{
    // Stays 0 if the registry writes nothing, which the tests read as no default.
    int id = 0;
    PlxRegistry::GetDefaultInstrument(id);
    return id;
}

using Step = DialogUser::Step;
using U = DialogUser;

// Gives the selection as "start-end", so the whole of "Bass" reads "0-4". The record starts
// zeroed, and a failed read therefore gives "0-0".
std::string Selection(WindowRef w, SInt32 id)
{
    ControlEditTextSelectionRec sel{};
    GetControlData(U::Find(w, id), 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
    return std::to_string(sel.selStart) + "-" + std::to_string(sel.selEnd);
}

// Null when no control of the window has the focus.
ControlRef Focus(WindowRef w)
{
    ControlRef c = nullptr;
    GetKeyboardFocus(w, &c);
    return c;
}

// Fixture for dialogs that block until closed: the script is started first, the dialog's run call
// then plays it in its modal loop, and the results are checked once that call has returned.
class LibraryDialogsTest : public BrowserTest {
protected:
    void TearDown() override
    {
        // Must come before the base class takes its state down: queued steps refer to locals of
        // the finished test, and the user's own destructor would cancel them too late.
        user.Cancel();
        BrowserTest::TearDown();
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const auto& a : alerts.Shown())
            out.push_back(a.title + ": " + a.message.substr(0, a.message.find("\nFile:  ")));
        return out;
    }
    // What the edit-info dialog shows: title, check box caption, enabled and
    // value, the five fields.
    struct Shown {
        // The value -1 is one the box does not report, so a script that never ran cannot pass for
        // an unticked box.
        std::string title, caption;
        bool boxEnabled = false;
        int boxValue = -1;
        std::string author, copyright, created, modified, comment;
    };
    // Runs the dialog for node: records what it shows, then sets the texts
    // given, ticks or clears the box by a click when asked, and presses button.
    Shown EditInfo(const NodeRef& node, SInt32 button, const char* comment = nullptr, int tick = -1)
    {
        // Filled by the step through a reference while Edit blocks below, so it is complete when
        // Edit returns.
        Shown shown;
        user.Start({[&](WindowRef w) {
            shown.title = U::WindowTitle(w);
            shown.caption = U::Title(w, 9030);
            shown.boxEnabled = IsControlEnabled(U::Find(w, 9030));
            shown.boxValue = GetControlValue(U::Find(w, 9030));
            shown.author = U::Text(w, 9010);
            shown.copyright = U::Text(w, 9011);
            shown.created = U::Text(w, 9012);
            shown.modified = U::Text(w, 9013);
            shown.comment = U::Text(w, 9020);
            // Set directly on the control, because typed keys would go to whichever field has the
            // focus.
            if (comment)
                KytCarbonControl(w, FourCC("KYTc"), 9020).SetEditText(comment, true);
            // A click toggles, so it is sent only when the box differs from the wish: tick 1 on a
            // box at 0 clicks, tick 1 on a box at 1 does not. With -1 the box is left alone.
            if (tick >= 0 && tick != shown.boxValue)
                U::Click(w, 9030);
            // Queued after the box's click, so the dialog sees the new tick before the button
            // closes it.
            U::Click(w, button);
        }});
        EditInfoModel model(nullptr, &*db, node);
        // True after Cancel as well as OK, so callers have to look at the library to tell the two
        // apart.
        EXPECT_TRUE(model.Edit());
        return shown;
    }
    void Sql(const std::string& sql) { db->Execute(sql.c_str()); }
    // Counts the statements that begin with UPDATE in capitals; rfind from position 0 is a prefix
    // test, and its result adds 1 or 0.
    int Updates(const StatementCounter& counter)
    {
        int n = 0;
        for (const std::string& s : counter.statements)
            n += s.rfind("UPDATE", 0) == 0;
        return n;
    }
    DialogUser user;
};

TEST_F(LibraryDialogsTest, SaveAsKeepsAskingWhileTheNameClashesAndCancelLeavesTheNameAlone)
{
    SaveAsModel model(nullptr);
    std::string name = "Bass";
    std::vector<std::string> seen;
    // The second step is posted only when the first returns, behind the typing and the click it
    // queued. It therefore runs after the refusal has been handled.
    user.Start({
        [&](WindowRef w) {
            seen.push_back(U::WindowTitle(w) + "|" + U::Text(w, 3003) + "|" + Selection(w, 3003));
            U::Type("bass");  // another case of the same name
            U::Click(w, 3001);
        },
        [&](WindowRef w) {
            // Refused: still open, the focus back on the field, all of it selected.
            seen.push_back(std::string(IsWindowVisible(w) ? "open" : "closed") + "|" +
                           (Focus(w) == U::Find(w, 3003) ? "focus" : "elsewhere") + "|" + U::Text(w, 3003) + "|" +
                           Selection(w, 3003));
            // Cancel is needed to end the modal loop: after the refusal the dialog would otherwise
            // wait for more input.
            U::Click(w, 3004);
        },
    });
    EXPECT_FALSE(model.Run(db->treeTable->GetRow(2), PlxDbTree::Instrument, "Save Instrument As", name));
    // The caller's string keeps its old value although "bass" was typed and OK was pressed.
    EXPECT_EQ(name, "Bass");
    // The name is fully selected when the dialog opens, so typing replaces it; after the refusal
    // the typed text is selected the same way, ready for another try.
    EXPECT_EQ(seen, (std::vector<std::string>{"Save Instrument As|Bass|0-4", "open|focus|bass|0-4"}));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].title, "Warning");
}

TEST_F(LibraryDialogsTest, SaveAsAnswersTheExactTextOnceTheFolderAcceptsIt)
{
    SaveAsModel model(nullptr);
    std::string name = "Bass";
    user.Start({[&](WindowRef w) {
        // Percent signs would be altered if the name were ever used as a format, and the accented
        // letter takes two bytes in UTF-8, so a wrong conversion would show.
        U::Type("%s%n Lead é");
        U::Click(w, 3001);
    }});
    EXPECT_TRUE(model.Run(db->treeTable->GetRow(2), PlxDbTree::Instrument, "Save", name));
    EXPECT_EQ(name, "%s%n Lead é");
    EXPECT_EQ(model.name, name);
    EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(LibraryDialogsTest, RenameAnswersTrueAfterOkAndCancelAndWritesOnlyAChangedName)
{
    // Run answers true in all four cases, so whether a name was written shows only in the
    // statements and in the stored row. OK with the same name must not write.
    struct Case {
        const char* typed;  // null: the name is left as shown
        SInt32 button;
        const char* stored;
        bool writes;
    };
    const Case cases[] = {
        {nullptr, 1004, "Bass", false},      // Cancel
        {nullptr, 1001, "Bass", false},      // OK with the unchanged name
        {"Fat Bass", 1004, "Bass", false},   // Cancel after typing
        {"Fat Bass", 1001, "Fat Bass", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "-");
        Select({bass});
        PlxBrowserItem* item = Item(bass);
        ASSERT_NE(item, nullptr);
        std::string shown;
        user.Start({[&](WindowRef w) {
            shown = U::Text(w, 1003) + "|" + Selection(w, 1003);
            if (c.typed)
                U::Type(c.typed);
            U::Click(w, c.button);
        }});
        // Created after the selection and just before the dialog, so it counts only what the
        // dialog causes.
        StatementCounter counter(db->Handle());
        RenameModel model(nullptr);
        EXPECT_TRUE(model.Run(item));
        int updates = 0;
        for (const std::string& s : counter.statements)
            updates += s.rfind("UPDATE", 0) == 0;
        EXPECT_EQ(updates > 0, c.writes);
        EXPECT_EQ(shown, "Bass|0-4");
        // Read from the library with SQL and not from bass, so a name changed only in memory would
        // not pass.
        EXPECT_EQ(Sqlite3Shell(lib, "SELECT nom FROM Arbre WHERE id=" + std::to_string(bass->id)).out,
                  std::string(c.stored) + "\n");
        // Puts the name back, so each case can start from "Bass" whatever the order of the table.
        if (c.writes)
            bass->Rename("Bass");
    }
}

TEST_F(LibraryDialogsTest, TheTextBoxGivesTheEnteredTextOnOkOnly)
{
    // The buttons are OK, then Cancel. The text is both input and output: OK replaces it with
    // "Drums", Cancel leaves "Untitled Folder".
    for (const SInt32 button : {12001, 12002}) {
        std::string text = "Untitled Folder";
        std::string seen;
        user.Start({[&](WindowRef w) {
            // The prompt and the field are separate controls. The selection 0-15 spans the 15
            // characters of the text passed in.
            seen = U::WindowTitle(w) + "|" + U::Text(w, 12010) + "|" + Selection(w, 12020);
            U::Type("Drums");
            U::Click(w, button);
        }});
        DialogGenericTextbox box(nullptr);
        EXPECT_EQ(box.Run("New Folder", "Enter folder name:", text), button == 12001);
        EXPECT_EQ(text, button == 12001 ? "Drums" : "Untitled Folder");
        EXPECT_EQ(seen, "New Folder|Enter folder name:|0-15");
    }
}

// Without the shared bundle nothing is shown and nothing reported.
TEST_F(LibraryDialogsTest, WithoutTheSharedBundleEveryDialogAnswersNoAndStaysQuiet)
{
    // Points the resource lookup at a folder that was never created, so no dialog can load its
    // NIB.
    home.Set("CORVANE_RESOURCES", folder.File("no-resources"));
    std::string name = "Bass";
    SaveAsModel saveAs(nullptr);
    EXPECT_FALSE(saveAs.Run(db->treeTable->GetRow(2), PlxDbTree::Instrument, "Save", name));
    Select({bass});
    RenameModel rename(nullptr);
    EXPECT_FALSE(rename.Run(Item(bass)));
    DialogGenericTextbox box(nullptr);
    EXPECT_FALSE(box.Run("t", "p", name));
    CheckMsgboxModel message(nullptr);
    // The first button answers 0 too, so a caller cannot tell a box that never appeared from one
    // closed by that button.
    EXPECT_EQ(message.Run(3, 1, nullptr, "t", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    DialogAbout about(nullptr);
    EXPECT_FALSE(about.Show(false));
    EXPECT_EQ(name, "Bass");
    EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(LibraryDialogsTest, TheMessageBoxShowsItsSetsIconsAndLabelsAndAnswersByButton)
{
    // Button set 0 shows the first button alone, 1 adds Cancel, 2 shows Yes and No, 3 shows all
    // three. The answers are 0 for control 2001, 1 for 2003 and 2 for 2002, so they do not follow
    // the order of the ids.
    struct Case {
        unsigned buttons, icon;
        const char* yes;
        const char* no;
        SInt32 press;
        bool tick;
        std::string visible;  // 2001 2002 2003
        std::string captions; // 2001|2003
        const char* iconFile;
        int result;
    };
    const Case cases[] = {
        {0, 0, nullptr, nullptr, 2001, false, "100", "OK|No", "caut.png", 0},
        {7, 9, nullptr, nullptr, 2001, true, "100", "OK|No", "caut.png", 0},   // out of range: as 0
        {1, 1, nullptr, nullptr, 2002, false, "110", "OK|No", "note.png", 2},
        {2, 3, nullptr, nullptr, 2003, true, "101", "Yes|No", "stop.png", 1},
        {3, 2, "Replace Everything", "Keep Both Copies", 2001, false, "111", "Replace Everything|Keep Both Copies",
         "caut.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + "/" + std::to_string(c.icon));
        std::string visible, captions, icon;
        user.Start({[&](WindowRef w) {
            // One digit for each button, in id order: "101" means the first and the No button are
            // visible and Cancel is hidden.
            for (SInt32 id : {2001, 2002, 2003})
                visible += HIViewIsVisible(U::Find(w, id)) ? "1" : "0";
            // Captions are read from hidden buttons as well, which is why sets without a No button
            // still list "No".
            captions = U::Title(w, 2001) + "|" + U::Title(w, 2003);
            icon = HIToolboxControlIconPath(U::Find(w, 2004));
            if (c.tick)
                U::Click(w, 2007);
            U::Click(w, c.press);
        }});
        CheckMsgboxModel model(nullptr);
        EXPECT_EQ(model.Run(c.buttons, c.icon, "ignored", "Title", "Full", nullptr, nullptr, c.yes, c.no), c.result);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(captions, c.captions);
        // The expected file names are all 8 characters long, so the last 8 of the path are
        // compared and the folder before them is left open.
        EXPECT_TRUE(icon.size() > 8 && icon.substr(icon.size() - 8) == c.iconFile) << icon;
        // The tick is reported through the model and does not affect the answer.
        EXPECT_EQ(model.checkBoxState, c.tick);
    }
}

// Texts: a missing main text takes the title, a missing detail the full
// text; long labels widen their buttons, the first one to the left.
TEST_F(LibraryDialogsTest, TheMessageBoxLaysOutItsTextsAndLongLabels)
{
    struct Geometry {
        std::string main, detail;
        int okLeft, okRight, okWidth, noWidth, cancelLeft, okTop, windowHeight;
        SInt16 mainFace, detailFont;
    };
    // Has to run inside the script, since the controls and the window exist only while the dialog
    // is open.
    const auto Measure = [](WindowRef w) {
        Geometry g;
        g.main = U::Text(w, 2005);
        g.detail = U::Text(w, 2006);
        HIRect ok{}, no{}, cancel{};
        HIViewGetFrame(U::Find(w, 2001), &ok);
        HIViewGetFrame(U::Find(w, 2003), &no);
        HIViewGetFrame(U::Find(w, 2002), &cancel);
        g.okLeft = int(ok.origin.x);
        g.okRight = int(ok.origin.x + ok.size.width);
        g.okWidth = int(ok.size.width);
        g.noWidth = int(no.size.width);
        g.cancelLeft = int(cancel.origin.x);
        g.okTop = int(ok.origin.y);
        Rect bounds{};
        GetWindowBounds(w, kWindowContentRgn, &bounds);
        g.windowHeight = bounds.bottom - bounds.top;
        g.mainFace = HIToolboxControlFace(U::Find(w, 2005));
        ControlFontStyleRec detailStyle{};
        GetControlData(U::Find(w, 2006), 0, kControlFontStyleTag, sizeof detailStyle, &detailStyle, nullptr);
        // The font field means something only when its flag is set; without the flag 0 is recorded
        // and the check fails.
        g.detailFont = (detailStyle.flags & kControlUseFontMask) ? detailStyle.font : SInt16(0);
        return g;
    };
    Geometry plain, labelled;
    user.Start({[&](WindowRef w) {
        plain = Measure(w);
        U::Click(w, 2001);
    }});
    CheckMsgboxModel model(nullptr);
    // Main text and detail are both null, so the title and the full text must take their places.
    model.Run(3, 0, nullptr, "The title", "The full text", nullptr, nullptr, nullptr, nullptr);
    user.Start({[&](WindowRef w) {
        labelled = Measure(w);
        U::Click(w, 2001);
    }});
    // Far too long for one line, so the main text has to grow and push down everything below it.
    // The full text is null as well this time, which leaves the detail empty.
    const std::string longMain(400, 'm');
    model.Run(3, 0, nullptr, "T", nullptr, longMain.c_str(), nullptr, "Replace Everything Now", "Keep Both");

    EXPECT_EQ(plain.main, "The title");
    EXPECT_EQ(plain.detail, "The full text");
    EXPECT_EQ(labelled.detail, "");
    EXPECT_EQ(plain.mainFace & 1, 1);  // bold
    EXPECT_EQ(plain.detailFont, kControlFontSmallSystemFont);  // style 8
    // The NIB's widths with the default labels; longer ones widen.
    EXPECT_EQ(plain.okWidth, 80);
    EXPECT_EQ(plain.noWidth, 90);
    // The first button widens to the left with its right edge fixed, and Cancel moves by the same
    // distance, so the gap between them is kept.
    EXPECT_GT(labelled.okWidth, 80);
    EXPECT_EQ(labelled.okRight, plain.okRight);  // the right edge stays
    EXPECT_EQ(labelled.cancelLeft - plain.cancelLeft, labelled.okLeft - plain.okLeft);
    // The buttons and the window's bottom move down by the same total.
    EXPECT_GT(labelled.okTop, plain.okTop);
    EXPECT_EQ(labelled.windowHeight - plain.windowHeight, labelled.okTop - plain.okTop);
    // The plain box obeys the same rule: from a height of 156 and a button top of 120, window and
    // button must have moved by equal amounts.
    EXPECT_EQ(plain.windowHeight - 156, plain.okTop - 120);
}

TEST(MessageBoxLayout, GrowsTheMainTextBySeventhsAndMovesTheRestBelowIt)
{
    // The fitted height grows by a sixth, rounded down. The shift is that gain plus the main
    // growth, and the total adds the detail growth. For 14, 30, -2: 30 * 7 / 6 = 35, the shift is
    // 5 + 14 = 19, and the total stays 19 because -2 counts as 0.
    struct Case {
        int mainGrowth, fitted, detailGrowth;
        int mainHeight, shift, total;
    };
    // By hand: h * 7 / 6 in integers, negative growths count as 0.
    const Case cases[] = {
        {-3, 16, 5, 18, 2, 7},
        {14, 30, -2, 35, 19, 19},
        {0, 17, 0, 19, 2, 2},
        {6, 5, 1, 5, 6, 7},
    };
    for (const Case& c : cases) {
        const auto l = DialogCheckMsgbox::ComputeLayout(c.mainGrowth, c.fitted, c.detailGrowth);
        EXPECT_EQ(l.mainHeight, c.mainHeight);
        EXPECT_EQ(l.shift, c.shift);
        EXPECT_EQ(l.total, c.total);
    }
}

TEST_F(LibraryDialogsTest, TheAboutBoxShowsTheBuildAndOpensTheHomePageTwiceWhileStayingOpen)
{
    const std::string bin = folder.File("bin");
    const std::string record = folder.File("opened.txt");
    TempHome::Write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
    // Without the execute bit the search along PATH would pass over the script.
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The script's folder comes first so that it is found before an installed xdg-open.
    home.Set("PATH", bin + ":/usr/bin:/bin");

    // The project's version with the missing parts as 0.
    std::string version = CORVANE_PROJECT_VERSION;
    // Appends until there are two dots: "4" and "4.0" both become "4.0.0", and "4.0.1" stays as it
    // is.
    for (size_t dots = std::count(version.begin(), version.end(), '.'); dots < 2; ++dots)
        version += ".0";

    for (const bool optional : {false, true}) {
        std::vector<std::string> seen;
        // Each click has a step of its own, so the first is handled before the second is sent. The
        // third step reads the window after both, which is what proves that it stayed open.
        user.Start({
            [&](WindowRef w) { U::Click(w, 10050); },
            [&](WindowRef w) { U::Click(w, 10050); },
            [&](WindowRef w) {
                seen = {U::WindowTitle(w), U::Text(w, 10020), U::Text(w, 10021), U::Text(w, 10033),
                        U::Text(w, 10035), HIViewIsVisible(U::Find(w, 10040)) ? "shown" : "hidden",
                        IsWindowVisible(w) ? "open" : "closed"};
                U::Click(w, 10001);
            },
        });
        DialogAbout about(nullptr);
        EXPECT_TRUE(about.Show(optional));
        // Fatal, because the lines below index the list, which is still empty if the script did
        // not reach its third step.
        ASSERT_EQ(seen.size(), 7u);
        EXPECT_EQ(seen[0], "About Corvane");
        EXPECT_EQ(seen[1], "Corvane");
        EXPECT_EQ(seen[2], "Copyright " + std::string(DialogAbout::CopyrightYears()) +
                               " Kytmark Systems. All rights reserved.");
        EXPECT_EQ(seen[3], version);
        // The form of the __DATE__ macro, in which a day below 10 is padded with a space, as in
        // "Mar  5 2024".
        EXPECT_TRUE(std::regex_match(seen[4], std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] "
                                                         "20[0-9][0-9]")))
            << seen[4];
        EXPECT_EQ(seen[5], optional ? "shown" : "hidden");
        EXPECT_EQ(seen[6], "open");
    }
    const std::string page = std::string(DialogAbout::HomePage()) + "\n";
    // Two clicks in each of two rounds make four lines. The file is read without waiting, so the
    // opener must have finished writing by now.
    EXPECT_EQ(ReadFile(record), page + page + page + page);
}

TEST_F(LibraryDialogsTest, EditInfoWritesNothingForAnUnchangedOkAndOnlyTheChangedComment)
{
    // Plants known texts and an old modification date, so that any write which stamps the date can
    // be seen.
    Sql("UPDATE Preset SET auteur='Ann', copyright='(c) Ann', commentaire='warm', "
        "date_modification='2020-01-02T03:04:05Z' WHERE id_preset=" + std::to_string(soft->item));
    const std::string modified = "SELECT date_modification FROM Preset WHERE id_preset=" + std::to_string(soft->item);
    {
        // Each run has a counter in a block of its own, so the statements of one dialog are not
        // counted for the next.
        StatementCounter counter(db->Handle());
        const Shown shown = EditInfo(soft, 9040);
        EXPECT_EQ(Updates(counter), 0);
        EXPECT_EQ(shown.author + "|" + shown.copyright + "|" + shown.comment, "Ann|(c) Ann|warm");
        EXPECT_EQ(shown.title, "Info for \"Soft\"");
        EXPECT_EQ(shown.caption, "Default preset");
    }
    // The old date is still there: an unchanged OK must not make the preset look edited.
    EXPECT_EQ(Sqlite3Shell(lib, modified).out, "2020-01-02T03:04:05Z\n");
    {
        StatementCounter counter(db->Handle());
        EditInfo(soft, 9041, "cold");  // Cancel
        EXPECT_EQ(Updates(counter), 0);
    }
    {
        StatementCounter counter(db->Handle());
        EditInfo(soft, 9040, "cold");
        // A single UPDATE has to do for the new comment, and the modification date checked below
        // changes with it.
        EXPECT_EQ(Updates(counter), 1);
    }
    // The author was not edited and must survive the write of the comment.
    EXPECT_EQ(Sqlite3Shell(lib, "SELECT auteur, commentaire FROM Preset WHERE id_preset=" +
                                    std::to_string(soft->item)).out,
              "Ann|cold\n");
    EXPECT_NE(Sqlite3Shell(lib, modified).out, "2020-01-02T03:04:05Z\n");
    EXPECT_TRUE(alerts.Shown().empty());
}

TEST_F(LibraryDialogsTest, EditInfoMakesAPresetTheDefaultOfItsInstrumentAndClearsIt)
{
    const std::string query = "SELECT id_preset_defaut FROM Patch WHERE id_patch=" + std::to_string(bass->item);
    // Another preset is the default at first, so the tick has to replace a default and not merely
    // fill an empty one.
    Sql("UPDATE Patch SET id_preset_defaut=" + std::to_string(hard->item) + " WHERE id_patch=" +
        std::to_string(bass->item));
    // The value is recorded before the click, hence 0 although this run ticks the box.
    EXPECT_EQ(EditInfo(soft, 9040, nullptr, 1).boxValue, 0);
    EXPECT_EQ(Sqlite3Shell(lib, query).out, std::to_string(soft->item) + "\n");
    // Opened again, the box must show the stored default; clearing it writes 0, which stands for
    // no default, and does not bring back the earlier preset.
    const Shown shown = EditInfo(soft, 9040, nullptr, 0);
    EXPECT_TRUE(shown.boxEnabled);
    EXPECT_EQ(shown.boxValue, 1);
    EXPECT_EQ(Sqlite3Shell(lib, query).out, "0\n");
}

TEST_F(LibraryDialogsTest, EditInfoOffersTheDefaultOnlyWhereItMeansSomething)
{
    struct Case {
        const char* what;
        NodeRef node;
        bool performances;
        bool enabled;
        const char* caption;
    };
    // A preset needs an instrument around it to be the default of. An instrument can be the
    // default only while performances are off, and a sub-patch cannot be one.
    const Case cases[] = {
        {"a preset inside an instrument", soft, true, true, "Default preset"},
        {"a preset outside any instrument", far, true, false, "Default preset"},
        {"an instrument, performances in use", bass, true, false, "Default instrument"},
        {"an instrument, no performances", bass, false, true, "Default instrument"},
        {"a sub-patch", sub, true, false, "Default "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        product_->performances = c.performances;
        // Reset in each round, so a default stored by one case cannot satisfy the check of
        // another. It comes before the digest, which then covers only what the dialog does.
        PlxRegistry::SetDefaultInstrument(0);
        const std::string before = Sha();
        const Shown shown = EditInfo(c.node, 9040, nullptr, 1);  // tick when it can be ticked
        EXPECT_EQ(shown.boxEnabled, c.enabled);
        EXPECT_EQ(shown.caption, c.caption);
        const bool instrument = c.node->type == PlxDbTree::Instrument;
        // Only the enabled instrument reaches the registry. A preset's default is kept in its
        // instrument's row, so the registry stays at 0 for it.
        EXPECT_EQ(DefaultInstrument(), instrument && c.enabled ? c.node->item : 0);
        // Limited to disabled boxes, since an enabled preset does change the library. Here the
        // click on the box must have no effect, and OK must write nothing.
        if (!c.enabled) {
            EXPECT_EQ(Sha(), before);
        }
    }
}

// The stored UTC text shown as the local time of the user's zone, under
// zones on both sides of UTC (by hand: Tokyo is UTC+9; New York keeps
// standard time, UTC-5, until 10 March 2024), in the C locale's words.
TEST_F(LibraryDialogsTest, EditInfoShowsTheStoredDatesInTheUsersZone)
{
    Sql("UPDATE Patch SET date_creation='2024-03-05T02:00:00Z', date_modification=NULL WHERE id_patch=" +
        std::to_string(bass->item));
    home.Set("LC_ALL", "C");
    // The New York row goes back past midnight, so the day has to change along with the hour:
    // 02:00 on the 5th less 5 hours is 21:00 on the 4th.
    for (const auto& [zone, expected] : {std::pair{"Asia/Tokyo", "5 March 2024 11:00:00"},
                                         std::pair{"America/New_York", "4 March 2024 21:00:00"}}) {
        SCOPED_TRACE(zone);
        // Set before the dialog opens, because the dates are converted when it fills its fields;
        // it lasts until the end of the round.
        ScopedTimeZone tz(zone);
        // Closed with Cancel, so the unset modification date is still unset in the second round.
        const Shown shown = EditInfo(bass, 9041);
        EXPECT_EQ(shown.created, expected);
        EXPECT_EQ(shown.modified, "");  // unset
    }
}

}  // namespace
