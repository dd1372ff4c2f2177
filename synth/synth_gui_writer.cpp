// Interface writer of a synth, with deferred-call tickets.
#include "synth/synth_gui_writer.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr int kTicketIndexBits = 10;
static_assert((1 << kTicketIndexBits) == kDeferredCallTickets);
constexpr uintptr_t kTicketIndexMask = (uintptr_t{1} << kTicketIndexBits) - 1;

enum TicketState : uint32_t {
    ticket_free = 0,
    ticket_filling = 1,
    ticket_pending = 2,
    ticket_busy = 3,   // being run or voided by the one thread that took it
};

struct Ticket {
    std::atomic<uint32_t> state{ticket_free};
    // Counts the ticket's uses; a queued record names the use it belongs to,
    // so a record whose ticket was voided and taken again finds a mismatch.
    std::atomic<uint64_t> generation{0};
    std::atomic<const void*> owner{nullptr};
    std::atomic<t_deferred_call> call{nullptr};
    std::atomic<void*> argument{nullptr};
};

Ticket tickets[kDeferredCallTickets];
std::atomic<uint32_t> next_hint{0};
// Set once the first ticket is claimed. Until then the walks over the table
// have nothing to find and skip it: its 40 KB stay untouched zero pages in a
// process that defers no call (an offline render), instead of ten page
// faults when its synth is released.
std::atomic<bool> any_claimed{false};

void* encode(int index, uint64_t generation)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(generation << kTicketIndexBits) |
                                   static_cast<uintptr_t>(index));
}

// Frees a ticket its caller holds busy.
void release(Ticket& t)
{
    t.owner.store(nullptr, std::memory_order_relaxed);
    t.generation.fetch_add(1, std::memory_order_relaxed);
    t.state.store(ticket_free, std::memory_order_release);
}

// Any thread, allocates nothing. The index of a pending ticket holding the
// call, or -1 when every ticket is taken.
int claim(const void* owner, t_deferred_call call, void* argument, uint64_t* generation)
{
    const uint32_t start = next_hint.load(std::memory_order_relaxed);
    for (int i = 0; i < kDeferredCallTickets; ++i) {
        const int k = static_cast<int>((start + static_cast<uint32_t>(i)) % kDeferredCallTickets);
        Ticket& t = tickets[k];
        uint32_t expected = ticket_free;
        if (!t.state.compare_exchange_strong(expected, ticket_filling, std::memory_order_acquire))
            continue;
        t.owner.store(owner, std::memory_order_relaxed);
        t.call.store(call, std::memory_order_relaxed);
        t.argument.store(argument, std::memory_order_relaxed);
        *generation = t.generation.load(std::memory_order_relaxed);
        if (!any_claimed.load(std::memory_order_relaxed))
            any_claimed.store(true, std::memory_order_release);
        t.state.store(ticket_pending, std::memory_order_release);
        next_hint.store(static_cast<uint32_t>(k + 1), std::memory_order_relaxed);
        return k;
    }
    return -1;
}

// Takes a pending ticket of the given use busy; false when it is not pending
// or belongs to another use.
bool take(Ticket& t, uint64_t generation)
{
    uint32_t expected = ticket_pending;
    if (!t.state.compare_exchange_strong(expected, ticket_busy, std::memory_order_acq_rel))
        return false;
    if (t.generation.load(std::memory_order_relaxed) != generation) {
        t.state.store(ticket_pending, std::memory_order_release);
        return false;
    }
    return true;
}

// Interface thread: what the queued record calls in place of the module's function.
void run_ticket(void* encoded, void* context)
{
    const auto word = reinterpret_cast<uintptr_t>(encoded);
    Ticket& t = tickets[word & kTicketIndexMask];
    if (!take(t, static_cast<uint64_t>(word >> kTicketIndexBits)))
        return;   // voided: its synth is gone
    const t_deferred_call call = t.call.load(std::memory_order_relaxed);
    void* argument = t.argument.load(std::memory_order_relaxed);
    call(argument, context);
    release(t);
}

}  // namespace

SynthGuiQueueWriter::SynthGuiQueueWriter(KytGuiQueueWriter* target) : target(target) {}

SynthGuiQueueWriter::~SynthGuiQueueWriter()
{
    VoidDeferredCalls();
}

bool SynthGuiQueueWriter::Push(const t_message& message)
{
    if (!target) {
        if (message.kind == message_text_copy)
            free(message.value.text);
        return false;
    }
    if (message.kind != message_deferred_call || message.value.call == nullptr)
        return target->Push(message);
    uint64_t generation = 0;
    const int index = claim(this, message.value.call, message.extra.p, &generation);
    if (index < 0)
        return false;
    t_message copy = message;
    copy.value.call = run_ticket;
    copy.extra.p = encode(index, generation);
    if (target->Push(copy))
        return true;
    if (take(tickets[index], generation))
        release(tickets[index]);
    return false;
}

void SynthGuiQueueWriter::VoidDeferredCalls()
{
    if (!any_claimed.load(std::memory_order_acquire))
        return;
    for (Ticket& t : tickets) {
        if (t.owner.load(std::memory_order_relaxed) != this)
            continue;
        if (take(t, t.generation.load(std::memory_order_relaxed))) {
            if (t.owner.load(std::memory_order_relaxed) == this)
                release(t);
            else
                t.state.store(ticket_pending, std::memory_order_release);
        }
    }
}

int SynthGuiQueueWriter::PendingDeferredCalls()
{
    int count = 0;
    if (!any_claimed.load(std::memory_order_acquire))
        return count;
    for (const Ticket& t : tickets)
        if (t.state.load(std::memory_order_acquire) == ticket_pending)
            ++count;
    return count;
}
