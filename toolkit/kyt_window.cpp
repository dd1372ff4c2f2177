// Windows: the NIB main window, handlers, routing, own menus.
#include "toolkit/kyt_window.h"

#include "toolkit/kyt_application.h"
#include "toolkit/kyt_own_menu_set.h"
#include "framework/kyt_registry.h"
#include "toolkit/mac_resource_provider.h"
#include "platform/ui/core_graphics.h"
#include "platform/ui/nib.h"
#include "platform/ui/x11_presenter.h"

namespace {

// Runs a window as the root of a view tree, either in a native window built from the NIB or inside
// a view supplied by a host. CreateFromNib and CreateInHostView both call AttachToView, which
// records the native window and installs the event handlers, before they create the root view.
// Keys and commands then go to focusedView, or to the window itself when there is none; mouse
// moves go to the view under the pointer. ownsNativeWindow must be settled before AttachToView: it
// selects the event list, and later decides about passing events on and disposing of the window.
constexpr OSType kToolkitSignature = FourCC("KYT ");
constexpr SInt32 kToolkitViewId = SInt32(FourCC("HARV"));

const EventTypeSpec kOwnWindowEvents[] = {
    {kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus},
    {kEventClassKeyboard, kEventRawKeyDown},    {kEventClassKeyboard, kEventRawKeyRepeat},
    {kEventClassKeyboard, kEventRawKeyUp},      {kEventClassWindow, kEventWindowActivated},
    {kEventClassWindow, kEventWindowDeactivated}, {kEventClassWindow, kEventWindowBoundsChanged},
    {kEventClassMouse, kEventMouseDown},
};
// A host's window adds text input and close to the keys and commands, but leaves out activation,
// bounds changes and mouse presses. The text input events have no branch in WindowHandler and
// reach its last line, which passes them on.
const EventTypeSpec kHostWindowEvents[] = {
    {kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus},
    {kEventClassKeyboard, kEventRawKeyDown},    {kEventClassKeyboard, kEventRawKeyRepeat},
    {kEventClassKeyboard, kEventRawKeyUp},      {kEventClassTextInput, 1}, {kEventClassTextInput, 2},
    {kEventClassTextInput, 3}, {kEventClassTextInput, 4}, {kEventClassTextInput, 5}, {kEventClassTextInput, 6},
    {kEventClassTextInput, 7}, {kEventClassTextInput, 14}, {kEventClassWindow, kEventWindowClose},
};

// Deletes every item of the menu tree carrying command.
void DeleteCommand(MenuRef root, UInt32 command, bool withSeparatorAbove)
{
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    // Asks for the first match each time, because a deletion makes the next match the first. The
    // loop ends when the lookup fails.
    while (GetIndMenuItemWithCommandID(root, command, 1, &menu, &index) == noErr) {
        DeleteMenuItem(menu, index);
        MenuItemAttributes attributes = 0;
        // Menu items count from 1, so an item at index 1 has nothing above it. With a separator at
        // 4 and the command at 5, 5 goes first and the separator is still at 4 when it is deleted.
        if (withSeparatorAbove && index > 1 && GetMenuItemAttributes(menu, MenuItemIndex(index - 1), &attributes) == noErr &&
            (attributes & kMenuItemAttrSeparator))
            DeleteMenuItem(menu, MenuItemIndex(index - 1));
    }
}

}  // namespace

// Outside plug-in mode every menu counts as own and the set is not consulted.
bool is_own_menu(MenuRef menu) { return !kKytPluginMode || KytOwnMenuSet::Instance().Contains(menu); }

void register_own_menu(MenuRef menu)
{
    if (!kKytPluginMode || !menu || KytOwnMenuSet::Instance().Contains(menu))
        return;
    // Added before its submenus are walked, so the Contains test above ends the recursion if a
    // submenu is met again. A menu already in the set is not walked a second time.
    KytOwnMenuSet::Instance().Add(menu);
    const UInt16 count = CountMenuItems(menu);
    for (MenuItemIndex i = 1; i <= count; ++i) {
        MenuRef sub = nullptr;
        if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub)
            register_own_menu(sub);
    }
}

void unregister_own_menu(MenuRef menu)
{
    if (kKytPluginMode)
        KytOwnMenuSet::Instance().Remove(menu);
}

KytWindow::KytWindow(KytApplication* app) : application(app)
{
    window = this;
    MakeTargetRoot();
    KytRegistry::GetTooltipEnable(helpTagsEnabled);
    HMSetHelpTagsDisplayed(true);
}

KytWindow::~KytWindow()
{
    // Skipped after an explicit Detach, which leaves no window behind.
    if (windowRef || nativeView)
        KytWindow::Detach();
}

// Order matters: focus is cleared while the views still exist, the handlers go before the view
// pointers because they carry this object as their user data, and the native window is disposed of
// last. A host's window is just forgotten. The cleared handles let AttachToView install handlers
// again.
void KytWindow::Detach()
{
    if (windowRef)
        ClearKeyboardFocus(windowRef);
    Uninstall();
    if (mouseHandler)
        RemoveEventHandler(mouseHandler);
    if (windowHandler)
        RemoveEventHandler(windowHandler);
    mouseHandler = windowHandler = nullptr;
    contentView = nullptr;
    capturingView = nullptr;
    hoveredView = nullptr;
    focusedView = nullptr;
    KytActiveRect::Detach();
    window = this;  // the root view's window stays itself
    if (ownsNativeWindow && windowRef)
        DisposeWindow(windowRef);
    windowRef = nullptr;
    ownsNativeWindow = false;
}

void KytWindow::SetName(const char* text)
{
    // A host's window keeps its title. Null text gives an empty title; text that is not valid
    // UTF-8 yields no string and leaves the title as it was.
    if (ownsNativeWindow && windowRef) {
        if (CFStringRef title = CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingUTF8)) {
            SetWindowTitleWithCFString(windowRef, title);
            CFRelease(title);
        }
    }
    KytActiveRect::SetName(text);
}

void KytWindow::AdjustMenus()
{
    MenuRef root = AcquireRootMenu();
    if (!root)
        return;
    // The existing "pref" items must go before "Pref" is renamed to "pref", or this call would
    // delete the renamed item as well. The two ids differ in case and so are different commands.
    DeleteCommand(root, FourCC("pref"), false);
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    if (GetIndMenuItemWithCommandID(root, FourCC("Pref"), 1, &menu, &index) == noErr)
        SetMenuItemCommandID(menu, index, FourCC("pref"));
    DeleteCommand(root, FourCC("swin"), true);
    CFRelease(root);
}

bool KytWindow::CreateFromNib(const char* viewName, const KytPoint& pos, const KytSize& sz, int style, int viewId,
                              KytSprite* viewSprite)
{
    IBNibRef nib = MacResourceProvider::OpenMainNib();
    if (!nib)
        return false;
    // The window is not attempted when the menu bar fails. Either failure resets windowRef, so
    // Detach has no window to dispose of.
    if (SetMenuBarFromNib(nib, CFSTR("MenuBar")) != noErr || CreateWindowFromNib(nib, CFSTR("MainWindow"), &windowRef) != noErr) {
        windowRef = nullptr;
        DisposeNibReference(nib);
        return false;
    }
    // Set before AttachToView, which would otherwise install the host's event list.
    ownsNativeWindow = true;
    SetAutomaticControlDragTrackingEnabledForWindow(windowRef, true);
    Rect bounds;
    GetWindowBounds(windowRef, kWindowContentRgn, &bounds);
    // Size is applied to the content region, the title bar coming on top: a left edge at 100 and a
    // width of 800 put the right edge at 900.
    bounds.right = SInt16(bounds.left + sz.width);
    bounds.bottom = SInt16(bounds.top + sz.height);
    SetWindowBounds(windowRef, kWindowContentRgn, &bounds);
    if (opensCentred) {
        RepositionWindow(windowRef, nullptr, kWindowCenterOnMainScreen);
    } else {
        // The position is the structure's top-left, as GetPosition reads it.
        MoveWindowStructure(windowRef, SInt16(pos.x), SInt16(pos.y));
        // Pulls the window back onto a screen when the given position lies outside, as after a
        // display was removed.
        ConstrainWindowToScreen(windowRef, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, nullptr, nullptr);
    }
    // A style bit that is set takes features away. Style 0x5 clears 0x2, 0x4 and 0x10, so clear is
    // 0x16, and sets 0x8 because bit 0x8 is absent.
    UInt64 set = 0, clear = 0;
    ((style & 0x1) ? clear : set) |= 0x2 | 0x4;
    ((style & 0x4) ? clear : set) |= 0x10;
    ((style & 0x8) ? clear : set) |= 0x8;
    HIWindowChangeFeatures(windowRef, set, clear);
    ControlRef root = nullptr;
    CreateRootControl(windowRef, &root);
    // CreateRootControl fails when the window already has a root, so the root is read back in
    // either case.
    GetRootControl(windowRef, &root);
    AttachToView(root);
    const KytPoint origin(0, 0);
    bool ok = KytActiveRect::Create(nullptr, &origin, &sz, nullptr, nullptr, viewId, viewName, viewSprite);
    if (ok) {
        ShowWindow(windowRef);
        SetNoFocus(false);
        SetKeyboardFocus(windowRef, nativeView, 1);
    }
    // Done even when the root view failed, since the NIB's menu bar is already installed by then.
    AdjustMenus();
    DisposeNibReference(nib);
    return ok;
}

void KytWindow::AttachToView(HIViewRef content)
{
    contentView = content;
    if (nativeView && content) {
        // A view that already has a superview stays where it is.
        if (!HIViewGetSuperview(nativeView))
            HIViewAddSubview(content, nativeView);
        Invalidate(nullptr);
    }
    WindowRef w = HIViewGetWindow(content);
    // Content outside a window leaves the previous windowRef in place and installs no handlers.
    if (!w)
        return;
    windowRef = w;
    // Each handler is installed once until Detach clears its handle, so repeated calls do not
    // deliver an event twice.
    if (!mouseHandler) {
        static const EventTypeSpec moved[] = {{kEventClassMouse, kEventMouseMoved}};
        InstallEventHandler(GetWindowEventTarget(w), MouseMovedHandler, 1, moved, this, &mouseHandler);
    }
    if (!windowHandler) {
        if (ownsNativeWindow)
            InstallEventHandler(GetWindowEventTarget(w), WindowHandler, std::size(kOwnWindowEvents), kOwnWindowEvents,
                                this, &windowHandler);
        else
            InstallEventHandler(GetWindowEventTarget(w), WindowHandler, std::size(kHostWindowEvents),
                                kHostWindowEvents, this, &windowHandler);
    }
}

bool KytWindow::CreateInHostView(HIViewRef hostView, KytSprite* background)
{
    if (!hostView || !HIViewGetWindow(hostView))
        return false;
    AttachToView(hostView);
    if (!contentView || !windowRef)
        return false;
    HIRect bounds{};
    HIViewGetBounds(hostView, &bounds);
    const KytPoint origin(0, 0);
    const KytSize hostSize(int(bounds.size.width), int(bounds.size.height));
    // A failure here leaves the handlers installed and windowRef set until Detach runs.
    if (!KytActiveRect::Create(nullptr, &origin, &hostSize, nullptr, nullptr, -1, "", background))
        return false;
    SetNoFocus(false);
    SetKeyboardFocus(windowRef, nativeView, 1);
    SetAutomaticControlDragTrackingEnabledForWindow(windowRef, true);
    return true;
}

bool KytWindow::ScreenPercentToPixels(const KytSize* percent, KytSize* pixels)
{
    if (!percent || !pixels)
        return false;
    const CGDirectDisplayID display = CGMainDisplayID();
    if (display == kCGNullDirectDisplay)
        return false;
    const float width = float(CGDisplayPixelsWide(display));
    const float height = float(CGDisplayPixelsHigh(display));
    // Fractions are cut off: 50 percent of a display 1920 pixels wide gives 960. Values above 100
    // are not capped.
    pixels->width = int(float(percent->width) * 0.01f * width);
    pixels->height = int(height * (float(percent->height) * 0.01f));
    return true;
}

void KytWindow::TakeContentSize(const KytSize& now)
{
    // Bounds events also come when a window merely moves; an unchanged size stops here and causes
    // no resize.
    if (now.width == size.width && now.height == size.height)
        return;
    if (nativeView) {
        HIRect frame;
        HIViewGetFrame(nativeView, &frame);
        frame.size = CGSize{CGFloat(now.width), CGFloat(now.height)};
        HIViewSetFrame(nativeView, &frame);
    }
    // Both sizes are stored before OnResize, so code it runs reads the new values.
    size = now;
    clientSize = now;
    OnResize(false);
}

bool KytWindow::SendBehind(unsigned long hostWindow)
{
    return windowRef && hostWindow && X11PresenterRestack(windowRef, hostWindow);
}

KytPoint KytWindow::GetPosition()
{
    // The structure's top-left, where CreateFromNib puts a window: read as the
    // content's, a window stored and opened again moved down by its title
    // bar at every start.
    Rect r{0, 0, 0, 0};
    if (windowRef)
        GetWindowBounds(windowRef, kWindowStructureRgn, &r);
    // Without a native window the rectangle is zero, and 0, 0 replaces the stored position.
    windowPosition.Set(r.left, r.top);
    return windowPosition;
}

bool KytWindow::IsZoomed() { return windowRef && IsWindowInStandardState(windowRef, nullptr, nullptr); }
bool KytWindow::IsCollapsed() { return windowRef && IsWindowCollapsed(windowRef); }

void KytWindow::QuitIfMainWindow()
{
    if (!kKytPluginMode && application && application->GetMainWindow() == this)
        application->Quit(false);
}

// Lets the next handler see an event while the toolkit's view is without focus. This happens just
// when the focused control carries the toolkit's signature and id; otherwise the next handler is
// not called from here and the event is reported as not handled.
OSStatus KytWindow::PassToNextHandler(EventHandlerCallRef call, EventRef event)
{
    ControlRef focus = nullptr;
    ControlID id{0, 0};
    if (!windowRef || GetKeyboardFocus(windowRef, &focus) != noErr || !focus || GetControlID(focus, &id) != noErr ||
        id.signature != kToolkitSignature || id.id != kToolkitViewId)
        return eventNotHandledErr;
    SetKeyboardFocus(windowRef, focus, kControlFocusNoPart);
    const OSStatus status = CallNextEventHandler(call, event);
    // Focus returns to the control read above, whatever the next handler did with it.
    SetKeyboardFocus(windowRef, focus, 1);
    return status;
}

OSStatus KytWindow::MouseMovedHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* self = static_cast<KytWindow*>(userData);
    if (!self->contentView)
        return eventNotHandledErr;
    HIViewRef view = nullptr;
    if (const OSStatus s = HIViewGetViewForMouseEvent(self->contentView, event, &view); s != noErr)
        return s;
    KytActiveRect* owner = nullptr;
    // Asks the native view for its toolkit object. A view that does not know the tag returns an
    // error and is treated as not belonging to the toolkit.
    const OSStatus read = GetControlData(view, 0, kControlOwnerDataTag, sizeof owner, &owner, nullptr);
    if (read == noErr && owner) {
        UInt32 mods = 0;
        HIPoint where{0, 0};
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
        GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
        // The event gives the location in window coordinates; the owner expects it relative to its
        // own view.
        HIViewConvertPoint(&where, HIViewGetRoot(self->windowRef), view);
        KytPoint p;
        p.SetFromCGPoint(where);
        owner->OnMouseDrag(p, KytConvertModifiers(mods));
        // The cursor is chosen on entering a view, not on each move. When the view sets none, the
        // window's own cursor is applied.
        if (owner != self->hoveredView) {
            if (!owner->UpdateCursor(p, KytRectangle(p.x, p.y, p.x + 1, p.y + 1)))
                self->cursor.Apply();
            self->hoveredView = owner;
        }
        return read;
    }
    if (self->hoveredView) {
        // Forgetting the view makes a return to it count as a new entry, which chooses its cursor
        // again.
        self->hoveredView = nullptr;
        self->cursor.Apply();
    }
    return eventNotHandledErr;
}

OSStatus KytWindow::HandleCommand(EventHandlerCallRef call, EventRef event)
{
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    KytActiveRect* receiver = focusedView ? focusedView : this;
    const bool fromMenu = (command.attributes & kHICommandFromMenu) != 0;
    if (GetEventKind(event) == kEventCommandUpdateStatus) {
        // Items without a command id and menus of others are left to the handlers further on.
        if (fromMenu && command.commandID != 0 && is_own_menu(command.menu.menuRef)) {
            receiver->UpdateMenuItem(command.menu.menuRef, command.menu.menuItemIndex, command.commandID);
            return noErr;
        }
    } else {
        // A command from a foreign menu is not offered to the views, whose ids might coincide with
        // it. Commands that did not come from a menu skip this test.
        if (fromMenu && !is_own_menu(command.menu.menuRef)) {
            if (!ownsNativeWindow)
                PassToNextHandler(call, event);
            return eventNotHandledErr;
        }
        if (receiver->ProcessCommand(command.commandID))
            return noErr;
    }
    if (!ownsNativeWindow)
        PassToNextHandler(call, event);
    return eventNotHandledErr;
}

OSStatus KytWindow::WindowHandler(EventHandlerCallRef call, EventRef event, void* userData)
{
    auto* self = static_cast<KytWindow*>(userData);
    const EventClass cls = GetEventClass(event);
    const EventKind kind = GetEventKind(event);
    if (cls == kEventClassKeyboard) {
        KytActiveRect* receiver = self->focusedView ? self->focusedView : self;
        // A key repeat takes the same path as a first press.
        const OSStatus s = kind == kEventRawKeyUp ? HandleKeyUpEvent(receiver, call, event)
                                                  : HandleKeyDownEvent(receiver, call, event);
        if (s == noErr)
            return noErr;
        if (!self->ownsNativeWindow)
            self->PassToNextHandler(call, event);
        return eventNotHandledErr;
    }
    if (cls == kEventClassCommand)
        return self->HandleCommand(call, event);
    if (cls == kEventClassWindow) {
        switch (kind) {
        case kEventWindowActivated:
            self->OnActivate();
            // The window events are merely observed: answering not handled lets the system's own
            // handling go on.
            return eventNotHandledErr;
        case kEventWindowDeactivated:
            self->OnDeactivate();
            return eventNotHandledErr;
        case kEventWindowBoundsChanged: {
            Rect b{0, 0, 0, 0};
            GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof b, nullptr, &b);
            self->TakeContentSize(KytSize(b.right - b.left, b.bottom - b.top));
            return eventNotHandledErr;
        }
        case kEventWindowClose:
            if (self->windowRef)
                ClearKeyboardFocus(self->windowRef);
            return eventNotHandledErr;
        default:
            return eventNotHandledErr;
        }
    }
    if (cls == kEventClassMouse && kind == kEventMouseDown) {
        // Preset to the content, so a failed read of the part is not taken for the close box.
        WindowPartCode part = inContent;
        GetEventParameter(event, kEventParamWindowPartCode, typeWindowPartCode, nullptr, sizeof part, nullptr, &part);
        if (part != inGoAway)
            return eventNotHandledErr;
        HIPoint global{0, 0};
        GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof global, nullptr, &global);
        // Tracks the mouse until release and is true when that happens inside the close box. Point
        // takes the vertical coordinate first, hence y before x.
        if (TrackGoAway(self->windowRef, Point{SInt16(global.y), SInt16(global.x)}) && !kKytPluginMode &&
            self->application && self->application->GetMainWindow() == self)
            self->application->Quit(false);
        // Tracking has used up the press, so it counts as handled even when the button was
        // released elsewhere.
        return noErr;
    }
    return self->PassToNextHandler(call, event);
}
