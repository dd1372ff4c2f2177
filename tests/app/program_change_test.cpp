// MIDI program changes on the factory library with a program map in bank 0:
// which messages the application takes, what each loads (document calls and
// messages compared with sequences written by hand from the document rules),
// and the fade-in every message restarts, also an ignored one.
#include "tests/app/plx_fixture.h"

#include "database/plx_db.h"
#include "database/plx_db_midi_bank.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

namespace {

using namespace plxtest;

// Pluck Chord's performance, preset and MIDI links, as the tests' library has them.
constexpr int32_t kPluckPerformance = 1154;
constexpr int32_t kPluckPreset = 2;

// Pluck Chord opened in place of the blank startup document, then what follows.
Log PluckOpens(const Log& then)
{
    Log log = {"ForceClose doc1", "doc1.Close", "doc1.~", "doc2.Initialize(44100)",
               "doc2.LoadInstrument(Pluck Chord)", "New doc2", "CurrentDocChanged null doc2"};
    log.insert(log.end(), then.begin(), then.end());
    return log;
}

// The performance: its polyphony, preset and links, then its name.
const Log kPluckPerformanceOpens = PluckOpens(
    {"doc2.SetPolyphony(8)", "doc2.LoadPreset(Default)", "doc2.LoadMidiLinks(Default MIDI)", "Performance Pluck Chord"});

class ProgramChange : public Home {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.OpenStartupDocument(true));
        PlxDb& db = *app.GetLibrary();
        TKytRowRef<PlxDbMidiBank> bank = db.midiBankTable->GetByNumber(0);
        ASSERT_TRUE(bank);
        bankKey = bank->id;
        log.clear();
    }
    void Map(int program, int32_t item) { app.GetLibrary()->midiProgramTable->AddProgram(bankKey, item, program); }
    void Listen(int channel, bool omni)
    {
        app.GetMidiManager()->SetChannel(channel);
        app.GetMidiManager()->SetOmni(omni);
    }
    // Settles any running fade, so the next message shows whether it restarts one.
    void SettleFade() { app.StartFade(0); }
    void ExpectFadeRestarted()
    {
        EXPECT_TRUE(app.IsFadeActive());
        EXPECT_EQ(app.GetFadeGain(), 0.0f);
        EXPECT_EQ(app.GetFadeRemaining(), 44100 / 16);
        EXPECT_EQ(app.GetSuspendCount(), 0);
    }

    TestPlx app{log};
    MessageLog messages{app, log};
    int32_t bankKey = 0;
};

// The application listens on channel 4 (received as 3): 3 loads, 4 does not,
// and both restart the fade-in.
TEST_F(ProgramChange, OnlyTheApplicationsChannelLoadsUnlessOmni)
{
    Map(5, kPluckPerformance);
    Listen(4, false);
    SettleFade();
    app.HandleProgramChange(4, 5);
    EXPECT_TRUE(log.empty());
    ExpectFadeRestarted();
    EXPECT_EQ(app.GetProgramBank().GetCurrentIndex(), 0);

    SettleFade();
    app.HandleProgramChange(3, 5);
    EXPECT_EQ(log, kPluckPerformanceOpens);
    ExpectFadeRestarted();
    EXPECT_EQ(app.GetProgramBank().GetCurrentIndex(), 5);

    // Omni: any channel; the performance is already open in the current document.
    Listen(4, true);
    log.clear();
    app.HandleProgramChange(11, 5);
    EXPECT_EQ(log, (Log{"doc2.SetPolyphony(8)", "doc2.LoadPreset(Default)", "doc2.LoadMidiLinks(Default MIDI)",
                        "Performance Pluck Chord"}));
}

// A program without a row in bank 0, or a row in another bank, changes
// nothing but the fade.
TEST_F(ProgramChange, AnUnmappedProgramLoadsNothing)
{
    PlxDb& db = *app.GetLibrary();
    db.Execute("INSERT INTO BanqueMidi (num_banque) VALUES (1);");
    const int32_t other = db.midiBankTable->GetByNumber(1)->id;
    db.midiProgramTable->AddProgram(other, kPluckPerformance, 7);
    Map(5, kPluckPerformance);
    for (int program : {0, 7, 127}) {
        SCOPED_TRACE(program);
        SettleFade();
        app.HandleProgramChange(0, program);
        EXPECT_TRUE(log.empty());
        ExpectFadeRestarted();
    }
}

// The first row of the program counts when the map holds several.
TEST_F(ProgramChange, TheFirstRowOfAProgramCounts)
{
    Map(9, kPluckPerformance);
    Map(9, 1153);
    app.HandleProgramChange(0, 9);
    EXPECT_EQ(log, kPluckPerformanceOpens);
}

// The mapped performance's node is gone: nothing opens, the mode is player.
TEST_F(ProgramChange, AGonePerformanceLoadsNothingButSetsPlayerMode)
{
    Map(5, kPluckPerformance);
    app.SetCurrentMode(0);
    app.GetLibrary()->ExecuteFormat("DELETE FROM Arbre WHERE type = %d AND item = %d;", int(PlxDbTree::Performance),
                                    int(kPluckPerformance));
    log.clear();
    SettleFade();
    app.HandleProgramChange(0, 5);
    EXPECT_EQ(log, (Log{"Mode 1"}));
    EXPECT_EQ(app.GetMode(), 1);
    ExpectFadeRestarted();
}

// A registry whose program changes load presets: the preset opens with its
// instrument first, the mode untouched.
TEST_F(ProgramChange, WithoutPerformancesTheMappedPresetOpensWithItsInstrument)
{
    registry.reset();
    registry = std::make_unique<KytRegistry>();
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
    ASSERT_FALSE(KytRegistry::UsesPerformances());
    Map(2, kPluckPreset);
    app.SetCurrentMode(0);
    log.clear();
    app.HandleProgramChange(0, 2);
    // The instrument's defaults first, as opening it loads them, then the mapped preset.
    EXPECT_EQ(log, PluckOpens({"doc2.LoadPreset(Default)", "doc2.LoadMidiLinks(Default MIDI)",
                               "doc2.LoadPreset(Default)"}));
    EXPECT_EQ(app.GetMode(), 0);
}

TEST_F(ProgramChange, AssigningAPresetToTheCurrentProgramDoesNothing)
{
    EXPECT_FALSE(app.AssignPresetToCurrentProgram(app.FindTreeItemByPath({"Instruments", "Pluck Chord", "Default"}),
                                                  true));
}

// The audio thread only queues a change (no allocation); the UI thread's
// tick runs the queued ones in order. A full queue drops the surplus.
TEST_F(ProgramChange, QueuedChangesRunOnTheUserInterfaceThread)
{
    Map(5, kPluckPerformance);
    Listen(4, false);
    {
        AllocGuard guard;
        EXPECT_TRUE(app.QueueProgramChange(7, 5));  // another channel: ignored when run
        EXPECT_TRUE(app.QueueProgramChange(3, 5));
        EXPECT_EQ(guard.allocations(), 0);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(app.HandleQueuedProgramChanges(), 2);
    EXPECT_EQ(log, kPluckPerformanceOpens);
    EXPECT_EQ(app.HandleQueuedProgramChanges(), 0);

    int taken = 0;
    for (int i = 0; i < 40; ++i)
        taken += app.QueueProgramChange(15, 0) ? 1 : 0;
    EXPECT_EQ(taken, 32);
    EXPECT_EQ(app.HandleQueuedProgramChanges(), 32);
}

}  // namespace
