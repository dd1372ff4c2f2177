// The application object: start and its failures, the audio gate and the
// fade-in, the sample rate, the toolbar's messages, the mode and dirty
// messages, and the backup name of a restored library.
#include "tests/app/plx_fixture.h"

#include "database/plx_db.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace plxtest;

class Application : public Home {};

TEST_F(Application, FirstStartCopiesTheFactoryLibraryAndFillsTheModuleFolder)
{
    ShipEmptyModuleFolder();
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_TRUE(std::filesystem::exists(LibraryPath()));
    ASSERT_NE(app.GetLibrary(), nullptr);
    PlxDbTreeTable& tree = *app.GetLibrary()->treeTable;
    EXPECT_GT(tree.CountChildren(tree.GetModuleRoot()->id), 0);
    EXPECT_FALSE(tree.GetChildByName(tree.GetModuleRoot()->id, "Default"));
    EXPECT_EQ(app.GetOutputSampleRate(), 44100);
    EXPECT_EQ(app.GetSuspendCount(), 0);
    app.Exit();
    EXPECT_EQ(app.GetLibrary(), nullptr);
    EXPECT_EQ(app.GetAudioPortManager()->GetOutputPort(), nullptr);
}

// Two suspensions close the gate once, the first resume keeps it closed,
// the second opens it, a third does nothing; the audio side (another
// thread) sees the gate as a block would.
TEST_F(Application, SuspensionsNest)
{
    TestPlx app(log);
    const auto audioSees = [&app] {
        bool open = false;
        std::thread([&] {
            open = app.GetAudioGate().Enter(true);
            app.GetAudioGate().Leave(true);
        }).join();
        return open;
    };
    const struct {
        const char* step;
        int count;
        bool open;
    } steps[] = {{"suspend", 1, false}, {"suspend", 2, false}, {"resume", 1, false}, {"resume", 0, true},
                 {"resume", 0, true}};
    EXPECT_TRUE(audioSees());
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (std::string(s.step) == "suspend")
            app.SuspendAudio();
        else
            app.ResumeAudio(false);
        EXPECT_EQ(app.GetSuspendCount(), s.count);
        EXPECT_EQ(audioSees(), s.open);
    }
    {
        PlxAudioSuspension held(app);
        EXPECT_FALSE(audioSees());
    }
    EXPECT_TRUE(audioSees());
}

// A sixteenth of a second from 0 to 1; a rate below 16, or no port, gives
// no fade at all instead of a step of 1/0 that would mute for good.
TEST_F(Application, FadeInLastsASixteenthOfASecond)
{
    const struct {
        int rate;       // 0: no port
        bool fades;
        int samples;
    } cases[] = {{44100, true, 2756}, {48000, true, 3000}, {16, true, 1}, {15, false, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TestPlx app(log);
        app.rate = c.rate;
        if (c.rate > 0) {
            ASSERT_TRUE(app.Init());
        }
        app.SuspendAudio();
        app.ResumeAudio(true);
        EXPECT_EQ(app.IsFadeActive(), c.fades);
        EXPECT_EQ(app.GetFadeRemaining(), c.samples);
        EXPECT_EQ(app.GetFadeGain(), c.fades ? 0.0f : 1.0f);
        if (c.fades) {
            EXPECT_EQ(app.GetFadeStep(), 1.0f / static_cast<float>(c.samples));
        }
    }
}

// The fade through Render: the first frame is multiplied by 0, frame k by
// k steps, and from frame 2756 on the gain is 1.
TEST_F(Application, RenderAppliesTheFade)
{
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.NewDocument());
    app.SuspendAudio();
    app.ResumeAudio(true);
    std::vector<float> left, right;
    float l[64], r[64];
    float* channels[2] = {l, r};
    left.reserve(3200);
    right.reserve(3200);
    AllocGuard guard;
    for (int block = 0; block < 50; ++block) {
        app.Port()->RenderBlock(64, channels);
        left.insert(left.end(), l, l + 64);
        right.insert(right.end(), r, r + 64);
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(left[0], 0.0f);
    for (int k = 1; k < 2756; ++k) {
        ASSERT_NEAR(left[static_cast<size_t>(k)], static_cast<double>(k) / 2756.0, 1e-4) << k;
    }
    EXPECT_EQ(left[2756], 1.0f);
    EXPECT_EQ(right[3199], 1.0f);
    EXPECT_FALSE(app.IsFadeActive());
}

// MIDI reaching a block lights the activity without a message on the audio
// thread (notifying there allocates and races with the window attaching its
// light); the window's tick sends it, once per batch of active blocks.
TEST_F(Application, MidiActivityIsSentFromTheUiThreadNotFromRender)
{
    struct Light : KytObserver {
        int received = 0;
        void Update(KytMsg* msg) override { received += dynamic_cast<PlxMidiReceivedMsg*>(msg) != nullptr; }
    } light;
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.NewDocument());
    app.GetMidiActivitySubject().Attach(&light);
    float l[64], r[64];
    float* channels[2] = {l, r};
    app.Port()->RenderBlock(64, channels);
    EXPECT_FALSE(app.TakeMidiActivity());
    ASSERT_TRUE(app.GetMidiManager()->QueueEvent(midi_event_make(0, 0x90, 60, 100)));
    ASSERT_TRUE(app.GetMidiManager()->QueueEvent(midi_event_make(0, 0x80, 60, 0)));
    {
        AllocGuard guard;
        app.Port()->RenderBlock(64, channels);
        app.Port()->RenderBlock(64, channels);
        EXPECT_EQ(guard.allocations(), 0);
    }
    EXPECT_EQ(light.received, 0);
    EXPECT_TRUE(app.TakeMidiActivity());
    EXPECT_EQ(light.received, 1);
    EXPECT_FALSE(app.TakeMidiActivity());
    EXPECT_EQ(light.received, 1);
    app.GetMidiActivitySubject().Detach(&light);
}

TEST_F(Application, ChangeSampleRateTellsEveryDocumentAndThePort)
{
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.OpenStartupDocument(true));
    ASSERT_TRUE(app.NewDocument());   // the blank one becomes the user's
    ASSERT_TRUE(app.NewDocument());   // a second one, current
    log.clear();
    app.ChangeSampleRate(48000);
    EXPECT_EQ(log, (Log{"doc1.SetSampleRate(48000)", "doc2.SetSampleRate(48000, current)"}));
    EXPECT_EQ(app.GetOutputSampleRate(), 48000);
    log.clear();
    app.ChangeSampleRate(48000);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(app.GetAudioGate().Enter(true));
    app.GetAudioGate().Leave(true);
    EXPECT_EQ(app.GetSuspendCount(), 0);
}

TEST_F(Application, ToolbarMessagesSetChannelOmniAndPolyphony)
{
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    const struct {
        int sent;
        int channel;
        bool omni;
    } cases[] = {{5, 5, false}, {0, 1, true}, {16, 16, false}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        KytMidiChannelChangedMsg msg(c.sent);
        app.Update(&msg);
        EXPECT_EQ(app.GetMidiChannel(), c.channel);
        EXPECT_EQ(app.IsOmni(), c.omni);
        EXPECT_EQ(app.GetMidiManager()->GetChannel(), c.channel);
        EXPECT_EQ(app.GetMidiManager()->IsOmni(), c.omni);
    }
    KytPolyphonyChangedMsg none(3);
    app.Update(&none);   // no document: nothing
    ASSERT_TRUE(app.OpenStartupDocument(true));
    log.clear();
    KytPolyphonyChangedMsg voices(6);
    app.Update(&voices);
    app.Update(nullptr);
    EXPECT_EQ(log, (Log{"doc1.SetPolyphony(6)"}));
    app.Exit();
    // The plug-in build stores neither; the standalone one does.
    int channel = 0;
    KytRegistry::GetMidiChannel(channel);
    EXPECT_EQ(channel, 1);
}

TEST_F(Application, ModeAndDirtyAreSentOnChangeOnly)
{
    TestPlx app(log);
    MessageLog messages(app, log);
    app.SetCurrentMode(1);
    app.SetCurrentMode(0);
    app.SetCurrentMode(0);
    app.SetPerformanceDirty(false);
    app.SetPerformanceDirty(true);
    app.SetPerformanceDirty(true);
    app.RequestAllNotesOff();
    EXPECT_EQ(log, (Log{"Mode 0", "Dirty true"}));
}

TEST(BackupName, HoursAndMinutesOfTheAsctimeText)
{
    const struct {
        const char* stamp;
        const char* expected;
    } cases[] = {
        {"Tue Dec 15 15:30:12 2026\n", "lib.cvl - Tue Dec 15 15h30m12 2026"},
        {"Fri Jan  1 00:00:00 2027\n", "lib.cvl - Fri Jan  1 00h00m00 2027"},
        {"no colon", "lib.cvl - no colon"},
        {"ab:cd", "lib.cvl - ab:cd"},    // the last ':' at index 2
        {"abc:d", "lib.cvl - hbcmd"},    // index 3: the 'h' lands on index 0
        {"", "lib.cvl - "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlxBackupLibraryName("lib.cvl", c.stamp), c.expected) << c.stamp;
}

TEST_F(Application, RestoreFactoryKeepsTheOldLibraryAsABackup)
{
    {
        TestPlx first(log);
        ASSERT_TRUE(first.Init());
        first.Exit();
    }
    std::ofstream(LibraryPath(), std::ios::app) << "";
    KytRegistry::Instance()->SetBool(false, "RestoreFactory", true);
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    bool restore = true;
    EXPECT_TRUE(KytRegistry::Instance()->GetBool(false, "RestoreFactory", restore));
    EXPECT_FALSE(restore);
    std::vector<std::string> backups;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(LibraryPath()).parent_path()))
        if (e.path().filename().string().rfind("Corvane Instruments.cvl - ", 0) == 0)
            backups.push_back(e.path().string());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(backups[0].find('h'), std::string::npos);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Warning: The factory library was restored.\n\nA backup of your old library was saved in " +
                                    backups[0] + ".\n\nRefer to the manual if you want to use this backup.");
    EXPECT_TRUE(std::filesystem::exists(LibraryPath()));
}

TEST_F(Application, RestoreFactoryWithoutALibraryWarnsAndGoesOn)
{
    KytRegistry::Instance()->SetBool(false, "RestoreFactory", true);
    TestPlx app(log);
    ASSERT_TRUE(app.Init());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Warning: The factory library was not restored.\n\nMake sure that there is only one "
                                "instance of Corvane running and try again.");
}

// Each failure answers false with its alert, leaves no port open (no
// callback bound to the object), no library, and the file at the path as it was.
TEST_F(Application, FailuresUndoWhatInitMade)
{
    const std::string sqlite2 = std::string("** This file contains an SQLite 2.1 database **") + std::string(80, '\0');
    const struct {
        const char* name;
        std::string fileText;   // put at the library path first; "" none
        const char* alertStart;
    } cases[] = {
        {"no factory", "", "Error: Object initialization error."},
        {"factory fails", "", "Error: Object initialization error."},
        {"no device", "", "Error: Object initialization error."},
        {"text", "just some text\n", "Error: Can't open database:  "},
        {"noise", std::string("\x01\xff\x13\x37 noise \x80\x00\x7f", 15), "Error: Can't open database:  "},
        {"sqlite 2", sqlite2, "Error: Can't open database:  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.alerts.clear();
        std::filesystem::remove(LibraryPath());
        if (!c.fileText.empty()) {
            std::filesystem::create_directories(std::filesystem::path(LibraryPath()).parent_path());
            std::ofstream(LibraryPath(), std::ios::binary) << c.fileText;
        }
        TestPlx app(log);
        app.makesFactory = std::string(c.name) != "no factory";
        app.factoryInitializes = std::string(c.name) != "factory fails";
        app.devices = std::string(c.name) == "no device" ? 0 : 1;
        EXPECT_FALSE(app.Init());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].rfind(c.alertStart, 0), 0u) << alerts.alerts[0];
        EXPECT_EQ(app.GetAudioPortManager()->GetOutputPort(), nullptr);
        EXPECT_EQ(app.GetLibrary(), nullptr);
        EXPECT_EQ(app.GetSuspendCount(), 0);
        if (!c.fileText.empty()) {
            EXPECT_EQ(ReadFile(LibraryPath()), c.fileText);
        }
    }
}

TEST_F(Application, NoSupportFolderIsAnEmptyLibraryPath)
{
    home.Set("XDG_DATA_HOME", home.root + "/a-file");
    std::ofstream(home.root + "/a-file") << "x";
    TestPlx app(log);
    EXPECT_FALSE(app.Init());
    EXPECT_EQ(alerts.alerts, std::vector<std::string>{"Error: Can't open database:  runtime error"});
}

TEST_F(Application, NoFactoryLibraryToCopyCannotCreateTheDatabase)
{
    std::filesystem::remove(home.root + "/resources/OriginalDatabase.cvl");
    TestPlx app(log);
    EXPECT_FALSE(app.Init());
    EXPECT_EQ(alerts.alerts, std::vector<std::string>{"Error: Can't open database:  cannot create database: cannot "
                                                      "find the factory library OriginalDatabase.cvl"});
    EXPECT_FALSE(std::filesystem::exists(LibraryPath()));
}

// A disk that fills while the factory library is copied said only "cannot
// create database": the message names the library file and the system's
// reason, and no partial copy is left (the file may not grow past 4 KB here,
// as a full disk stops it).
TEST_F(Application, AFullDiskWhileTheLibraryIsMadeNamesTheFileAndTheReason)
{
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool started = true;
    {
        TestPlx app(log);
        started = app.Init();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_FALSE(started);
    EXPECT_EQ(alerts.alerts, std::vector<std::string>{"Error: Can't open database:  cannot create database: cannot "
                                                      "write the library " + LibraryPath() + ": File too large"});
    EXPECT_FALSE(std::filesystem::exists(LibraryPath()));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(LibraryPath()).parent_path()))
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
}

// An application destroyed after a successful Init and no Exit (a plug-in
// instance the host deletes) exits first: documents closed, ports closed.
TEST_F(Application, DestructionAfterInitRunsExit)
{
    {
        TestPlx app(log);
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.OpenStartupDocument(true));
        KytMidiChannelChangedMsg msg(7);
        app.Update(&msg);
        log.clear();
    }
    EXPECT_EQ(log, (Log{"doc1.Close", "doc1.~"}));
    int channel = 0;
    KytRegistry::GetMidiChannel(channel);
    EXPECT_EQ(channel, 7);
    log.clear();
    {
        TestPlx failed(log);
        failed.devices = 0;
        EXPECT_FALSE(failed.Init());
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(Application, APluginNeverTouchesThePortConfigurationAndStartsInOmni)
{
    KytRegistry::SetOmniMode(false);
    KytRegistry::SetMidiChannel(3);
    TestPlx app(log, true);
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(app.IsOmni());
    EXPECT_TRUE(app.GetMidiManager()->IsOmni());
    KytMidiChannelChangedMsg msg(9);
    app.Update(&msg);
    app.Exit();
    int channel = 0;
    KytRegistry::GetMidiChannel(channel);
    EXPECT_EQ(channel, 3);
}

TEST_F(Application, TheBusAsksForTheCurrentParameterSetsWriter)
{
    TestPlx app(log);
    EXPECT_EQ(app.GetCurrentGuiQueueWriter(), nullptr);
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.OpenStartupDocument(true));
    auto* set = static_cast<TestSet*>(app.GetCurrentDocument()->GetParameterSet());
    EXPECT_EQ(app.GetCurrentGuiQueueWriter(), &set->writer);
    app.SetCurrentParameterSet(nullptr);
    EXPECT_EQ(app.GetCurrentGuiQueueWriter(), nullptr);
}

}  // namespace
