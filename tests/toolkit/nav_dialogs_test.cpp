// The open, save, choose-folder and save-changes dialogs driven by a
// scripted responder in place of the dialog window: it looks at what each
// dialog shows, works its pop-up and file list through the program's
// callbacks, and answers as a user would.
#include "framework/kyt_file_utils.h"
#include "tests/support/nav_responder.h"
#include "toolkit/kyt_nav_dialogs.h"
#include "views_support.h"

#include <algorithm>
#include <functional>

namespace {

using Responder = NavResponder;

// The items of a folder the dialog's file list shows, sorted.
std::vector<std::string> Listed(NavDialogRef d, const std::string& folder)
{
    std::vector<std::string> shown;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (NavDialogFilterItem(d, e.path().string()))
            shown.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. The sort compares bytes, so upper-case names come
    // before lower-case ones in the expected lists.
    std::sort(shown.begin(), shown.end());
    return shown;
}

std::string SaveName(NavDialogRef d)
{
    std::string name;
    NavDialogGetSaveFileName(d, &name);
    return name;
}

// Runs each dialog against a folder of mixed items. A test assigns responder.respond before
// opening a dialog; the callback plays the user, and responder.seen afterwards tells what the
// latest dialog was given.
class NavDialogsTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        wav.Set("WAV Audio File (16 bits)", "", ".wav");
        aiff.Set("AIFF Audio File (16 bits)", "", ".aiff");
        folder = home.root + "/takes";
        int status = -1;
        // The items probe the filter's edges: extensions in mixed case, a folder that looks like a
        // MIDI file, and a hidden file whose extension would match.
        TempHome::Run("mkdir -p '" + folder + "/Sub.MID' '" + folder + "/sub' && cd '" + folder +
                          "' && touch a.mid B.MID c.Mid d.txt e.wav F.AIFF .hidden.mid",
                      &status);
        // A fatal failure in SetUp keeps the test body from running on an incomplete folder.
        ASSERT_EQ(status, 0);
    }
    Responder responder;
    KytFileFilter wav, aiff;
    std::string folder;
};

// Flags that both the open and the save dialog must set. The checks mask the seen flags with these
// and kOff together and compare with the expected ones, so a flag from kOff that is set fails the
// test too.
constexpr NavDialogOptionFlags kCommon =
    kNavDontAutoTranslate | kNavDontAddTranslateItems | kNavSupportPackages | 0x08;
constexpr NavDialogOptionFlags kOff = kNavAllowPreviews | kNavAllowStationery | kNavAllowOpenPackages;

}  // namespace

TEST_F(NavDialogsTest, SaveProposesASafeNameAndThePopUpSwapsItsExtension)
{
    const KytFileFilter filters[] = {wav, aiff};
    struct Case {
        const char* name;
        const char* proposed;
    };
    // The name is cleaned first and the current filter's extension added after: a slash becomes a
    // dash, a tab becomes a space, and the other control characters used here vanish. A name left
    // empty turns into "untitled".
    for (const Case& c : {Case{"Take 1", "Take 1.wav"}, Case{"", "untitled.wav"}, Case{"a/b", "a-b.wav"},
                          Case{"\x01\x02", "untitled.wav"}, Case{"\tx", " x.wav"}}) {
        responder.respond = [&](NavDialogRef d) {
            EXPECT_EQ(SaveName(d), c.proposed);
            NavDialogSetAnswer(d, kNavUserActionCancel, {});
            return noErr;
        };
        // A cancelled dialog must leave the caller's path untouched, which the preset value makes
        // visible.
        std::string path = "kept";
        int index = 0;
        EXPECT_FALSE(show_save_file_dialog(window.get(), path, c.name, "Record", filters, 2, &index, nullptr, 2, nullptr));
        EXPECT_EQ(path, "kept");
    }
    EXPECT_EQ(responder.seen.kind, kNavKindPutFile);
    // Multiple files and the hidden popup are in the mask but not in the expected value, so both
    // must be off when two filters are given.
    EXPECT_EQ(responder.seen.flags & (kCommon | kOff | kNavAllowMultipleFiles | kNavNoTypePopup | kNavPreserveSaveFileExtension),
              kCommon | kNavPreserveSaveFileExtension);
    EXPECT_EQ(responder.seen.preferenceKey, FourCC("KYT2"));
    EXPECT_EQ(responder.seen.modality, kWindowModalityAppModal);
    EXPECT_EQ(responder.seen.clientName, "Corvane");
    EXPECT_EQ(responder.seen.windowTitle, "Record");
    EXPECT_EQ(responder.seen.popup, (std::vector<std::string>{wav.description, aiff.description}));
    EXPECT_EQ(responder.seen.fileType, FourCC("WAVE"));
    EXPECT_EQ(responder.seen.fileCreator, FourCC("****"));

    // The user switches to AIFF: the typed part stays, the extension follows.
    responder.respond = [&](NavDialogRef d) {
        // Entry 1 is the second filter, as the save popup has no extra entries in front. The
        // callback has renamed the file by the time this returns, so the name can be read at once.
        NavDialogSendEvent(d, kNavCBPopupMenuSelect, 1);
        EXPECT_EQ(SaveName(d), "Take 1.aiff");
        // The save answer gives the folder and the file name separately; the dialog function joins
        // them with a slash into the path checked below.
        NavDialogSetAnswer(d, kNavUserActionSaveAs, {folder}, SaveName(d));
        return noErr;
    };
    std::string path;
    int index = 0;
    NavReplyRecord* reply = nullptr;
    ASSERT_TRUE(show_save_file_dialog(window.get(), path, "Take 1", "Record", filters, 2, &index, nullptr, 2, &reply));
    EXPECT_EQ(path, folder + "/Take 1.aiff");
    EXPECT_EQ(index, 1);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->validRecord);
    // The reply was handed out through the last argument, and the caller has to complete it, which
    // also frees it.
    KytCompleteSaveReply(reply);

    // One filter: no pop-up; a failing dialog answers false.
    responder.respond = [&](NavDialogRef) { return OSStatus(-108); };
    // The save above left the index at 1, which would be out of range for the single filter passed
    // next.
    index = 0;
    EXPECT_FALSE(show_save_file_dialog(window.get(), path, "x", "Record", filters, 1, &index, nullptr, 0, &reply));
    EXPECT_TRUE(responder.seen.flags & kNavNoTypePopup);
    EXPECT_TRUE(responder.seen.popup.empty());
}

TEST_F(NavDialogsTest, OpenListsFoldersAndMatchingFilesOnly)
{
    KytFileFilter midi;
    midi.Set("MIDI File", "", ".mid");
    const std::vector<std::string> chosen{folder + "/a.mid", folder + "/B.MID", folder + "/c.Mid"};
    responder.respond = [&](NavDialogRef d) {
        EXPECT_EQ(NavDialogRequestedLocation(d), folder);
        // Both folders are listed, though only one has the extension, and the three MIDI files
        // match in any case. The text, WAV, AIFF and hidden files are left out.
        EXPECT_EQ(Listed(d, folder), (std::vector<std::string>{"B.MID", "Sub.MID", "a.mid", "c.Mid", "sub"}));
        NavDialogSetAnswer(d, kNavUserActionOpen, chosen);
        return noErr;
    };
    // Chosen paths are appended to the caller's vector, so the existing entry must survive in
    // front.
    std::vector<std::string> paths{"earlier"};
    int index = 0;
    ASSERT_TRUE(show_open_file_dialog(window.get(), paths, "Open", &midi, 1, &index, folder.c_str(), 1, false, false));
    EXPECT_EQ(paths, (std::vector<std::string>{"earlier", chosen[0]}));  // only the first without allow-multiple
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(responder.seen.flags & kNavNoTypePopup);
    EXPECT_TRUE(responder.seen.popup.empty());
    EXPECT_EQ(responder.seen.flags & (kCommon | kOff | kNavAllowMultipleFiles | kNavPreserveSaveFileExtension),
              kCommon | kNavPreserveSaveFileExtension);
    EXPECT_EQ(responder.seen.preferenceKey, FourCC("KYT1"));
    EXPECT_TRUE(window->IsTrackingCancelled());

    window->ClearCancelTracking();
    paths.clear();
    ASSERT_TRUE(show_open_file_dialog(window.get(), paths, "Open", &midi, 1, &index, folder.c_str(), 1, true, false));
    EXPECT_EQ(paths, chosen);
    EXPECT_TRUE(responder.seen.flags & kNavAllowMultipleFiles);
}

TEST_F(NavDialogsTest, AllTypesStartsOnAllReadableDocumentsAndAnswersMinusOne)
{
    const KytFileFilter filters[] = {wav, aiff};
    responder.respond = [&](NavDialogRef d) {
        // All-types is on, so the caller's index of 1 does not narrow the list: files of both
        // filters show from the start.
        EXPECT_EQ(Listed(d, folder), (std::vector<std::string>{"F.AIFF", "Sub.MID", "e.wav", "sub"}));
        // Entry 0 is all documents and entry 1 the separator, so the filters start at 2 and AIFF
        // is 3.
        NavDialogSendEvent(d, kNavCBPopupMenuSelect, 3);  // AIFF
        EXPECT_EQ(Listed(d, folder), (std::vector<std::string>{"F.AIFF", "Sub.MID", "sub"}));
        NavDialogSendEvent(d, kNavCBPopupMenuSelect, 0);  // back to all of them
        // Two changes of the filter, to AIFF and back, make two redraws.
        EXPECT_EQ(NavDialogRedrawCount(d), 2);
        NavDialogSetAnswer(d, kNavUserActionOpen, {folder + "/e.wav"});
        return noErr;
    };
    std::vector<std::string> paths;
    int index = 1;
    ASSERT_TRUE(show_open_file_dialog(nullptr, paths, "Import", filters, 2, &index, folder.c_str(), 0, false, true));
    // The -1 stands for all readable documents. It overwrites the 1 passed in, so a caller must be
    // ready for an index that is not a valid array position.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(paths, std::vector<std::string>{folder + "/e.wav"});
    EXPECT_EQ(responder.seen.popup, (std::vector<std::string>{"All Readable Documents", "-", wav.description,
                                                               aiff.description}));
    EXPECT_FALSE(responder.seen.flags & kNavNoTypePopup);

    // Without all-types the pop-up starts on the caller's filter.
    responder.respond = [&](NavDialogRef d) {
        // With no extra entries in front, the entry number equals the caller's index.
        EXPECT_EQ(NavDialogSelectedPopupEntry(d), 1);
        NavDialogSetAnswer(d, kNavUserActionCancel, {});
        return noErr;
    };
    index = 1;
    EXPECT_FALSE(show_open_file_dialog(nullptr, paths, "Import", filters, 2, &index, nullptr, 0, false, false));
    EXPECT_EQ(index, 1);
}

TEST_F(NavDialogsTest, ChooseFolderWantsExactlyOneFolder)
{
    struct Case {
        NavUserAction action;
        std::vector<std::string> items;
        bool chosen;
    };
    const std::string sub = folder + "/sub";
    // Confirming with two folders counts as no choice, just like cancelling.
    for (const Case& c : {Case{kNavUserActionChoose, {sub}, true}, Case{kNavUserActionChoose, {sub, folder}, false},
                          Case{kNavUserActionCancel, {}, false}}) {
        responder.respond = [&](NavDialogRef d) {
            EXPECT_EQ(NavDialogRequestedLocation(d), folder);
            NavDialogSetAnswer(d, c.action, c.items);
            return noErr;
        };
        // Cleared for each case, or the check below could pass on what the previous case left
        // behind.
        window->ClearCancelTracking();
        std::string path = "kept";
        EXPECT_EQ(show_choose_folder_dialog(window.get(), path, "Choose Sound File Folder", folder.c_str(), 6), c.chosen);
        EXPECT_EQ(path, c.chosen ? sub + "/" : "kept");  // a folder's path ends in its '/'
        EXPECT_TRUE(window->IsTrackingCancelled());
        EXPECT_EQ(responder.seen.kind, kNavKindChooseFolder);
        // The key ends in the number passed as the last argument, 6 here, matching KYT1 and KYT2
        // for the open and save dialogs above.
        EXPECT_EQ(responder.seen.preferenceKey, FourCC("KYT6"));
        EXPECT_EQ(responder.seen.windowTitle, "Choose Sound File Folder");
    }
}

TEST_F(NavDialogsTest, AskSaveChangesAsksAboutTheKindInLowerCase)
{
    struct Case {
        NavUserAction action;
        OSStatus status;
        int answer;
    };
    // Answers are 1 for save, 2 for don't save and 3 for cancel. In the last case the dialog's
    // error status outweighs the recorded Save action, and the result is 2.
    for (const Case& c : {Case{kNavUserActionSaveChanges, noErr, 1}, Case{kNavUserActionDontSaveChanges, noErr, 2},
                          Case{kNavUserActionCancel, noErr, 3}, Case{kNavUserActionSaveChanges, -108, 2}}) {
        responder.respond = [&](NavDialogRef d) {
            NavDialogSetAnswer(d, c.action, {});
            return c.status;
        };
        window->ClearCancelTracking();
        EXPECT_EQ(ask_save_changes(window.get(), "Live \"Set\"", "Performance"), c.answer);
        // Only the kind is put in lower case. The document's name goes in as given, its own quotes
        // unescaped inside the surrounding ones.
        EXPECT_EQ(responder.seen.message, "Do you want to save the changes you made to the performance \"Live \"Set\"\"?");
        EXPECT_EQ(responder.seen.saveFileName, "Live \"Set\"");
        EXPECT_EQ(responder.seen.preferenceKey, FourCC("KYT5"));
        EXPECT_EQ(responder.seen.windowTitle, "Corvane");
        EXPECT_EQ(responder.seen.saveChangesAction, kNavSaveChangesClosingDocument);
        EXPECT_TRUE(window->IsTrackingCancelled());
    }
    // Without a dialog window every dialog is cancelled.
    SetNavDialogService(nullptr);
    // With no service set, the result is the same as a user's cancel: 3 here and false from the
    // open dialog, which also takes null for its window, filters, index and folder.
    EXPECT_EQ(ask_save_changes(nullptr, "x", "Instrument"), 3);
    std::vector<std::string> paths;
    EXPECT_FALSE(show_open_file_dialog(nullptr, paths, "Open", nullptr, 0, nullptr, nullptr, 0, false, false));
    // Puts the fixture's responder back in place of the null service set above.
    SetNavDialogService(&responder);
}
