// The X11 presenter: toolkit windows shown through Xlib and cairo-xlib.
#include "platform/x11_presenter.h"

#include "platform/carbon_events.h"
#include "platform/core_graphics_internal.h"
#include "platform/event_loop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

struct Shown {
    Window id = 0;
    cairo_surface_t* surface = nullptr;  // cairo-xlib surface of the X window
    int width = 0, height = 0;
    std::vector<CGRect> pending;  // content rectangles to copy
};

// All presenter state lives here and exists only between X11PresenterStart and X11PresenterStop. A
// null presenter pointer means stopped, which the hook, the timer and the public functions test
// first.
struct Presenter {
    Display* display = nullptr;
    // Zero means the root window. Otherwise toolkit windows are created inside this X window at
    // its origin.
    Window parent = 0;
    Atom deleteWindow = 0, protocols = 0;
    std::map<WindowRef, Shown> shown;
    EventLoopTimerRef timer = nullptr;
    // The idle hook found at start. Idle calls it and X11PresenterStop puts it back.
    UIQueueIdleHook chained = nullptr;
    // Click counting: the last press.
    Time lastPressTime = 0;
    int lastPressX = -1000, lastPressY = -1000;
    unsigned lastButton = 0;
    UInt32 clickCount = 0;
    std::map<ThemeCursor, Cursor> cursors;
};

Presenter* presenter = nullptr;

constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

// Linear search from X id back to toolkit window. Events can still arrive for an X window that
// Sync has just destroyed; they get null here and Handle drops them.
WindowRef Owner(Window id)
{
    for (auto& [w, s] : presenter->shown)
        if (s.id == id)
            return w;
    return nullptr;
}

// Each X bit is mapped on its own, so Shift with Control gives shiftKey | cmdKey. Bits not tested
// here, such as the held mouse buttons, are dropped.
UInt32 Modifiers(unsigned state)
{
    // Control plays the command key, Alt the option key, Super the control key.
    UInt32 m = 0;
    if (state & ShiftMask)
        m |= shiftKey;
    if (state & ControlMask)
        m |= cmdKey;
    if (state & Mod1Mask)
        m |= optionKey;
    if (state & Mod4Mask)
        m |= controlKey;
    if (state & LockMask)
        m |= alphaLock;
    return m;
}

// Copies the pending rectangles from the toolkit's bitmap of the window to the X window. Without a
// bitmap the list stays as it is, so the next pump tries again.
void Copy(WindowRef w, Shown& s)
{
    if (s.pending.empty())
        return;
    CGContextRef bitmap = HIToolboxCopyWindowContext(w);
    if (!bitmap)
        return;
    cairo_t* cr = cairo_create(s.surface);
    // SOURCE replaces the old pixels. The default operator would blend translucent bitmap pixels
    // with what the window showed before.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, bitmap->bitmap, 0, 0);
    for (const CGRect& r : s.pending) {
        // Edges round outwards to whole pixels, so partly covered ones are copied too: x 10.3 with
        // width 5.4 ends at 15.7 and copies columns 10 up to 16.
        const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
        cairo_rectangle(cr, x0, y0, std::ceil(r.origin.x + r.size.width) - x0, std::ceil(r.origin.y + r.size.height) - y0);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s.surface);
    CGContextRelease(bitmap);
    s.pending.clear();
}

// X windows for new visible toolkit windows, none for gone or hidden ones.
void Sync()
{
    Presenter& p = *presenter;
    const std::vector<WindowRef> all = HIToolboxWindows();
    // The iterator moves on either by ++ or by the result of erase, since erasing invalidates the
    // current one.
    for (auto it = p.shown.begin(); it != p.shown.end();) {
        bool keep = false;
        for (WindowRef w : all)
            keep = keep || (w == it->first && IsWindowVisible(w));
        if (keep) {
            ++it;
            continue;
        }
        // The cairo surface draws on the X window, so it goes before the window does.
        cairo_surface_destroy(it->second.surface);
        XDestroyWindow(p.display, it->second.id);
        it = p.shown.erase(it);
    }
    for (WindowRef w : all) {
        if (!IsWindowVisible(w) || p.shown.count(w))
            continue;
        Rect content;
        GetWindowBounds(w, kWindowContentRgn, &content);
        Shown s;
        // X refuses windows with a zero width or height, so an empty content rectangle becomes one
        // pixel.
        s.width = std::max(1, content.right - content.left);
        s.height = std::max(1, content.bottom - content.top);
        const int screen = DefaultScreen(p.display);
        const Window parent = p.parent ? p.parent : RootWindow(p.display, screen);
        XSetWindowAttributes a{};
        // Handle depends on this mask: ConfigureNotify comes through StructureNotifyMask and
        // Expose through ExposureMask. A new event case there may need its bit here.
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
        a.background_pixel = WhitePixel(p.display, screen);
        s.id = XCreateWindow(p.display, parent, p.parent ? 0 : content.left, p.parent ? 0 : content.top,
                             unsigned(s.width), unsigned(s.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWEventMask | CWBackPixel, &a);
        CFStringRef title = nullptr;
        // The fallback title, used when the window has none or it can't be read.
        std::string name = "Corvane";
        if (CopyWindowTitleAsCFString(w, &title) == noErr && title) {
            CFStringCopyUtf8(title, name);
            CFRelease(title);
        }
        XStoreName(p.display, s.id, name.c_str());
        // With this protocol set, the window manager sends a ClientMessage for its close button
        // instead of cutting the connection.
        XSetWMProtocols(p.display, s.id, &p.deleteWindow, 1);
        XMapWindow(p.display, s.id);
        s.surface = cairo_xlib_surface_create(p.display, s.id, DefaultVisual(p.display, screen), s.width, s.height);
        // The whole content starts as pending, so the first PresentAll fills the new window
        // without waiting for damage or an Expose.
        s.pending.push_back(CGRectMake(0, 0, s.width, s.height));
        p.shown[w] = s;
    }
}

// Adds the toolkit's damage to the pending lists. Idle and Tick call it before the drawing step,
// and the pump copies pixels after that step, so the rectangles pick up the newly drawn content.
void CollectDamage()
{
    for (auto& [w, s] : presenter->shown)
        for (const CGRect& r : HIToolboxGetDamage(w))
            s.pending.push_back(r);
}

void PresentAll()
{
    for (auto& [w, s] : presenter->shown)
        Copy(w, s);
    // Xlib buffers requests. Without the flush the copied pixels could wait until some later call
    // sends them.
    XFlush(presenter->display);
}

// x and y are relative to the X window's content and are turned into global coordinates before
// posting.
void PostMouse(UIInput::Kind kind, WindowRef w, int x, int y, unsigned state, UInt16 button, UInt32 count)
{
    UIInput in;
    in.kind = kind;
    in.where = HIToolboxGlobalPoint(w, CGPoint{double(x), double(y)});
    in.modifiers = Modifiers(state);
    in.button = button;
    in.clickCount = count;
    UIQueuePost(in);
}

// Keys in the table get both a character and a key code. Others get only a character and keep
// UIInput's default key code.
void PostKey(const XKeyEvent& e, bool down)
{
    char text[16] = {};
    KeySym sym = 0;
    const int n = XLookupString(const_cast<XKeyEvent*>(&e), text, sizeof text - 1, &sym, nullptr);
    struct Special {
        KeySym sym;
        unsigned char c;
        UInt32 code;
    };
    // Keysym, character, key code. Return, for example, posts character 13 with code 36, whatever
    // XLookupString wrote to the text buffer.
    static const Special specials[] = {
        {XK_Escape, 27, 53},  {XK_Return, 13, 36},  {XK_KP_Enter, 3, 76}, {XK_Tab, 9, 48},
        {XK_BackSpace, 8, 51}, {XK_Delete, 127, 117}, {XK_Left, 28, 123}, {XK_Right, 29, 124},
        {XK_Up, 30, 126},     {XK_Down, 31, 125},    {XK_Home, 1, 115},   {XK_End, 4, 119},
        {XK_Prior, 11, 116},  {XK_Next, 12, 121},    {XK_Help, 5, 114},   {XK_space, 32, 49},
    };
    UIInput in;
    in.kind = down ? UIInput::kKeyDown : UIInput::kKeyUp;
    in.modifiers = Modifiers(e.state);
    bool found = false;
    for (const Special& s : specials)
        if (s.sym == sym) {
            in.charCode = s.c;
            in.keyCode = s.code;
            found = true;
        }
    if (!found) {
        if (n != 1 || static_cast<unsigned char>(text[0]) < 0x20)
            return;  // modifier keys alone and keys without a character
        in.charCode = static_cast<unsigned char>(text[0]);
        if (e.state & ControlMask)  // XLookupString made a control character of it
            in.charCode = static_cast<unsigned char>(XLookupKeysym(const_cast<XKeyEvent*>(&e), 0) & 0x7F);
    }
    UIQueuePost(in);
}

void Handle(const XEvent& e)
{
    Presenter& p = *presenter;
    WindowRef w = Owner(e.xany.window);
    if (!w)
        return;
    // Owner has just found this key, so the lookup doesn't insert an entry.
    Shown& s = p.shown[w];
    switch (e.type) {
    case Expose:
        s.pending.push_back(CGRectMake(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
        break;
    case ButtonPress: {
        const XButtonEvent& b = e.xbutton;
        // X reports wheel steps as presses of buttons 4 to 7. Button 4 gives +1 and 5 gives -1 on
        // the Y axis, 6 and 7 the same on X. Leaving here keeps wheel steps out of the click
        // count.
        if (b.button == 4 || b.button == 5 || b.button == 6 || b.button == 7) {
            UIInput in;
            in.kind = UIInput::kWheel;
            in.where = HIToolboxGlobalPoint(w, CGPoint{double(b.x), double(b.y)});
            in.modifiers = Modifiers(b.state);
            in.wheelAxis = b.button <= 5 ? kEventMouseWheelAxisY : kEventMouseWheelAxisX;
            in.wheelDelta = (b.button == 4 || b.button == 6) ? 1 : -1;
            UIQueuePost(in);
            break;
        }
        // X numbers the middle button 2 and the right one 3, the toolkit the other way round.
        // Remaining buttons count as 1.
        const UInt16 button = b.button == 3 ? 2 : b.button == 2 ? 3 : 1;
        // Each press is compared with the one just before it, not with the first. Presses of one
        // button at 1000, 1400 and 1800 ms on the same spot count 1, 2, 3.
        const bool again = b.button == p.lastButton && b.time - p.lastPressTime <= kDoubleClickMs &&
                           std::abs(b.x - p.lastPressX) <= kDoubleClickDistance &&
                           std::abs(b.y - p.lastPressY) <= kDoubleClickDistance;
        p.clickCount = again ? p.clickCount + 1 : 1;
        p.lastButton = b.button;
        p.lastPressTime = b.time;
        p.lastPressX = b.x;
        p.lastPressY = b.y;
        PostMouse(UIInput::kMouseDown, w, b.x, b.y, b.state, button, p.clickCount);
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        // The press already posted the wheel step, so its release is ignored.
        if (b.button >= 4 && b.button <= 7)
            break;
        const UInt16 button = b.button == 3 ? 2 : b.button == 2 ? 3 : 1;
        PostMouse(UIInput::kMouseUp, w, b.x, b.y, b.state, button, p.clickCount);
        break;
    }
    case MotionNotify:
        PostMouse(UIInput::kMouseMoved, w, e.xmotion.x, e.xmotion.y, e.xmotion.state, 1, 1);
        break;
    case EnterNotify:
    case LeaveNotify:
        // Crossings are posted as moves, so the toolkit also learns where the pointer entered or
        // left.
        PostMouse(UIInput::kMouseMoved, w, e.xcrossing.x, e.xcrossing.y, e.xcrossing.state, 1, 1);
        break;
    case KeyPress:
    case KeyRelease:
        PostKey(e.xkey, e.type == KeyPress);
        break;
    case ConfigureNotify:
        // ConfigureNotify also comes for moves and restacking. Only a changed size goes further.
        if (e.xconfigure.width != s.width || e.xconfigure.height != s.height) {
            s.width = e.xconfigure.width;
            s.height = e.xconfigure.height;
            // Cairo doesn't follow the size of an X window and would keep clipping to the old one.
            cairo_xlib_surface_set_size(s.surface, s.width, s.height);
            UIInput in;
            in.kind = UIInput::kCall;
            const int width = s.width, height = s.height;
            // The toolkit window is resized later, when the queue runs this call. The size is
            // captured by value because s may have changed or gone by then. Left and top stay,
            // right and bottom follow.
            in.call = [w, width, height] {
                Rect r;
                GetWindowBounds(w, kWindowContentRgn, &r);
                r.right = SInt16(r.left + width);
                r.bottom = SInt16(r.top + height);
                SetWindowBounds(w, kWindowContentRgn, &r);
            };
            UIQueuePost(in);
        }
        break;
    case ClientMessage:
        if (e.xclient.message_type == p.protocols && Atom(e.xclient.data.l[0]) == p.deleteWindow) {
            // The close box: a click on it, as the window's own title bar takes it.
            const CGPoint at = HIToolboxGlobalPoint(w, CGPoint{14, 11 - kWindowTitleBarHeight});
            UIInput in;
            in.kind = UIInput::kMouseDown;
            in.where = at;
            UIQueuePost(in);
            in.kind = UIInput::kMouseUp;
            UIQueuePost(in);
        }
        break;
    default:
        break;
    }
}

void Idle()
{
    if (!presenter)
        return;
    CollectDamage();
    if (presenter->chained)
        presenter->chained();
    X11PresenterPump();
}

// Does the work of Idle from the timer, with HIToolboxRedraw in place of the chained hook.
void Tick(EventLoopTimerRef, void*)
{
    if (!presenter)
        return;
    CollectDamage();
    HIToolboxRedraw();
    X11PresenterPump();
}

}  // namespace

// A second call returns true and ignores its arguments. A null displayName makes Xlib use the
// DISPLAY variable. False means the display could not be opened, and nothing has been installed.
bool X11PresenterStart(const char* displayName, unsigned long parent)
{
    if (presenter)
        return true;
    Display* d = XOpenDisplay(displayName);
    if (!d)
        return false;
    presenter = new Presenter;
    presenter->display = d;
    presenter->parent = parent;
    presenter->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    presenter->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    presenter->chained = UIQueueGetIdleHook();
    UIQueueSetIdleHook(Idle);
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, Tick, nullptr, &presenter->timer);
    // Pumps once so that windows already visible appear without waiting for the timer.
    X11PresenterPump();
    return true;
}

void X11PresenterStop()
{
    if (!presenter)
        return;
    // Timer and hook are taken out before anything is freed, so neither is left pointing into a
    // stopped presenter.
    if (presenter->timer)
        RemoveEventLoopTimer(presenter->timer);
    UIQueueSetIdleHook(presenter->chained);
    // Surfaces, windows and cursors need the connection, so they are released before
    // XCloseDisplay.
    for (auto& [w, s] : presenter->shown) {
        cairo_surface_destroy(s.surface);
        XDestroyWindow(presenter->display, s.id);
    }
    for (auto& [kind, cursor] : presenter->cursors)
        XFreeCursor(presenter->display, cursor);
    XCloseDisplay(presenter->display);
    delete presenter;
    presenter = nullptr;
}

bool X11PresenterActive() { return presenter != nullptr; }

// Returns 0 when stopped or when the window has no X window, for instance while it is hidden or
// before the next Sync.
unsigned long X11PresenterWindowId(WindowRef w)
{
    if (!presenter)
        return 0;
    auto it = presenter->shown.find(w);
    return it == presenter->shown.end() ? 0 : it->second.id;
}

void X11PresenterPump()
{
    if (!presenter)
        return;
    // Windows are matched first, so events are handled against the current set.
    Sync();
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports events.
    while (XPending(presenter->display)) {
        XEvent e;
        XNextEvent(presenter->display, &e);
        Handle(e);
    }
    // Comes last so that areas exposed in the loop are copied in the same pump.
    PresentAll();
}
