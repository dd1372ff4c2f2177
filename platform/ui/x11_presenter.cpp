// The X11 x11: toolkit windows shown through Xlib and cairo-xlib.
#include "platform/ui/x11_presenter.h"

#include "platform/ui/x11_presenter_internal.h"

#include "platform/ui/carbon_events.h"
#include "platform/ui/core_graphics_internal.h"
#include "platform/event_loop.h"
#include "platform/ui/rtf_reader.h"
#include "platform/ui/scrap_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

X11Presenter* x11 = nullptr;

const X11PrivateFlavor kX11PrivateFlavors[8] = {
    {FourCC("BLDR"), "application/x-corvane-bldr", true},
    {FourCC("TXML"), "application/x-corvane-txml", true},
    {FourCC("CvDB"), "application/x-corvane-cvdb", false},
    {FourCC("CvSS"), "application/x-corvane-song", true},
    {FourCC("CvSP"), "application/x-corvane-pattern", true},
    {FourCC("CvSG"), "application/x-corvane-pattern-single-gate", true},
    {FourCC("CvDG"), "application/x-corvane-pattern-dual-gate", true},
    {FourCC("CvCV"), "application/x-corvane-pattern-control-voltage", true},
};

bool X11Fetch(Atom selection, Atom target, std::string& out, Atom* type, Time time)
{
    X11Presenter& p = *x11;
    XDeleteProperty(p.display, p.selection, p.property);
    XConvertSelection(p.display, selection, target, p.property, p.selection, time);
    XFlush(p.display);
    XEvent e;
    bool answered = false;
    for (int waited = 0; waited < 200 && !answered; ++waited) {
        answered = XCheckTypedWindowEvent(p.display, p.selection, SelectionNotify, &e);
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!answered || e.xselection.property == None)
        return false;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(p.display, p.selection, p.property, 0, long(kX11MaxTransferBytes / 4), True, AnyPropertyType,
                           &actual, &format, &items, &after, &data) != Success)
        return false;
    const bool ok = actual != p.incr && after == 0 && data;
    if (ok)
        // Xlib hands 32-bit items over as longs.
        out.assign(reinterpret_cast<const char*>(data), items * (format == 32 ? sizeof(long) : size_t(format / 8)));
    if (data)
        XFree(data);
    if (type)
        *type = actual;
    return ok;
}

void X11Answer(const XSelectionRequestEvent& r, Atom type, int format, const void* items, size_t count)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    const Atom property = r.property != None ? r.property : r.target;
    if (items && count * size_t(format / 8) <= kX11MaxTransferBytes) {
        XChangeProperty(x11->display, r.requestor, property, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(items), int(count));
        reply.xselection.property = property;
    }
    XSendEvent(x11->display, r.requestor, False, NoEventMask, &reply);
    XFlush(x11->display);
}

bool X11ReadLongs(Window w, Atom property, Atom type, unsigned long max, std::vector<unsigned long>& out)
{
    out.clear();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(x11->display, w, property, 0, long(max), False, type, &actual, &format, &count,
                                       &after, &data) == Success &&
                    actual == type && format == 32 && data;
    if (ok)  // Xlib hands 32-bit items over as longs
        out.assign(reinterpret_cast<const unsigned long*>(data), reinterpret_cast<const unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return ok;
}

WindowRef X11Owner(Window id)
{
    for (auto& [w, s] : x11->shown)
        if (s.id == id)
            return w;
    return nullptr;
}

bool X11RootPoint(WindowRef w, CGPoint global, int& rootX, int& rootY)
{
    auto it = x11->shown.find(w);
    if (it == x11->shown.end())
        return false;
    Rect content;
    GetWindowBounds(w, kWindowContentRgn, &content);
    Window child = 0;
    return XTranslateCoordinates(x11->display, it->second.id, DefaultRootWindow(x11->display),
                                 int(std::lround(global.x)) - content.left, int(std::lround(global.y)) - content.top,
                                 &rootX, &rootY, &child);
}

cairo_surface_t* X11Surface(Window id, int width, int height)
{
    return cairo_xlib_surface_create(x11->display, id, DefaultVisual(x11->display, DefaultScreen(x11->display)), width,
                                     height);
}

namespace {

using Shown = X11Shown;
using Presenter = X11Presenter;

constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

// ---- The CLIPBOARD selection. 'TEXT' travels as UTF8_STRING with LF line
// ends (the scrap keeps CR), 'furl' as text/uri-list; our private flavours
// only under our own target names, and 'CvDB' (rows of this process's
// library) is never taken from another program. Everything read is bounded.

std::string LineEnds(const std::string& in, char to)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' || in[i] == '\n') {
            if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out += to;
        } else {
            out += in[i];
        }
    }
    return out;
}

void ImportClipboard()
{
    Presenter& p = *x11;
    const Window owner = XGetSelectionOwner(p.display, p.clipboard);
    if (owner == None || owner == p.selection || owner == p.imported)
        return;
    p.imported = owner;
    std::string list;
    Atom type = None;
    if (!X11Fetch(p.clipboard, p.targets, list, &type) || type != XA_ATOM)
        return;
    std::vector<std::pair<ScrapFlavorType, std::string>> flavors;
    const auto* atoms = reinterpret_cast<const Atom*>(list.data());
    for (size_t i = 0; i < list.size() / sizeof(Atom); ++i) {
        std::string data;
        if (atoms[i] == p.utf8) {
            if (X11Fetch(p.clipboard, p.utf8, data) && TextIsValidUtf8(data))
                flavors.emplace_back(FourCC("TEXT"), LineEnds(data, '\r'));
        } else if (atoms[i] == p.uriList) {
            if (!X11Fetch(p.clipboard, p.uriList, data))
                continue;
            // The first file URL; printable ASCII only (URLs escape everything else).
            const std::string line = data.substr(0, data.find_first_of("\r\n"));
            const bool printable = std::all_of(line.begin(), line.end(), [](char c) { return c > 0x20 && c < 0x7F; });
            if (line.rfind("file://", 0) == 0 && printable)
                flavors.emplace_back(FourCC("furl"), line);
        } else {
            for (const X11PrivateFlavor& f : kX11PrivateFlavors)
                if (f.takenFromOthers && atoms[i] == XInternAtom(p.display, f.target, False) && X11Fetch(p.clipboard, atoms[i], data))
                    flavors.emplace_back(f.type, data);
        }
    }
    ScrapImport(flavors);
}

void TakeClipboard()
{
    if (!x11)
        return;
    XSetSelectionOwner(x11->display, x11->clipboard, x11->selection, CurrentTime);
    x11->imported = 0;
    XFlush(x11->display);
}

void AnswerRequest(const XSelectionRequestEvent& r)
{
    Presenter& p = *x11;
    std::string text, url;
    const bool hasText = ScrapCurrentFlavor(FourCC("TEXT"), text);
    const bool hasUrl = ScrapCurrentFlavor(FourCC("furl"), url);
    if (r.selection != p.clipboard) {
        X11Answer(r, None, 8, nullptr, 0);
    } else if (r.target == p.targets) {
        std::vector<Atom> offered{p.targets};
        if (hasText)
            offered.push_back(p.utf8);
        if (hasUrl)
            offered.push_back(p.uriList);
        std::string data;
        for (const X11PrivateFlavor& f : kX11PrivateFlavors)
            if (ScrapCurrentFlavor(f.type, data))
                offered.push_back(XInternAtom(p.display, f.target, False));
        X11Answer(r, XA_ATOM, 32, offered.data(), offered.size());
    } else {
        std::string data;
        bool found = false;
        if (r.target == p.utf8 && hasText) {
            data = LineEnds(text, '\n');
            found = true;
        } else if (r.target == p.uriList && hasUrl) {
            data = url + "\r\n";
            found = true;
        } else {
            for (const X11PrivateFlavor& f : kX11PrivateFlavors)
                if (r.target == XInternAtom(p.display, f.target, False))
                    found = ScrapCurrentFlavor(f.type, data);
        }
        X11Answer(r, r.target, 8, found ? data.data() : nullptr, data.size());
    }
}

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

void Copy(WindowRef w, Shown& s)
{
    if (s.pending.empty())
        return;
    CGContextRef bitmap = HIToolboxCopyWindowContext(w);
    if (!bitmap)
        return;
    cairo_t* cr = cairo_create(s.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, bitmap->bitmap, 0, 0);
    for (const CGRect& r : s.pending) {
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
    Presenter& p = *x11;
    const std::vector<WindowRef> all = HIToolboxWindows();
    for (auto it = p.shown.begin(); it != p.shown.end();) {
        bool keep = false;
        for (WindowRef w : all)
            keep = keep || (w == it->first && IsWindowVisible(w));
        if (keep) {
            ++it;
            continue;
        }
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
        s.width = std::max(1, content.right - content.left);
        s.height = std::max(1, content.bottom - content.top);
        const int screen = DefaultScreen(p.display);
        const Window parent = p.parent ? p.parent : RootWindow(p.display, screen);
        XSetWindowAttributes a{};
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
        a.background_pixel = WhitePixel(p.display, screen);
        s.id = XCreateWindow(p.display, parent, p.parent ? 0 : content.left, p.parent ? 0 : content.top,
                             unsigned(s.width), unsigned(s.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWEventMask | CWBackPixel, &a);
        CFStringRef title = nullptr;
        std::string name = "Corvane";
        if (CopyWindowTitleAsCFString(w, &title) == noErr && title) {
            CFStringCopyUtf8(title, name);
            CFRelease(title);
        }
        XStoreName(p.display, s.id, name.c_str());
        XSetWMProtocols(p.display, s.id, &p.deleteWindow, 1);
        if (!p.parent)
            X11DndMarkAware(s.id);
        XMapWindow(p.display, s.id);
        s.surface = cairo_xlib_surface_create(p.display, s.id, DefaultVisual(p.display, screen), s.width, s.height);
        s.pending.push_back(CGRectMake(0, 0, s.width, s.height));
        p.shown[w] = s;
    }
}

void CollectDamage()
{
    for (auto& [w, s] : x11->shown)
        for (const CGRect& r : HIToolboxGetDamage(w))
            s.pending.push_back(r);
}

// The theme cursor shown now, from the X cursor font, on every window.
void ApplyCursor()
{
    Presenter& p = *x11;
    const ThemeCursor c = HIToolboxCurrentCursor();
    if (c == p.shownCursor)
        return;
    p.shownCursor = c;
    if (!p.cursors.count(c)) {
        unsigned shape = XC_left_ptr;
        switch (c) {
        case kThemeIBeamCursor:
            shape = XC_xterm;
            break;
        case kThemeCrossCursor:
            shape = XC_crosshair;
            break;
        case kThemeWatchCursor:
            shape = XC_watch;
            break;
        case kThemeResizeUpDownCursor:
            shape = XC_sb_v_double_arrow;
            break;
        case kThemeResizeLeftRightCursor:
            shape = XC_sb_h_double_arrow;
            break;
        default:
            break;
        }
        p.cursors[c] = XCreateFontCursor(p.display, shape);
    }
    for (auto& [w, s] : p.shown)
        XDefineCursor(p.display, s.id, p.cursors[c]);
}

void PresentAll()
{
    ApplyCursor();
    X11PopUpsPresent();
    for (auto& [w, s] : x11->shown)
        Copy(w, s);
    XFlush(x11->display);
}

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

void HandleXEvent(const XEvent& e)
{
    Presenter& p = *x11;
    switch (e.type) {
    case ButtonPress:
    case ButtonRelease:
        p.lastTime = e.xbutton.time;
        break;
    case MotionNotify:
        p.lastTime = e.xmotion.time;
        break;
    case KeyPress:
    case KeyRelease:
        p.lastTime = e.xkey.time;
        break;
    default:
        break;
    }
    if (X11PopUpsHandle(e) || X11DndHandle(e))
        return;
    if (e.type == SelectionRequest) {
        AnswerRequest(e.xselectionrequest);
        return;
    }
    WindowRef w = X11Owner(e.xany.window);
    if (!w)
        return;
    Shown& s = p.shown[w];
    switch (e.type) {
    case FocusOut:
        if (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed)
            X11PopUpsFocusLost();
        break;
    case Expose:
        s.pending.push_back(CGRectMake(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
        break;
    case ButtonPress: {
        const XButtonEvent& b = e.xbutton;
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
        const UInt16 button = b.button == 3 ? 2 : b.button == 2 ? 3 : 1;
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
        PostMouse(UIInput::kMouseMoved, w, e.xcrossing.x, e.xcrossing.y, e.xcrossing.state, 1, 1);
        break;
    case KeyPress:
    case KeyRelease:
        PostKey(e.xkey, e.type == KeyPress);
        break;
    case ConfigureNotify:
        if (e.xconfigure.width != s.width || e.xconfigure.height != s.height) {
            s.width = e.xconfigure.width;
            s.height = e.xconfigure.height;
            cairo_xlib_surface_set_size(s.surface, s.width, s.height);
            UIInput in;
            in.kind = UIInput::kCall;
            const int width = s.width, height = s.height;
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
    if (!x11)
        return;
    CollectDamage();
    if (x11->chained)
        x11->chained();
    X11PresenterPump();
}

void Tick(EventLoopTimerRef, void*)
{
    if (!x11)
        return;
    CollectDamage();
    HIToolboxRedraw();
    X11PresenterPump();
}

}  // namespace

bool X11PresenterStart(const char* displayName, unsigned long parent)
{
    if (x11)
        return true;
    Display* d = XOpenDisplay(displayName);
    if (!d)
        return false;
    x11 = new Presenter;
    x11->display = d;
    x11->parent = parent;
    x11->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    x11->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Presenter& p = *x11;
    p.selection = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    p.clipboard = XInternAtom(d, "CLIPBOARD", False);
    p.targets = XInternAtom(d, "TARGETS", False);
    p.utf8 = XInternAtom(d, "UTF8_STRING", False);
    p.uriList = XInternAtom(d, "text/uri-list", False);
    p.property = XInternAtom(d, "CORVANE_SELECTION", False);
    p.incr = XInternAtom(d, "INCR", False);
    ScrapSetSystemHooks([] {
        if (x11)
            ImportClipboard();
    }, TakeClipboard);
    X11PopUpsStart();
    X11DndStart();
    UIQueueSetLiveInput(true);
    x11->chained = UIQueueGetIdleHook();
    UIQueueSetIdleHook(Idle);
    InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, Tick, nullptr, &x11->timer);
    X11PresenterPump();
    return true;
}

void X11PresenterStop()
{
    if (!x11)
        return;
    if (x11->timer)
        RemoveEventLoopTimer(x11->timer);
    UIQueueSetIdleHook(x11->chained);
    UIQueueSetLiveInput(false);
    X11DndStop();
    X11PopUpsStop();
    ScrapSetSystemHooks(nullptr, nullptr);
    XDestroyWindow(x11->display, x11->selection);
    for (auto& [w, s] : x11->shown) {
        cairo_surface_destroy(s.surface);
        XDestroyWindow(x11->display, s.id);
    }
    for (auto& [kind, cursor] : x11->cursors)
        XFreeCursor(x11->display, cursor);
    XCloseDisplay(x11->display);
    delete x11;
    x11 = nullptr;
}

bool X11PresenterActive() { return x11 != nullptr; }

unsigned long X11PresenterWindowId(WindowRef w)
{
    if (!x11)
        return 0;
    auto it = x11->shown.find(w);
    return it == x11->shown.end() ? 0 : it->second.id;
}

void X11PresenterPump()
{
    if (!x11)
        return;
    Sync();
    while (XPending(x11->display)) {
        XEvent e;
        XNextEvent(x11->display, &e);
        HandleXEvent(e);
    }
    PresentAll();
}

void X11PresenterInvalidate(WindowRef w)
{
    if (!x11)
        return;
    auto it = x11->shown.find(w);
    if (it != x11->shown.end())
        it->second.pending.push_back(CGRectMake(0, 0, it->second.width, it->second.height));
}

void X11PresenterSync()
{
    if (x11)
        XSync(x11->display, False);
}
