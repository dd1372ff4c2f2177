// The player view base: undo and redo of control changes per MIDI program on
// a real application object's program bank, the menu items while the
// document runs, continuing knob moves, the saved undo state across a
// rebuilt view; and the document interface base's answers.
#include "app/corv_command.h"
#include "app/synth_document_ui.h"
#include "tests/app/player_support.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_scroll_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The view gets plain pointers to app, document, ui and chain, so player is the last member:
// members die in reverse order, and the view goes before what it points to.
class PlayerView : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        player = MakePlayer();
    }
    // The base TearDown comes last because the view was created inside the window the base fixture
    // holds. The null check covers a test that ended after dropping its view, since
    // TheSavedUndoStateSurvivesARebuiltView frees the player midway.
    void TearDown() override
    {
        if (player)
            player->Detach();
        player.reset();
        ViewsTest::TearDown();
    }
    // Can be called again once the earlier view is gone: the new view then shares the same app,
    // document, ui and chain. A failed Create is reported with EXPECT_TRUE because the ASSERT
    // macros return without a value and do not compile in a function that returns one.
    std::unique_ptr<RecordingPlayer> MakePlayer()
    {
        auto view = std::make_unique<RecordingPlayer>();
        const KytScrollBarInfo range{2685, 200};
        EXPECT_TRUE(view->Create(&app, window.get(), &chain, nullptr, &document, &ui, KytSize(300, 200), &range,
                                 &range, -1, "CorvPlayer", nullptr));
        return view;
    }
    // What the panel of module 7 does when its control "cutoff" (parameter 3) changes.
    void Change(int32_t parameter, int32_t before, int32_t after, bool continuing = false)
    {
        // The view is passed twice, once to record the step and once as the place to show the
        // value later. Recording sends nothing to the synth. A parameter other than 3 gets the
        // name "resonance".
        CorvRecordControlChange(player.get(), player.get(), &ui, 7, parameter, before, after, "Osc",
                                parameter == 3 ? "cutoff" : "resonance", continuing);
    }
    // Pairs the enabled flag with the menu text, since the text is filled in for a refused command
    // too. The mark and checked results are dropped.
    std::pair<bool, std::string> Status(unsigned command)
    {
        std::string text;
        bool mark = false, checked = false;
        const bool enabled = player->GetCommandStatus(command, text, mark, checked);
        return {enabled, text};
    }
    // Empties both records, so a call reports what came since the one before. All "set" lines come
    // before all "message" lines, whatever order they happened in: two undos give set, set,
    // message, message.
    Strings Sent()
    {
        Strings out = ui.sent;
        out.insert(out.end(), player->messages.begin(), player->messages.end());
        ui.sent.clear();
        player->messages.clear();
        return out;
    }

    TestPlx app{nullptr};
    TestDocument document;
    RecordingParameterSetUI ui;
    TakingHandler chain;
    std::unique_ptr<RecordingPlayer> player;
};

}  // namespace

TEST_F(PlayerView, UndoAndRedoSendTheValuesAndShowThemAgain)
{
    EXPECT_EQ(ui.GetOwner(), player.get());  // engine messages reach the view
    EXPECT_EQ(player->GetSuperHandler(), &chain);
    EXPECT_EQ(Status(Player::kUndoCommand), std::make_pair(false, std::string("Can't Undo")));
    Change(3, 10, 20);
    EXPECT_EQ(Sent(), Strings{});  // the control set the value itself
    EXPECT_EQ(Status(Player::kUndoCommand), std::make_pair(true, std::string("Undo \u201COsc\u201D cutoff")));
    EXPECT_EQ(Status(Player::kRedoCommand), std::make_pair(false, std::string("Can't Redo")));

    // Undo sends the earlier value, 10, to the synth and then tells the view the same value, so
    // that the knob shows it. Redo does the same with 20.
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 3 10", "message 1 7 3 10"}));
    EXPECT_EQ(Status(Player::kRedoCommand), std::make_pair(true, std::string("Redo \u201COsc\u201D cutoff")));
    EXPECT_TRUE(player->ProcessCommand(Player::kRedoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 3 20", "message 1 7 3 20"}));
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 3 10", "message 1 7 3 10"}));
    // The recorded steps stay in the view's own history and do not reach the main window.
    EXPECT_TRUE(chain.taken.empty());
}

TEST_F(PlayerView, EachProgramKeepsItsOwnEdits)
{
    app.GetProgramBank().SetCurrentIndex(5);
    Change(3, 10, 20);
    app.GetProgramBank().SetCurrentIndex(6);
    // Comparing addresses shows that the current history is the very object kept for index 6, not
    // an equal copy.
    EXPECT_EQ(&player->GetCurrentUndoHistory(), &player->GetUndoHistory(6));
    EXPECT_EQ(Status(Player::kUndoCommand), std::make_pair(false, std::string("Can't Undo")));
    // An undo with an empty history still counts as handled: it returns true and sends nothing.
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    EXPECT_EQ(Sent(), Strings{});
    app.GetProgramBank().SetCurrentIndex(5);
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 3 10", "message 1 7 3 10"}));
}

// The setup leaves one step on either side: cutoff can be undone and resonance, just undone, can
// be redone. Both menu texts therefore have a name to show while disabled.
TEST_F(PlayerView, WhileTheDocumentRunsUndoAndRedoAreRefused)
{
    Change(3, 10, 20);
    Change(4, 1, 2);
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    // Throws away what the setup's undo sent, so that the later check for an empty record is about
    // the refused commands.
    Sent();
    document.running = true;
    EXPECT_EQ(Status(Player::kUndoCommand), std::make_pair(false, std::string("Undo \u201COsc\u201D cutoff")));
    EXPECT_EQ(Status(Player::kRedoCommand), std::make_pair(false, std::string("Redo \u201COsc\u201D resonance")));
    // Refused commands are still taken, so the result is true. The proof of refusal is that
    // nothing is sent and both counts stay at 1, which lets the redo below work once the document
    // stops.
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    EXPECT_TRUE(player->ProcessCommand(Player::kRedoCommand));
    EXPECT_EQ(Sent(), Strings{});
    EXPECT_EQ(player->GetCurrentUndoHistory().GetUndoCount(), 1);
    EXPECT_EQ(player->GetCurrentUndoHistory().GetRedoCount(), 1);
    document.running = false;
    EXPECT_TRUE(player->ProcessCommand(Player::kRedoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 4 2", "message 1 7 4 2"}));
}

// The moves 10 to 20, 25 and 30 merge into one step from 10 to 30. After the step 1 to 2 on
// parameter 4, the move 30 to 35 opens a third step, and 35 to 40 extends it to 30 to 40. Undoing
// all three therefore sends 30, 1 and 10.
TEST_F(PlayerView, AContinuingMoveIsOneStepUntilAnotherKnobMoves)
{
    Change(3, 10, 20);
    Change(3, 20, 25, true);
    Change(3, 25, 30, true);
    EXPECT_EQ(player->GetCurrentUndoHistory().GetUndoCount(), 1);
    Change(4, 1, 2);
    Change(3, 30, 35, true);  // the latest step is the other knob's: a new one
    EXPECT_EQ(player->GetCurrentUndoHistory().GetUndoCount(), 3);
    Change(3, 35, 40, true);
    EXPECT_EQ(player->GetCurrentUndoHistory().GetUndoCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 3 30", "set 7 4 1", "set 7 3 10", "message 1 7 3 30", "message 1 7 4 1",
                               "message 1 7 3 10"}));
    // Redoing the merged step goes straight to its last value, 30, and skips 20 and 25.
    EXPECT_TRUE(player->ProcessCommand(Player::kRedoCommand));
    EXPECT_EQ(Sent(), (Strings{"set 7 3 30", "message 1 7 3 30"}));
}

TEST_F(PlayerView, OtherCustomCommandsGoUpTheChain)
{
    // Allocated with new because the taker owns it: the chain stores the pointer and deletes it in
    // its destructor.
    auto* mode = new PlxSwitchModeCmd;
    EXPECT_TRUE(player->SubmitCommand(mode));
    ASSERT_EQ(chain.taken.size(), 1u);
    EXPECT_EQ(chain.taken[0], mode);
    EXPECT_EQ(player->GetCurrentUndoHistory().GetUndoCount(), 0);
}

TEST_F(PlayerView, TheSavedUndoStateSurvivesARebuiltView)
{
    app.GetProgramBank().SetCurrentIndex(5);
    Change(3, 10, 20);
    // Program 0 stays current through the save and the rebuild, so the first undo afterwards is
    // its step and the second needs a switch back to 5.
    app.GetProgramBank().SetCurrentIndex(0);
    Change(4, 1, 2);
    ASSERT_TRUE(player->SetScrollPosition(KytPoint(30, 40)));
    auto state = std::make_unique<PlayerUndoState>();
    // Saving moves the histories out of the view for other programs as well as the current one,
    // which is why program 5 has no steps left in it.
    player->SaveUndoState(*state);
    EXPECT_EQ(state->scroll, KytPoint(30, 40));
    EXPECT_EQ(player->GetUndoHistory(5).GetUndoCount(), 0);
    player->Detach();
    player.reset();
    EXPECT_EQ(ui.GetOwner(), nullptr);  // no engine message reaches the freed view
    player = MakePlayer();
    player->RestoreUndoState(*state);
    EXPECT_EQ(player->GetHorizontalBar()->GetValue(), 30);
    EXPECT_EQ(player->GetVerticalBar()->GetValue(), 40);
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    app.GetProgramBank().SetCurrentIndex(5);
    EXPECT_TRUE(player->ProcessCommand(Player::kUndoCommand));
    // The steps were recorded with a pointer to the first view, yet their messages land in the new
    // view's record: restoring points them at the view that takes them over.
    EXPECT_EQ(Sent(), (Strings{"set 7 4 1", "set 7 3 10", "message 1 7 4 1", "message 1 7 3 10"}));
}

namespace {

// Fills in the functions a concrete interface has to supply with empty bodies, so that the answers
// tested below come from the base class.
class BaseUi : public SynthDocumentUi {
public:
    void ApplyMode() override {}
    void SetActive(bool) override {}
    void SaveInstrument() override {}
    void SaveInstrumentAs() override {}
    bool HasRunningSynth() override { return false; }
    void SaveAll() override {}
};

// Counts its own destruction.
class CountedUi : public RecordingParameterSetUI {
public:
    // Keeps a reference to the caller's counter, which must outlive this object because the
    // destructor writes to it.
    explicit CountedUi(int& deaths) : deaths(deaths) {}
    ~CountedUi() override { ++deaths; }
    int& deaths;
};

}  // namespace

TEST(DocumentUi, TheBaseAnswersAndOwnsTheParameterSetInterface)
{
    BaseUi base;
    EXPECT_EQ(base.GetModeSwitchTitle(), "");
    EXPECT_FALSE(base.CanShowPlayer());
    EXPECT_TRUE(base.CanClose());
    EXPECT_FALSE(base.IsReusable());  // no document yet
    EXPECT_EQ(base.GetSuperHandler(), nullptr);
    TestDocument document;
    TakingHandler window;
    int deaths = 0;
    // Ownership passes to base with Initialize, so the test must not delete it. Detach does, while
    // the counter still exists, and the pointer base hands out is null from then on.
    auto* ui = new CountedUi(deaths);
    EXPECT_TRUE(base.Initialize(nullptr, nullptr, &window, &document, ui));
    EXPECT_EQ(base.GetDocument(), &document);
    EXPECT_EQ(base.GetParentHandler(), &window);
    EXPECT_EQ(base.GetParameterSetUi(), ui);
    bool reusable = false;
    // The document is given the address of the flag, so changing the local variable below changes
    // its answer without another call.
    document.reusable = &reusable;
    EXPECT_FALSE(base.IsReusable());
    reusable = true;
    EXPECT_TRUE(base.IsReusable());
    base.Detach();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(base.GetParameterSetUi(), nullptr);
}

// The command starts with 3 as the earlier value and 4 as the later one. Undo applies 3 and swaps
// them, leaving 4 to apply next, so redo can be the same step again.
TEST(CorvCommandName, QuotesTheModuleTypographically)
{
    EXPECT_EQ(CorvCommand::MakeName("Osc", "cutoff"), "\u201COsc\u201D cutoff");
    CorvCommand command(nullptr, nullptr, 1, 2, 3, 4, "x", true);
    EXPECT_TRUE(command.CanUndo());
    EXPECT_TRUE(command.Undo());  // without a target or view: only the values swap
    EXPECT_EQ(command.GetValueToApply(), 4);
    EXPECT_EQ(command.GetOtherValue(), 3);
}
