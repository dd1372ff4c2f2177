// Program changes as they reach a running application: the program map
// written into the factory library by corv-libtool (and read back with the
// sqlite3 shell), the bytes sent by a source of the CoreMIDI stand-in's fake
// backend, taken from the MIDI queue by a block, queued by the build's
// realtime entry, run by the user-interface tick, and heard as a fade-in
// that starts the next block at gain 0.
#include "tests/app/plx_fixture.h"

#include "platform/cf_bundle.h"
#include "platform/core_midi_backend.h"
#include "port_manager/midi/core_midi_input_port.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_system_int.h"
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

namespace {

using namespace plxtest;
using testsupport::RunCommand;

const std::string kLibtool = std::string(CORVANE_BIN_DIR) + "/corv-libtool";
constexpr int kPluckPerformance = 1154;  // "Pluck Chord", as the tests' factory library has it

// The standalone build's realtime entry: program changes are only queued on
// the audio thread (running one there would wait on the render's own gate).
class QueueingPlx : public TestPlx {
public:
    using TestPlx::TestPlx;
    bool HandleMidiPortNotify(const MidiPortNotify& notify) override
    {
        if (notify.kind == kMidiRealtimeProgramChange)
            QueueProgramChange(notify.a, notify.b);
        return true;
    }
};

class ProgramChangeE2e : public Home {
protected:
    void SetUp() override
    {
        // The map goes into the library the first start copies.
        library = home.root + "/resources/OriginalDatabase.cvl";
        int status = -1;
        const std::string bank =
            RunCommand("sqlite3 '" + library + "' 'SELECT id_banquemidi FROM BanqueMidi WHERE num_banque = 0;'",
                       &status);
        ASSERT_EQ(status, 0);
        ASSERT_FALSE(bank.empty());
        RunCommand("'" + kLibtool + "' '" + library + "' program-add " + std::to_string(std::stoi(bank)) + " " +
                       std::to_string(kPluckPerformance) + " 5 2>&1",
                   &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(RunCommand("sqlite3 '" + library + "' 'SELECT id_banque, num_programme FROM ProgrammeMidi WHERE " +
                             "id_preset = " + std::to_string(kPluckPerformance) + ";'"),
                  std::to_string(std::stoi(bank)) + "|5\n");

        CFBundleSetMainBundleName("Corvane");
        backend.AddSource("Dev", "Keys");
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.OpenStartupDocument(true));
        ASSERT_TRUE(CoreMidiSystemInstance().Open(app.GetMidiManager()));
        int id = 0;
        ASSERT_TRUE(CoreMidiSystemInstance().GetSourceId(0, id));
        port.reset(CoreMidiSystemInstance().CreateInputPort());
        ASSERT_TRUE(port->Open(id, nullptr, nullptr, app.GetMidiManager()));
        app.GetMidiManager()->SetChannel(3);
        app.GetMidiManager()->SetOmni(false);
        Block();
        log.clear();
    }
    void TearDown() override
    {
        if (port)
            port->Close();
        port.reset();
        CoreMidiSystemInstance().Close();
        app.Exit();
    }
    void Block() { app.Port()->RenderBlock(64, channels); }
    // A program change from the source on a channel (0-based on the wire),
    // through a block and the tick; answers how many the tick ran.
    int Send(int channel, int program)
    {
        EXPECT_TRUE(backend.Send("Dev:Keys", {UInt8(0xC0 + channel), UInt8(program)}));
        app.StartFade(0);  // settled, so the next block shows whether the change restarts it
        Block();
        return app.HandleQueuedProgramChanges();
    }
    // The block after a change starts from silence and fades in.
    void ExpectNextBlockFadesIn()
    {
        Block();
        EXPECT_EQ(left[0], 0.0f);
        EXPECT_GT(left[1], 0.0f);
        EXPECT_LT(left[63], 0.1f);
    }
    bool Loaded() const
    {
        return std::find(log.begin(), log.end(), "Performance Pluck Chord") != log.end();
    }

    std::string library;
    FakeCoreMidiBackend backend;
    QueueingPlx app{log};
    MessageLog messages{app, log};
    std::unique_ptr<CMidiInputPort> port;
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
};

// The application listens on channel 3: a change received on 3 loads, one
// on 4 loads nothing; both restart the fade.
TEST_F(ProgramChangeE2e, OnlyTheListenedChannelLoads)
{
    EXPECT_EQ(Send(3, 5), 1);  // channel 4 on the wire
    EXPECT_FALSE(Loaded());
    ExpectNextBlockFadesIn();

    EXPECT_EQ(Send(2, 5), 1);  // channel 3
    EXPECT_TRUE(Loaded());
    ASSERT_TRUE(app.GetCurrentPerformanceItem());
    EXPECT_EQ(app.GetCurrentPerformanceItem()->item, kPluckPerformance);
    ExpectNextBlockFadesIn();
}

TEST_F(ProgramChangeE2e, AnUnmappedProgramLoadsNothing)
{
    for (int program : {0, 6, 127}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(Send(2, program), 1);
        EXPECT_TRUE(log.empty());
        ExpectNextBlockFadesIn();
    }
}

// The mapped performance's node deleted from the library behind the
// application: nothing loads, and the mode becomes player.
TEST_F(ProgramChangeE2e, ADeletedPerformanceNodeLoadsNothingAndTheModeIsPlayer)
{
    app.SetCurrentMode(0);
    int status = -1;
    RunCommand("sqlite3 '" + LibraryPath() + "' 'DELETE FROM Arbre WHERE type = " +
                   std::to_string(int(PlxDbTree::Performance)) + " AND item = " + std::to_string(kPluckPerformance) +
                   ";'",
               &status);
    ASSERT_EQ(status, 0);
    log.clear();
    EXPECT_EQ(Send(2, 5), 1);
    EXPECT_FALSE(Loaded());
    EXPECT_FALSE(app.GetCurrentPerformanceItem());
    EXPECT_EQ(app.GetMode(), 1);
    ExpectNextBlockFadesIn();
}

}  // namespace
