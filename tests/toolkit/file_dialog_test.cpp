/*
 * Calls the file dialogs' filter callback and their open and save event callbacks directly,
 * against a fake dialog that records the controls sent to it. The fixture holds one dialog state,
 * handed to each callback as its user data: a test sets the current filter, fires an event, then
 * reads the outcome from that state, the recorded controls or the save name. The fake dialog has
 * to exist before the callback record is filled, because the record carries its reference. Two
 * tests without the fixture cover setting and clearing a filter's texts and releasing a save
 * reply.
 */
#include "toolkit/kyt_file_dialog.h"

#include "framework/kyt_file_utils.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Filters ".wav" and ".aif" over a folder of sample items.
class FileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // This is a global, so TearDown sets it back to 0. The save callback treats a menu entry
        // differently depending on whether the entry's creator equals this code.
        KytCreatorCode = FourCC("Cvn4");
        wav.Set("WAV Audio File (16 bits)", "", ".wav");
        aif.Set("AIFF Audio File (16 bits)", nullptr, ".aif");
        // The state points at the fixture's own filters, so index 0 means .wav and index 1 means
        // .aif wherever this state is used.
        state.filters = {&wav, &aif};
        for (const char* f : {"a.WAV", "b.aif", "c.mp3", ".hidden.wav", "noext"})
            TempHome::Write(home.root + "/" + f, "x");
        // A folder named like a sound file. It has to show under the .aif filter too, which proves
        // that folders pass whatever their extension.
        std::filesystem::create_directories(home.root + "/folder.wav");
        dialog = NavFakeDialogCreate();
        params = NavCBRec{0, dialog, nullptr};
    }
    void TearDown() override
    {
        NavFakeDialogDispose(dialog);
        KytCreatorCode = 0;
    }
    bool Shows(const std::string& name, NavFilterModes mode = kNavFilteringBrowserList)
    {
        AEDesc item;
        AECreateFileURLDesc(home.root + "/" + name, &item);
        return KytNavFilterProc(&item, nullptr, &state, mode);
    }
    // Fires a popup selection as the dialog would. The item lives only in this call, so the
    // record's pointer to it is cleared again before returning.
    void Choose(NavEventProcPtr proc, OSType creator, OSType type)
    {
        NavMenuItemSpec item{0, creator, type, "entry"};
        params.menuItem = &item;
        proc(kNavCBPopupMenuSelect, &params, &state);
        params.menuItem = nullptr;
    }

    TempHome home;
    KytFileFilter wav, aif;
    KytFileDialogState state;
    NavDialogRef dialog = nullptr;
    NavCBRec params{};
};

}  // namespace

TEST_F(FileDialog, FilterShowsMatchingFilesFoldersAndNoHiddenItems)
{
    // A current index of -1 accepts a match with either filter, while 0 or 1 accepts that filter
    // alone. "a.WAV" against ".wav" shows that case is ignored.
    const struct {
        int current;
        const char* name;
        bool shown;
    } cases[] = {
        {-1, "a.WAV", true},   {-1, "b.aif", true},  {-1, "c.mp3", false},      {-1, "noext", false},
        {-1, ".hidden.wav", false}, {-1, "folder.wav", true},
        {0, "a.WAV", true},    {0, "b.aif", false},  {1, "b.aif", true},       {1, "a.WAV", false},
        {1, "folder.wav", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + c.name);
        state.current = c.current;
        EXPECT_EQ(Shows(c.name), c.shown);
    }
    state.current = 0;
    EXPECT_TRUE(Shows("c.mp3", kNavFilteringShortCutVolumes));  // other lists are not filtered
    EXPECT_TRUE(Shows("vanished.txt"));                          // no reference: shown
    state.current = 7;                                           // a stale index shows nothing
    EXPECT_FALSE(Shows("a.WAV"));
}

TEST_F(FileDialog, OpenDialogStartsOnTheChosenFilterAndFolder)
{
    state.current = 1;
    state.initialFolder = home.root;
    KytNavOpenEventProc(kNavCBStart, &params, &state);
    const auto& controls = NavFakeDialogControls(dialog);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].selector, kNavCtlSelectCustomType);
    EXPECT_EQ(controls[0].menuItem.menuCreator, FourCC("Cvn4"));
    EXPECT_EQ(controls[0].menuItem.menuType, 1u);
    EXPECT_EQ(controls[0].menuItem.menuItemName, "AIFF Audio File (16 bits)");
    EXPECT_EQ(controls[1].selector, kNavCtlSetLocation);
    EXPECT_EQ(controls[1].location, home.root);

    // One filter, no selection; a folder that does not exist is not shown.
    NavDialogRef other = NavFakeDialogCreate();
    KytFileDialogState single;
    single.filters = {&wav};
    single.current = 0;
    // Each of the two controls is dropped for its own reason, so the list must stay empty rather
    // than hold one entry.
    single.initialFolder = home.root + "/missing";
    NavCBRec p{0, other, nullptr};
    KytNavOpenEventProc(kNavCBStart, &p, &single);
    EXPECT_TRUE(NavFakeDialogControls(other).empty());
    NavFakeDialogDispose(other);
}

TEST_F(FileDialog, OpenPopupChoosesTheFilterAndRedraws)
{
    state.allReadable = true;
    state.current = 0;
    // The steps build on each other: redraws is the running total of recorded controls. With
    // all-readable on, entries 0 and 1 are taken, so a filter's index is the entry minus 2: entry
    // 3 gives 1, and entry 9 gives 7, past the two filters.
    const struct {
        OSType entry;
        int current;
        size_t redraws;
    } steps[] = {
        {0, -1, 1},  // "All Readable Documents"
        {1, -1, 1},  // the separator changes nothing
        {3, 1, 2},   // second filter
        {3, 1, 2},   // the same again: no redraw
        {9, 1, 2},   // beyond the filters: ignored
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.entry);
        Choose(KytNavOpenEventProc, FourCC("Cvn4"), s.entry);
        EXPECT_EQ(state.current, s.current);
        EXPECT_EQ(NavFakeDialogControls(dialog).size(), s.redraws);
    }
    EXPECT_EQ(NavFakeDialogControls(dialog).back().selector, kNavCtlBrowserRedraw);
    // Without the two extra entries the entry number is the filter index itself, so entry 0 now
    // selects filter 0 instead of -1.
    state.allReadable = false;
    Choose(KytNavOpenEventProc, 0, 0);
    EXPECT_EQ(state.current, 0);
}

TEST_F(FileDialog, SavePopupReplacesTheExtensionOfTheName)
{
    state.current = 0;
    // Two dots in the name show that only the last extension is swapped and ".1" survives.
    NavDialogSetSaveFileName(dialog, "take.1.wav");
    Choose(KytNavSaveEventProc, FourCC("Cvn4"), FourCC("AIFF"));  // our entry: found by its file type
    EXPECT_EQ(state.current, 1);
    std::string name;
    NavDialogGetSaveFileName(dialog, &name);
    EXPECT_EQ(name, "take.1.aif");

    // With no extension to replace, the filter's extension is appended.
    NavDialogSetSaveFileName(dialog, "take");
    Choose(KytNavSaveEventProc, FourCC("othr"), 0);  // another creator: the entry's number
    EXPECT_EQ(state.current, 0);
    NavDialogGetSaveFileName(dialog, &name);
    EXPECT_EQ(name, "take.wav");

    // When the dialog fails, the name and the choice stay.
    NavFakeDialogFail(dialog, paramErr, 1);
    // Had the dialog not failed, entry 1 would have made this "take.aif" with index 1.
    Choose(KytNavSaveEventProc, FourCC("othr"), 1);
    EXPECT_EQ(state.current, 0);
    NavDialogGetSaveFileName(dialog, &name);
    EXPECT_EQ(name, "take.wav");
}

TEST(FileFilter, SetCopiesWhatIsGivenAndClearEmpties)
{
    KytFileFilter f;
    EXPECT_TRUE(f.Set("MIDI File", "midi", ".mid"));
    // A null argument leaves its field as it was, so only the extension changes here.
    EXPECT_TRUE(f.Set(nullptr, nullptr, ".midi"));
    EXPECT_EQ(f.description, "MIDI File");
    EXPECT_EQ(f.type, "midi");
    EXPECT_EQ(f.extension, ".midi");
    f.Clear();
    EXPECT_TRUE(f.description.empty() && f.type.empty() && f.extension.empty());
}

TEST(FileDialogReply, CompleteSaveFreesTheRecord)
{
    // The call takes ownership of the record, so the test must not delete it. Null is accepted.
    auto* reply = new NavReplyRecord{true, false, {}, "song.wav"};
    KytCompleteSaveReply(reply);  // the address sanitizer proves it is freed once
    KytCompleteSaveReply(nullptr);
}
