// The sample player without sound files: creation, messages, reports, state
// text and the failures of loading.
#include "modules/analog/player.h"

#include "framework/kyt_path_variables.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_text_utils.h"
#include "platform/cf_preferences.h"
#include "platform/standard_alert.h"
#include "player_rig.h"
#include "tests/modules/player_library.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Turns the encoder's out-parameter into a return value, so an expected state text or a body for
// ReadState can be built in one expression.
std::string Base64(const std::string& text)
{
    std::string out;
    KytBase64EncodeString(text, out);
    return out;
}

// Adds nothing to PlayerLibrary; it exists so that the tests below carry the suite name Player.
class Player : public PlayerLibrary {};

}  // namespace

// Parses the three fields of the creation text and checks what the module exposes before anything
// is sent to it.
TEST_F(Player, CreationReadsRateBlockAndName)
{
    PlayerRig rig("48000.000000 512 sampler");
    EXPECT_STREQ(rig.p->type_name, "player");
    EXPECT_STREQ(rig.p->name, "sampler");
    EXPECT_EQ(rig.p->sample_rate, 48000.0f);
    EXPECT_EQ(rig.p->n_inputs, 1);
    EXPECT_EQ(rig.p->n_outputs, 2);
    EXPECT_EQ(rig.p->flags, 0x30);
    EXPECT_STREQ(rig.p->file_name, "empty");
    EXPECT_STREQ(rig.p->base_name, "empty");
    EXPECT_EQ(rig.p->slots.tick, nullptr);  // blocks only
    // The file's state value is its row's: the file message's index, written
    // and read, never reported.
    const t_param_row* file = type_record_key(player_type, "file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->index, kPlayerFileMessage);
    EXPECT_TRUE(file->write && file->read && file->take_text);
    EXPECT_EQ(file->report, nullptr);

    // Each text breaks the three-field form in one way: too few fields, a rate or block that is no
    // number, a rate that overflows (1e999) or is infinite. Creation must answer null and not hand
    // out a half-built module.
    for (const char* bad : {"", "44100", "44100 1024", "x 1024 p", "44100 x p", "1e999 1024 p", "inf 1024 p"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(create_player(bad), nullptr);
    }
    EXPECT_EQ(create_player(nullptr), nullptr);
}

TEST_F(Player, MessagesSetTheirBitsAndTheVolumeTarget)
{
    PlayerRig rig;
    // The rows run in order on one rig, so each starts from the state the previous one left. The
    // rows for 13 show a switch: 7 reads back as 1. For 11, a value of 5 reads back as position 2.
    const struct {
        int index;
        int value;
        int parameter;  // reported position afterwards
        int position;
    } cases[] = {
        {3, 1, 3, 1},  {3, 0, 3, 0},  {13, 7, 13, 1}, {13, 0, 13, 0},
        {11, 0, 11, 0}, {11, 1, 11, 1}, {11, 5, 11, 2}, {11, -1, 11, 2},
        // v * v / 8192; position trunc(sqrt(0.5 * target) * 127 + 0.5):
        // v = 127 -> 1.968994; sqrt(0.984497) * 127 + 0.5 = 126.51 -> 126
        {4, 127, 4, 126},
        // v = 64 -> 0.5; sqrt(0.25) * 127 + 0.5 = 64.0 -> 64
        {4, 64, 4, 64},
    };
    // Sets a value through the message path and reads it back through the slot. The slot returns 0
    // when it filled the message and 1 for an index it has no answer for, as with 5 and 20 further
    // down.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        rig.Send(c.index, c.value);
        t_message out{};
        ASSERT_EQ(rig.p->slots.get_parameter_message(rig.p, c.parameter, &out), 0);
        EXPECT_EQ(out.kind, message_int);
        EXPECT_EQ(out.index, c.parameter);
        EXPECT_EQ(out.module, 5);
        EXPECT_EQ(out.value.i, c.position);
    }
    // The last row left the volume at 64, so 127 is sent again before the target itself is
    // compared with 127 * 127 / 8192.
    rig.Send(4, 127);
    EXPECT_EQ(rig.p->volume.target, 127.0f * 127.0f / 8192.0f);
    // A float message keeps its fraction: 90.5 * 90.5 / 8192 = 0.99979, within the tolerance of 1.
    // Cut to 90 it would give 0.98877 and fail. Send carries integers, so the slot is called
    // directly.
    t_message f{};
    f.kind = message_float;
    f.index = 4;
    f.value.f = 90.5f;
    rig.p->slots.handle_message(rig.p, &f);
    EXPECT_NEAR(rig.p->volume.target, 1.0f, 0.001f);

    t_message out{};
    EXPECT_EQ(rig.p->slots.get_parameter_message(rig.p, 5, &out), 1);
    EXPECT_EQ(rig.p->slots.get_parameter_message(rig.p, 20, &out), 1);
    for (int index : {6, 7, 8, 9}) {  // no reader: no file format to show
        ASSERT_EQ(rig.p->slots.get_parameter_message(rig.p, index, &out), 0);
        EXPECT_EQ(out.value.i, 0);
    }
}

TEST_F(Player, WithoutAReaderTheOutputIsSilentAndPlayReportsStopped)
{
    // The rig fills both outputs with -1, so the zeros checked below prove that the player wrote
    // silence and did not just leave its buffers alone.
    PlayerRig rig;
    rig.SetGate(10, 20, 1.0f);
    rig.Send(1, 1);
    rig.Process(64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(rig.left[i], 0.0f) << i;
        ASSERT_EQ(rig.right[i], 0.0f) << i;
    }
    const auto reports = rig.Pump();
    // LastInt gives -1 when nothing was reported, so 0 here means that a stopped report really
    // arrived.
    EXPECT_EQ(LastInt(reports, 1), 0);
    // Guards the calls to back() below, which are undefined on an empty vector.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().kind, message_text_copy);
    EXPECT_EQ(reports.back().index, 5);
    EXPECT_EQ(reports.back().text, "empty");
    // The play command is used up by the block even though there was nothing to play.
    EXPECT_EQ(rig.p->command, player_no_command);
}

TEST_F(Player, FreshStateMeansNoFile)
{
    PlayerRig rig;
    EXPECT_EQ(rig.WriteState(), " volume   1\n"
                                " loop     0\n"
                                " play     0\n"
                                " preload  0\n"
                                " gate     1\n"
                                " file " + Base64("empty") + "\n");

    // A file called "empty" in a standard folder must not be found and tried.
    TempHome::Write(root + "/empty", "not a sound");
    // A second player reads the text of the first. The decoy file now exists, yet the name must be
    // taken as the marker for no file: no warning, no source, and the same text when written
    // again.
    PlayerRig other;
    other.ReadState(rig.WriteState());
    EXPECT_TRUE(Warnings().empty());
    EXPECT_STREQ(other.p->file_name, "empty");
    EXPECT_EQ(other.p->source, nullptr);
    EXPECT_EQ(other.WriteState(), rig.WriteState());
}

TEST_F(Player, StateValuesRoundTrip)
{
    PlayerRig rig;
    // The unknown key is skipped with its value; it leaves no trace in the text written below.
    rig.ReadState("volume 0.25 loop 1 play 2 preload 128 gate 2 unknown 7\n");
    EXPECT_EQ(rig.p->volume.target, 0.25f);
    // The mask leaves out bit 0x10. The expected bits add up to 0xC3, so bit 0x20, which is set at
    // creation, must have been cleared by this state.
    EXPECT_EQ(rig.p->flags & 0xE3, 0x80 | 0x40 | 0x02 | 0x01);
    const std::string text = rig.WriteState();
    EXPECT_EQ(text, " volume   0.25\n"
                    " loop     1\n"
                    " play     2\n"
                    " preload  128\n"
                    " gate     2\n"
                    " file " + Base64("empty") + "\n");
    PlayerRig copy;
    copy.ReadState(text);
    EXPECT_EQ(copy.WriteState(), text);

    // The keys come in another order than the one they are written in, and the zeros must clear
    // the bits set by the first text.
    rig.ReadState("gate 0 loop 0 play 0 preload 0\n");
    EXPECT_EQ(rig.p->flags & 0xE3, 0);
    const auto reports = rig.Pump();
    EXPECT_EQ(LastInt(reports, 11), 0);  // reading ends with a report
}

// A rate that is zero, negative, not finite or not a number leaves the one from creation in place.
// The final 48000 shows that the key itself is accepted.
TEST_F(Player, ANonPositiveSampleRateFromStateTextIsIgnored)
{
    PlayerRig rig;
    for (const char* rate : {"0", "-44100", "nan", "inf", "rate"}) {
        SCOPED_TRACE(rate);
        rig.ReadState(std::string("srate ") + rate + "\n");
        EXPECT_EQ(rig.p->sample_rate, 44100.0f);
    }
    rig.ReadState("srate 48000\n");
    EXPECT_EQ(rig.p->sample_rate, 48000.0f);
}

TEST_F(Player, AMissingFileWarnsOnceInSixSeconds)
{
    const std::string state = "file " + Base64("%user_documents%/Kits/gone.wav") + "\n";
    PlayerRig rig;
    rig.ReadState(state);
    // A second player reads the same state right after the first. One warning for both shows that
    // the time limit is shared between players and not kept in each.
    PlayerRig second;
    second.ReadState(state);
    const auto shown = Warnings();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "File \"gone.wav\" is missing. Copy it to \"" + root +
                            "/Music\" and reload the preset.");
    EXPECT_STREQ(rig.p->file_name, "empty");
    EXPECT_EQ(rig.p->source, nullptr);
}

TEST_F(Player, VoiceClonesShowNoWarnings)
{
    PlayerRig master, clone("44100 1024 p1", 6, false);
    // The clone is linked to its master before it reads or receives anything, so both ways of
    // loading a file run while it is a clone.
    module_link_clone(master.p, clone.p);
    clone.ReadState("file " + Base64("/gone/a.wav") + "\n");
    clone.SendFile("/gone/b.wav");
    clone.Pump();
    EXPECT_TRUE(Warnings().empty());
    // The same path does warn when the master reads it, so the silence above comes from being a
    // clone and not from the path.
    master.ReadState("file " + Base64("/gone/a.wav") + "\n");
    EXPECT_EQ(Warnings().size(), 1u);
}

TEST_F(Player, LocationsThatDoNotResolveWarnAndLoadNothing)
{
    // This file exists directly under root, so the row with the encoded slash must warn because
    // the location is refused, not because there is nothing to open.
    TempHome::Write(root + "/secret.wav", "RIFF");
    const struct {
        const char* uri;
        bool warns;
    } cases[] = {
        {"usersound://none.wav", true},
        {"usersound://..%2Fsecret.wav", true},
        {"ftp://host/a.wav", true},
        {"empty", false},
        {"file:///empty", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        // Without this reset a warning from one row would hold back that of the next, since the
        // rows run well within the time limit.
        player_reset_warning_times();
        // Warnings accumulate over the rows, so each row is judged by how many it added.
        const size_t before = Warnings().size();
        PlayerRig rig;
        rig.ReadState(std::string("uri ") + c.uri + "\n");
        EXPECT_EQ(Warnings().size() - before, c.warns ? 1u : 0u);
        EXPECT_STREQ(rig.p->file_name, "empty");
        EXPECT_EQ(rig.p->source, nullptr);
    }
    EXPECT_EQ(Warnings().front(), "A sound file could not be loaded. The file may be missing, or the preset may "
                                  "have been created with an older version of the software.");
}

TEST_F(Player, FileMessagesLoadLaterOnTheInterfaceThread)
{
    PlayerRig rig;
    rig.SendFile("/gone/first.wav");
    // The text is a local string of SendFile that is gone when the call returns. The load runs
    // later in Pump and still names this path, so the player must have taken a copy.
    rig.SendFile("/gone/second.wav", false);  // replaces the first before the interface ran
    EXPECT_TRUE(Warnings().empty());          // nothing opened on the audio thread
    // Two messages leave one pending request, because the second replaces the path of the first.
    EXPECT_EQ(rig.p->load_request.load(), 1);
    const auto records = rig.Pump();
    int deferred = 0;
    for (const Report& r : records)
        if (r.kind == message_deferred_call) {
            ++deferred;
            EXPECT_EQ(r.index, 12);
            EXPECT_EQ(r.module, 5);
        }
    EXPECT_EQ(deferred, 3);  // two loads and the release of the replaced text
    // Two load calls were queued but one warning appears: the first to run takes the newest path
    // and leaves nothing for the other.
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Can't open audio file /gone/second.wav."});
    EXPECT_EQ(rig.p->load_request.load(), 0);
    EXPECT_STREQ(rig.p->file_name, "empty");

    // A player created without commit queues nothing for the interface, neither a load nor a
    // report.
    PlayerRig uncommitted("44100 1024 p2", 6, false);
    uncommitted.SendFile("/gone/third.wav");
    EXPECT_TRUE(uncommitted.Pump().empty());
}
