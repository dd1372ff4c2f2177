// The plug-in's floating window.
#include "plugins/common/plugin_window.h"

#include "platform/cf_string.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/nib.h"
#include "toolkit/kyt_window.h"
#include "toolkit/mac_resource_provider.h"

#include <iterator>

namespace {
constexpr OSType kToolkitSignature = FourCC("KYT ");
constexpr SInt32 kToolkitViewId = SInt32(FourCC("HARV"));

// HandleEvent is called only for the kinds listed here; a keyboard or text input kind added to the
// list is forwarded with no change there.
const EventTypeSpec kPluginWindowEvents[] = {
    {kEventClassKeyboard, kEventRawKeyDown}, {kEventClassKeyboard, kEventRawKeyRepeat},
    {kEventClassKeyboard, kEventRawKeyUp},   {kEventClassTextInput, 1},
    {kEventClassTextInput, 2},               {kEventClassTextInput, 3},
    {kEventClassTextInput, 4},               {kEventClassTextInput, 5},
    {kEventClassTextInput, 6},               {kEventClassTextInput, 7},
    {kEventClassTextInput, 14},              {kEventClassWindow, kEventWindowClose},
};

bool IsToolkitView(ControlRef control)
{
    // A control whose ID cannot be read counts as native, so it keeps its keys.
    ControlID id{0, 0};
    return GetControlID(control, &id) == noErr && id.signature == kToolkitSignature && id.id == kToolkitViewId;
}
}  // namespace

PluginWindow::~PluginWindow()
{
    if (window) {
        // The handler holds a pointer to this object, so it goes before the window, whose disposal
        // must not call back into a half-destroyed object.
        if (handler)
            RemoveEventHandler(handler);
        DisposeWindow(window);
    }
}

bool PluginWindow::Create(WindowRef ownerWindow, int x, int y, int width, int height, const char* title,
                          bool isFloating)
{
    // Stored even when the window already exists: a second call redirects the forwarded keys, but
    // leaves position, size and title alone.
    owner = ownerWindow;
    floating = isFloating;
    if (window)
        return true;
    IBNibRef nib = MacResourceProvider::OpenMainNib();
    if (!nib)
        return false;
    const OSStatus made = CreateWindowFromNib(nib, CFSTR("PluginWindow"), &window);
    // The reference is needed only to make the window, so it is released whether or not that
    // worked.
    DisposeNibReference(nib);
    if (made != noErr) {
        // Null tells the destructor and a later Create that there is no window.
        window = nullptr;
        return false;
    }
    // Rect runs top, left, bottom, right, so y comes first: x 100, y 50, width 640, height 480
    // gives {50, 100, 530, 740}.
    const Rect bounds{SInt16(y), SInt16(x), SInt16(y + height), SInt16(x + width)};
    SetWindowBounds(window, kWindowContentRgn, &bounds);
    ConstrainWindowToScreen(window, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, nullptr, nullptr);
    SetAutomaticControlDragTrackingEnabledForWindow(window, true);
    if (title) {
        if (CFStringRef text = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8)) {
            SetWindowTitleWithCFString(window, text);
            CFRelease(text);
        }
    }
    // Passes this as the handler's data, so the object must stay at its address while the window
    // lives.
    InstallEventHandler(GetWindowEventTarget(window), HandleEvent, std::size(kPluginWindowEvents),
                        kPluginWindowEvents, this, &handler);
    return true;
}

ControlRef PluginWindow::GetRootControl() const
{
    ControlRef root = nullptr;
    if (!window || ::GetRootControl(window, &root) != noErr)
        return nullptr;
    return root;
}

OSStatus PluginWindow::HandleEvent(EventHandlerCallRef, EventRef event, void* data)
{
    auto* self = static_cast<PluginWindow*>(data);
    const EventClass cls = GetEventClass(event);
    if (cls == kEventClassWindow && GetEventKind(event) == kEventWindowClose) {
        // The window stays (hidden by the standard handler) until the record
        // goes; the main window object goes now, once.
        if (KytWindow* hosted = self->hosted) {
            // Cleared before the teardown, so a close event that arrives during it finds null and
            // cannot delete the object twice.
            self->hosted = nullptr;
            hosted->Detach();
            delete hosted;
        }
        return eventNotHandledErr;
    }
    if ((cls != kEventClassKeyboard && cls != kEventClassTextInput) || !self->owner || !self->window)
        return eventNotHandledErr;
    ControlRef focus = nullptr;
    GetKeyboardFocus(self->window, &focus);
    if (focus && !IsToolkitView(focus))
        return eventNotHandledErr;  // a native control (an edit field) takes it
    // The toolkit view gives up the focus while the owner's window handles the event, and gets it
    // back afterwards whatever the status.
    if (focus)
        SetKeyboardFocus(self->window, focus, kControlFocusNoPart);
    const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(self->owner));
    if (focus)
        SetKeyboardFocus(self->window, focus, 1);
    // The owner's answer is passed on, so an event it declined can still reach this window's other
    // handlers.
    return status;
}
