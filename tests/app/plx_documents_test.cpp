// The document list, the library items opened into it, performances and the
// startup document, on the factory library: each case compares the document
// calls and application messages, in order, with a sequence written by hand
// from the rules of the document list.
#include "tests/app/plx_fixture.h"

#include "database/plx_db.h"

#include <gtest/gtest.h>

namespace {

using namespace plxtest;

class Documents : public Home {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.Init());
        log.clear();
    }
    PlxDbTreeTable& Tree() { return *app.GetLibrary()->treeTable; }
    Plx::TreeRef Node(std::vector<std::string> path) { return app.FindTreeItemByPath(path); }

    TestPlx app{log};
    MessageLog messages{app, log};
};

// The blank startup document gives way to the first instrument opened.
TEST_F(Documents, OpeningAnInstrumentReplacesTheBlankStartupDocument)
{
    ASSERT_TRUE(app.OpenStartupDocument(true));
    EXPECT_TRUE(app.IsCurrentDocumentReplaceable());
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    EXPECT_EQ(log, (Log{
                       "doc1.Initialize(44100)",
                       "New doc1",
                       "ForceClose doc1",
                       "doc1.Close",
                       "doc1.~",
                       "doc2.Initialize(44100)",
                       "doc2.LoadInstrument(Simple Lead)",
                       "New doc2",
                       "CurrentDocChanged null doc2",
                       "doc2.LoadPreset(Default)",
                       "doc2.LoadMidiLinks(Default MIDI)",
                   }));
    EXPECT_EQ(app.GetDocuments().size(), 1u);
    EXPECT_FALSE(app.IsPlaceholder());
    EXPECT_FALSE(app.IsCurrentDocumentReplaceable());
    EXPECT_EQ(app.GetSuspendCount(), 0);
}

// An instrument open in another document: that one becomes current, its
// defaults reloaded; opened again while current, nothing happens.
TEST_F(Documents, AnOpenInstrumentIsSelectedNotOpenedTwice)
{
    ASSERT_TRUE(app.OpenStartupDocument(true));
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    log.clear();
    ASSERT_TRUE(app.NewDocument());
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    EXPECT_EQ(log, (Log{
                       "doc3.Initialize(44100)",
                       "New doc3",
                       "Mode 0",
                       "CurrentDocChanged doc2 doc3",
                       "CurrentDocChanged doc3 doc2",
                       "doc2.LoadPreset(Default)",
                       "doc2.LoadMidiLinks(Default MIDI)",
                   }));
    EXPECT_EQ(app.GetDocuments().size(), 2u);
}

TEST_F(Documents, NextAndPreviousWrapAround)
{
    ASSERT_TRUE(app.OpenStartupDocument(true));
    app.SelectNextDocument();   // one document: nothing
    ASSERT_TRUE(app.NewDocument());
    ASSERT_TRUE(app.NewDocument());
    ASSERT_TRUE(app.NewDocument());
    log.clear();
    app.SelectNextDocument();
    app.SelectNextDocument();
    app.SelectPreviousDocument();
    app.SelectPreviousDocument();
    EXPECT_EQ(log, (Log{
                       "CurrentDocChanged doc3 doc1",
                       "CurrentDocChanged doc1 doc2",
                       "CurrentDocChanged doc2 doc1",
                       "CurrentDocChanged doc1 doc3",
                   }));
}

// Closing one of two selects the next; closing the only one leaves one
// blank document, current, in builder mode, the placeholder flag set.
// Closing it keeping none leaves no document, and "new" then makes one.
TEST_F(Documents, ClosingTheOnlyDocumentLeavesABlankOne)
{
    ASSERT_TRUE(app.OpenStartupDocument(true));
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    ASSERT_TRUE(app.NewDocument());
    app.SelectPreviousDocument();
    log.clear();
    {
        PlxAudioSuspension suspended(app);
        app.CloseCurrentDocument(false);
        app.CloseCurrentDocument(false);
    }
    EXPECT_EQ(log, (Log{
                       "CurrentDocChanged doc2 doc3",
                       "ForceClose doc2",
                       "doc2.Close",
                       "doc2.~",
                       "ForceClose doc3",
                       "doc4.Initialize(44100)",
                       "New doc4",
                       "CurrentDocChanged null doc4",
                       "doc3.Close",
                       "doc3.~",
                   }));
    EXPECT_EQ(app.GetDocuments().size(), 1u);
    EXPECT_EQ(DocName(app.GetCurrentDocument()), "doc4");
    EXPECT_EQ(app.GetMode(), 0);
    EXPECT_TRUE(app.IsPlaceholder());
    log.clear();
    {
        PlxAudioSuspension suspended(app);
        app.CloseCurrentDocument(true);
    }
    EXPECT_TRUE(app.HasNoCurrentDocument());
    ASSERT_TRUE(app.NewDocument());
    EXPECT_EQ(log, (Log{
                       "ForceClose doc4",
                       "doc4.Close",
                       "doc4.~",
                       "doc5.Initialize(44100)",
                       "New doc5",
                       "CurrentDocChanged null doc5",
                   }));
    EXPECT_FALSE(app.IsPlaceholder());
}

TEST_F(Documents, TreePathsIgnoreLetterCase)
{
    Plx::TreeRef preset = Node({"INSTRUMENTS", "simple lead", "DeFaulT"});
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->type, PlxDbTree::Preset);
    EXPECT_EQ(preset->GetName(), "Default");
    EXPECT_FALSE(Node({}));
    EXPECT_FALSE(Node({"Instruments", "Nothing"}));
    EXPECT_FALSE(Node({"Instruments", "Nothing", "Default"}));
}

// The stored default performance opens in player mode.
TEST_F(Documents, StartupOpensTheDefaultPerformance)
{
    ASSERT_TRUE(app.OpenStartupDocument(false));
    EXPECT_EQ(log, (Log{
                       "doc1.Initialize(44100)",
                       "New doc1",
                       "ForceClose doc1",
                       "doc1.Close",
                       "doc1.~",
                       "doc2.Initialize(44100)",
                       "doc2.LoadInstrument(Simple Lead)",
                       "New doc2",
                       "CurrentDocChanged null doc2",
                       "doc2.SetPolyphony(8)",
                       "doc2.LoadPreset(Default)",
                       "doc2.LoadMidiLinks(Default MIDI)",
                       "Performance Simple Lead",
                   }));
    int stored = 0;
    EXPECT_TRUE(KytRegistry::Instance()->GetInt(false, "Default_Instrument", stored));
    EXPECT_EQ(stored, 1153);
    EXPECT_EQ(app.GetMode(), 1);
    EXPECT_TRUE(app.IsCurrentPerformanceStored());
    EXPECT_EQ(app.GetPerformanceName(), "Simple Lead");
    EXPECT_EQ(app.GetSuspendCount(), 0);
}

// A default whose node is gone, or none (0), starts blank in builder mode:
// the blank document shows the bench, and mode and toolbar say so too.
// Skipping the default sends nothing more than the new document.
TEST_F(Documents, AMissingDefaultStartsBlankInBuilderMode)
{
    const struct {
        int stored;
        bool skip;
        Log expected;
    } cases[] = {
        {999, false, {"doc1.Initialize(44100)", "New doc1", "Mode 0", "doc1.SetMode(0)", "CurrentDocChanged null doc1"}},
        {0, false, {"doc1.Initialize(44100)", "New doc1", "Mode 0", "doc1.SetMode(0)", "CurrentDocChanged null doc1"}},
        {999, true, {"doc1.Initialize(44100)", "New doc1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TestPlx fresh(log);
        ASSERT_TRUE(fresh.Init());
        MessageLog freshMessages(fresh, log);
        KytRegistry::Instance()->SetInt(false, "Default_Instrument", c.stored);
        log.clear();
        ASSERT_TRUE(fresh.OpenStartupDocument(c.skip));
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(fresh.IsPlaceholder());
        EXPECT_TRUE(fresh.IsCurrentDocumentReplaceable());
        fresh.Exit();
    }
}

// A preset of an instrument not open opens that instrument first; MIDI links
// of an open one select its document (the controllers are not reset).
TEST_F(Documents, ItemsOpenTheirInstrumentFirst)
{
    ASSERT_TRUE(app.OpenStartupDocument(true));
    ASSERT_TRUE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), false, false));
    log.clear();
    app.LoadPreset(Node({"Instruments", "Pluck Chord", "Default"}), true, 1);
    app.LoadMidiLinks(Node({"Instruments", "Simple Lead", "Default MIDI"}), true);
    app.LoadPreset(Node({"Instruments", "Simple Lead", "Default"}), false, 1);
    EXPECT_EQ(log, (Log{
                       "doc3.Initialize(44100)",
                       "doc3.LoadInstrument(Pluck Chord)",
                       "New doc3",
                       "CurrentDocChanged doc2 doc3",
                       "doc3.LoadPreset(Default)",
                       "doc3.LoadMidiLinks(Default MIDI)",
                       "doc3.LoadPreset(Default)",
                       "CurrentDocChanged doc3 doc2",
                       "doc2.LoadMidiLinks(Default MIDI)",
                       "doc2.LoadPreset(Default)",
                   }));
    log.clear();
    app.LoadPreset(Plx::TreeRef(), true, 1);
    EXPECT_FALSE(app.OpenInstrumentOfItem(Tree().GetPerformanceRoot()));
    EXPECT_TRUE(log.empty());
}

// The instrument deleted by another program sharing the library, while this
// one still holds its node.
TEST_F(Documents, AnInstrumentGoneFromTheLibraryIsReported)
{
    ASSERT_TRUE(app.OpenStartupDocument(true));
    Plx::TreeRef preset = Node({"Instruments", "Pluck Chord", "Default"});
    Plx::TreeRef instrument = preset->GetParent();
    ASSERT_TRUE(instrument);
    app.GetLibrary()->ExecuteFormat("DELETE FROM Arbre WHERE id = %d;", int(instrument->id));
    log.clear();
    EXPECT_FALSE(app.OpenInstrumentOfItem(preset));
    EXPECT_EQ(alerts.alerts, std::vector<std::string>{"Warning: Unable to find the instrument associated to the "
                                                      "preset or midi links you chose.\nIt has probably been deleted."});
    EXPECT_TRUE(log.empty());
}

TEST_F(Documents, DocumentsThatCannotBeMadeOrLoadedLeaveNothingBehind)
{
    app.makesDocuments = false;
    EXPECT_FALSE(app.OpenStartupDocument(true));
    EXPECT_EQ(alerts.alerts, std::vector<std::string>{"Warning: Could not create a new document."});
    app.makesDocuments = true;
    app.documentsInitialize = false;
    log.clear();
    EXPECT_FALSE(app.NewDocument());
    EXPECT_EQ(log, (Log{"doc1.Initialize(44100)", "doc1.~"}));
    app.documentsInitialize = true;
    app.documentsLoad = false;
    log.clear();
    EXPECT_FALSE(app.OpenInstrument(Node({"Instruments", "Simple Lead"}), true, true));
    EXPECT_EQ(log, (Log{"doc2.Initialize(44100)", "doc2.LoadInstrument(Simple Lead)", "doc2.Close", "doc2.~"}));
    EXPECT_TRUE(app.GetDocuments().empty());
    EXPECT_TRUE(app.HasNoCurrentDocument());
    EXPECT_EQ(app.GetSuspendCount(), 0);
}

TEST_F(Documents, PerformancesRecordTheirNameAndDirtyFlag)
{
    Plx::TreeRef node = Node({"Performances", "Pluck Chord"});
    ASSERT_TRUE(node);
    app.SetPerformanceDirty(true);
    log.clear();
    ASSERT_TRUE(app.LoadPerformance(node));
    EXPECT_EQ(log.back(), "Performance Pluck Chord");
    EXPECT_EQ(log[log.size() - 2], "Dirty false");
    EXPECT_TRUE(app.IsCurrentPerformanceStored());
    app.GetLibrary()->performanceTable->DeleteRow(node->item);
    EXPECT_FALSE(app.IsCurrentPerformanceStored());
    EXPECT_FALSE(app.LoadPerformance(Plx::TreeRef()));
    EXPECT_FALSE(app.LoadPerformance(Tree().GetPerformanceRoot()));   // no such row
}

}  // namespace
