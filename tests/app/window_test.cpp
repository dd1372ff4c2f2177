// The main window over a test application on the factory library, headless:
// its start messages and panes, the timer tick's MIDI light and processor
// figure, the command status table, the mode switch refusals, closing every
// document, the split bar's stored position, the MIDI link bounds, the custom
// commands and the pages and documents handed to xdg-open. Expected values
// are written by hand from the window's rules.
#include "app/plx_window.h"

#include "platform/cf_preferences.h"
#include "platform/mac_types.h"
#include "platform/ui/hiview.h"
#include "platform/ui/carbon_events.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document_ui.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "tests/app/plx_fixture.h"
#include "toolkit/kyt_splitter.h"

#include <cstring>
#include <filesystem>

namespace {

using namespace plxtest;

// Packs four characters into a 32-bit code with the first in the top byte, so "save" becomes
// 0x73617665, or 1935767141, the number the status table expects. The UInt8 casts keep a negative
// char from sign-extending into the other bytes. The string needs at least four characters, hence
// the padding space in "Web ".
unsigned Code(const char* c)
{
    return (unsigned(UInt8(c[0])) << 24) | (unsigned(UInt8(c[1])) << 16) | (unsigned(UInt8(c[2])) << 8) | UInt8(c[3]);
}

// Opens the application's MIDI flag to the tests, so a tick can find MIDI waiting although no
// block was rendered.
class WindowPlx : public TestPlx {
public:
    using TestPlx::TestPlx;
    // What the render entry does when a block took MIDI.
    void FlagMidi() { midiActivity.store(true); }
};

// Stands in for a document's views: calls that matter to the tests go to the log under the
// document's name, and the public flags are answers a test may change while the window runs.
class Ui : public SynthDocumentUi {
public:
    explicit Ui(Log& log) : log(log) {}
    void ApplyMode() override {}
    void SetActive(bool active) override { log.push_back(Name() + ".SetActive(" + (active ? "1" : "0") + ")"); }
    void SaveInstrument() override {}
    void SaveInstrumentAs() override {}
    bool HasRunningSynth() override { return false; }
    void SaveAll() override {}
    bool CanShowPlayer() override { return showsPlayer; }
    bool IsEmpty() override { return empty; }
    bool ToggleMode() override
    {
        log.push_back(Name() + ".ToggleMode");
        return true;
    }
    // A false answer stands for the user refusing to close, and it makes the window's QueryClose()
    // return true.
    bool QuerySaveChanges() override
    {
        log.push_back(Name() + ".QuerySaveChanges");
        return closes;
    }
    bool RestoreViews() override
    {
        log.push_back(Name() + ".RestoreViews");
        return true;
    }
    bool ReleaseViews() override
    {
        log.push_back(Name() + ".ReleaseViews");
        return true;
    }
    std::string GetModeSwitchTitle() override { return "Show Builder"; }
    // Answers enabled for whatever code arrives and echoes it in decimal, so a "doc ..." text
    // proves that the window passed the question on to the document. The two other outputs stay as
    // the caller set them.
    bool GetCommandStatus(unsigned code, std::string& text, bool&, bool&) override
    {
        text = "doc " + std::to_string(code);
        return true;
    }
    // Asks for the document on each call instead of keeping a name from construction, so the label
    // follows the document this object currently belongs to.
    std::string Name() const { return "ui(" + DocName(GetDocument()) + ")"; }

    Log& log;
    bool showsPlayer = true;
    bool empty = false;
    bool closes = true;
};

// The smallest concrete parameter UI: it ignores edits and the queue, since these tests look only
// at the window.
class SetUi : public PlxParameterSetUI {
public:
    using PlxParameterSetUI::PlxParameterSetUI;
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey&, int32_t) override {}
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override {}
};

// Records what reaches the toolbar through the window's subject.
class Toolbar : public PlxWindowToolbar {
public:
    explicit Toolbar(Log& log) : log(log) {}
    bool Setup(void*, KytActiveRect*, const void*) override { return true; }
    // Logs its arguments before creating the view, so this line comes ahead of the start messages.
    // The fixed height of 30 is what pushes the window panel down to y = 30 in the tests.
    bool CreateFor(Plx*, KytWindow* window, int channel, int polyphony, int viewId) override
    {
        log.push_back("toolbar " + std::to_string(channel) + " " + std::to_string(polyphony) + " " +
                      std::to_string(viewId));
        const KytPoint at(0, 0);
        const KytSize size(window->GetSize().width, 30);
        return Create(window, window, &at, &size);
    }
    bool Initialize() override { return true; }
    // Turns each known message into one log line, and a message of another type leaves no trace.
    // The CPU figure is cut to a whole number, so 12.0 is logged as "cpu 12".
    void Update(KytMsg* msg) override
    {
        if (dynamic_cast<PlxMidiReceivedMsg*>(msg))
            log.push_back("light");
        else if (auto* m = dynamic_cast<PlxCpuUsageChangedMsg*>(msg))
            log.push_back("cpu " + std::to_string(int(m->GetCpuUsage())));
        else if (auto* m = dynamic_cast<PlxCurrentModeNotifyMsg*>(msg))
            log.push_back("mode " + std::to_string(m->GetMode()));
        else if (auto* m = dynamic_cast<KytNotifyToolbarMidiChannelChangedMsg*>(msg))
            log.push_back("channel " + std::to_string(m->GetMidiChannel()));
        else if (auto* m = dynamic_cast<PlxPerformanceModifyMsg*>(msg))
            log.push_back("performance " + m->GetName());
    }
    Log& log;
};

// Hands the toolkit whichever window the fixture currently holds. Make() sets main and Take()
// clears it before the window is destroyed, so it is not left pointing at a dead one.
class App : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return main; }
    KytWindow* main = nullptr;
};

// The window under test with its factories, dialogs and CPU reading replaced: the factories return
// the recording classes above, the dialogs only log, and the load is whatever the test put in cpu.
class MainWindow : public PlxWindow {
public:
    MainWindow(Plx* app, KytApplication* toolkit, Log& log) : PlxWindow(app, toolkit), log(log) {}
    TreeRef GetBrowserRoot() override { return GetPlx()->GetLibrary()->treeTable->GetTopRoot(); }
    SynthDocumentUi* CreateDocumentUi() override
    {
        // The caller gets the pointer and uis keeps a copy for the tests. Entries are not removed
        // when a document closes, so an old one must not be used after that.
        auto* ui = new Ui(log);
        uis.push_back(ui);
        return ui;
    }
    PlxWindowToolbar* CreateToolbar() override { return withToolbar ? new Toolbar(log) : nullptr; }
    PlxParameterSetUI* CreateParameterSetUi(SynthDocument* document) override
    {
        return new SetUi(document->GetParameterSet());
    }
    bool RunAudioSettings() override
    {
        // Logged before the nested tick, so this line comes first in the log whatever the tick
        // does.
        log.push_back("audio settings");
        // The dialog's own loop runs the window's timer: that tick must do nothing.
        OnTimer();
        return true;
    }
    bool RunEditMidiLink(const std::string& name, int&, int&, int&, int&, Parameter*) override
    {
        log.push_back("edit link " + name);
        return false;
    }
    float ReadCpuUsage() override { return cpu; }
    // The most recently made UI, which belongs to the document opened last; null before the first
    // one is made.
    Ui* LastUi() { return uis.empty() ? nullptr : uis.back(); }

    Log& log;
    bool withToolbar = true;
    float cpu = 0.0f;
    std::vector<Ui*> uis;  // made, not owned
};

// Runs a started application with its blank document and one window over a temporary home. Make()
// and Take() build and remove the window separately from the application, so a test can repeat
// either or swap in another application.
class Window : public Home {
protected:
    void SetUp() override
    {
        const std::string bin = std::string(CORVANE_BIN_DIR) + "/resources/";
        // The bundle, icons and bitmaps are linked rather than copied, and before Init(), so the
        // application finds them under the temporary home's resources.
        for (const char* shared : {"Corvane4Common.bundle", "Icons", "Bitmaps"})
            std::filesystem::create_directory_symlink(bin + shared, home.root + "/resources/" + shared);
        // Switched back in TearDown(), so the virtual clock does not carry over into the next
        // test.
        MainLoopUseVirtualClock(true);
        ASSERT_TRUE(app.Init());
        // The document must be open before Make(), because the window's Init() shows the documents
        // it finds; this one is logged as doc1.
        ASSERT_TRUE(app.OpenStartupDocument(true));
        Make();
    }
    // Undoes SetUp() from the outside in: the window goes first because it uses the application,
    // and the preference domains are dropped last so that the next test, with its own home, does
    // not read this one's values.
    void TearDown() override
    {
        Take();
        app.Exit();
        HIToolboxReset();
        // The count is taken again after each pump, so an event queued by a handler is drained
        // too.
        while (UIQueueCount())
            UIQueuePumpOnce();
        MainLoopUseVirtualClock(false);
        CFPreferencesDiscardDomains();
    }
    // Builds and starts a window over app. A failed ASSERT leaves only this helper, not the test
    // that called it.
    void Make()
    {
        window = std::make_unique<MainWindow>(&app, &toolkit, log);
        window->withToolbar = withToolbar;
        // The 800 by 500 size is the base for figures the tests expect later, such as the panel
        // height of 470 and the stored window width and height.
        ASSERT_TRUE(window->CreateFromNib("main window", KytPoint(40, 60), KytSize(800, 500), 0, 1, nullptr));
        toolkit.main = window.get();
        // Cleared between creation and Init(), so the log then holds just what Init() sends.
        log.clear();
        ASSERT_TRUE(window->Init(app.GetLibrary(), true));
    }
    // Detaches the window while the application is still alive, then destroys it. With no window
    // it does nothing, so TearDown() may call it after a test has already removed its own.
    void Take()
    {
        if (!window)
            return;
        window->Detach();
        toolkit.main = nullptr;
        window.reset();
    }
    Plx::TreeRef Node(std::vector<std::string> path) { return app.FindTreeItemByPath(path); }
    // Returns the lines that start with the prefix but empties the whole log. With "audio
    // settings" and "light" logged, Lines("light") returns one line and a following Lines("audio")
    // finds nothing. An empty prefix takes every line.
    Log Lines(const std::string& prefix)
    {
        Log taken;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                taken.push_back(line);
        log.clear();
        return taken;
    }
    // Asks the window about a four-character code and returns whether it is enabled. The text is
    // copied out only when the caller passes a string, and the other two outputs are dropped.
    bool Status(const char* code, std::string* text = nullptr)
    {
        std::string t;
        bool uses = false, checked = false;
        const bool enabled = window->GetCommandStatus(Code(code), t, uses, checked);
        if (text)
            *text = t;
        return enabled;
    }
    // The stored preferences file as text.
    std::string Plist()
    {
        // Pending values must be written out first, or the file read below could lag behind the
        // registry.
        KytRegistry::Synchronize();
        // Returns the first .plist met, in no fixed order, so it counts on the config folder
        // holding just one; with none the result is empty.
        for (auto& entry : std::filesystem::recursive_directory_iterator(home.root + "/config"))
            if (entry.path().extension() == ".plist")
                return ReadFile(entry.path());
        return "";
    }
    // A missing key fails the test and yields 0, with the key's name in the message.
    int Stored(const char* key)
    {
        int value = 0;
        EXPECT_TRUE(KytRegistry::Instance()->GetInt(false, key, value)) << key;
        return value;
    }

    // Members are destroyed in reverse order, so window goes before the toolkit and the
    // application it refers to.
    WindowPlx app{log};
    App toolkit;
    bool withToolbar = true;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Window, InitSendsTheStartMessagesAndBuildsThePanes)
{
    // Replaces the window from SetUp() with a second one over the same application, so the start
    // messages are checked for a window that is not the first.
    Take();
    Make();
    // Omni is on, so the toolbar shows channel 0; the blank document has 4 voices.
    EXPECT_EQ(log, (Log{"toolbar 1 4 4800", "performance untitled performance", "mode 1", "channel 0",
                        "ui(doc1).RestoreViews", "ui(doc1).SetActive(1)"}));
    EXPECT_STREQ(window->GetWindowPanel().GetName(), "Window Panel");
    EXPECT_EQ(window->GetWindowPanel().GetPosition().y, 30);
    // The 500 high window less the toolbar's 30.
    EXPECT_EQ(window->GetWindowPanel().GetSize().height, 470);
    EXPECT_STREQ(window->GetBrowser().GetName(), "Browser panel");
    EXPECT_EQ(window->GetBrowser().GetId(), 4300);
    EXPECT_EQ(window->GetSynthPanel().GetId(), -1);
    EXPECT_EQ(window->GetHiderPanel().GetId(), -2);
    EXPECT_FALSE(window->GetHiderPanel().IsVisible());
    ASSERT_NE(window->GetSplitter(), nullptr);
    EXPECT_EQ(window->GetSplitter()->GetSplitPosition(), 280);
    // The bar is centred on the boundary.
    EXPECT_EQ(window->GetSynthPanel().GetPosition().x, 280 + 6 / 2);
    EXPECT_EQ(window->GetDocumentUiCount(), 1u);
}

TEST_F(Window, TheTickLightsOncePerTickAndNeverResendsAnUnchangedFigure)
{
    // MIDI in some ticks only, several blocks in one: at most one light per tick.
    const std::vector<int> blocksPerTick = {0, 3, 1, 0, 0, 2};
    Log expected;
    for (int blocks : blocksPerTick) {
        for (int b = 0; b < blocks; ++b)
            app.FlagMidi();
        window->OnTimer();
        if (blocks)
            expected.push_back("light");
    }
    EXPECT_EQ(Lines("light"), expected);

    // A figure equal to the last announced one (0 at first) is never sent.
    for (int tick = 0; tick < 30; ++tick)
        window->OnTimer();
    EXPECT_EQ(Lines("cpu"), Log{});
}

TEST_F(Window, AFreshWindowAnnouncesTheFigureAtTicksZeroElevenAndTwentyTwo)
{
    Log announced;
    // The figure is tick + 1, so it differs at each tick and a sent value shows when it was read:
    // "cpu 12" at tick 11 is a fresh reading, not one kept from earlier.
    for (int tick = 0; tick < 23; ++tick) {
        window->cpu = float(tick + 1);
        window->OnTimer();
        // The log is emptied after each tick, which lets every figure be tagged with the tick that
        // sent it.
        for (const std::string& line : Lines("cpu"))
            announced.push_back(line + " at " + std::to_string(tick));
    }
    EXPECT_EQ(announced, (Log{"cpu 1 at 0", "cpu 12 at 11", "cpu 23 at 22"}));
}

TEST_F(Window, ATickInsideADialogOpenedFromATickReturnsAtOnce)
{
    AudioSetupRequested.store(true);
    app.FlagMidi();
    log.clear();
    window->OnTimer();
    // The nested tick lit nothing and sent no figure: one light, from the outer tick.
    EXPECT_EQ(Lines(""), (Log{"audio settings", "light"}));
    EXPECT_FALSE(AudioSetupRequested.load());
    // The first tick used up the request, so this one opens no dialog.
    window->OnTimer();
    EXPECT_EQ(Lines("audio"), Log{});
}

TEST_F(Window, TheStatusTableAnswersForEachCode)
{
    // One question to the window: the command, the mode to ask it in, and the expected state and
    // text. An empty text means the command supplies none.
    struct Row {
        const char* code;
        int mode;
        bool enabled;
        const char* text;
    };
    // No instrument is loaded, so no control is selected.
    const Row rows[] = {
        {"ANML", 1, false, ""},
        {"LeML", 1, true, ""},
        {"LeMC", 0, true, ""},
        {"FoML", 1, false, ""},
        {"SMMx", 1, false, ""},
        {"ANOf", 1, true, ""},
        {"Clos", 1, false, ""},  // the blank startup document is replaceable
        {"Next", 1, false, ""},
        {"Prev", 1, false, ""},
        {"PrAS", 1, true, ""},
        {"PrMS", 1, true, ""},
        {"PrAP", 1, false, ""},  // the test port offers no device choice
        {"ReFa", 1, true, "Restore Fa&ctory Library..."},
        {"ShBr", 1, true, "Hide Browser"},
        {"Swit", 1, true, "Show Builder"},
        {"abou", 1, true, "&About Corvane..."},
        {"Loca", 1, true, ""},
        {"save", 1, true, "doc 1935767141"},
        {"quit", 1, true, ""},
        {"Web ", 1, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Set for every row because the answer can depend on the mode; "LeMC" is asked in mode 0
        // and the others in mode 1.
        app.SetCurrentMode(row.mode);
        std::string text;
        EXPECT_EQ(Status(row.code, &text), row.enabled);
        EXPECT_EQ(text, row.text);
    }
    // "Swit" was enabled in the table, so the empty patch alone turns it off here.
    window->LastUi()->empty = true;
    EXPECT_FALSE(Status("Swit"));
    // Hiding the browser flips the title of "ShBr" and disables "Loca", which was enabled while it
    // showed.
    window->ShowBrowser(false);
    std::string text;
    EXPECT_TRUE(Status("ShBr", &text));
    EXPECT_EQ(text, "Show Browser");
    EXPECT_FALSE(Status("Loca"));
}

TEST_F(Window, ThePlugInWindowHasNoPortCommandsAndTheOtherToolbarId)
{
    Take();
    // The fixture's application is ended before the plug-in one starts. TearDown() calls Exit() on
    // it again, so Exit() has to bear a second call.
    app.Exit();
    WindowPlx plugin(log, true);
    ASSERT_TRUE(plugin.Init());
    ASSERT_TRUE(plugin.OpenStartupDocument(true));
    // Repeats the steps of Make() by hand, since that helper binds the window to app.
    window = std::make_unique<MainWindow>(&plugin, &toolkit, log);
    ASSERT_TRUE(window->CreateFromNib("main window", KytPoint(40, 60), KytSize(800, 500), 0, 1, nullptr));
    log.clear();
    ASSERT_TRUE(window->Init(plugin.GetLibrary(), true));
    EXPECT_EQ(Lines("toolbar"), (Log{"toolbar 1 4 4810"}));
    for (const char* code : {"PrAS", "PrMS", "PrAP"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(Status(code));
    }
    // No audio settings from the tick in a plug-in: the request waits.
    AudioSetupRequested.store(true);
    window->OnTimer();
    EXPECT_EQ(Lines("audio"), Log{});
    // The plug-in's tick leaves the request standing, so the test withdraws it before going on.
    AudioSetupRequested.store(false);
    // plugin is local to this test while window belongs to the fixture, so the window must go
    // before plugin does.
    Take();
    plugin.Exit();
}

TEST_F(Window, RestoreFactoryChosenTwiceCancelsThePendingRestore)
{
    ASSERT_TRUE(window->ProcessCommand(FourCC("ReFa")));
    // The search string spans the line break, which ties the value to its own key rather than to
    // another true in the file.
    EXPECT_NE(Plist().find("<key>RestoreFactory</key>\n\t<true/>"), std::string::npos) << Plist();
    std::string text;
    EXPECT_TRUE(Status("ReFa", &text));
    EXPECT_EQ(text, "&Cancel Library Restore...");
    ASSERT_TRUE(window->ProcessCommand(FourCC("ReFa")));
    EXPECT_NE(Plist().find("<key>RestoreFactory</key>\n\t<false/>"), std::string::npos) << Plist();
    // Choosing the command asks and then confirms, while cancelling only confirms: 2 + 1 alerts.
    // ASSERT is used because the lines below index the list.
    ASSERT_EQ(alerts.alerts.size(), 3u);
    EXPECT_EQ(alerts.alerts[0],
              "Restore Factory Library: This will restore the original performances, instruments, presets and MIDI "
              "maps. Everything else will be deleted.\n\nThis operation can not be undone easily. Before proceeding, "
              "we recommend that you make a backup of your work using the Export command. Please refer to the manual "
              "for more details.\n\nAre you sure that you want to restore the factory library?");
    EXPECT_EQ(alerts.alerts[1], "Warning: The factory library will be restored the next time you launch Corvane.");
    EXPECT_EQ(alerts.alerts[2], "Warning: The factory library will not be restored.");
}

TEST_F(Window, RefusedSwitchesKeepTheMode)
{
    app.SetCurrentMode(0);
    struct Case {
        bool showsPlayer, empty;
        const char* warning;
    };
    // Each refusal says what to do.
    for (const Case& c : {Case{false, false, "Warning: Cannot switch to the Player when a sub-patch is loaded in the "
                                             "Builder. Save it, then open an instrument that uses it to play it."},
                          Case{true, true, "Warning: Cannot switch to the Player when patch is empty. Add modules to "
                                           "the bench, or open an instrument from the library."}}) {
        SCOPED_TRACE(c.warning);
        alerts.alerts.clear();
        // Each case has a single cause for refusal: the first is not empty, and the second could
        // show the player.
        window->LastUi()->showsPlayer = c.showsPlayer;
        window->LastUi()->empty = c.empty;
        window->SwitchMode();
        EXPECT_EQ(app.GetMode(), 0);
        EXPECT_EQ(alerts.alerts, (std::vector<std::string>{c.warning}));
        EXPECT_EQ(Lines("ui(doc1).ToggleMode"), Log{});
    }
    // The last case left showsPlayer true, so clearing empty removes the only remaining obstacle.
    window->LastUi()->empty = false;
    // Tab switches when the player can show; the hider covers the rebuild and goes again.
    EXPECT_TRUE(window->HandleKeyDown(0x00400000, 0));
    EXPECT_EQ(app.GetMode(), 1);
    EXPECT_EQ(Lines("ui(doc1).ToggleMode"), Log{"ui(doc1).ToggleMode"});
    EXPECT_FALSE(window->GetHiderPanel().IsVisible());
    window->LastUi()->showsPlayer = false;
    app.SetCurrentMode(0);
    // The key obeys the same refusal as SwitchMode(), so the mode stays 0.
    window->HandleKeyDown(0x00400000, 0);
    EXPECT_EQ(app.GetMode(), 0);
}

TEST_F(Window, QueryCloseClosesEveryDocumentAndARefusalKeepsThem)
{
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Pluck Chord"}), true, true));
    // Two and not three: the blank startup document gave way to the first instrument. Numbering
    // goes on, so the instruments are doc2 and doc3.
    ASSERT_EQ(app.GetDocuments().size(), 2u);
    ASSERT_EQ(window->GetDocumentUiCount(), 2u);

    window->LastUi()->closes = false;  // Pluck Chord's, the current one
    log.clear();
    // True means the window must stay open. The log shows one question only, to the current
    // document, so a refusal ends the round before the other is asked.
    EXPECT_TRUE(window->QueryClose());
    EXPECT_EQ(app.GetDocuments().size(), 2u);
    EXPECT_EQ(Lines("ui("), (Log{"ui(doc3).QuerySaveChanges"}));

    window->LastUi()->closes = true;
    EXPECT_FALSE(window->QueryClose());
    EXPECT_TRUE(app.GetDocuments().empty());
    EXPECT_EQ(window->GetDocumentUiCount(), 0u);
    // Closing suspends the application on the way, and a count of 0 shows that each suspend was
    // matched.
    EXPECT_EQ(app.GetSuspendCount(), 0);
    EXPECT_EQ(Stored("WindowWidth"), 800);
    EXPECT_EQ(Stored("WindowHeight"), 500);
    EXPECT_EQ(Stored("VSplitter"), 280);
}

TEST_F(Window, TheBarReleasedAtZeroStoresTheLastWidthNegated)
{
    KytSplitter& bar = *window->GetSplitter();
    // The notification is built and delivered by hand, in place of a user letting go of the bar.
    KytNotification released{};
    released.code = kKytNotifySplitterDone;
    bar.SetPosition(250, false);
    window->HandleNotification(&released);
    EXPECT_EQ(Stored("VSplitter"), 250);
    bar.SetPosition(0, false);
    window->HandleNotification(&released);
    // The minus sign marks the browser as hidden while the number keeps its last width, 250, which
    // the bar's own position of 0 no longer tells.
    EXPECT_EQ(Stored("VSplitter"), -250);
    EXPECT_NE(Plist().find("<key>VSplitter</key>\n\t<integer>-250</integer>"), std::string::npos) << Plist();

    // Hiding through the command stores the width negated too; showing gives 280 again.
    bar.SetPosition(300, false);
    window->ShowBrowser(false);
    EXPECT_EQ(Stored("VSplitter"), -300);
    EXPECT_FALSE(window->IsBrowserVisible());
    window->ShowBrowser(true);
    EXPECT_EQ(bar.GetSplitPosition(), 280);
}

TEST(MidiLinkBound, IsTheValueTimesTheSingleConstant)
{
    // float32(v * float32(1/127)) from tests/support/float32.py; v / 127
    // rounded once would end in ...45 and ...47.
    struct Case {
        int value;
        uint32_t bits;
    };
    for (const Case& c : {Case{9, 0x3d912244u}, Case{104, 0x3f51a346u}, Case{0, 0u}, Case{127, 0x3f800000u}}) {
        SCOPED_TRACE(c.value);
        // Compared as bits, because the two ways of rounding differ only in the last one. The ends
        // of the range are exact: 0 gives 0 and 127 gives 1.0, or 0x3f800000.
        const float bound = PlxMidiLinkBound(c.value);
        uint32_t bits = 0;
        std::memcpy(&bits, &bound, sizeof bits);
        EXPECT_EQ(bits, c.bits);
    }
}

TEST_F(Window, CustomCommandsOpenRevealAndLoad)
{
    // A sub-patch that is not in the library.
    EXPECT_TRUE(window->SubmitCommand(new PlxOpenSubpatchCmd("Nowhere")));
    EXPECT_EQ(alerts.alerts, (std::vector<std::string>{"Warning: Could not find sub-patch."}));
    alerts.alerts.clear();

    // An instrument from the browser: opened, the hider shown and hidden again.
    PlxOpenDbRowCmd open(Node({"Instruments", "Simple Lead"}));
    log.clear();
    EXPECT_TRUE(window->SubmitCommand(&open));
    EXPECT_TRUE(open.opened);
    EXPECT_EQ(Lines("doc2.Load"), (Log{"doc2.LoadInstrument(Simple Lead)", "doc2.LoadPreset(Default)",
                                      "doc2.LoadMidiLinks(Default MIDI)"}));
    EXPECT_FALSE(window->GetHiderPanel().IsVisible());
    EXPECT_EQ(app.GetSuspendCount(), 0);

    // A preset of the open instrument, then a gone MIDI link map.
    EXPECT_TRUE(window->SubmitCommand(new PlxLoadModulePresetCmd(Node({"Instruments", "Simple Lead", "Default"}))));
    EXPECT_EQ(Lines("doc2.LoadPreset"), (Log{"doc2.LoadPreset(Default)"}));
    // An empty reference plays the part of a row that has been deleted.
    EXPECT_TRUE(window->SubmitCommand(new PlxLoadMidiLinksCmd(Plx::TreeRef())));
    EXPECT_EQ(alerts.alerts,
              (std::vector<std::string>{
                  "Warning: Unable to load midi links; they may have been deleted in another instance of the application."}));

    // Revealing a row shows a hidden browser and selects the row.
    window->ShowBrowser(false);
    // This is the Pluck Chord row, not the instrument opened above, so the selection checked below
    // has to come from the reveal command.
    const Plx::TreeRef lead = Node({"Instruments", "Pluck Chord"});
    EXPECT_TRUE(window->SubmitCommand(new PlxRevealTreeRow(lead->id)));
    EXPECT_TRUE(window->IsBrowserVisible());
    const auto selected = window->GetBrowser().GetSelectedBrowserItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetRow()->id, lead->id);

    // The mode switch from the toolbar's button.
    app.SetCurrentMode(0);
    EXPECT_TRUE(window->SubmitCommand(new PlxSwitchModeCmd));
    EXPECT_EQ(app.GetMode(), 1);
}

TEST_F(Window, PagesAndDocumentsGoToXdgOpenOnceEach)
{
    const std::string bin = home.root + "/bin", record = home.root + "/opened.txt";
    TempHome::Write(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    home.Set("PATH", bin + ":/usr/bin:/bin");
    const std::string docs = home.root + "/resources/";
    TempHome::Write(docs + "Corvane Manual.pdf", "%PDF");
    TempHome::Write(docs + "Corvane - Quick Reference.pdf", "%PDF");
    for (const char* code : {"Manu", "QuRe", "Web "})
        EXPECT_TRUE(window->ProcessCommand(Code(code))) << code;
    // Read straight after the last command, so this relies on the script having finished by the
    // time ProcessCommand() returns.
    EXPECT_EQ(ReadFile(record), docs + "Corvane Manual.pdf\n" + docs + "Corvane - Quick Reference.pdf\n" +
                                    "https://www.kytmark.example/\n");
}

TEST_F(Window, InitAndDetachRepeat)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Removing the window logs ReleaseViews, but the Make() that follows clears the log, which
        // is why none is left to find after the loop.
        Take();
        Make();
        window->OnTimer();
        // Stays at one: the same doc1 gets a new UI with each window, and none is carried over
        // from the last.
        EXPECT_EQ(window->GetDocumentUiCount(), 1u);
    }
    EXPECT_EQ(Lines("ui(doc1).ReleaseViews"), Log{});
    window->Detach();
    EXPECT_EQ(Lines("ui(doc1).ReleaseViews"), Log{"ui(doc1).ReleaseViews"});
    // The rest of Take() is done by hand after the explicit Detach(); with window empty,
    // TearDown() then skips its own.
    toolkit.main = nullptr;
    window.reset();
}

}  // namespace
