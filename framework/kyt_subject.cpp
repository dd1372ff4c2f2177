// Subject and observer messaging.
#include "framework/kyt_subject.h"

#include <algorithm>
#include <vector>

struct KytSubject::Walk {
    Walk* outer;
    bool subjectDied;
};

KytObserver::~KytObserver()
{
    // Each Detach removes the pairing from both sides, so the loop ends.
    while (!subjects.empty())
        subjects.front()->Detach(this);
}

void KytObserver::AddSubject(KytSubject* s) { subjects.push_back(s); }

void KytObserver::RemoveSubject(KytSubject* s) { subjects.remove(s); }

void KytSubject::Attach(KytObserver* o)
{
    if (!o || std::find(observers.begin(), observers.end(), o) != observers.end())
        return;
    observers.push_back(o);
    o->AddSubject(this);
}

void KytSubject::Detach(KytObserver* o)
{
    if (!o)
        return;
    observers.remove(o);
    o->RemoveSubject(this);
}

// Walks a snapshot of the list; an entry is called only while it is still
// attached, so an observer detached (and perhaps destroyed) by an earlier
// Update is never reached. Answers false when the subject died during the walk.
bool KytSubject::Deliver(KytMsg* msg, bool catchAll)
{
    const std::vector<KytObserver*> snapshot(observers.begin(), observers.end());
    Walk walk{walks, false};
    walks = &walk;
    struct Unlink {
        KytSubject* s;
        Walk* w;
        ~Unlink() { if (!w->subjectDied) s->walks = w->outer; }
    } unlink{this, &walk};
    for (KytObserver* o : snapshot) {
        if (std::find(observers.begin(), observers.end(), o) == observers.end())
            continue;
        if (!o->IsEnabled())
            continue;
        if (catchAll) {
            try {
                o->Update(msg);
            } catch (...) {
                // A destructor cannot pass it on; the remaining observers still hear of the death.
            }
        } else {
            o->Update(msg);
        }
        if (walk.subjectDied)
            return false;
    }
    return true;
}

void KytSubject::Notify(KytMsg* msg)
{
    if (!enabled)
        return;
    Deliver(msg, false);
}

KytSubject::~KytSubject()
{
    KytSubjectDiedMsg died(this);
    if (enabled)
        Deliver(&died, true);
    // Stop any Notify of this subject still running further up the stack.
    for (Walk* w = walks; w; w = w->outer)
        w->subjectDied = true;
    walks = nullptr;
    for (KytObserver* o : observers)
        o->RemoveSubject(this);
    observers.clear();
}
