/*
 * Follows a message from the reporting call to the places where it ends up: an error capture of
 * the calling thread, standard error, the log file or an alert. The first tests run without
 * registry, log or alert service and read standard error. The Reporting fixture adds all three,
 * with scripted alerts that record what was shown and give prepared answers. The order in its
 * SetUp matters, because the log's path comes from a registry that has been through Init. Alerts
 * asked for on another thread wait until the main loop runs its posted calls.
 */
#include "framework/kyt_report.h"

#include "framework/kyt_registry.h"
#include "platform/cf_preferences.h"
#include "platform/event_loop.h"
#include "platform/standard_alert.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(Report, ReportsDoNotUseUserTextAsFormat)
{
    // A name with conversion characters, passed as an argument, is shown as it is.
    testing::internal::CaptureStderr();
    // If the finished text were used as a format again, its %s would read an argument that is not
    // there and its %n would write through one.
    KytReportWarning(nullptr, "/a/b/module", 12, "%s", "100%s %n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning </a/b/module line 12> 100%s %n\n");
}

// Paths relative to a build folder show from the project's root.
TEST(Report, SourcePathsAreRelativeToTheProjectsRoot)
{
    // Leading "../" and "./" steps are dropped, also when mixed: "../.././synth/x.cpp" becomes
    // "synth/x.cpp". A null path gives an empty string.
    EXPECT_STREQ(KytReportSourcePath("../modular/module_tree.cpp"), "modular/module_tree.cpp");
    EXPECT_STREQ(KytReportSourcePath("../.././synth/x.cpp"), "synth/x.cpp");
    EXPECT_STREQ(KytReportSourcePath("synth/x.cpp"), "synth/x.cpp");
    EXPECT_STREQ(KytReportSourcePath(nullptr), "");
}

// A capture takes the errors of its thread, innermost first; warnings and the
// errors after it pass as before.
TEST(Report, ErrorCaptureTakesTheErrorsOfItsThread)
{
    std::vector<std::string> outer_seen, inner_seen;
    testing::internal::CaptureStderr();
    {
        KytErrorCapture outer([&](const std::string& m) { outer_seen.push_back(m); });
        KytReportError(nullptr, "../a.cpp", 1, "first %d", 1);
        {
            KytErrorCapture inner([&](const std::string& m) { inner_seen.push_back(m); });
            // Just the inner capture gets this one. It receives the bare message, line break
            // included, without the "Error <...>" prefix.
            KytReportError(nullptr, "../a.cpp", 2, "second\nline");
            // Captures belong to the thread that made them, so this error goes to standard error.
            // The join keeps its line ahead of the warning's and the captures alive meanwhile.
            std::thread([] { KytReportError(nullptr, "b.cpp", 3, "elsewhere"); }).join();
        }
        KytReportWarning(nullptr, "c.cpp", 4, "a warning");
    }
    KytReportError(nullptr, "d.cpp", 5, "after");
    EXPECT_EQ(outer_seen, std::vector<std::string>{"first 1"});
    EXPECT_EQ(inner_seen, std::vector<std::string>{"second\nline"});
    // Of five reports three arrive here, since the two captured errors leave no trace on standard
    // error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error <b.cpp line 3> elsewhere\nWarning <c.cpp line 4> a warning\nError <d.cpp line 5> after\n");
}

namespace {

// Counts the directory entries, which include "." and ".." and the descriptor opendir itself uses.
// That surplus is the same in each call, so the number is good for comparing two calls and not as
// a total.
int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// A registry named Corvane over a throw-away home, its log open, and a
// scripted alert service answering.
class Reporting : public testing::Test {
protected:
    void SetUp() override
    {
        // Calls an earlier test in this process left posted (an alert from
        // another thread) run now, before this test's log and alerts count.
        MainLoopRunPosted();
        // The instance comes before Init, and Init before the log path, which is made from the
        // names given there.
        registry = std::make_unique<KytRegistry>();
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        ASSERT_TRUE(KytRegistry::GetLogFilePath(logPath));
        KytOpenLogFile();
        ASSERT_TRUE(KytIsLogFileOpen());
        SetAlertService(&alerts);
    }
    void TearDown() override
    {
        // The service is a member of this fixture, so it is taken out before it can be destroyed
        // while still registered. The log is closed while its folder still exists.
        SetAlertService(nullptr);
        KytCloseLogFile();
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    // Reads the file while the log stream is still open, so a line counts here once it has been
    // flushed.
    std::string Log() const { return TempHome::Read(logPath); }

    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    std::string logPath;
    ScriptedAlertService alerts;
};

}  // namespace

TEST_F(Reporting, LogLinesAreByteExact)
{
    KytReportError(nullptr, "/a/b/module", 12, "%s", "x");
    KytReportWarning(nullptr, "/a/b/module", 13, "%d%% of %s", 50, "100%s %n");
    // KytLog shortens the path to its last part and adds no line end of its own, so the next line
    // follows directly after "voice 3". Errors and warnings keep the path and end their line.
    KytLog("/a/b/module", 14, "voice %d", 3);
    KytLog("plain.cpp", 15, "no line end\n");
    EXPECT_EQ(Log(), "Error </a/b/module line 12> x\n"
                     "Warning </a/b/module line 13> 50% of 100%s %n\n"
                     "Log <module line 14> voice 3"
                     "Log <plain.cpp line 15> no line end\n");
    EXPECT_EQ(logPath, home.root + "/state/Kytmark Systems/Logs/Corvane.txt");
}

TEST_F(Reporting, AlertsReceiveTheExactTexts)
{
    KytReportError(nullptr, "/a/b/module", 12, "%s", "x");
    // The percent sign sits in the argument and has to reach the alert unchanged.
    KytReportWarning(nullptr, "/a/b/module", 13, "Unable to open %s.", "/music/50%s.wav");
    const auto shown = alerts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, kAlertStopAlert);
    EXPECT_EQ(shown[0].title, "Error");
    // The alert shows the bare message; the path and line number go to the log.
    EXPECT_EQ(shown[0].message, "x");
    EXPECT_EQ(shown[0].defaultText, "OK");
    EXPECT_FALSE(shown[0].hasCancel);
    EXPECT_FALSE(shown[0].hasOther);
    EXPECT_TRUE(shown[0].movable);
    EXPECT_EQ(shown[1].type, kAlertNoteAlert);
    EXPECT_EQ(shown[1].title, "Warning");
    EXPECT_EQ(shown[1].message, "Unable to open /music/50%s.wav.");
}

TEST_F(Reporting, LongMessagesAreCutTo2047Bytes)
{
    const std::string longText(5000, 'a');
    KytReportWarning(nullptr, "f", 1, "%s", longText.c_str());
    // Scripted after the warning and right before the question it is meant for.
    alerts.Answer(kAlertStdAlertOKButton);
    EXPECT_TRUE(KytAskYesNo(nullptr, "Long", "%s", longText.c_str()));
    const auto shown = alerts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, std::string(2047, 'a'));
    EXPECT_EQ(shown[1].message, std::string(2047, 'a'));
    // The limit counts the message alone, without the prefix and line end. The question, asked on
    // this thread, is not logged.
    EXPECT_EQ(Log(), "Warning <f line 1> " + std::string(2047, 'a') + "\n");
}

TEST_F(Reporting, AskYesNoIsACautionAlertWithYesAndNo)
{
    // The cancel button carries the "No" and gives false, the OK button carries the "Yes" and
    // gives true.
    alerts.Answer(kAlertStdAlertCancelButton);
    EXPECT_FALSE(KytAskYesNo(nullptr, "Paste", "Paste under %s ?", "Imports"));
    alerts.Answer(kAlertStdAlertOKButton);
    EXPECT_TRUE(KytAskYesNo(nullptr, "Paste", "again"));
    const auto shown = alerts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, kAlertCautionAlert);
    EXPECT_EQ(shown[0].title, "Paste");
    EXPECT_EQ(shown[0].message, "Paste under Imports ?");
    EXPECT_EQ(shown[0].defaultText, "Yes");
    EXPECT_TRUE(shown[0].hasCancel);
    EXPECT_EQ(shown[0].cancelText, "No");
    EXPECT_FALSE(shown[0].hasOther);
}

TEST_F(Reporting, StandardAlertAnswersByButton)
{
    // The result for Cancel depends on the third button: with "Don't Save" present that button
    // gives 0 and Cancel gives 2, while with two buttons Cancel gives 0.
    const struct {
        const char* other;
        DialogItemIndex hit;
        int result;
    } cases[] = {
        {"Don't Save", kAlertStdAlertOKButton, 1},   {"Don't Save", kAlertStdAlertOtherButton, 0},
        {"Don't Save", kAlertStdAlertCancelButton, 2}, {nullptr, kAlertStdAlertOKButton, 1},
        {nullptr, kAlertStdAlertCancelButton, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.hit));
        alerts.Answer(c.hit);
        EXPECT_EQ(KytShowStandardAlert(kKytAlertCaution, "Save?", "text", "Save", "Cancel", c.other), c.result);
    }
}

TEST_F(Reporting, FailingAlertNeverThrowsIntoReports)
{
    alerts.Fail(memFullErr);
    EXPECT_NO_THROW(KytReportError(nullptr, "/src/engine.cpp", 7, "out of voices"));
    // The failure becomes a second log line instead of an exception. A caller of
    // KytShowStandardAlert needs an answer, so there the status is thrown.
    EXPECT_EQ(Log(), "Error </src/engine.cpp line 7> out of voices\n"
                     "Warning <alert> the alert could not be shown (status -108)\n");
    alerts.Fail(memFullErr);
    EXPECT_THROW(KytShowStandardAlert(kKytAlertNote, "t", "m", kKytStandardButton, nullptr, nullptr), OSStatus);
}

TEST_F(Reporting, AlertsFromOtherThreadsArePostedToTheUserInterfaceThread)
{
    // Starts as true, so the No given to the worker is seen to be written.
    bool answer = true;
    std::thread worker([&] {
        KytReportWarning(nullptr, "/src/midi.cpp", 40, "port %s vanished", "USB 1");
        answer = KytAskYesNo(nullptr, "Delete", "Delete %d items?", 3);
    });
    // After the join the answer and the log can be read without a race.
    worker.join();
    EXPECT_FALSE(answer);               // nobody could answer: No
    EXPECT_TRUE(alerts.Shown().empty());  // nothing shown off the UI thread
    EXPECT_EQ(Log(), "Warning </src/midi.cpp line 40> port USB 1 vanished\n"
                     "Question <Delete> Delete 3 items?\n(answered No: asked off the user-interface thread)\n");
    MainLoopRunPosted();
    const auto shown = alerts.Shown();
    // The warning was posted and shows now; the question was already answered No and must not
    // appear late.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Warning");
    EXPECT_EQ(shown[0].message, "port USB 1 vanished");
}

// The log grew without end (some 90 KB per compile): past its bound it is
// kept as one ".old" file and starts anew, so at most twice the bound stays
// on disk, and the newest lines are always in the log itself.
TEST_F(Reporting, TheLogStaysWithinItsBoundKeepingOneOlderLog)
{
    const std::string line(1000, 'x');
    // Each entry also has a prefix and a line end, so somewhat more than three bounds are written
    // and the log has to start anew more than once.
    const size_t lines = 3 * kKytLogMaxBytes / line.size();  // three bounds' worth
    for (size_t i = 0; i < lines; ++i)
        KytLog("a", int(i), "%s\n", line.c_str());
    KytLog("a", 0, "last\n");
    const std::string log = Log(), old = TempHome::Read(logPath + ".old");
    EXPECT_LE(log.size(), kKytLogMaxBytes + 2 * line.size());
    EXPECT_LE(old.size(), kKytLogMaxBytes + 2 * line.size());
    // The log is set aside after it has reached the bound, not before, so the old file is at least
    // that long.
    EXPECT_GE(old.size(), kKytLogMaxBytes);
    // The marker line is 20 bytes long, so finding it at size minus 20 means that it ends the
    // file.
    EXPECT_EQ(log.rfind("Log <a line 0> last\n"), log.size() - 20);
    EXPECT_EQ(log.rfind("Log <kyt_report line 0> the log went on past", 0), 0u);  // says why it is short
}

TEST_F(Reporting, ReopeningTheLogClosesTheOldStreamAndEmptiesTheFile)
{
    KytLog("a", 1, "first\n");
    // Counted with the log already open, so each reopening has to close one stream for the one it
    // opens.
    const int before = OpenDescriptors();
    KytOpenLogFile();
    KytOpenLogFile();
    EXPECT_EQ(OpenDescriptors(), before);  // no stream leaked
    EXPECT_EQ(Log(), "");
    KytLog("a", 2, "second\n");
    EXPECT_EQ(Log(), "Log <a line 2> second\n");
    KytCloseLogFile();
    // With the log closed KytLog drops its text, while a warning still reaches the alert.
    KytLog("a", 3, "dropped\n");
    KytReportWarning(nullptr, "a", 4, "still shown");
    EXPECT_EQ(Log(), "Log <a line 2> second\n");
    EXPECT_EQ(alerts.Shown().size(), 1u);
}
