// The file chooser over real folders (stepping order checked against
// `sort -f`, drops, the drag-out and its restore, the open dialog through a
// scripted responder) and the drop-down list's keys and menu.
#include "toolkit/kyt_control_keys.h"
#include "toolkit/kyt_file_chooser.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_native_controls.h"
#include "sprite_controls_support.h"

#include <functional>
#include <sstream>

namespace {

KytSpriteAlphabet Font() { return SixPixelFont(); }

// The 20 is the height of the controls drawn with it: the drop-down list below is given only a
// width, 80, and comes out 80 by 20.
KytSpriteStretch Frame()
{
    KytSpriteStretch s;
    s.Init(nullptr, KytPoint(0, 0), KytSize(30, 20), 4, 4, false);
    return s;
}

// Counts the open dialogs and answers them with the next path, when one is set.
class Responder : public NavDialogService {
public:
    // Installs itself for its own lifetime and puts the former service back at the end, so a test
    // only has to declare one.
    Responder() { previous = SetNavDialogService(this); }
    ~Responder() override { SetNavDialogService(previous); }
    OSStatus Run(NavDialogRef d) override
    {
        ++runs;
        // The start event is sent before the location is read, because that event is the dialog
        // owner's chance to set the folder.
        NavDialogSendEvent(d, kNavCBStart);
        location = NavDialogRequestedLocation(d);
        if (answer.empty())
            NavDialogSetAnswer(d, kNavUserActionCancel, {});
        else
            NavDialogSetAnswer(d, kNavUserActionOpen, {answer});
        return noErr;
    }
    int runs = 0;
    std::string answer, location;
    NavDialogService* previous;
};

// A panel that records the text of each 0x8000 it hears.
class PathPanel : public Panel {
public:
    bool HandleNotification(KytNotification* n) override
    {
        // For this code the value is a pointer to the new path. It is copied into a string at
        // once, so nothing depends on the pointer after the call.
        if (n->code == kKytNotifyTextChanged)
            texts.push_back(reinterpret_cast<const char*>(n->a));
        return Panel::HandleNotification(n);
    }
    std::vector<std::string> texts;
};

class FileChooserTest : public SpriteControlsTest {
protected:
    void SetUp() override
    {
        SpriteControlsTest::SetUp();
        paths = new PathPanel;
        views.emplace_back(paths);
        const KytPoint p(0, 0);
        const KytSize s(400, 300);
        paths->Create(panel, &p, &s, nullptr, nullptr, 2, "paths", nullptr);
        midi.Set("MIDI File", "", ".mid");
        folder = home.root + "/songs";
        // The names mix upper and lower case, and b.txt is there to be passed over by the filter.
        Shell("mkdir -p '" + folder + "' && cd '" + folder + "' && touch b.mid A.MID c.mid b.txt");
    }
    static std::string Shell(const std::string& line)
    {
        int status = -1;
        const std::string out = TempHome::Run(line, &status);
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
        // The command line is printed if the command fails.
        EXPECT_EQ(status, 0) << line;
        return out;
    }
    KytFileChooserControl* Chooser(const std::string& initial, bool notifyShort = true)
    {
        auto* c = Add<KytFileChooserControl>();
        const KytPoint at(10, 10);
        // The drag handle covers the last 16 of the 200 pixels, x from 184 to 200. Clicks left of
        // it open the dialog.
        const KytRectangle handle(200 - 16, 0, 200, 20);
        EXPECT_TRUE(c->Create(paths, &at, &frame, &font, &midi, 1, 200, 0, 0, 7, 5, initial.c_str(),
                              home.root.c_str(), &handle, 91, 92, notifyShort, "chooser"));
        Pump();
        return c;
    }
    // A press of the previous (91) or next (92) button.
    void Step(KytFileChooserControl* c, int buttonId)
    {
        KytControl button;
        button.SetValue(0);
        KytNotification n{&button, kKytNotifyButtonPressed, 0, 0};
        const KytPoint at(0, 0);
        const KytSize size(1, 1);
        button.Create(c, &at, &size, buttonId, "button", nullptr, 1);
        // The value is 0 when the message is handled, which stands for a released button; the
        // message of a pressed one would go on to the parent.
        button.SetValue(0);
        EXPECT_TRUE(c->HandleNotification(&n));
        // The button is a local object and must leave the chooser before it is destroyed.
        button.Detach();
    }
    // The part after the last slash. Without a slash, rfind gives npos, adding 1 wraps that to 0,
    // and the whole text comes back.
    std::string Name(KytFileChooserControl* c) { return c->GetText().substr(c->GetText().rfind('/') + 1); }

    PathPanel* paths = nullptr;
    KytSpriteAlphabet font = Font();
    KytSpriteStretch frame = Frame();
    KytFileFilter midi;
    std::string folder;
};

}  // namespace

TEST_F(FileChooserTest, StepsThroughMidiFilesInCaseFreeNameOrderWithoutWrapping)
{
    std::vector<std::string> order;
    // The expected order comes from the system's own sort, ignoring case: A.MID, b.mid, c.mid.
    std::istringstream sorted(Shell("cd '" + folder + "' && ls | grep -i '\\.mid$' | LC_ALL=C sort -f"));
    for (std::string line; std::getline(sorted, line);)
        order.push_back(line);
    ASSERT_EQ(order.size(), 3u);
    ASSERT_EQ(order[1], "b.mid");

    KytFileChooserControl* c = Chooser(folder + "/b.mid");
    EXPECT_EQ(c->GetSize(), KytSize(200, 20));
    Step(c, 92);
    EXPECT_EQ(Name(c), order[2]);
    Step(c, 92);  // the last: no wrap, and b.txt is no MIDI file
    EXPECT_EQ(Name(c), order[2]);
    Step(c, 91);
    Step(c, 91);
    EXPECT_EQ(Name(c), order[0]);
    Step(c, 91);
    EXPECT_EQ(Name(c), order[0]);
    // Five steps but three messages. The steps at either end, where the file stays the same,
    // report nothing. The home folder at the front of the path is replaced by its placeholder.
    EXPECT_EQ(paths->texts, (std::vector<std::string>{"%user_home%/songs/" + order[2], "%user_home%/songs/" + order[1],
                                                       "%user_home%/songs/" + order[0]}));

    // Another button, or a pressed one, goes to the parent.
    TakeCalls();
    // The sender is the chooser itself, whose ID is neither 91 nor 92, so the message is passed up
    // unhandled.
    KytNotification other{c, kKytNotifyButtonPressed, 0, 0};
    c->HandleNotification(&other);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"chooser 400 0 0"}));
}

TEST_F(FileChooserTest, AMissingCurrentFileStillFindsItsNeighbours)
{
    Shell("cd '" + folder + "' && touch w.mid x.mid y.mid");
    for (int button : {92, 91}) {
        // The first round deletes x.mid, so it is made again for the second.
        Shell("touch '" + folder + "/x.mid'");
        KytFileChooserControl* c = Chooser(folder + "/x.mid", false);
        ASSERT_EQ(Name(c), "x.mid");
        Shell("rm '" + folder + "/x.mid'");
        // The name on show is no longer in the folder, so the step has to go by where x.mid would
        // stand: between w.mid and y.mid.
        Step(c, button);
        EXPECT_EQ(Name(c), button == 92 ? "y.mid" : "w.mid");
        EXPECT_EQ(paths->texts.back(), folder + (button == 92 ? "/y.mid" : "/w.mid"));  // the full path
    }
}

TEST_F(FileChooserTest, DropsTakeOneFileOfAListedExtension)
{
    KytFileChooserControl* c = Chooser(folder + "/b.mid");
    const std::string x = home.root + "/x";
    Shell("mkdir -p '" + x + "' && cd '" + x + "' && touch song.MID song.txt song a.mid");
    struct Case {
        std::vector<std::string> items;
        bool accepted;
    };
    // Refused are an extension that is not listed, two files at once even though each would do
    // alone, another type, a name without an extension, and a folder. The accepted file has its
    // extension in capitals.
    for (const Case& k : {Case{{x + "/song.MID"}, true}, Case{{"a.mi"}, false}, Case{{x + "/a.mid", x + "/song.MID"}, false},
                          Case{{x + "/song.txt"}, false}, Case{{x + "/song"}, false}, Case{{x}, false}}) {
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        for (size_t i = 0; i < k.items.size(); ++i)
            ASSERT_TRUE(drag->PutString(int(i), kKytFormatFileUrl, k.items[i]));
        // Entering gives a number, 2 for accepted and 0 for refused, while moving within gives a
        // plain yes or no. The two must agree.
        EXPECT_EQ(c->OnDragEnter(KytPoint(1, 1), drag), k.accepted ? 2 : 0) << k.items[0];
        EXPECT_EQ(c->OnDragWithin(KytPoint(1, 1), drag), k.accepted) << k.items[0];
        KytDataObjectMac::DisposeDrag(drag);
    }
    // Text is no file.
    KytDataObjectMac* text = KytDataObjectMac::CreateDrag();
    text->PutString(0, kKytFormatText, "/x/song.mid");
    EXPECT_EQ(c->OnDragEnter(KytPoint(1, 1), text), 0);
    KytDataObjectMac::DisposeDrag(text);

    KytDataObjectMac* drop = KytDataObjectMac::CreateDrag();
    drop->PutString(0, kKytFormatFileUrl, folder + "/A.MID");
    EXPECT_TRUE(c->OnDragReceive(KytPoint(1, 1), drop));
    KytDataObjectMac::DisposeDrag(drop);
    EXPECT_EQ(c->GetText(), folder + "/A.MID");
    EXPECT_EQ(c->GetShortPath(), "%user_home%/songs/A.MID");
    EXPECT_EQ(paths->texts, std::vector<std::string>{"%user_home%/songs/A.MID"});
    // The same path again changes nothing.
    c->ChooseFile((folder + "/A.MID").c_str());
    EXPECT_EQ(paths->texts.size(), 1u);
}

TEST_F(FileChooserTest, ClicksOpenTheDialogOnlyForAReleaseInsideAndOutsideTheHandle)
{
    Responder responder;
    KytFileChooserControl* c = Chooser("");
    const KytPoint origin = c->GetWindowPosition();
    // Presses and releases at two points given relative to the chooser, so each case below is one
    // line.
    auto press = [&](int x1, int y1, int x2, int y2) {
        Input(UIInput::kMouseDown, origin.x + x1, origin.y + y1);
        Input(UIInput::kMouseUp, origin.x + x2, origin.y + y2);
        Pump();
    };
    press(50, 10, 250, 10);  // released outside
    // 190 lies in the handle, which starts at 184, so releasing over the rest of the control does
    // not count as a click.
    press(190, 10, 50, 10);  // pressed in the handle
    EXPECT_EQ(responder.runs, 0);
    responder.answer = folder + "/c.mid";
    press(50, 10, 60, 12);
    EXPECT_EQ(responder.runs, 1);
    EXPECT_EQ(responder.location, home.root);  // no file yet: the start folder
    EXPECT_EQ(c->GetText(), folder + "/c.mid");
    EXPECT_EQ(paths->texts, std::vector<std::string>{"%user_home%/songs/c.mid"});
    // An empty answer makes the responder cancel. The dialog still opens, now in the folder of the
    // chosen file, and the text stays as it was.
    responder.answer.clear();
    press(50, 10, 50, 10);
    EXPECT_EQ(responder.location, folder);  // the file's folder
    EXPECT_EQ(c->GetText(), folder + "/c.mid");
}

TEST_F(FileChooserTest, ADragOutWhoseTargetMovedTheFileRecreatesIt)
{
    const std::string song = folder + "/b.mid";
    // Access and modification times are set to two different past moments. A file that was merely
    // written again would carry the current time and fail the comparison.
    Shell("printf 'MThd song' > '" + song + "' && touch -m -d '2020-02-03 04:05:06' '" + song +
          "' && touch -a -d '2021-03-04 05:06:07' '" + song + "'");
    const std::string before = Shell("stat -c '%s %X %Y' '" + song + "'");
    KytFileChooserControl* c = Chooser(song);
    const KytPoint origin = c->GetWindowPosition();
    Input(UIInput::kMouseDown, origin.x + 192, origin.y + 10);
    UIInput moveAway;
    moveAway.kind = UIInput::kCall;
    // Runs while the drag started in the handle is still going on, as a target would that moves
    // the file rather than copying it. The Escape queued behind it then ends the drag.
    moveAway.call = [&] { Shell("mv '" + song + "' '" + home.root + "/moved.mid'"); };
    UIQueuePost(moveAway);
    UIInput escape;
    escape.kind = UIInput::kKeyDown;
    escape.charCode = 0x1B;
    escape.keyCode = 0x35;
    UIQueuePost(escape);
    Pump();
    EXPECT_EQ(DragManagerGetRecord().liveDrags, 0);
    // The times are compared before the content is read, because reading the file can change its
    // access time.
    EXPECT_EQ(Shell("stat -c '%s %X %Y' '" + song + "'"), before);
    EXPECT_EQ(TempHome::Read(song), "MThd song");
    EXPECT_EQ(TempHome::Read(home.root + "/moved.mid"), "MThd song");
}

namespace {

class DropDownTest : public FileChooserTest {
protected:
    KytBmpDropDownListStretch* DropDown()
    {
        auto* d = Add<KytBmpDropDownListStretch>();
        const KytPoint at(20, 40);
        EXPECT_TRUE(d->Create(panel, &at, 2, 7000, &frame, &font, {"Sine", "Saw", "Square"}, 80, 2, 5, 9, "list"));
        d->SetValue(2);
        Pump();
        // Throws away the calls recorded during set-up, so the tests see only what they cause
        // themselves.
        TakeCalls();
        return d;
    }
};

}  // namespace

TEST_F(DropDownTest, KeysStepAndReportOnlyChanges)
{
    KytBmpDropDownListStretch* d = DropDown();
    EXPECT_EQ(d->GetSize(), KytSize(80, 20));
    // Value 2 is already the upper end. The key counts as handled, but without a change there is
    // nothing to report.
    EXPECT_TRUE(d->HandleKeyDown(kKytKeyPageUp, 0));
    EXPECT_EQ(d->GetValue(), 2);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(d->HandleKeyDown(kKytKeyDown, 0));
    EXPECT_EQ(d->GetValue(), 1);
    // Down lowers the value. The first message carries the new value, 1, and the second the old
    // one, 2.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"list 300 1 0", "list 1001 2 0"}));
    EXPECT_TRUE(d->HandleKeyDown(kKytKeyPageDown, 0));
    EXPECT_EQ(d->GetValue(), 0);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"list 300 0 0", "list 1001 1 0"}));
    d->SetValue(7);  // clamped, silent
    EXPECT_EQ(d->GetValue(), 2);
    EXPECT_TRUE(TakeCalls().empty());

    bool usesMark = false, checked = false;
    std::string text;
    // An item's command is 7000 plus its index, so 7002 belongs to index 2, the one now shown.
    EXPECT_TRUE(d->GetCommandStatus(7002, text, usesMark, checked));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(d->GetCommandStatus(7001, text, usesMark, checked));
    EXPECT_FALSE(checked);
    EXPECT_TRUE(d->ProcessCommand(7002));  // the shown item: nothing reported
    EXPECT_TRUE(TakeCalls().empty());
    d->Detach();
    EXPECT_EQ(d->GetValue(), 0);
}

TEST_F(DropDownTest, AClickPopsUpTheItemsAndTheChoiceComesBackAsACommand)
{
    KytBmpDropDownListStretch* d = DropDown();
    std::vector<std::string> shown;
    // Called when the pop-up opens and notes each item with its command. Menu items count from 1.
    HIToolboxSetPopUpObserver([&](MenuRef menu) {
        for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
            MenuCommand command = 0;
            GetMenuItemCommandID(menu, i, &command);
            shown.push_back(HIToolboxMenuItemText(menu, i) + " " + std::to_string(command));
        }
    });
    const KytPoint origin = d->GetWindowPosition();
    Input(UIInput::kMouseDown, origin.x + 10, origin.y + 5);
    UIInput choice;
    choice.kind = UIInput::kMenuChoice;
    choice.menuItem = 1;
    UIQueuePost(choice);
    Input(UIInput::kMouseUp, origin.x + 10, origin.y + 5);
    Pump();
    // The observer refers to the local list of names, so it is removed before the test returns.
    HIToolboxSetPopUpObserver(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Sine 7000", "Saw 7001", "Square 7002"}));
    EXPECT_EQ(d->GetValue(), 0);
    std::vector<std::string> calls;
    // Keeps the drop-down's own messages and leaves out calls recorded for other views.
    for (const std::string& call : TakeCalls())
        if (call.rfind("list", 0) == 0)
            calls.push_back(call);
    EXPECT_EQ(calls, (std::vector<std::string>{"list 300 0 0", "list 1001 2 0"}));
}
