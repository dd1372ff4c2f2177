// The command chain (targets, duty states, latent handlers, destruction) and
// the undo handler, with recording handlers and counting commands.
#include "toolkit/kyt_command_handler.h"
#include "toolkit/kyt_undo_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> events;  // what the recording handlers were told, in order

class Recorder : public KytCommandHandler {
public:
    Recorder(const char* n, KytCommandHandler* super) : KytCommandHandler(super), name(n) {}
    ~Recorder() override { alive = false; }
    bool AllowBecomeTarget(KytCommandHandler* h) override
    {
        return refuseBecome ? false : KytCommandHandler::AllowBecomeTarget(h);
    }
    void OnBecomeTarget() override { Log("become"); }
    void OnResignTarget() override { Log("resign"); }
    void OnEnterTargetChain(KytCommandHandler* t) override
    {
        Log(std::string("enter(") + static_cast<Recorder*>(t)->name + ")");
    }
    void OnLeaveTargetChain() override { Log("leave"); }
    void OnTargetChanged() override { Log("changed"); }
    bool HandleCustomCommand(KytCustomCommand* c) override
    {
        if (!takeCommands)
            return KytCommandHandler::HandleCustomCommand(c);
        taken.reset(c);
        return true;
    }

    void Log(const std::string& what)
    {
        if (alive)
            events.push_back(name + " " + what);
    }
    std::string name;
    bool alive = true;
    bool refuseBecome = false;
    bool takeCommands = false;
    std::unique_ptr<KytCustomCommand> taken;
};

// A chain root, as a window is: its handlers join after it became the root.
class Root : public Recorder {
public:
    explicit Root(const char* n) : Recorder(n, nullptr) { MakeTargetRoot(); }
};

// W is the root; W > P1 > A > B and W > P2 > C.
struct Chain {
    Chain() { events.clear(); }
    Root w{"W"};
    Recorder p1{"P1", &w};
    Recorder a{"A", &p1};
    Recorder b{"B", &a};
    Recorder p2{"P2", &w};
    Recorder c{"C", &p2};
};

std::vector<std::string> Take()
{
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

using Log = std::vector<std::string>;

}  // namespace

TEST(CommandChain, SwitchingLeavesTheOldBranchLatentAndRestoreGivesItBack)
{
    Chain ch;
    ASSERT_TRUE(ch.b.BecomeTarget());
    EXPECT_EQ(Take(), (Log{"W enter(B)", "P1 enter(B)", "A enter(B)", "B enter(B)", "B become", "B changed",
                           "A changed", "P1 changed", "W changed"}));
    ASSERT_TRUE(ch.c.BecomeTarget());
    EXPECT_EQ(Take(), (Log{"B resign", "B leave", "A leave", "P1 leave", "P2 enter(C)", "C enter(C)", "C become",
                           "C changed", "P2 changed", "W changed"}));
    EXPECT_EQ(ch.b.GetState(), KytCommandHandler::kLatent);
    EXPECT_EQ(ch.a.GetState(), KytCommandHandler::kLatent);
    EXPECT_EQ(ch.p1.GetState(), KytCommandHandler::kOffDuty);
    EXPECT_EQ(ch.w.GetTarget(), &ch.c);

    ch.p1.RestoreLatentTarget();
    EXPECT_EQ(ch.w.GetTarget(), &ch.b);
    EXPECT_EQ(Take(), (Log{"C resign", "C leave", "P2 leave", "P1 enter(B)", "A enter(B)", "B enter(B)", "B become",
                           "B changed", "A changed", "P1 changed", "W changed"}));
    EXPECT_EQ(ch.c.GetState(), KytCommandHandler::kLatent);
    EXPECT_EQ(ch.p2.GetState(), KytCommandHandler::kOffDuty);
    EXPECT_TRUE(ch.p1.IsOnDuty());
}

TEST(CommandChain, ARefusingHandlerNeverBecomesTheTarget)
{
    Chain ch;
    ch.b.BecomeTarget();
    Take();
    ch.c.refuseBecome = true;
    EXPECT_FALSE(ch.c.BecomeTarget());
    EXPECT_TRUE(Take().empty());  // the old target is told nothing
    EXPECT_EQ(ch.w.GetTarget(), &ch.b);
}

TEST(CommandChain, DestroyingTheTargetMakesItsSuperHandlerTheTarget)
{
    Chain ch;
    auto* d = new Recorder("D", &ch.b);
    d->BecomeTarget();
    Take();
    delete d;
    EXPECT_EQ(Take(), (Log{"B become", "B changed", "A changed", "P1 changed", "W changed"}));
    EXPECT_EQ(ch.w.GetTarget(), &ch.b);
    EXPECT_TRUE(ch.b.GetSubHandlers().empty());

    auto* off = new Recorder("E", &ch.p2);  // off duty
    delete off;
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ch.w.GetTarget(), &ch.b);
}

// A view of the window's chain handed to a super-handler from outside it (a
// document's interface under a host that holds no target): when the view
// dies as the target, the window's holder names no handler it will not hear
// the end of, and the next handler that asks becomes the target.
TEST(CommandChain, ATargetWhoseSuperHandlerIsOutsideTheChainLeavesNoTargetBehind)
{
    Root w("W");
    Recorder host("H", nullptr);  // no holder of its own
    auto* ui = new Recorder("U", &host);
    auto* view = new Recorder("V", &w);
    auto* inner = new Recorder("I", view);
    view->SetSuperHandler(ui);  // keeps the window's holder
    inner->BecomeTarget();
    EXPECT_EQ(w.GetTarget(), inner);
    delete inner;
    EXPECT_EQ(w.GetTarget(), view);
    delete view;
    EXPECT_EQ(w.GetTarget(), nullptr) << "the interface is under no holder";
    delete ui;
    Recorder next("N", &w);
    EXPECT_TRUE(next.BecomeTarget());
    EXPECT_EQ(w.GetTarget(), &next);
    events.clear();
}

TEST(CommandChain, HandlersDieInAnyOrderWithoutDanglingLinks)
{
    // Parent first, then the child; the child's own destruction must not touch the parent.
    for (int order = 0; order < 2; ++order) {
        auto* root = new Root("R");
        auto* parent = new Recorder("P", root);
        auto* child = new Recorder("K", parent);
        child->BecomeTarget();
        if (order == 0) {
            delete parent;
            EXPECT_EQ(child->GetSuperHandler(), nullptr);
            EXPECT_EQ(root->GetTarget(), root);
            delete child;
            delete root;
        } else {
            delete root;  // the whole chain loses its holder
            EXPECT_EQ(parent->GetTarget(), nullptr);
            EXPECT_EQ(child->GetTarget(), nullptr);
            delete child;
            delete parent;
        }
    }
    events.clear();
}

namespace {

int alive = 0, performed = 0, undone = 0;

class Counting : public KytCommand {
public:
    explicit Counting(const char* n, bool done = false, std::vector<std::string>* log = nullptr)
        : KytCommand(n, done), record(log)
    {
        ++alive;
    }
    ~Counting() override { --alive; }
    bool Undo() override
    {
        if (throwOnUndo)
            throw std::runtime_error("undo");
        ++undone;
        if (record)
            record->push_back("undo " + name);
        return true;
    }
    bool Redo() override
    {
        if (throwOnDo)
            throw std::runtime_error("do");
        ++performed;
        if (record)
            record->push_back("do " + name);
        return true;
    }
    bool throwOnUndo = false;
    bool throwOnDo = false;
    std::vector<std::string>* record;
};

class Plain : public KytCustomCommand {};

struct Counters : testing::Test {
    void SetUp() override { alive = performed = undone = 0; }
    void TearDown() override { EXPECT_EQ(alive, 0) << "commands leaked"; }
};

}  // namespace

using Submit = Counters;

TEST_F(Submit, OwnershipFollowsWhoTookTheCommand)
{
    Chain ch;
    ch.c.BecomeTarget();
    EXPECT_TRUE(ch.c.SubmitCommand(new Counting("x")));  // nobody takes it: performed once and deleted
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(alive, 0);

    ch.p2.takeCommands = true;
    auto* kept = new Counting("y");
    EXPECT_TRUE(ch.c.SubmitCommand(kept));
    EXPECT_EQ(performed, 1);  // taken, not performed
    EXPECT_EQ(ch.p2.taken.get(), kept);
    ch.p2.taken.reset();

    ch.p2.takeCommands = false;
    Plain plain;
    EXPECT_FALSE(ch.c.SubmitCommand(&plain));  // stays with the caller

    auto* bad = new Counting("z");
    bad->throwOnDo = true;
    EXPECT_THROW(ch.c.SubmitCommand(bad), std::runtime_error);
    EXPECT_EQ(alive, 0);
    events.clear();
}

TEST_F(Submit, PerformRulesOfACommand)
{
    Counting notDone("a");
    EXPECT_FALSE(notDone.PerformUndo());
    EXPECT_FALSE(notDone.IsDone());
    EXPECT_EQ(undone, 0);
    Counting done("b", true);
    done.PerformDo();  // already in place: not executed
    EXPECT_EQ(performed, 0);
    EXPECT_TRUE(done.IsDone());
    EXPECT_TRUE(done.PerformUndo());
    EXPECT_FALSE(done.IsDone());
}

using Undo = Counters;

TEST_F(Undo, MenuTextsAndTheRedoStackCut)
{
    KytUndoHandler h;
    std::string text;
    EXPECT_FALSE(h.GetUndoText(text));
    EXPECT_EQ(text, "Can't Undo");
    EXPECT_FALSE(h.GetRedoText(text));
    EXPECT_EQ(text, "Can't Redo");
    h.DoCommand(new Counting("Paste"));
    EXPECT_TRUE(h.GetUndoText(text));
    EXPECT_EQ(text, "Undo Paste");
    h.DoCommand(new Counting("Move"));
    h.DoCommand(new Counting("Delete"));
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.GetRedoText(text));
    EXPECT_EQ(text, "Redo Move");
    EXPECT_EQ(alive, 3);
    h.DoCommand(new Counting("Cut"));
    EXPECT_EQ(alive, 2);  // the two undone commands are gone
    EXPECT_FALSE(h.GetRedoText(text));
    EXPECT_EQ(text, "Can't Redo");
    EXPECT_FALSE(h.Redo());
}

TEST_F(Undo, HistoryRoundTripKeepsTheOrder)
{
    std::vector<std::string> log;
    KytUndoHandler h;
    for (const char* n : {"a", "b", "c", "d"})
        h.DoCommand(new Counting(n, false, &log));
    h.Undo();  // d
    h.Undo();  // c
    KytUndoHistory history;
    history.undo.push_back(new Counting("old"));  // emptied first
    h.SaveHistory(history);
    EXPECT_EQ(alive, 4);
    EXPECT_EQ(h.GetUndoCount() + h.GetRedoCount(), 0);
    ASSERT_EQ(history.undo.size(), 2u);
    EXPECT_EQ(history.undo.front()->GetName(), "b");  // reversed inside the history

    h.DoCommand(new Counting("other"));
    h.RestoreHistory(history);
    EXPECT_EQ(alive, 4);
    log.clear();
    EXPECT_TRUE(h.Redo());
    EXPECT_TRUE(h.Redo());
    EXPECT_FALSE(h.Redo());
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Undo());
    EXPECT_FALSE(h.Undo());
    EXPECT_EQ(log, (std::vector<std::string>{"do c", "do d", "undo d", "undo c", "undo b", "undo a"}));

    KytUndoHistory empty;
    h.RestoreHistory(empty);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(h.GetRedoCount(), 0);
}

// Regression: a command that threw while undone or redone was on neither stack (leaked).
TEST_F(Undo, AThrowingCommandStaysWhereItWas)
{
    KytUndoHandler h;
    auto* c = new Counting("Paste");
    h.DoCommand(c);
    c->throwOnUndo = true;
    EXPECT_THROW(h.Undo(), std::runtime_error);
    EXPECT_EQ(h.GetUndoCount(), 1);
    c->throwOnUndo = false;
    EXPECT_TRUE(h.Undo());
    c->throwOnDo = true;
    EXPECT_THROW(h.Redo(), std::runtime_error);
    EXPECT_EQ(h.GetRedoCount(), 1);

    auto* bad = new Counting("Bad");
    bad->throwOnDo = true;
    EXPECT_THROW(h.DoCommand(bad), std::runtime_error);  // deleted, the stacks untouched
    EXPECT_EQ(h.GetRedoCount(), 1);
    EXPECT_EQ(alive, 1);
}
