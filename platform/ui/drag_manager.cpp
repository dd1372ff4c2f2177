// Drags as lists of items of flavours; TrackDrag over the input queue.
#include "platform/ui/drag_manager.h"

#include "platform/ui/carbon_events_internal.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

// Keeps each drag as a heap object listing items and their flavours, and walks it across views by
// sending them control events. NewDrag puts the pointer in a set of live drags, and the calls that
// take a drag look it up there before reading through it. A Follower holds the view under the
// mouse and turns position changes into enter, within, leave and receive events. TrackDrag drives
// one from the input queue until a button release, Escape or an empty queue; the
// DragManagerIncoming functions drive one per foreign drag, in the order Begin, Move, Drop, End.
struct OpaqueDragRef {
    struct Flavor {
        FlavorType type;
        FlavorFlags flags;
        // Used as a byte buffer: the length is explicit, so zero bytes inside the data are kept.
        std::string bytes;
    };
    struct Item {
        DragItemRef ref;
        std::vector<Flavor> flavors;
    };
    std::vector<Item> items;
    Point mouse{0, 0};
};

namespace {

// Membership is tested by pointer value alone, so a null or disposed reference can be refused
// without being dereferenced.
std::set<DragRef> live;
DragManagerRecord record;
int failIn = 0;
OSErr failStatus = noErr;

// Counts down one armed failure. With failIn at 2 the first call lowers it to 1 and passes, the
// second reaches 0 and fails, and later calls pass because 0 means disarmed.
bool Failing(OSErr& status)
{
    if (failIn > 0 && --failIn == 0) {
        status = failStatus;
        return true;
    }
    return false;
}

// Each use takes one step of the failure countdown, so a public function should reach it once per
// call. Functions that reject null arguments first do not use up a step for those calls.
OSErr Check(DragRef drag)
{
    OSErr s = noErr;
    if (Failing(s))
        return s;
    return live.count(drag) ? OSErr(noErr) : OSErr(badDragRefErr);
}

// The pointer goes into the items vector and is good only until an item is added.
OpaqueDragRef::Item* FindItem(DragRef drag, DragItemRef ref)
{
    for (auto& item : drag->items)
        if (item.ref == ref)
            return &item;
    return nullptr;
}

// Errors come in order of scope: the drag, then the item, then the flavour. *out is set only on
// noErr and points into the drag's own storage.
OSErr FindFlavor(DragRef drag, DragItemRef ref, FlavorType type, const OpaqueDragRef::Flavor** out)
{
    if (const OSErr s = Check(drag); s != noErr)
        return s;
    OpaqueDragRef::Item* item = FindItem(drag, ref);
    if (!item)
        return badDragItemErr;
    for (const auto& f : item->flavors)
        if (f.type == type) {
            *out = &f;
            return noErr;
        }
    return badDragFlavorErr;
}

// Sends one control drag event to view; its status, and whether it would accept a drop (enter).
OSStatus SendDragEvent(HIViewRef view, EventKind kind, DragRef drag, Boolean* wouldAccept)
{
    EventRef e = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kind, 0, 0, &e) != noErr)
        return eventNotHandledErr;
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof view, &view);
    SetEventParameter(e, kEventParamDragRef, typeDragRef, sizeof drag, &drag);
    const OSStatus s = SendEventToEventTarget(e, GetControlEventTarget(view));
    if (wouldAccept) {
        *wouldAccept = false;
        // If the handler sets no such parameter, the false stored above stands. A true answer also
        // counts only when the event itself returned noErr.
        GetEventParameter(e, kEventParamControlWouldAcceptDrop, typeBoolean, nullptr, sizeof *wouldAccept, nullptr,
                          wouldAccept);
        *wouldAccept = *wouldAccept && s == noErr;
    }
    ReleaseEvent(e);
    return s;
}

bool IsEscape(const UIInput& in) { return in.kind == UIInput::kKeyDown && (in.charCode == 0x1B || in.keyCode == 0x35); }

}  // namespace

OSErr NewDrag(DragRef* drag)
{
    if (!drag)
        return paramErr;
    OSErr s = noErr;
    if (Failing(s))
        return s;
    *drag = new OpaqueDragRef;
    live.insert(*drag);
    ++record.liveDrags;
    return noErr;
}

OSErr DisposeDrag(DragRef drag)
{
    // Erasing first makes a second dispose of the same reference return badDragRefErr instead of
    // deleting twice.
    if (!live.erase(drag))
        return badDragRefErr;
    delete drag;
    --record.liveDrags;
    return noErr;
}

OSErr AddDragItemFlavor(DragRef drag, DragItemRef ref, FlavorType type, const void* data, Size size, FlavorFlags flags)
{
    if (const OSErr s = Check(drag); s != noErr)
        return s;
    if (size < 0 || (size > 0 && !data))
        return paramErr;
    OpaqueDragRef::Item* item = FindItem(drag, ref);
    if (!item) {
        drag->items.push_back(OpaqueDragRef::Item{ref, {}});
        item = &drag->items.back();
    }
    // A duplicate can only turn up in an item that existed before this call, so the error never
    // leaves a new empty item behind.
    for (const auto& f : item->flavors)
        if (f.type == type)
            return duplicateFlavorErr;
    item->flavors.push_back({type, flags, std::string(static_cast<const char*>(data), size_t(size))});
    return noErr;
}

// The count is capped at 65535, since a plain cast of 65536 items would give 0.
OSErr CountDragItems(DragRef drag, UInt16* numItems)
{
    if (!numItems)
        return paramErr;
    if (const OSErr s = Check(drag); s != noErr)
        return s;
    *numItems = UInt16(std::min<size_t>(drag->items.size(), 0xFFFF));
    return noErr;
}

OSErr GetDragItemReferenceNumber(DragRef drag, UInt16 index, DragItemRef* ref)
{
    if (!ref)
        return paramErr;
    if (const OSErr s = Check(drag); s != noErr)
        return s;
    if (index < 1 || index > drag->items.size())
        return badDragItemErr;
    *ref = drag->items[index - 1].ref;
    return noErr;
}

OSErr GetFlavorDataSize(DragRef drag, DragItemRef ref, FlavorType type, Size* size)
{
    if (!size)
        return paramErr;
    const OpaqueDragRef::Flavor* f = nullptr;
    if (const OSErr s = FindFlavor(drag, ref, type, &f); s != noErr)
        return s;
    *size = Size(f->bytes.size());
    return noErr;
}

OSErr GetFlavorFlags(DragRef drag, DragItemRef ref, FlavorType type, FlavorFlags* flags)
{
    if (!flags)
        return paramErr;
    const OpaqueDragRef::Flavor* f = nullptr;
    if (const OSErr s = FindFlavor(drag, ref, type, &f); s != noErr)
        return s;
    *flags = f->flags;
    return noErr;
}

// *size is capacity going in and bytes copied coming out. With 10 bytes stored, offset 8 and *size
// 5, it copies min(5, 2) = 2 bytes. An offset equal to the length succeeds with 0 bytes; one past
// it is cantGetFlavorErr, which also keeps the subtraction from wrapping.
OSErr GetFlavorData(DragRef drag, DragItemRef ref, FlavorType type, void* data, Size* size, UInt32 dataOffset)
{
    if (!size || *size < 0 || (*size > 0 && !data))
        return paramErr;
    const OpaqueDragRef::Flavor* f = nullptr;
    if (const OSErr s = FindFlavor(drag, ref, type, &f); s != noErr)
        return s;
    if (dataOffset > f->bytes.size())
        return cantGetFlavorErr;
    const size_t n = std::min(size_t(*size), f->bytes.size() - dataOffset);
    if (n)
        std::memcpy(data, f->bytes.data() + dataOffset, n);
    *size = Size(n);
    return noErr;
}

// Either output may be null, and both receive the same position.
OSErr GetDragMouse(DragRef drag, Point* mouse, Point* globalPinnedMouse)
{
    if (const OSErr s = Check(drag); s != noErr)
        return s;
    if (mouse)
        *mouse = drag->mouse;
    if (globalPinnedMouse)
        *globalPinnedMouse = drag->mouse;
    return noErr;
}

namespace {

bool (*outsideHook)(DragRef, DragOutStep) = nullptr;

// The view a drag is over, and whether it would take a drop there.
struct Follower {
    DragRef drag = nullptr;
    HIViewRef current = nullptr;  // retained
    // Set by the enter event alone; the answer to a within event is not read, so a view's choice
    // holds until the drag leaves it.
    Boolean accepting = false;

    void Leave()
    {
        if (current) {
            // The leave event goes out before the release, so the view is still retained while its
            // handler runs.
            SendDragEvent(current, kEventControlDragLeave, drag, nullptr);
            CFRelease(current);
            current = nullptr;
        }
        accepting = false;
    }
    // Enter, within or leave for the drag's mouse position; over is false
    // when the mouse is over no view of ours (another program's window).
    void Follow(bool over = true)
    {
        const CGPoint global{double(drag->mouse.h), double(drag->mouse.v)};
        HIToolboxNoteMouse(global);
        HIViewRef target = over ? HIToolboxDragTargetAt(global) : nullptr;
        // Also true when both are null, in which case no event is sent.
        if (target == current) {
            if (current)
                SendDragEvent(current, kEventControlDragWithin, drag, nullptr);
            return;
        }
        // The old view hears leave before the new one hears enter, and accepting is cleared even
        // when there is no new view.
        Leave();
        if (target) {
            CFRetain(target);
            current = target;
            SendDragEvent(current, kEventControlDragEnter, drag, &accepting);
        }
    }
    // Drops on the view under the mouse: noErr when it took the drag.
    OSErr Drop()
    {
        OSErr result = dragNotAcceptedErr;
        // A view that refused at enter is never sent the receive event.
        if (current && accepting && SendDragEvent(current, kEventControlDragReceive, drag, nullptr) == noErr)
            result = noErr;
        // A refused drop ends with a leave event, which also clears current so the release below
        // is skipped. An accepted drop gets no leave, only the release.
        if (result != noErr)
            Leave();
        if (current) {
            CFRelease(current);
            current = nullptr;
        }
        return result;
    }
};

// The drags other programs bring in, each with its follower.
std::vector<std::pair<DragRef, Follower>> incoming;

// The pointer is into the vector, so it must not be kept across a Begin or End.
Follower* Incoming(DragRef drag)
{
    for (auto& [d, f] : incoming)
        if (d == drag)
            return &f;
    return nullptr;
}

}  // namespace

OSErr TrackDrag(DragRef drag, const EventRecord* event, RgnHandle outline)
{
    if (const OSErr s = Check(drag); s != noErr)
        return s;
    if (!event || !outline)
        return paramErr;
    ++record.trackCount;
    record.lastOutline = RegionRects(outline);
    record.lastStart = event->where;
    drag->mouse = event->where;

    Follower follower;
    follower.drag = drag;
    bool outside = false;  // over another program's window
    auto Follow = [&] {
        outside = outsideHook && outsideHook(drag, kDragOutMove);
        follower.Follow(!outside);
    };
    // Runs once before any input, so a view already under the starting point gets its enter event
    // even if the mouse never moves.
    Follow();
    OSErr result = noErr;
    for (;;) {
        UIInput in;
        if (!UIQueueTakeWaiting(in))
            break;  // nothing more comes: the drag ends here
        if (in.kind == UIInput::kCall) {
            // Queued calls still run during the drag, in their place among the input.
            if (in.call)
                in.call();
            continue;
        }
        if (IsEscape(in)) {
            result = userCanceledErr;
            break;
        }
        if (in.kind != UIInput::kMouseMoved && in.kind != UIInput::kMouseUp && in.kind != UIInput::kMouseDown)
            continue;  // other input during a drag is dropped
        UIQueueNoteInput(in);
        // Point takes vertical first: x 30, y 70 becomes Point{70, 30}. Fractions are cut off by
        // the casts.
        drag->mouse = Point{SInt16(in.where.y), SInt16(in.where.x)};
        // Done before the mouse-up test, so the drop goes to the view at the release position, not
        // at the last move.
        Follow();
        if (in.kind == UIInput::kMouseUp)
            break;
    }
    if (result != noErr) {
        follower.Leave();
        if (outsideHook)
            outsideHook(drag, kDragOutCancel);
    } else if (outside) {
        // outside becomes true only through a hook's answer, so the drop is offered to the hook
        // and our views get no receive event.
        result = outsideHook(drag, kDragOutDrop) ? OSErr(noErr) : OSErr(dragNotAcceptedErr);
    } else {
        // The drop is ours, so the hook is told to cancel before the view receives the drag.
        if (outsideHook)
            outsideHook(drag, kDragOutCancel);
        result = follower.Drop();
    }
    // Escape or an empty queue ends the loop without a mouse-up, so one is noted here at the last
    // position.
    if (GetCurrentEventButtonState() != 0) {  // the button is up again once the drag ends
        UIInput up;
        up.kind = UIInput::kMouseUp;
        up.where = CGPoint{double(drag->mouse.h), double(drag->mouse.v)};
        UIQueueNoteInput(up);
    }
    return result;
}

void DragManagerSetOutside(bool (*outside)(DragRef drag, DragOutStep step)) { outsideHook = outside; }

std::vector<std::pair<FlavorType, std::string>> DragManagerFlavors(DragRef drag, UInt16 index)
{
    std::vector<std::pair<FlavorType, std::string>> flavors;
    // The live test comes first because the size test reads through the pointer. An unknown drag
    // or index gives an empty list.
    if (live.count(drag) && index >= 1 && index <= drag->items.size())
        for (const auto& f : drag->items[index - 1].flavors)
            flavors.emplace_back(f.type, f.bytes);
    return flavors;
}

DragRef DragManagerIncomingBegin(const std::vector<std::vector<std::pair<FlavorType, std::string>>>& items)
{
    DragRef drag = nullptr;
    if (NewDrag(&drag) != noErr)
        return nullptr;
    // The reference advances for empty items too, although they add nothing: lists A, empty, B
    // give references 1 and 3, with B at index 2.
    DragItemRef ref = 1;
    for (const auto& item : items) {
        for (const auto& [type, bytes] : item)
            AddDragItemFlavor(drag, ref, type, bytes.data(), Size(bytes.size()), 0);
        ++ref;
    }
    Follower f;
    f.drag = drag;
    incoming.emplace_back(drag, f);
    return drag;
}

bool DragManagerIncomingMove(DragRef drag, CGPoint global)
{
    Follower* f = Incoming(drag);
    if (!f)
        return false;
    drag->mouse = Point{SInt16(global.y), SInt16(global.x)};
    f->Follow();
    return f->current && f->accepting;
}

bool DragManagerIncomingDrop(DragRef drag)
{
    Follower* f = Incoming(drag);
    // Drop clears the current view whether or not it was taken, so a following End sends no second
    // leave.
    return f && f->Drop() == noErr;
}

void DragManagerIncomingEnd(DragRef drag)
{
    Follower* f = Incoming(drag);
    if (!f)
        return;
    f->Leave();
    // This destroys the follower, so f must not be used from here on.
    incoming.erase(std::find_if(incoming.begin(), incoming.end(), [&](const auto& i) { return i.first == drag; }));
    DisposeDrag(drag);
}

DragManagerRecord DragManagerGetRecord() { return record; }

// Arms a single failure and replaces one still pending; n of 0 disarms it.
// DragManagerIncomingBegin spends one step on NewDrag and one on each flavour.
void DragManagerFailCall(int n, OSErr status)
{
    failIn = n;
    failStatus = status;
}
