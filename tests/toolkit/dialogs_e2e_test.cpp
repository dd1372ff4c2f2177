// Dialogs end to end: corv-ui-demo's "dialogs" session against its log and
// picture goldens (looked at before they became goldens), and the list view's
// sort order against Python's natural-sort key, computed apart from the code.
#include "toolkit/kyt_carbon_list_view.h"
#include "views_support.h"

#include <sstream>

namespace {

std::string Candidate(const std::string& name)
{
    // Results go beside the binary directory and remain after the run, so a picture that differs
    // can be looked at.
    const std::string dir = std::string(CORVANE_BIN_DIR) + "/../test-output/" + name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::string Compare(const std::string& candidate, const std::string& golden)
{
    // The AE metric counts the pixels that differ by more than the 2% fuzz. The tool prints that
    // count on its error stream, hence the redirect, and "null:" drops the difference image.
    // Callers compare with the text "0", so an error message fails as well.
    return TempHome::Run("compare -metric AE -fuzz 2% '" + candidate + "' '" + golden + "' null: 2>&1");
}

}  // namespace

TEST(DialogsDemo, TheDialogsSessionEqualsItsGoldens)
{
    const std::string dir = Candidate("demo_dialogs");
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    int status = -1;
    // The demo runs inside the candidate directory, so the relative log name resolves there, and
    // its settings are kept there too.
    const std::string out = TempHome::Run("cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' '" +
                                              std::string(CORVANE_BIN_DIR) + "/corv-ui-demo' --fixture dialogs --script '" +
                                              fixtures + "demo_dialogs.script' --log demo_dialogs.log 2>&1",
                                          &status);
    // Stops on a failed run, because the files compared next might be missing or left from an
    // earlier one.
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(TempHome::Read(dir + "/demo_dialogs.log"), TempHome::Read(fixtures + "demo_dialogs.log"));
    for (const char* shot : {"demo_dialogs.png", "demo_about.png", "demo_alert.png", "demo_ask.png"})
        EXPECT_EQ(Compare(dir + "/" + shot, fixtures + shot), "0") << shot;
}

TEST(DialogsDemo, TheFileDialogsSessionEqualsItsGoldens)
{
    const std::string dir = Candidate("demo_filedlg");
    std::filesystem::remove_all(dir);  // no preferences or files of an earlier run
    std::filesystem::create_directories(dir);
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    int status = -1;
    // HOME is redirected along with the settings directory, so the user's real home does not
    // affect what the file dialogs show.
    const std::string out = TempHome::Run("cd '" + dir + "' && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "' '" +
                                              std::string(CORVANE_BIN_DIR) + "/corv-ui-demo' --fixture filedlg --script '" +
                                              fixtures + "demo_filedlg.script' --log demo_filedlg.log 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(TempHome::Read(dir + "/demo_filedlg.log"), TempHome::Read(fixtures + "demo_filedlg.log"));
    for (const char* shot : {"demo_filedlg.png", "demo_filedlg_open.png", "demo_filedlg_save.png",
                             "demo_filedlg_folder.png", "demo_filedlg_ask.png"})
        EXPECT_EQ(Compare(dir + "/" + shot, fixtures + shot), "0") << shot;
}

class ListSortTest : public ViewsTest {};

TEST_F(ListSortTest, AscendingOrderIsPythonsNaturalSortKeyOrder)
{
    // No text contains a space, since the Python side splits its input on white space. The list
    // mixes case, leading digits, numbers of different lengths and a leading zero.
    const std::vector<std::string> texts{"10", "9", "Ab", "ab3", "AB20", "x", "b", "a1b2", "a1b10", "100", "Zeta7", "zeta07x"};
    FSRef bundle;
    ASSERT_TRUE(KytFindSharedBundle(&bundle));
    KytCarbonDialog dialog;
    dialog.LoadFromNib(bundle, CFSTR("KYT Common Dialogs"), CFSTR("1000 Rename"));
    ControlRef root = nullptr, browser = nullptr;
    GetRootControl(dialog.GetWindow(), &root);
    const Rect bounds{0, 0, 200, 300};
    ASSERT_EQ(CreateDataBrowserControl(dialog.GetWindow(), &bounds, kDataBrowserListView, &browser), noErr);
    // The list view below receives only the dialog and the number 1020, so the control must carry
    // that id and be in the window before it is made.
    const ControlID id{FourCC("KYTc"), 1020};
    SetControlID(browser, &id);
    DataBrowserListViewColumnDesc column{};
    column.propertyDesc.propertyID = FourCC("name");
    AddDataBrowserListViewColumn(browser, &column, 0);
    HIViewAddSubview(root, browser);
    // Gives up the test's own reference; the parent view keeps the control alive for the calls
    // below.
    CFRelease(browser);
    KytCarbonListView list(&dialog, 1020);
    ASSERT_EQ(list.Setup(1, FourCC("name")), noErr);
    // Row ids start at 1 because a data browser reserves 0 for "no item"; texts[row - 1] undoes
    // the shift.
    for (size_t i = 0; i < texts.size(); ++i)
        list.AddItem(DataBrowserItemID(i + 1), texts[i].c_str());
    list.SetSortColumn(FourCC("name"), true);
    std::string got;
    for (DataBrowserItemID row : HIToolboxDataBrowserRows(browser))
        got += texts[row - 1] + "\n";

    std::string input;
    for (const std::string& t : texts)
        input += t + "\n";
    TempHome::Write(home.root + "/texts.txt", input);
    int status = -1;
    // The key lowers the text and splits it at digit runs, which the capturing group keeps:
    // "zeta07x" becomes "zeta", 7, "x" and sorts after "Zeta7", which ends in an empty string. A
    // text that starts with digits gets an empty string in front, so strings and numbers never
    // meet in a comparison. chr(10) stands for the newline because a \n in the C++ literal would
    // break the Python line.
    const std::string expected = TempHome::Run(
        "/usr/bin/python3 -c 'import re,sys\n"
        "key=lambda s:[int(p) if p.isdigit() else p for p in re.split(r\"(\\d+)\", s.lower())]\n"
        "print(\"\".join(t+chr(10) for t in sorted(sys.stdin.read().split(), key=key)), end=\"\")' < '" +
            home.root + "/texts.txt'",
        &status);
    ASSERT_EQ(status, 0) << expected;
    EXPECT_EQ(got, expected);
    // A fixed anchor apart from Python: numbers sort by value, 9 before 10 before 100, and come
    // ahead of the letters.
    EXPECT_EQ(got.substr(0, 8), "9\n10\n100");
}
