// The interface writer a synth gives its modules. It forwards every record
// to the writer of the synth's owner, except that a deferred call (kind 6)
// travels as a ticket: the queued record calls a trampoline that runs the
// module's function only while the ticket is live. Destroying the synth
// voids its tickets, so a load request queued by one of its modules never
// runs on a freed module.
#pragma once
#include "framework/kyt_queue.h"

#include <cstdint>

// Deferred calls of all synths that may wait in interface queues at once.
// A post that finds every ticket taken is dropped, like a record that finds
// a queue's pool empty.
constexpr int kDeferredCallTickets = 1024;

class SynthGuiQueueWriter : public KytGuiQueueWriter {
public:
    // target: the owner's writer (not owned; may be null, then records are dropped).
    explicit SynthGuiQueueWriter(KytGuiQueueWriter* target);
    // UI thread. Voids the pending deferred calls (VoidDeferredCalls).
    ~SynthGuiQueueWriter() override;
    SynthGuiQueueWriter(const SynthGuiQueueWriter&) = delete;
    SynthGuiQueueWriter& operator=(const SynthGuiQueueWriter&) = delete;

    // Any thread (the audio thread for module reports); allocates nothing.
    // Kind 6 with a function: the function and argument go into a ticket and
    // the record carries the trampoline. False when the record was dropped
    // (its text copy, for kind 3, is then freed).
    bool Push(const t_message& message) override;

    // UI thread. Every deferred call posted through this writer and not yet
    // run becomes a no-op; their tickets are free again.
    void VoidDeferredCalls();

    KytGuiQueueWriter* Target() const { return target; }

    // Deferred calls posted and not yet run or voided (for tests).
    static int PendingDeferredCalls();

private:
    KytGuiQueueWriter* target;
};
