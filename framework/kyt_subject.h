// Subject and observer messaging: a subject hands message objects to the
// observers attached to it, synchronously, on the calling thread. Receivers
// tell messages apart by their dynamic type.
#pragma once
#include <list>

class KytSubject;

// Base of every message; carries nothing itself.
class KytMsg {
public:
    virtual ~KytMsg() = default;
};

// Sent by a subject that is being destroyed, to every enabled observer.
class KytSubjectDiedMsg : public KytMsg {
public:
    explicit KytSubjectDiedMsg(KytSubject* s) : subject(s) {}
    KytSubject* subject;  // the dying subject; do not call it, only compare or forget it
};

class KytObserver {
public:
    KytObserver() = default;
    KytObserver(const KytObserver&) = delete;
    KytObserver& operator=(const KytObserver&) = delete;
    // Detaches from every subject it is attached to; no message is sent.
    virtual ~KytObserver();

    // Receives a message from a subject this observer is attached to. The
    // message lives only during the call.
    virtual void Update(KytMsg* msg) = 0;

    // Only KytSubject::Attach calls this, after its own duplicate test.
    void AddSubject(KytSubject* s);
    // Removes every occurrence of s.
    void RemoveSubject(KytSubject* s);

    // A disabled observer stays attached but receives nothing.
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    const std::list<KytSubject*>& Subjects() const { return subjects; }

private:
    std::list<KytSubject*> subjects;  // in attach order; mirrors the subjects' observer lists
    bool enabled = true;
};

class KytSubject {
public:
    KytSubject() = default;
    KytSubject(const KytSubject&) = delete;
    KytSubject& operator=(const KytSubject&) = delete;
    // Sends a KytSubjectDiedMsg (when enabled), then leaves every observer's list.
    virtual ~KytSubject();

    // Appends o unless it is attached already; the two lists stay mirrored.
    void Attach(KytObserver* o);
    // Removes every occurrence of o from both sides; nothing when not attached.
    void Detach(KytObserver* o);
    // Calls Update on every enabled observer in attach order (nothing while the
    // subject is disabled). Observers may attach or detach, from this subject or
    // others, from inside Update: the walk covers the observers attached when it
    // started and skips those detached meanwhile. An observer may also destroy
    // the subject from inside Update; the walk then stops. Exceptions thrown by
    // Update pass to the caller.
    void Notify(KytMsg* msg);

    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    const std::list<KytObserver*>& Observers() const { return observers; }

private:
    struct Walk;  // one running Notify, innermost first
    bool Deliver(KytMsg* msg, bool catchAll);

    std::list<KytObserver*> observers;  // in attach order, no duplicates
    bool enabled = true;
    Walk* walks = nullptr;  // running Notify calls, so the destructor can stop them
};
