// Drag Manager subset: drags made of numbered items, each item a set of
// flavours named by type (with flags such as flavorNotSaved), and TrackDrag,
// which follows the mouse through the one input queue and sends the control
// drag events (18 enter, 19 within, 20 leave, 21 receive) to the view under
// the mouse that tracks drags. A mouse-up drops the drag there; Escape
// cancels it; with the queue empty on the virtual clock the drag drops at the
// last mouse position. UI thread only.
#pragma once
#include "platform/ui/hiview.h"
#include "platform/memory_manager.h"
#include "platform/ui/quickdraw_regions.h"

#include <string>
#include <utility>
#include <vector>

struct OpaqueDragRef;
typedef OpaqueDragRef* DragRef;
typedef UInt32 DragItemRef;
typedef OSType FlavorType;

enum : OSStatus {
    badDragRefErr = -1850,
    badDragItemErr = -1851,
    badDragFlavorErr = -1852,
    duplicateFlavorErr = -1853,
    cantGetFlavorErr = -1854,
    dragNotAcceptedErr = -1857,
};

// The classic event record TrackDrag starts from.
typedef UInt16 EventModifiers;
struct EventRecord {
    UInt16 what;
    UInt32 message;
    UInt32 when;
    Point where;  // global
    EventModifiers modifiers;
};
enum : UInt16 { nullEvent = 0, mouseDown = 1 };

OSErr NewDrag(DragRef* drag);
OSErr DisposeDrag(DragRef drag);
// Adds a flavour to the item with that reference, making the item when it is
// new (items keep the order they were made in). duplicateFlavorErr when the
// item has the flavour already; paramErr for null data with a size.
OSErr AddDragItemFlavor(DragRef drag, DragItemRef item, FlavorType type, const void* data, Size size, FlavorFlags flags);
OSErr CountDragItems(DragRef drag, UInt16* numItems);
// The reference of the index-th item (1-based); badDragItemErr when there is none.
OSErr GetDragItemReferenceNumber(DragRef drag, UInt16 index, DragItemRef* item);
// badDragItemErr for an unknown item, badDragFlavorErr for a flavour it lacks.
OSErr GetFlavorDataSize(DragRef drag, DragItemRef item, FlavorType type, Size* size);
OSErr GetFlavorFlags(DragRef drag, DragItemRef item, FlavorType type, FlavorFlags* flags);
// Copies at most *size bytes from dataOffset on; *size becomes the number copied.
OSErr GetFlavorData(DragRef drag, DragItemRef item, FlavorType type, void* data, Size* size, UInt32 dataOffset);
// The drag's mouse position (global), as tracking last saw it.
OSErr GetDragMouse(DragRef drag, Point* mouse, Point* globalPinnedMouse);
// Follows the drag until it is dropped or cancelled: noErr when a view
// received it, userCanceledErr for Escape, dragNotAcceptedErr when no view
// took it. The outline region is recorded, not drawn.
OSErr TrackDrag(DragRef drag, const EventRecord* event, RgnHandle outline);

// ---- Platform helpers, not Mac calls (tests).
struct DragManagerRecord {
    int trackCount = 0;             // TrackDrag calls so far
    std::vector<Rect> lastOutline;  // the outline region of the last TrackDrag
    Point lastStart{0, 0};          // its event's mouse position
    int liveDrags = 0;              // drags made and not disposed
};
DragManagerRecord DragManagerGetRecord();
// The next n-th Drag Manager call (1 = the next) fails with status.
void DragManagerFailCall(int n, OSErr status);
// The flavours (type, bytes) of the index-th item (1-based) of a live drag.
std::vector<std::pair<FlavorType, std::string>> DragManagerFlavors(DragRef drag, UInt16 index);

// ---- Drags that cross to other programs (a presenter's part).
// TrackDrag asks at each mouse position whether the mouse is over another
// program's window (the drag leaves our views then), and at the end gives
// the drop to that window (true: taken) or cancels it there.
enum DragOutStep { kDragOutMove, kDragOutDrop, kDragOutCancel };
void DragManagerSetOutside(bool (*outside)(DragRef drag, DragOutStep step));
// A drag another program brings in: a drag of these items (each a list of
// flavours), following global points through our views as TrackDrag does.
// Move says whether the view under the point would take a drop; Drop gives it
// the drag (true: taken); End leaves the view (unless dropped) and disposes the drag.
DragRef DragManagerIncomingBegin(const std::vector<std::vector<std::pair<FlavorType, std::string>>>& items);
bool DragManagerIncomingMove(DragRef drag, CGPoint global);
bool DragManagerIncomingDrop(DragRef drag);
void DragManagerIncomingEnd(DragRef drag);
