// Carbon events over one input queue: dispatch through handler chains, the
// application loop, button state.
#include "platform/ui/carbon_events_internal.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Carries input from a locked queue to a dispatcher, and events through chains of handlers. Each
// pump turn takes at most one input, notes its button and modifier state, dispatches it, then runs
// posted work and the idle hook. Sending an event first collects the matching handlers and
// standard behaviour of the target, and of its parents for some classes, then walks that list
// until a step answers something other than eventNotHandledErr. Only the queue has a lock; handler
// lists, input state and quit flags belong to the UI thread.
struct OpaqueEventRef {
    // Starts at 1 for the creator, who gives it up with ReleaseEvent. The count is not atomic.
    int refs = 1;
    EventClass cls = 0;
    EventKind kind = 0;
    EventTime when = 0;
    std::map<EventParamName, std::pair<EventParamType, std::vector<unsigned char>>> params;
};

struct OpaqueEventHandlerRef {
    EventTargetRef target = nullptr;
    EventHandlerUPP proc = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;
    // A running chain may still hold a handler that has left its target; this flag makes RunFrom
    // skip it.
    bool removed = false;
    bool Wants(EventClass c, EventKind k) const
    {
        return std::any_of(types.begin(), types.end(),
                           [&](const EventTypeSpec& t) { return t.eventClass == c && t.eventKind == k; });
    }
};

struct OpaqueEventTargetRef {
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;  // install order
    // Asked anew on each send, so the answer may change between sends. No function, or a null
    // answer, ends the climb.
    std::function<EventTargetRef()> parent;
    std::function<OSStatus(EventHandlerCallRef, EventRef)> standard;
};

namespace {

// One step of a chain: a handler, or a target's standard behaviour.
struct Step {
    // Each step sets either this or standard. The shared pointer keeps the handler alive while the
    // chain runs, even if it is removed meanwhile.
    std::shared_ptr<OpaqueEventHandlerRef> handler;
    std::function<OSStatus(EventHandlerCallRef, EventRef)> standard;
};

// Classes that climb from a target to its parents; others, such as control and scrollable events,
// stop at the target they were sent to.
bool Travels(EventClass c)
{
    return c == kEventClassCommand || c == kEventClassKeyboard || c == kEventClassMouse ||
           c == kEventClassTextInput || c == kEventClassWindow || c == kEventClassMenu;
}

}  // namespace

struct OpaqueEventHandlerCallRef {
    std::vector<Step> chain;
    size_t next = 0;
};

namespace {

OSStatus RunFrom(OpaqueEventHandlerCallRef* call, EventRef event)
{
    while (call->next < call->chain.size()) {
        // Moves next on before the call, so CallNextEventHandler resumes after the step now
        // running. With steps A, B and C, A runs with next at 1; if it calls on and B and C both
        // decline, next is 3. Should A then decline too, the loop ends and no step has run twice.
        Step& step = call->chain[call->next++];
        OSStatus status = eventNotHandledErr;
        if (step.handler) {
            if (step.handler->removed)
                continue;
            status = step.handler->proc(call, event, step.handler->userData);
        } else if (step.standard) {
            status = step.standard(call, event);
        }
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

std::mutex queueLock;
std::deque<UIInput> queue;
void (*dispatcher)(const UIInput&) = nullptr;
void (*idleHook)() = nullptr;
UInt32 buttonState = 0;
UInt32 keyModifiers = 0;
std::vector<bool> quitFlags;  // one per running application loop

}  // namespace

OSStatus CreateEvent(CFAllocatorRef, EventClass c, EventKind k, EventTime when, EventAttributes, EventRef* out)
{
    if (!out)
        return paramErr;
    auto* e = new OpaqueEventRef;
    e->cls = c;
    e->kind = k;
    e->when = when ? when : GetCurrentEventTime();
    *out = e;
    return noErr;
}

EventRef RetainEvent(EventRef e)
{
    if (e)
        ++e->refs;
    return e;
}

void ReleaseEvent(EventRef e)
{
    if (e && --e->refs == 0)
        delete e;
}

EventClass GetEventClass(EventRef e) { return e ? e->cls : 0; }
EventKind GetEventKind(EventRef e) { return e ? e->kind : 0; }

OSStatus SetEventParameter(EventRef e, EventParamName name, EventParamType type, ByteCount size, const void* data)
{
    if (!e || (size && !data))
        return paramErr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Replaces an earlier value of the same name, even one of another type.
    e->params[name] = {type, std::vector<unsigned char>(bytes, bytes + size)};
    return noErr;
}

OSStatus GetEventParameter(EventRef e, EventParamName name, EventParamType desired, EventParamType* actualType,
                           ByteCount bufferSize, ByteCount* actualSize, void* data)
{
    if (!e)
        return paramErr;
    auto it = e->params.find(name);
    if (it == e->params.end() || (desired != typeWildcard && desired != it->second.first))
        return eventParameterNotFoundErr;
    const auto& bytes = it->second.second;
    if (actualType)
        *actualType = it->second.first;
    // The full stored size, even when the copy below is cut short: 8 stored bytes read into a
    // 4-byte buffer copy 4, report 8 and still return noErr. A call with null data can thus ask
    // for the size first.
    if (actualSize)
        *actualSize = bytes.size();
    if (data)
        std::memcpy(data, bytes.data(), std::min<size_t>(bufferSize, bytes.size()));
    return noErr;
}

EventTargetRef GetApplicationEventTarget()
{
    static EventTargetRef application = NewEventTarget();
    return application;
}

EventTargetRef NewEventTarget() { return new OpaqueEventTargetRef; }

void DisposeEventTarget(EventTargetRef t)
{
    if (!t)
        return;
    // Chains already running share these handlers, so they must be marked before the target goes.
    for (auto& h : t->handlers)
        h->removed = true;
    delete t;
}

void EventTargetSetParent(EventTargetRef t, std::function<EventTargetRef()> parent)
{
    if (t)
        t->parent = std::move(parent);
}

void EventTargetSetStandardHandler(EventTargetRef t, std::function<OSStatus(EventHandlerCallRef, EventRef)> h)
{
    if (t)
        t->standard = std::move(h);
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP proc, ItemCount n, const EventTypeSpec* list,
                             void* userData, EventHandlerRef* outRef)
{
    if (!target || !proc || (n && !list))
        return paramErr;
    auto h = std::make_shared<OpaqueEventHandlerRef>();
    h->target = target;
    h->proc = proc;
    h->types.assign(list, list + n);
    h->userData = userData;
    target->handlers.push_back(h);
    if (outRef)
        *outRef = h.get();
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef ref)
{
    if (!ref || ref->removed || !ref->target)
        return paramErr;
    auto& list = ref->target->handlers;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& h) { return h.get() == ref; });
    if (it == list.end())
        return paramErr;
    (*it)->removed = true;
    list.erase(it);  // a chain running now keeps its own reference
    return noErr;
}

OSStatus SendEventToEventTarget(EventRef e, EventTargetRef target)
{
    if (!e || !target)
        return paramErr;
    OpaqueEventHandlerCallRef call;
    const bool travels = Travels(e->cls);
    // The whole chain is fixed before any handler runs, so handlers may install, remove or
    // reparent without upsetting this walk. A handler installed meanwhile first sees the next
    // event.
    for (EventTargetRef t = target; t; t = travels && t->parent ? t->parent() : nullptr) {
        for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it)
            if ((*it)->Wants(e->cls, e->kind))
                call.chain.push_back(Step{*it, nullptr});
        if (t->standard)
            call.chain.push_back(Step{nullptr, t->standard});
        if (!travels)
            break;
    }
    // Holds the event through the chain in case a handler releases the sender's reference.
    RetainEvent(e);
    const OSStatus status = RunFrom(&call, e);
    ReleaseEvent(e);
    return status;
}

OSStatus CallNextEventHandler(EventHandlerCallRef next, EventRef e)
{
    if (!next || !e)
        return paramErr;
    return RunFrom(next, e);
}

UInt32 GetCurrentEventButtonState() { return buttonState; }
UInt32 GetCurrentKeyModifiers() { return keyModifiers; }

void UISeedKeyModifiers(UInt32 modifiers) { keyModifiers = modifiers; }

void UIQueueNoteInput(const UIInput& in)
{
    switch (in.kind) {
    case UIInput::kMouseDown:
        // A quick click is already over, so its button is not marked as held. Otherwise button 3,
        // say, sets bit 2 (value 4).
        if (!in.released)
            buttonState |= 1u << (in.button - 1);
        keyModifiers = in.modifiers;
        break;
    case UIInput::kMouseUp:
        buttonState &= ~(1u << (in.button - 1));
        keyModifiers = in.modifiers;
        break;
    case UIInput::kMouseMoved:
    case UIInput::kKeyDown:
    case UIInput::kKeyUp:
        keyModifiers = in.modifiers;
        break;
    default:
        break;
    }
}

void UIQueuePost(const UIInput& input)
{
    {
        std::lock_guard<std::mutex> hold(queueLock);
        queue.push_back(input);
    }
    // Wakes the loop after the lock is dropped, so the woken thread need not wait for it in
    // UIQueueTake.
    MainLoopWake();
}

bool UIQueueTake(UIInput& out)
{
    std::lock_guard<std::mutex> hold(queueLock);
    if (queue.empty())
        return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}

int UIQueueCount()
{
    std::lock_guard<std::mutex> hold(queueLock);
    return int(queue.size());
}

void UIQueueSetDispatcher(void (*d)(const UIInput&)) { dispatcher = d; }
void UIQueueSetIdleHook(void (*hook)()) { idleHook = hook; }
UIQueueIdleHook UIQueueGetIdleHook() { return idleHook; }

void UIQueueDispatch(const UIInput& in)
{
    // A queued call carries no mouse or key state, so it leaves the button and modifier state
    // alone and bypasses the dispatcher.
    if (in.kind == UIInput::kCall) {
        if (in.call)
            in.call();
        return;
    }
    UIQueueNoteInput(in);
    if (dispatcher)
        dispatcher(in);
}

bool UIQueuePumpOnce()
{
    bool any = false;
    UIInput in;
    // one input per turn, so a loop can stop between two inputs (a quit takes effect at once)
    if (UIQueueTake(in)) {
        UIQueueDispatch(in);
        any = true;
    }
    MainLoopRunPosted();
    if (idleHook)
        idleHook();
    // Tells only whether an input was taken, not whether posted work ran. RunApplicationEventLoop
    // pumps again at once on true and may sleep on false.
    return any;
}

int UIRunningLoopDepth() { return int(quitFlags.size()); }

namespace {
bool liveInput = false;
}

void UIQueueSetLiveInput(bool live) { liveInput = live; }

bool UIQueueTakeWaiting(UIInput& out)
{
    // A loop, because the wait may end for a timer or other work with the queue still empty.
    while (!UIQueueTake(out)) {
        if (!liveInput)
            return false;
        MainLoopRunUntilWork(kEventDurationForever);
    }
    return true;
}

void RunApplicationEventLoop()
{
    quitFlags.push_back(false);
    // An index stays valid when a nested loop grows the vector. With two loops running, a quit
    // sets flag 1; the inner loop ends and pops it, and the outer goes on watching flag 0.
    const size_t mine = quitFlags.size() - 1;
    while (!quitFlags[mine]) {
        if (UIQueuePumpOnce())
            continue;
        // Headless, with the virtual clock, nothing more can arrive (time moves
        // only when the script says so): the loop ends. Otherwise sleep until input or a timer.
        if (MainLoopUsesVirtualClock())
            break;
        MainLoopRunUntilWork(kEventDurationForever);
    }
    quitFlags.pop_back();
}

void QuitApplicationEventLoop()
{
    // Ends the innermost loop only, and does nothing when none is running.
    if (!quitFlags.empty())
        quitFlags.back() = true;
}
