// The toolkit's HIView subclass: its registration, its instances, and the
// translation of their Carbon events into the views' virtual operations; key
// and modifier tables; the help-tag callback; the command handler of the
// system controls that stand in for views.
#include "toolkit/kyt_active_rect.h"

#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_window.h"
#include "toolkit/mac_resource_provider.h"

#include <cctype>
#include <cstring>

namespace {

// Every native view gets the same control ID, made of this signature and kToolkitViewId, so the ID
// marks a view as the toolkit's but cannot tell one view from another; kControlOwnerDataTag does
// that.
constexpr OSType kToolkitSignature = FourCC("KYT ");
constexpr SInt32 kToolkitViewId = SInt32(FourCC("HARV"));
constexpr EventParamName kOwnerParam = FourCC("KYTo");  // the owner, in the initialisation event
// The first byte decides: a four-letter code starting with 'z' (0x7A) is below this value, while
// one starting with '{' (0x7B) and followed by printable characters is at or above it.
constexpr UInt32 kFirstForeignCommand = 2065702944;     // '{   ': commands of other programs' menus

// The instance record of a native view.
struct Instance {
    // Not retained: the record is made in the construct event and deleted in the destruct event,
    // so it never outlives the view.
    HIViewRef view = nullptr;
    // Null until the initialise event has delivered kOwnerParam, so the handlers must allow for a
    // view without an owner.
    KytActiveRect* owner = nullptr;
};

// These events belong to the registered class, so each instance receives them without a handler of
// its own. A new case in HandleViewEvent for a class or kind not listed here needs an entry in
// this table as well.
const EventTypeSpec kViewEvents[] = {
    {kEventClassHIObject, kEventHIObjectConstruct},  {kEventClassHIObject, kEventHIObjectInitialize},
    {kEventClassHIObject, kEventHIObjectDestruct},   {kEventClassScrollable, kEventScrollableGetInfo},
    {kEventClassScrollable, kEventScrollableScrollTo}, {kEventClassControl, kEventControlInitialize},
    {kEventClassControl, kEventControlDraw},         {kEventClassControl, kEventControlSetFocusPart},
    {kEventClassControl, kEventControlGetFocusPart}, {kEventClassControl, kEventControlClick},
    {kEventClassControl, kEventControlHitTest},      {kEventClassControl, kEventControlTrack},
    {kEventClassControl, kEventControlContextualMenuClick}, {kEventClassControl, kEventControlGetData},
    {kEventClassControl, kEventControlDragEnter},    {kEventClassControl, kEventControlDragWithin},
    {kEventClassControl, kEventControlDragLeave},    {kEventClassControl, kEventControlDragReceive},
    {kEventClassMouse, kEventMouseWheelMoved},       {kEventClassMouse, kEventMouseScroll},
};
static_assert(std::size(kViewEvents) == 20);

// Reads one event parameter, or gives the fallback when it is absent or cannot be had as the asked
// type. T must have the exact size of the Carbon type named by type, since the bytes are copied
// straight into value and the actual size is not asked for.
template <typename T>
T Param(EventRef e, EventParamName name, EventParamType type, T fallback)
{
    T value = fallback;
    GetEventParameter(e, name, type, nullptr, sizeof value, nullptr, &value);
    return value;
}

// The structure region's top-left corner of the view's window (global).
CGPoint StructureOrigin(KytActiveRect* view)
{
    // Stays at (0, 0) when the view has no window, in which case global points pass through
    // FromGlobal unshifted.
    Rect r{0, 0, 0, 0};
    if (view->GetWindow() && view->GetWindow()->GetWindowRef())
        GetWindowBounds(view->GetWindow()->GetWindowRef(), kWindowStructureRgn, &r);
    return CGPoint{double(r.left), double(r.top)};
}

HIViewRef RootOf(KytActiveRect* view)
{
    return view->GetWindow() ? HIViewGetRoot(view->GetWindow()->GetWindowRef()) : nullptr;
}

// A window-structure point in the view's coordinates, truncated.
KytPoint FromRoot(KytActiveRect* view, HIPoint p)
{
    // The root view covers the whole window structure, title bar included, so its coordinates are
    // the ones that kEventParamWindowMouseLocation uses.
    HIViewConvertPoint(&p, RootOf(view), view->GetNativeView());
    KytPoint out;
    out.SetFromCGPoint(p);
    return out;
}

// Shifts a screen point to the window structure and then into the view. With the structure's
// corner at (300, 200), the global point (310, 260) becomes (10, 60) in the root view before
// FromRoot converts it.
KytPoint FromGlobal(KytActiveRect* view, CGPoint global)
{
    const CGPoint origin = StructureOrigin(view);
    return FromRoot(view, HIPoint{global.x - origin.x, global.y - origin.y});
}

// The one-pixel area handed to UpdateCursor along with a point: (5, 7) gives left 5, top 7, right
// 6, bottom 8.
KytRectangle PixelAt(const KytPoint& p) { return KytRectangle(p.x, p.y, p.x + 1, p.y + 1); }

// Looks at the view's own three flags only; a disabled or hidden ancestor does not count here,
// unlike in HandleClickEvent, which asks IsEnabledInTree.
bool AcceptsFocus(KytActiveRect* v) { return v->IsEnabled() && v->IsVisible() && v->IsFocusable(); }

}  // namespace

// ---- tables

UInt16 KytConvertModifiers(UInt32 m)
{
    // Bits are added independently, so combinations survive: Shift with Command gives 0x02 | 0x08
    // = 0x0A. Carbon bits other than these five are dropped.
    UInt16 bits = 0;
    if (m & controlKey)
        bits |= kKytModControl;
    if (m & shiftKey)
        bits |= kKytModShift;
    if (m & alphaLock)
        bits |= kKytModCapsLock;
    if (m & cmdKey)
        bits |= kKytModCommand;
    if (m & optionKey)
        bits |= kKytModOption;
    return bits;
}

// The cases are character codes, not virtual key codes; keyCode matters only for character 27.
// Return (13) gives 0x38 × 65536 = 3670016, and 'a' gives 97. The factor keeps special keys above
// the range of a single character, so the two kinds of result cannot collide.
int KytTranslateKey(unsigned char c, UInt32 keyCode)
{
    int key = -1;
    switch (c) {
    case 1: key = 0x24; break;
    case 3:
    case 13: key = 0x38; break;
    case 4: key = 0x23; break;
    case 5: key = 0x46; break;
    case 8: key = 0x3E; break;
    case 9: key = 0x40; break;
    case 11: key = 0x21; break;
    case 12: key = 0x22; break;
    // Two keys produce character 27, and only the virtual key code separates them: 53 gives 0x3D
    // and 71 gives 0x44. With any other key code the plain character 27 is returned, without the
    // multiplication.
    case 27:
        if (keyCode == 53)
            key = 0x3D;
        else if (keyCode == 71)
            key = 0x44;
        else
            return 27;
        break;
    case 28: key = 0x25; break;
    case 29: key = 0x27; break;
    case 30: key = 0x26; break;
    case 31: key = 0x28; break;
    case 32: key = 0x3C; break;
    case 39: key = 0x37; break;
    case 43: key = 0x47; break;
    case 44: key = 0x39; break;
    case 45: key = 0x42; break;
    case 46: key = 0x3A; break;
    case 47: key = 0x3B; break;
    case 59: key = 0x36; break;
    case 61: key = 0x43; break;
    case 92: key = 0x35; break;
    case 96: key = 0x32; break;
    case 123: key = 0x33; break;
    case 125: key = 0x34; break;
    case 127: key = 0x3F; break;
    default:
        // Returns directly so that neither the character nor the -1 is multiplied. Case is kept,
        // so 'a' (97) and 'A' (65) are different keys. Taking c as unsigned keeps bytes above 127
        // within the range that isalnum accepts.
        return std::isalnum(c) ? int(c) : -1;
    }
    return key * 65536;
}

// ---- the class

CFStringRef KytActiveRect::RegisterViewClass()
{
    // The static initialiser registers the class once, at the first call, and later calls return
    // the same string. The string is never released because CreateNativeView needs it for each new
    // view.
    static CFStringRef classId = [] {
        const std::string id = "com.kytmark.framework.HIActiveRect" + KytMakeUniquePrefix();
        CFStringRef s = CFStringCreateWithCString(nullptr, id.c_str(), kCFStringEncodingUTF8);
        HIObjectRegisterSubclass(s, kHIViewClassID, 0, HandleViewEvent, UInt32(std::size(kViewEvents)), kViewEvents,
                                 nullptr, nullptr);
        return s;
    }();
    return classId;
}

// Makes a native view that knows its owner from the start. HIObjectCreate first sends the
// construct event, which builds the Instance, and then the initialise event prepared here, from
// which HandleViewEvent takes the owner. On success the caller holds one reference to the view;
// after a failure *out is null.
OSStatus KytActiveRect::CreateNativeView(KytActiveRect* owner, HIViewRef* out)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    CFStringRef id = RegisterViewClass();
    EventRef init = nullptr;
    OSStatus status = CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, 0, &init);
    if (status != noErr)
        return status;
    // The value is the owner pointer itself, so the address of the local variable is passed; the
    // event keeps its own copy of those bytes.
    SetEventParameter(init, kOwnerParam, typeVoidPtr, sizeof owner, &owner);
    HIObjectRef object = nullptr;
    status = HIObjectCreate(id, init, &object);
    // Released whether or not the creation worked, as the event is of no use after the call.
    ReleaseEvent(init);
    if (status == noErr)
        *out = object;
    return status;
}

// The single entry point for the registered class. It recovers the Instance from data, deals with
// object life, drawing, hit testing and data requests itself, and hands input events to the static
// handlers below. Returning eventNotHandledErr lets the event go on to the base class or to the
// next handler.
OSStatus KytActiveRect::HandleViewEvent(EventHandlerCallRef call, EventRef e, void* data)
{
    auto* rec = static_cast<Instance*>(data);
    const EventClass cls = GetEventClass(e);
    const EventKind kind = GetEventKind(e);
    // In the construct event data is the null given at registration, because the record does not
    // exist yet.
    KytActiveRect* owner = rec ? rec->owner : nullptr;
    // An owner can be known before its nativeView is set, since the initialise event runs inside
    // HIObjectCreate. Clicks, tracking, context menus and drags are passed on only once both are
    // present.
    const bool live = owner && owner->nativeView;

    if (cls == kEventClassHIObject) {
        if (kind == kEventHIObjectConstruct) {
            auto* made = new Instance;
            made->view = Param<HIViewRef>(e, kEventParamHIObjectInstance, typeHIObjectRef, nullptr);
            const ControlID id{kToolkitSignature, kToolkitViewId};
            if (SetControlID(made->view, &id) != noErr)
                KytLog(__FILE__, __LINE__, "SetControlID failed!\n");
            // The same parameter carries the new object in and the instance record out. The
            // toolbox then passes that record as data in every later event for this view, so it
            // must be written as a plain pointer.
            SetEventParameter(e, kEventParamHIObjectInstance, typeVoidPtr, sizeof made, &made);
            return noErr;
        }
        if (kind == kEventHIObjectInitialize) {
            // The base class must set itself up before the view's features are changed.
            // eventNotHandledErr from it is no failure; any other error ends the creation.
            const OSStatus s = CallNextEventHandler(call, e);
            if (s != noErr && s != eventNotHandledErr)
                return s;
            // The second argument lists features to switch on and the third features to switch
            // off, so this adds embedding of subviews and clears nothing.
            HIViewChangeFeatures(rec->view, kHIViewAllowsSubviews, 0);
            rec->owner = Param<KytActiveRect*>(e, kOwnerParam, typeVoidPtr, nullptr);
            return noErr;
        }
        if (kind == kEventHIObjectDestruct) {
            // The owner is told while the record still exists. Only the record is deleted here;
            // the KytActiveRect is not owned by its native view.
            if (owner)
                owner->OnViewDisposed();
            delete rec;
            return noErr;
        }
        return eventNotHandledErr;
    }
    if (cls == kEventClassControl) {
        switch (kind) {
        case kEventControlInitialize: {
            const OSStatus s = CallNextEventHandler(call, e);
            if (s != noErr && s != eventNotHandledErr)
                return s;
            // The starting value serves when the event carries no features. When it does, the read
            // overwrites this value, which is why the embedding bit is added again afterwards.
            UInt32 features = kControlSupportsEmbedding;
            if (GetEventParameter(e, kEventParamControlFeatures, typeUInt32, nullptr, sizeof features, nullptr,
                                  &features) == noErr)
                features |= kControlSupportsEmbedding;
            SetEventParameter(e, kEventParamControlFeatures, typeUInt32, sizeof features, &features);
            return noErr;
        }
        case kEventControlHitTest: {
            HIPoint where{0, 0};
            const OSStatus s =
                GetEventParameter(e, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
            if (s != noErr)
                return s;
            HIRect bounds;
            HIViewGetBounds(rec->view, &bounds);
            // Part 1 stands for the whole view and 0 for a miss. The right and bottom edges are
            // outside: with bounds from 0 to 100, x = 99.5 hits and x = 100 does not.
            const ControlPartCode part = CGRectContainsPoint(bounds, where) ? 1 : 0;
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
            return noErr;
        }
        case kEventControlDraw: {
            if (!owner)
                return eventNotHandledErr;
            CGContextRef context = nullptr;
            const OSStatus s = GetEventParameter(e, kEventParamCGContextRef, typeCGContextRef, nullptr,
                                                 sizeof context, nullptr, &context);
            if (s != noErr)
                return s;
            // Images scaled during this draw keep hard pixel edges instead of being smoothed.
            CGContextSetInterpolationQuality(context, kCGInterpolationNone);
            KytRectangle update;
            // The clip's bounding box serves as the update rectangle, so Draw may be given more
            // than the exact dirty region but nothing outside its box.
            update.SetFromCGRect(CGContextGetClipBoundingBox(context));
            KytSurface wrapper;
            wrapper.SetContext(context);
            // The wrapper lives on the stack, so GetSurface is meaningful only while Draw runs.
            // The pointer is cleared before the wrapper is released, or the owner would be left
            // pointing at a dead surface.
            owner->SetSurface(&wrapper);
            owner->Draw(update);
            owner->SetSurface(nullptr);
            wrapper.Release();
            return s;
        }
        case kEventControlSetFocusPart:
            return HandleFocusPartEvent(owner, call, e);
        case kEventControlGetFocusPart: {
            // The same single part that hit testing and HandleFocusPartEvent report; a view has no
            // finer focus parts.
            const ControlPartCode part = 1;
            SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
            return noErr;
        }
        case kEventControlClick:
            return live ? HandleClickEvent(owner, call, e) : eventNotHandledErr;
        case kEventControlTrack:
            return live ? HandleTrackEvent(owner, call, e) : eventNotHandledErr;
        case kEventControlContextualMenuClick:
            return live ? HandleContextualMenuEvent(owner, call, e) : eventNotHandledErr;
        case kEventControlDragEnter:
            return live ? HandleDragEnterEvent(owner, call, e) : eventNotHandledErr;
        case kEventControlDragWithin:
            return live ? HandleDragWithinEvent(owner, call, e) : eventNotHandledErr;
        case kEventControlDragLeave:
            return live ? HandleDragLeaveEvent(owner, call, e) : eventNotHandledErr;
        case kEventControlDragReceive:
            return live ? HandleDragReceiveEvent(owner, call, e) : eventNotHandledErr;
        // Lets code that holds only a ControlRef find the KytActiveRect behind it, as
        // HelpContentCallback does. The pointer handed out may be null, so callers must test it.
        case kEventControlGetData: {
            ResType tag = 0;
            OSStatus s = GetEventParameter(e, kEventParamControlDataTag, typeEnumeration, nullptr, sizeof tag, nullptr, &tag);
            if (s != noErr)
                return s;
            if (tag != kControlOwnerDataTag)
                return eventNotHandledErr;
            void* buffer = Param<void*>(e, kEventParamControlDataBuffer, typePtr, nullptr);
            ByteCount size = Param<ByteCount>(e, kEventParamControlDataBufferSize, typeUInt32, 0);
            if (buffer && size >= sizeof owner)
                std::memcpy(buffer, &owner, sizeof owner);
            // The needed size is reported even when no buffer was given, so a caller can ask for
            // the size first.
            size = sizeof owner;
            SetEventParameter(e, kEventParamControlDataBufferSize, typeUInt32, sizeof size, &size);
            return noErr;
        }
        default:
            return eventNotHandledErr;
        }
    }
    // The class registers two mouse kinds, so whatever is not the wheel-moved event is the smooth
    // scroll event.
    if (cls == kEventClassMouse)
        return !owner ? eventNotHandledErr
               : kind == kEventMouseWheelMoved ? HandleWheelEvent(owner, call, e)
                                               : HandleScrollEvent(owner, call, e);
    if (cls == kEventClassScrollable) {
        if (kind != kEventScrollableGetInfo)
            return eventNotHandledErr;  // scroll-to: nothing here places views in a system scroll view
        // Without an owner a nominal content of 2000 by 2000 is reported, so that the request can
        // still be answered.
        const HISize image = owner ? HISize{owner->contentWidth, owner->contentHeight} : HISize{2000, 2000};
        // The same step of 10 that HandleWheelEvent uses for one wheel unit.
        const HISize line{10, 10};
        HIRect bounds;
        HIViewGetBounds(rec->view, &bounds);
        SetEventParameter(e, kEventParamImageSize, typeHISize, sizeof image, &image);
        SetEventParameter(e, kEventParamLineSize, typeHISize, sizeof line, &line);
        SetEventParameter(e, kEventParamViewSize, typeHISize, sizeof bounds.size, &bounds.size);
        SetEventParameter(e, kEventParamOrigin, typeHIPoint, sizeof bounds.origin, &bounds.origin);
        return noErr;
    }
    // Any kind other than key-up counts as a key press, so auto-repeat reaches HandleKeyDown as
    // further presses.
    if (cls == kEventClassKeyboard && owner)
        return kind == kEventRawKeyUp ? HandleKeyUpEvent(owner, call, e) : HandleKeyDownEvent(owner, call, e);
    if (cls == kEventClassCommand && owner) {
        const HICommand command = Param<HICommand>(e, kEventParamDirectObject, typeHICommand, HICommand{});
        const bool fromMenu = (command.attributes & kHICommandFromMenu) != 0;
        if (kind == kEventCommandUpdateStatus) {
            // An item is updated only if it has a command, the command is below the foreign range
            // and the menu is one of the program's own; other items are left to the next handler.
            if (fromMenu && command.commandID != 0 && command.commandID < kFirstForeignCommand &&
                is_own_menu(command.menu.menuRef)) {
                owner->UpdateMenuItem(command.menu.menuRef, command.menu.menuItemIndex, command.commandID);
                return noErr;
            }
            return eventNotHandledErr;
        }
        // A command that did not come from a menu needs no menu check. One that ProcessCommand
        // declines falls through to eventNotHandledErr.
        if ((!fromMenu || is_own_menu(command.menu.menuRef)) && owner->ProcessCommand(command.commandID))
            return noErr;
    }
    return eventNotHandledErr;
}

// ---- mouse

OSStatus KytActiveRect::HandleClickEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    const UInt32 carbon = Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0);
    const UInt16 button = Param<UInt16>(e, kEventParamMouseButton, typeMouseButton, 1);
    const UInt32 count = Param<UInt32>(e, kEventParamClickCount, typeUInt32, 1);
    const HIPoint where = Param<HIPoint>(e, kEventParamWindowMouseLocation, typeHIPoint, HIPoint{0, 0});
    KytPoint p = FromRoot(view, where);
    const int mods = KytConvertModifiers(carbon);
    view->modifiers = mods;
    KytActiveRect* receiver = view;
    // A disabled view passes its click to the nearest ancestor that is enabled. Each step up adds
    // the view's position in its parent, so a click at (5, 5) in a disabled view placed at (20,
    // 30) reaches the parent as (25, 35).
    while (receiver && !receiver->IsEnabledInTree()) {
        p.x += receiver->position.x;
        p.y += receiver->position.y;
        receiver = receiver->parent;
    }
    // Stored on the view that was hit, not on the receiver, because the track event that follows
    // arrives at the same native view and picks the mouse-up method from it.
    view->mouseButton = button;
    if (!receiver)
        return eventNotHandledErr;
    // Only a count of exactly 2 is a double click; a third quick click is an ordinary press again.
    // If the double click is not handled, the code goes on to the mouse-down call, so the second
    // press is not lost.
    if (count == 2) {
        bool handled = false;
        if (button == 1)
            handled = receiver->OnLeftDoubleClick(p, mods);
        else if (button == 2)
            handled = receiver->OnRightDoubleClick(p, mods);
        else if (button == 3)
            handled = receiver->OnMiddleDoubleClick(p, mods);
        view->UpdateCursor(p, PixelAt(p));
        if (handled)
            return noErr;
    }
    if (button == 1)
        receiver->OnLeftMouseDown(p, mods);
    else if (button == 2)
        receiver->OnRightMouseDown(p, mods);
    else if (button == 3)
        receiver->OnMiddleMouseDown(p, mods);
    return eventNotHandledErr;  // the toolbox goes on to track the mouse
}

// Runs the drag from press to release in a loop of its own, then reports the mouse-up for the
// button that HandleClickEvent stored. The modifiers are read once at the start, so keys pressed
// or let go during the drag do not show.
OSStatus KytActiveRect::HandleTrackEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    // A cancel left over from an earlier drag would end this one after its first step.
    if (view->window)
        view->window->ClearCancelTracking();
    const int mods = KytConvertModifiers(Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0));
    KytPoint p;
    // This parameter is already in the view's coordinates, so it needs no FromRoot, unlike the
    // window location used for clicks.
    p.SetFromCGPoint(Param<HIPoint>(e, kEventParamMouseLocation, typeHIPoint, HIPoint{0, 0}));
    view->UpdateCursor(p, PixelAt(p));
    // The low three bits are the first three buttons. After a quick click they may already be up,
    // and TrackMouseLocation would then wait for movement that is not part of a drag, so the loop
    // is skipped.
    if (GetCurrentEventButtonState() & 7) {
        for (;;) {
            Point global;
            MouseTrackingResult result;
            // Waits for the next mouse change; the null port makes it report global coordinates,
            // hence FromGlobal.
            TrackMouseLocation(nullptr, &global, &result);
            p = FromGlobal(view, CGPoint{double(global.h), double(global.v)});
            // Called before the end test, so the release point is also delivered as a last drag
            // step ahead of the mouse-up. A cancelled drag ends with a mouse-up call too.
            view->OnMouseDrag(p, mods);
            if (result == kMouseTrackingMouseUp || (view->window && view->window->IsTrackingCancelled()))
                break;
        }
    }
    if (view->mouseButton == 1)
        view->OnLeftMouseUp(p, mods);
    else if (view->mouseButton == 2)
        view->OnRightMouseUp(p, mods);
    else if (view->mouseButton == 3)
        view->OnMiddleMouseUp(p, mods);
    if (view->window) {
        // Inside is half-open: in a view of 100 by 40, (99, 39) is inside and (100, 39) is not.
        // Outside, the window's cursor replaces whatever the view set during the drag.
        if (p.x >= 0 && p.y >= 0 && p.x < view->size.width && p.y < view->size.height)
            view->UpdateCursor(p, PixelAt(p));
        else
            view->window->GetCursor().Apply();
    }
    return noErr;
}

// ---- focus and context menus

OSStatus KytActiveRect::HandleFocusPartEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    if (!view)
        return eventNotHandledErr;
    const ControlPartCode part = Param<ControlPartCode>(e, kEventParamControlPart, typeControlPartCode, 0);
    // Losing the focus needs no window or native view, so it is answered before those are checked.
    if (part == kControlFocusNoPart) {
        view->OnFocusLost();
        return noErr;
    }
    if (!view->nativeView || !view->window || !view->window->GetWindowRef())
        return eventNotHandledErr;
    // A view that does not accept focus is refused only while some control in the window already
    // has it; when nothing is focused, it may take the focus after all.
    if (!AcceptsFocus(view)) {
        ControlRef focus = nullptr;
        GetKeyboardFocus(view->window->GetWindowRef(), &focus);
        if (focus)
            return eventNotHandledErr;
    }
    view->BecomeTarget();
    // The notice starts at the parent and climbs until an ancestor handles it; the view itself is
    // not asked.
    KytNotification n{view, kKytNotifyFocus, 0, 0};
    for (KytActiveRect* up = view->parent; up; up = up->parent)
        if (up->HandleNotification(&n))
            break;
    // The event must be answered with the part that took the focus, here the view's only part.
    const ControlPartCode answered = 1;
    SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof answered, &answered);
    return noErr;
}

OSStatus KytActiveRect::HandleContextualMenuEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    for (KytActiveRect* v = view; v; v = v->parent)
        if (AcceptsFocus(v)) {
            if (v->window && v->window->GetWindowRef() && v->ShownView())
                SetKeyboardFocus(v->window->GetWindowRef(), v->ShownView(), 1);
            break;
        }
    const KytPoint p = FromRoot(view, Param<HIPoint>(e, kEventParamWindowMouseLocation, typeHIPoint, HIPoint{0, 0}));
    if (!view->HasContextMenu(p))
        return eventNotHandledErr;
    std::vector<UInt32> commands;
    if (view->GetContextMenuCommands(p, commands) && !commands.empty()) {
        KytMenu menu;
        if (menu.Create()) {
            MenuRef source = MacResourceProvider::GetContextMenuTemplate();
            for (UInt32 command : commands) {
                MenuRef found = nullptr;
                MenuItemIndex index = 0;
                // Each item is copied from the template by its command, so its text and settings
                // come along. A command that the template lacks is skipped. Inserting after the
                // current item count appends, which keeps the order of commands.
                if (source && GetIndMenuItemWithCommandID(source, command, 1, &found, &index) == noErr)
                    CopyMenuItems(found, index, 1, menu.GetMenu(), CountMenuItems(menu.GetMenu()));
            }
            view->PopUpMenu(&p, &menu, 0);
            menu.Dispose();
        }
    }
    // The click counts as handled once HasContextMenu has agreed, even when there were no commands
    // and nothing was shown.
    return noErr;
}

// ---- drags: the drag reference wrapped in a data object for each call

OSStatus KytActiveRect::HandleDragEnterEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    DragRef drag = Param<DragRef>(e, kEventParamDragRef, typeDragRef, nullptr);
    if (!drag)
        return eventNotHandledErr;
    // The wrapper exists only for this call, so OnDragEnter must not keep the pointer. The
    // position is passed as (0, 0) here and in the within handler; OnDragReceive alone gets the
    // real point.
    KytDataObjectMac data(drag);
    const int answer = view->OnDragEnter(KytPoint(0, 0), &data);
    if (answer == 0)
        return eventNotHandledErr;
    const Boolean accept = answer == 2 || answer == 4;
    SetEventParameter(e, kEventParamControlWouldAcceptDrop, typeBoolean, sizeof accept, &accept);
    return noErr;
}

OSStatus KytActiveRect::HandleDragWithinEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    DragRef drag = Param<DragRef>(e, kEventParamDragRef, typeDragRef, nullptr);
    if (!drag)
        return eventNotHandledErr;
    KytDataObjectMac data(drag);
    return view->OnDragWithin(KytPoint(0, 0), &data) ? noErr : eventNotHandledErr;
}

OSStatus KytActiveRect::HandleDragLeaveEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    if (!Param<DragRef>(e, kEventParamDragRef, typeDragRef, nullptr))
        return eventNotHandledErr;
    view->OnDragLeave();
    // A view may have changed the cursor during the drag, so the window's own is put back.
    if (view->window)
        view->window->GetCursor().Apply();
    // Reported as not handled even though the view was told, so further handlers see the leave
    // event as well.
    return eventNotHandledErr;
}

OSStatus KytActiveRect::HandleDragReceiveEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    DragRef drag = Param<DragRef>(e, kEventParamDragRef, typeDragRef, nullptr);
    if (!drag)
        return eventNotHandledErr;
    Point mouse{0, 0};
    // Gives the mouse in global coordinates, with the vertical value first in the Point, so h and
    // v are swapped into x and y for FromGlobal.
    GetDragMouse(drag, &mouse, nullptr);
    KytDataObjectMac data(drag);
    return view->OnDragReceive(FromGlobal(view, CGPoint{double(mouse.h), double(mouse.v)}), &data) ? noErr
                                                                                                : eventNotHandledErr;
}

// ---- wheel and keys

OSStatus KytActiveRect::HandleWheelEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    // A view without bars has nothing to scroll, and declining leaves the event for another
    // handler, such as that of an enclosing view.
    if (!view->horizontalBar && !view->verticalBar)
        return eventNotHandledErr;
    const UInt16 axis = Param<UInt16>(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, kEventMouseWheelAxisY);
    const SInt32 delta = Param<SInt32>(e, kEventParamMouseWheelDelta, typeSInt32, 0);
    // One wheel unit scrolls by 10, so a delta of -3 on the vertical axis becomes an offset of (0,
    // -30). An event without an axis counts as vertical.
    view->ScrollBy(axis == kEventMouseWheelAxisX ? KytPoint(10 * delta, 0) : KytPoint(0, 10 * delta));
    return noErr;
}

OSStatus KytActiveRect::HandleScrollEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    if (!view->horizontalBar && !view->verticalBar)
        return eventNotHandledErr;
    const SInt32 dx = Param<SInt32>(e, kEventParamMouseWheelSmoothHorizontalDelta, typeSInt32, 0);
    const SInt32 dy = Param<SInt32>(e, kEventParamMouseWheelSmoothVerticalDelta, typeSInt32, 0);
    // Smooth deltas are fine-grained already, so they are used without the factor of 10, and both
    // axes can move in one call.
    view->ScrollBy(KytPoint(dx, dy));
    return noErr;
}

OSStatus KytActiveRect::HandleKeyDownEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    const int mods = KytConvertModifiers(Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0));
    const auto c = Param<unsigned char>(e, kEventParamKeyMacCharCodes, typeChar, 0);
    const UInt32 code = Param<UInt32>(e, kEventParamKeyCode, typeUInt32, 0);
    // A key without a toolkit code is still offered, as -1. If the view declines it, the event
    // stays unhandled and can go on to other handlers.
    return view && view->HandleKeyDown(KytTranslateKey(c, code), mods) ? noErr : eventNotHandledErr;
}

OSStatus KytActiveRect::HandleKeyUpEvent(KytActiveRect* view, EventHandlerCallRef, EventRef e)
{
    const int mods = KytConvertModifiers(Param<UInt32>(e, kEventParamKeyModifiers, typeUInt32, 0));
    const auto c = Param<unsigned char>(e, kEventParamKeyMacCharCodes, typeChar, 0);
    const UInt32 code = Param<UInt32>(e, kEventParamKeyCode, typeUInt32, 0);
    return view && view->HandleKeyUp(KytTranslateKey(c, code), mods) ? noErr : eventNotHandledErr;
}

// ---- help tags and native controls

OSStatus KytActiveRect::HelpContentCallback(ControlRef control, Point globalMouse, SInt16 request, SInt16* provided,
                                            HMHelpContentRec* content)
{
    // Set first so that each early return below means no tag; only the last lines change it to
    // provided.
    if (provided)
        *provided = kHMContentNotProvided;
    KytActiveRect* owner = nullptr;
    // Asks the native view for its owner through the data tag that HandleViewEvent answers; a
    // control that does not know the tag returns an error, which is passed back.
    if (const OSStatus s = GetControlData(control, 0, kControlOwnerDataTag, sizeof owner, &owner, nullptr); s != noErr)
        return s;
    // A dispose request has nothing to free, because the tag's string stays with the owner's
    // helpContent until the next tag replaces it.
    if (request == kHMDisposeContent || !owner || (owner->window && !owner->window->HelpTagsEnabled()))
        return noErr;
    const KytPoint p = FromGlobal(owner, CGPoint{double(globalMouse.h), double(globalMouse.v)});
    char text[2048];
    KytRectangle rect;
    if (!owner->GetHelpTag(p, text, sizeof text, &rect) || !text[0])
        return noErr;
    HMHelpContent& entry = owner->helpContent.content[0];
    // The owner's record holds one reference to its last string, which must be given up before the
    // entry is overwritten or it would leak.
    if (entry.contentType == kHMCFStringContent && entry.tagCFString)
        CFRelease(entry.tagCFString);
    entry.tagCFString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    // The string is null if the text is not valid UTF-8, and the entry then says that it has no
    // content.
    entry.contentType = entry.tagCFString ? kHMCFStringContent : kHMNoContent;
    Rect hot{0, 0, 0, 0};
    // Turns the view's rectangle into screen coordinates by way of the root view. With the
    // structure's corner at (300, 200), a corner at (10, 20) in the root view becomes left 310,
    // top 220. The Rect takes top and left before bottom and right. An empty rectangle leaves all
    // four values at 0.
    if (!rect.IsEmpty()) {
        const CGPoint origin = StructureOrigin(owner);
        HIPoint a = KytPoint(rect.left, rect.top).ToCGPoint(), b = KytPoint(rect.right, rect.bottom).ToCGPoint();
        HIViewConvertPoint(&a, owner->nativeView, RootOf(owner));
        HIViewConvertPoint(&b, owner->nativeView, RootOf(owner));
        hot = Rect{SInt16(a.y + origin.y), SInt16(a.x + origin.x), SInt16(b.y + origin.y), SInt16(b.x + origin.x)};
    }
    owner->helpContent.absHotRect = hot;
    // A plain copy of the record: it shares the string, whose reference stays with the owner.
    if (content)
        *content = owner->helpContent;
    if (provided)
        *provided = kHMContentProvided;
    return noErr;
}

// Gives a system control that stands in for a view the same command handling, with the view passed
// as userData. Its rules differ slightly from those in HandleViewEvent for commands in the foreign
// range.
OSStatus KytActiveRect::HandleNativeControlCommandEvent(EventHandlerCallRef, EventRef e, void* userData)
{
    auto* view = static_cast<KytActiveRect*>(userData);
    if (GetEventClass(e) != kEventClassCommand || !view)
        return eventNotHandledErr;
    const HICommand command = Param<HICommand>(e, kEventParamDirectObject, typeHICommand, HICommand{});
    const bool fromMenu = (command.attributes & kHICommandFromMenu) != 0;
    if (GetEventKind(e) == kEventCommandUpdateStatus) {
        if (!fromMenu)
            return eventNotHandledErr;
        // Claims the update without touching the item, so its state stays as it is and no later
        // handler changes it.
        if (command.commandID >= kFirstForeignCommand)
            return noErr;
        if (command.commandID != 0 && is_own_menu(command.menu.menuRef)) {
            view->UpdateMenuItem(command.menu.menuRef, command.menu.menuItemIndex, command.commandID);
            return noErr;
        }
        return eventNotHandledErr;
    }
    // A command from another program's menu is declined unless its ID is in the foreign range;
    // those IDs, and commands that do not come from a menu, go to ProcessCommand.
    if (fromMenu && !is_own_menu(command.menu.menuRef) && command.commandID < kFirstForeignCommand)
        return eventNotHandledErr;
    return view->ProcessCommand(command.commandID) ? noErr : eventNotHandledErr;
}
