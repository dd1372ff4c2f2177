// The master recorder with its real sound sink and the toolkit's "Save Audio
// File" dialog, answered by a scripted responder as a user would: the file
// soxi and Python's wave module read, the AIFF type from the pop-up, and the
// state text's path as Python's urllib quotes it.
#include "document/corv_recorder_dialog.h"
#include "modules/analog/recorder.h"
#include "tests/support/module_kit.h"
#include "tests/support/nav_responder.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "toolkit/kyt_nav_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using Responder = NavResponder;

// Stderr is folded into the returned text, and a non-zero exit fails the test without stopping it,
// so callers still get the output. Status starts at -1, so a run that never sets it fails too.
std::string Shell(const std::string& command)
{
    int status = -1;
    std::string out = testsupport::RunCommand(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

class RecorderDialogTest : public ::testing::Test {
protected:
    // Clearing the hook hands back the one installed before, which TearDown restores; the real
    // dialog then takes its place for each test.
    void SetUp() override
    {
        previous = recorder_set_dialog(nullptr);
        corv_install_recorder_dialog();
        kit.emplace(create_recorder2, "44100.000000 1024 Recorder", 11, 1);
        r = kit->as<t_recorder>();
        r->gui = &gui;
    }
    // The module goes first, then its leftover messages are emptied without running them, since a
    // deferred call could still refer to the destroyed module. A test that already reset kit makes
    // the first step a no-op.
    void TearDown() override
    {
        kit.reset();
        Drain(false);
        recorder_set_dialog(previous);
    }
    // The interface thread: runs the deferred calls when asked.
    void Drain(bool run = true)
    {
        t_message m;
        while (gui.Queue().Pop(m)) {
            // With run false a deferred call is popped and dropped, but a text copy is freed
            // either way because the queue's reader owns it.
            if (m.kind == message_deferred_call && run)
                KytRunDeferredCall(m, nullptr);
            else if (m.kind == message_text_copy)
                free(m.value.text);
        }
    }
    // The user presses the eject button and saves under name, switching the
    // pop-up to AIFF when asked.
    void Choose(const std::string& name, bool aiff = false)
    {
        // name and aiff are captured by value because the responder keeps this lambda after Choose
        // returns.
        responder.respond = [&, name, aiff](NavDialogRef d) {
            // Index 1 is the second pop-up entry, AIFF, counted from zero; it is sent before the
            // answer so the type is set when the save is accepted.
            if (aiff)
                NavDialogSendEvent(d, kNavCBPopupMenuSelect, 1);
            NavDialogSetAnswer(d, kNavUserActionSaveAs, {dir.path}, name);
            return noErr;
        };
        kit->Position(11, 0);
        Drain();
    }

    testsupport::TempDir dir{"recorder-dialog"};
    Responder responder;
    t_recorder_dialog previous = nullptr;
    // Declared before kit, so it outlives the module that holds its address.
    KytSimpleGuiQueueWriter gui;
    std::optional<ModuleKit> kit;
    // Borrowed from kit: invalid once kit is reset.
    t_recorder* r = nullptr;
};

TEST_F(RecorderDialogTest, AGatePulseRecordsItsFramesToTheChosenFile)
{
    Choose("pulse.wav");
    EXPECT_EQ(responder.seen.windowTitle, "Save Audio File");
    EXPECT_EQ(responder.seen.popup, (std::vector<std::string>{"WAV Audio File (16 bits)", "AIFF Audio File (16 bits)"}));
    ASSERT_STREQ(r->file_name, "pulse.wav");
    kit->Position(8, 2);   // gate
    // The gate is high for frames 100 to 299, 200 in all. Opposite ramps give each channel its own
    // values, so swapped channels or a shifted start would show; frame 100 is about 1600 on the
    // left and -1600 on the right.
    for (int i = 0; i < 1024; ++i) {
        kit->in(1)[i] = i >= 100 && i < 300 ? 1.0f : 0.0f;
        kit->in(2)[i] = static_cast<float>(i) / 2048.0f;
        kit->in(3)[i] = -static_cast<float>(i) / 2048.0f;
    }
    kit->Process(1024);
    kit.reset();   // the sink finishes the file
    const std::string file = dir.File("pulse.wav");
    const std::string info = Shell("soxi '" + file + "'");
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("= 200 samples"), std::string::npos) << info;
    // Python's reader: the left channel holds frames 100..299 (i / 2048, in 16 bits).
    const std::string check = dir.Write("check.py",
                                        "import sys, wave, struct\n"
                                        "w = wave.open(sys.argv[1])\n"
                                        "d = struct.unpack('<%dh' % (2 * w.getnframes()), w.readframes(w.getnframes()))\n"
                                        "print(all(abs(d[2 * k] - (100 + k) / 2048 * 32767) <= 1 and "
                                        "abs(d[2 * k + 1] + (100 + k) / 2048 * 32767) <= 1 for k in range(200)))\n");
    EXPECT_EQ(Shell("/usr/bin/python3 '" + check + "' '" + file + "'"), "True\n");
}

TEST_F(RecorderDialogTest, TheAiffTypeAndThePathInTheStateText)
{
    // Spaces, a percent sign and UTF-8 letters all need quoting: they become %20, %25 and %C3%A9.
    const std::string name = "take one 100% \xC3\xA9t\xC3\xA9.aiff";
    Choose(name, true);
    ASSERT_STREQ(r->file_name, name.c_str());
    kit->Position(1, 1);
    kit->Process(256);
    kit->Position(2, 1);
    // Taken while the module still exists; the file is examined only after the reset.
    const std::string state = kit->WriteState("");
    kit.reset();
    const std::string file = dir.File(name);
    EXPECT_NE(Shell("soxi '" + file + "'").find("Channels       : 2"), std::string::npos);
    // Only the exit status matters here: sox must be able to decode the whole AIFF file.
    Shell("sox '" + file + "' '" + dir.File("back.wav") + "'");
    const std::string quote = dir.Write("quote.py", "import sys, urllib.parse\nprint(urllib.parse.quote(sys.argv[1]))\n");
    const std::string quoted = Shell("/usr/bin/python3 '" + quote + "' '" + file + "'");
    // Python's print ends quoted with a newline, so the first state line is compared with its own
    // newline included.
    EXPECT_EQ(state.substr(0, state.find('\n') + 1), " filename " + quoted) << state;
}

TEST_F(RecorderDialogTest, ACancelledDialogKeepsTheFile)
{
    Choose("first.wav");
    // Replaces the saving responder, so the second eject press is answered with a cancel and no
    // path.
    responder.respond = [](NavDialogRef d) {
        NavDialogSetAnswer(d, kNavUserActionCancel, {});
        return noErr;
    };
    kit->Position(11, 0);
    Drain();
    EXPECT_STREQ(r->file_name, "first.wav");
    EXPECT_EQ(r->dialog_open.load(), 0);
}

}  // namespace
