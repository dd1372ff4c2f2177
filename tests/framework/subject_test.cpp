#include "framework/kyt_subject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TextMsg : KytMsg {
    explicit TextMsg(std::string t) : text(std::move(t)) {}
    std::string text;
};

// Records what it receives into a shared journal, and runs an optional action
// from inside Update.
struct Recorder : KytObserver {
    Recorder(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
    void Update(KytMsg* msg) override
    {
        if (auto* t = dynamic_cast<TextMsg*>(msg))
            journal->push_back(name + ":" + t->text);
        else if (dynamic_cast<KytSubjectDiedMsg*>(msg))
            journal->push_back(name + ":died");
        if (action)
            action(msg);
    }
    std::string name;
    std::vector<std::string>* journal;
    std::function<void(KytMsg*)> action;
};

bool Mirrored(const KytSubject& s, const KytObserver& o)
{
    const auto& obs = s.Observers();
    const auto& subs = o.Subjects();
    const bool inS = std::find(obs.begin(), obs.end(), &o) != obs.end();
    const bool inO = std::find(subs.begin(), subs.end(), &s) != subs.end();
    return inS == inO;
}

}  // namespace

TEST(Subject, NotifiesEnabledObserversInAttachOrder)
{
    std::vector<std::string> journal;
    KytSubject s;
    Recorder a("a", &journal), b("b", &journal), c("c", &journal);
    s.Attach(&b);
    s.Attach(&a);
    s.Attach(&b);  // duplicate: ignored
    s.Attach(&c);
    c.SetEnabled(false);
    TextMsg m("x");
    s.Notify(&m);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:x", "a:x"}));
    EXPECT_EQ(b.Subjects().size(), 1u);
    EXPECT_EQ(c.Subjects().size(), 1u);  // disabled but attached

    s.Detach(&b);  // one Detach undoes the doubled Attach
    EXPECT_TRUE(b.Subjects().empty());
    EXPECT_EQ(s.Observers().size(), 2u);

    journal.clear();
    s.SetEnabled(false);
    s.Notify(&m);
    EXPECT_TRUE(journal.empty());
}

TEST(Subject, DestructionInEitherOrderLeavesListsMirrored)
{
    std::vector<std::string> journal;
    // Subject first: observers hear of it once, and keep no dangling entry.
    {
        Recorder a("a", &journal), b("b", &journal);
        auto s1 = std::make_unique<KytSubject>();
        KytSubject s2;
        s1->Attach(&a);
        s1->Attach(&b);
        s2.Attach(&a);
        b.SetEnabled(false);
        s1.reset();
        EXPECT_EQ(journal, (std::vector<std::string>{"a:died"}));
        EXPECT_EQ(a.Subjects(), (std::list<KytSubject*>{&s2}));
        EXPECT_TRUE(b.Subjects().empty());
        EXPECT_TRUE(Mirrored(s2, a));
        journal.clear();
    }  // s2 dies before a and b: a hears of it
    EXPECT_EQ(journal, (std::vector<std::string>{"a:died"}));

    // Observer first: the subjects forget it and notify the rest safely.
    journal.clear();
    KytSubject s1, s2;
    Recorder keep("keep", &journal);
    {
        Recorder gone("gone", &journal);
        s1.Attach(&gone);
        s2.Attach(&gone);
        s1.Attach(&keep);
    }
    EXPECT_EQ(s1.Observers(), (std::list<KytObserver*>{&keep}));
    EXPECT_TRUE(s2.Observers().empty());
    TextMsg m("y");
    s1.Notify(&m);
    EXPECT_EQ(journal, (std::vector<std::string>{"keep:y"}));
}

TEST(Subject, DisabledSubjectDiesSilentlyButLeavesEveryList)
{
    std::vector<std::string> journal;
    Recorder a("a", &journal);
    {
        KytSubject s;
        s.Attach(&a);
        s.SetEnabled(false);
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(a.Subjects().empty());
}

TEST(Subject, ChangesFromInsideUpdateDoNotCorruptTheWalk)
{
    std::vector<std::string> journal;
    KytSubject s;
    auto a = std::make_unique<Recorder>("a", &journal);
    auto b = std::make_unique<Recorder>("b", &journal);
    auto c = std::make_unique<Recorder>("c", &journal);
    Recorder late("late", &journal);
    s.Attach(a.get());
    s.Attach(b.get());
    s.Attach(c.get());
    // a detaches itself, destroys b and attaches a newcomer; c detaches a again.
    a->action = [&](KytMsg*) {
        s.Detach(a.get());
        b.reset();
        s.Attach(&late);
    };
    c->action = [&](KytMsg*) { s.Detach(a.get()); };
    TextMsg m("1");
    s.Notify(&m);
    // b was destroyed before its turn and is skipped; the newcomer waits for the next message.
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "c:1"}));
    EXPECT_EQ(s.Observers(), (std::list<KytObserver*>{c.get(), &late}));
    EXPECT_TRUE(a->Subjects().empty());

    journal.clear();
    c->action = nullptr;
    s.Notify(&m);
    EXPECT_EQ(journal, (std::vector<std::string>{"c:1", "late:1"}));
}

TEST(Subject, ObserverMayDestroyTheNotifyingSubject)
{
    std::vector<std::string> journal;
    auto s = std::make_unique<KytSubject>();
    Recorder a("a", &journal), b("b", &journal);
    s->Attach(&a);
    s->Attach(&b);
    a.action = [&](KytMsg* msg) {
        if (dynamic_cast<TextMsg*>(msg))
            s.reset();
    };
    TextMsg m("z");
    s->Notify(&m);  // b hears only of the death, never of z after its subject is gone
    EXPECT_EQ(journal, (std::vector<std::string>{"a:z", "a:died", "b:died"}));
    EXPECT_TRUE(a.Subjects().empty());
    EXPECT_TRUE(b.Subjects().empty());
}

TEST(Subject, ThrowingObserverDoesNotStopTheDiedMessage)
{
    std::vector<std::string> journal;
    Recorder a("a", &journal), b("b", &journal);
    a.action = [](KytMsg*) { throw 7; };
    {
        KytSubject s;
        s.Attach(&a);
        s.Attach(&b);
        TextMsg m("q");
        EXPECT_THROW(s.Notify(&m), int);  // ordinary messages pass the exception on
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"a:died", "b:died"}));
    EXPECT_TRUE(a.Subjects().empty());
    EXPECT_TRUE(b.Subjects().empty());
}
