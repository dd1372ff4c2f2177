// The X11 x11: toolkit windows shown through Xlib and cairo-xlib.
#include "platform/ui/x11_presenter.h"

#include "platform/ui/x11_presenter_internal.h"

#include "platform/ui/carbon_events.h"
#include "platform/ui/core_graphics_internal.h"
#include "platform/event_loop.h"
#include "platform/ui/menus.h"
#include "platform/ui/nib.h"
#include "platform/ui/rtf_reader.h"
#include "platform/ui/scrap_manager.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool X11WaitForEvent(Window window, int type, XEvent& e, std::chrono::steady_clock::time_point deadline,
                     Atom property)
{
    X11Presenter& p = *x11;
    for (;;) {
        while (XCheckTypedWindowEvent(p.display, window, type, &e))
            if (type != PropertyNotify || (e.xproperty.atom == property && e.xproperty.state == PropertyNewValue))
                return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        XFlush(p.display);
        pollfd fd{ConnectionNumber(p.display), POLLIN, 0};
        if (poll(&fd, 1, int(std::min<long long>(left.count(), 1000))) > 0)
            XEventsQueued(p.display, QueuedAfterReading);
    }
}

namespace {

// Reads and deletes the property; false when it cannot be read.
bool TakeProperty(Atom& actual, int& format, std::string& data)
{
    X11Presenter& p = *x11;
    unsigned long items = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(p.display, p.selection, p.property, 0, long(kX11MaxTransferBytes / 4), True,
                           AnyPropertyType, &actual, &format, &items, &after, &bytes) != Success)
        return false;
    if (bytes)
        // Xlib hands 32-bit items over as longs.
        data.assign(reinterpret_cast<const char*>(bytes), items * (format == 32 ? sizeof(long) : size_t(format / 8)));
    else
        data.clear();
    if (bytes)
        XFree(bytes);
    return after == 0;
}

}  // namespace

bool X11Fetch(Atom selection, Atom target, std::string& out, Atom* type, Time time)
{
    X11Presenter& p = *x11;
    XDeleteProperty(p.display, p.selection, p.property);
    XConvertSelection(p.display, selection, target, p.property, p.selection, time);
    XFlush(p.display);
    XEvent e;
    const auto start = std::chrono::steady_clock::now();
    if (!X11WaitForEvent(p.selection, SelectionNotify, e, start + std::chrono::seconds(1)) ||
        e.xselection.property == None)
        return false;
    Atom actual = None;
    int format = 0;
    std::string part;
    if (!TakeProperty(actual, format, part))
        return false;
    if (type)
        *type = actual;
    if (actual != p.incr) {
        out = std::move(part);
        return true;
    }
    // An incremental transfer: the owner puts each part in the property once
    // the last was deleted, and ends with an empty one. Every part is taken
    // (deleting it is what lets the owner go on and finish) within a time
    // limit; past the bound the rest is drained and dropped.
    unsigned long announced = 0;
    if (part.size() >= sizeof(long))
        std::memcpy(&announced, part.data(), sizeof(long));
    bool fits = announced <= kX11MaxTransferBytes;
    out.clear();
    const auto deadline = start + std::chrono::seconds(10);
    for (;;) {
        if (!X11WaitForEvent(p.selection, PropertyNotify, e, std::min(deadline, std::chrono::steady_clock::now() +
                                                                                 std::chrono::seconds(2)),
                          p.property)) {
            std::fprintf(stderr, "corvane: the clipboard's owner stopped mid-transfer; nothing pasted\n");
            XDeleteProperty(p.display, p.selection, p.property);
            return false;
        }
        if (!TakeProperty(actual, format, part))
            return false;
        if (actual == None)
            continue;  // an earlier notice (the INCR value itself): no part yet
        if (type)
            *type = actual;
        if (part.empty())
            break;
        if (fits && out.size() + part.size() <= kX11MaxTransferBytes)
            out += part;
        else
            fits = false;
    }
    if (!fits) {
        std::fprintf(stderr, "corvane: the clipboard holds more than 16 MiB; nothing pasted\n");
        out.clear();
    }
    return fits;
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
                                 int(std::lround(global.x)) - content.left,
                                 int(std::lround(global.y)) - content.top + it->second.strip, &rootX, &rootY, &child);
}

cairo_surface_t* X11Surface(Window id, int width, int height)
{
    return cairo_xlib_surface_create(x11->display, id, DefaultVisual(x11->display, DefaultScreen(x11->display)), width,
                                     height);
}

namespace {

using Shown = X11Shown;
using Presenter = X11Presenter;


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

// Latin-1 (STRING) as UTF-8.
std::string Latin1ToUtf8(const std::string& in)
{
    std::string out;
    for (char c : in) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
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
    const size_t count = list.size() / sizeof(Atom);
    const auto Offered = [&](Atom a) { return std::find(atoms, atoms + count, a) != atoms + count; };
    // Text: UTF8_STRING, else text/plain;charset=utf-8, else STRING (Latin-1).
    std::string data;
    const Atom plainUtf8 = XInternAtom(p.display, "text/plain;charset=utf-8", False);
    if (Offered(p.utf8) && X11Fetch(p.clipboard, p.utf8, data) && TextIsValidUtf8(data))
        flavors.emplace_back(FourCC("TEXT"), LineEnds(data, '\r'));
    else if (Offered(plainUtf8) && X11Fetch(p.clipboard, plainUtf8, data) && TextIsValidUtf8(data))
        flavors.emplace_back(FourCC("TEXT"), LineEnds(data, '\r'));
    else if (Offered(XA_STRING) && X11Fetch(p.clipboard, XA_STRING, data))
        flavors.emplace_back(FourCC("TEXT"), LineEnds(Latin1ToUtf8(data), '\r'));
    for (size_t i = 0; i < count; ++i) {
        if (atoms[i] == p.uriList) {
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
    cairo_set_source_surface(cr, bitmap->bitmap, 0, s.strip);
    for (const CGRect& r : s.pending) {
        // Content rectangles only: the strip above the content is drawn apart.
        const double x0 = std::floor(r.origin.x), y0 = std::max(0.0, std::floor(r.origin.y));
        const double y1 = std::ceil(r.origin.y + r.size.height);
        if (y1 > y0)
            cairo_rectangle(cr, x0, y0 + s.strip, std::ceil(r.origin.x + r.size.width) - x0, y1 - y0);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s.surface);
    CGContextRelease(bitmap);
    s.pending.clear();
}

// The window's title as UTF-8 ("Corvane" when it has none).
std::string TitleOf(WindowRef w)
{
    CFStringRef title = nullptr;
    std::string name = "Corvane";
    if (CopyWindowTitleAsCFString(w, &title) == noErr && title) {
        CFStringCopyUtf8(title, name);
        CFRelease(title);
    }
    return name;
}

// The title as WM_NAME (STRING, or COMPOUND_TEXT beyond Latin-1) and as
// _NET_WM_NAME in UTF-8, which window managers prefer.
void SetTitle(Shown& s, const std::string& title)
{
    Presenter& p = *x11;
    s.title = title;
    XTextProperty text{};
    char* list[] = {const_cast<char*>(title.c_str())};
    if (Xutf8TextListToTextProperty(p.display, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(p.display, s.id, &text);
        XFree(text.value);
    } else {
        XStoreName(p.display, s.id, title.c_str());
    }
    XChangeProperty(p.display, s.id, p.netWmName, p.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

// Size and position hints: the model's place (the client window itself
// stands there: static gravity), and a fixed size unless the window resizes.
void SetSizeHints(WindowRef w, const Shown& s, const Rect& content)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    WindowAttributes attributes = 0;
    GetWindowAttributes(w, &attributes);
    hints->flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
    hints->x = content.left;
    hints->y = content.top - s.strip;
    hints->win_gravity = StaticGravity;
    if (attributes & kWindowResizableAttribute) {
        hints->min_width = std::min(s.width, 120);
        hints->min_height = std::min(s.height, 80);
        hints->max_width = hints->max_height = 16384;
    } else {
        hints->min_width = hints->max_width = s.width;
        hints->min_height = hints->max_height = s.height;
    }
    XSetWMNormalHints(x11->display, s.id, hints);
    XFree(hints);
}

// Where plug-in windows go: inside a host's window, or kept over it.
struct Placement {
    Window parent = 0;
    int x = 0, y = 0;
    bool over = false;   // top-level, transient for parent, kept at (x, y) of its content
};
std::map<WindowRef, Placement>& Placements()
{
    static std::map<WindowRef, Placement> placements;
    return placements;
}
const Placement* PlacementOf(WindowRef w)
{
    const auto at = Placements().find(w);
    return at == Placements().end() ? nullptr : &at->second;
}
// Shown inside another X window: the presenter's parent, or w's own.
bool Embedded(WindowRef w)
{
    const Placement* placed = PlacementOf(w);
    return placed ? !placed->over : x11->parent != 0;
}

// The root position of (x, y) in owner's content; false when owner is gone.
bool OverPosition(const Placement& placed, int& rootX, int& rootY)
{
    Window child = 0;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x11->display, placed.parent, &a))
        return false;
    return XTranslateCoordinates(x11->display, placed.parent, DefaultRootWindow(x11->display), placed.x, placed.y,
                                 &rootX, &rootY, &child);
}

// A window kept over its owner: transient for it, no decorations, placed.
void KeepOver(WindowRef w, Shown& s, const Placement& placed)
{
    Display* d = x11->display;
    XSetTransientForHint(d, s.id, placed.parent);
    // The window manager's decorations off (the Motif hints' decorations field).
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, s.id, hints, hints, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
    // The owner's moves reach us as its structure events.
    XSelectInput(d, placed.parent, StructureNotifyMask);
    int x = 0, y = 0;
    if (OverPosition(placed, x, y)) {
        Rect r = s.placed;
        r.right = SInt16(x + (r.right - r.left));
        r.bottom = SInt16(y + (r.bottom - r.top));
        r.left = SInt16(x);
        r.top = SInt16(y);
        SetWindowBounds(w, kWindowContentRgn, &r);
        s.placed = r;
        XMoveWindow(d, s.id, x, y);
    }
}

// The owner of windows kept over it moved: they follow. The parent's own
// size is kept for the embedded view to follow (a host's window maximised).
bool OwnerMoved(const XEvent& e)
{
    if (e.type != ConfigureNotify)
        return false;
    if (x11->parent && e.xconfigure.window == x11->parent) {
        x11->parentWidth = e.xconfigure.width;
        x11->parentHeight = e.xconfigure.height;
        return true;
    }
    bool owner = false;
    for (auto& [w, placed] : Placements()) {
        if (!placed.over || placed.parent != e.xconfigure.window)
            continue;
        owner = true;
        int x = 0, y = 0;
        const auto shown = x11->shown.find(w);
        if (shown == x11->shown.end() || !OverPosition(placed, x, y))
            continue;
        Rect r = shown->second.placed;
        r.right = SInt16(x + (r.right - r.left));
        r.bottom = SInt16(y + (r.bottom - r.top));
        r.left = SInt16(x);
        r.top = SInt16(y);
        // The model moves; the next sync moves the X window.
        SetWindowBounds(w, kWindowContentRgn, &r);
    }
    return owner;
}

// The window's input context, once the input method is open: typing goes
// through it, with the events the method filters selected as well.
void AttachInputContext(Shown& s)
{
    Presenter& p = *x11;
    if (!p.im || s.ic)
        return;
    s.ic = XCreateIC(p.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.id, XNFocusWindow,
                     s.id, nullptr);
    long filtered = 0;
    if (s.ic && !XGetICValues(s.ic, XNFilterEvents, &filtered, nullptr))
        XSelectInput(p.display, s.id, s.eventMask | filtered);
    if (s.ic && s.focused)
        XSetICFocus(s.ic);
}

// A top-level window's hints for the window manager, set before it is
// mapped: its class, its owner (process and host), and for the window of an
// app-modal loop the dialog type, the modal state and the window it belongs
// to (the one behind it), which keeps it above that window whichever of the
// two is activated.
void SetManagerHints(WindowRef w, Shown& s, const Rect& content, const std::vector<WindowRef>& all)
{
    Presenter& p = *x11;
    XClassHint cls{const_cast<char*>("corvane"), const_cast<char*>("Corvane")};
    XSetClassHint(p.display, s.id, &cls);
    X11SetOwnerHints(s.id);
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = IsWindowCollapsed(w) ? IconicState : NormalState;
    XSetWMHints(p.display, s.id, &wm);
    SetSizeHints(w, s, content);
    const bool modal = HIToolboxModalWindow() == w;
    Window owner = 0;
    if (modal) {
        auto at = std::find(all.begin(), all.end(), w);
        for (auto it = at == all.end() ? at : at + 1; it != all.end() && !owner; ++it)
            if (auto shown = p.shown.find(*it); shown != p.shown.end())
                owner = shown->second.id;
    }
    const Atom type = modal ? p.netWmTypeDialog : p.netWmTypeNormal;
    XChangeProperty(p.display, s.id, p.netWmType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (modal) {
        XChangeProperty(p.display, s.id, p.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&p.netWmStateModal), 1);
        XSetTransientForHint(p.display, s.id, owner ? owner : DefaultRootWindow(p.display));
    }
}

// X windows for new visible toolkit windows, none for gone or hidden ones;
// titles, places, sizes and collapsed states the model changed follow.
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
        if (it->second.ic)
            XDestroyIC(it->second.ic);
        cairo_surface_destroy(it->second.surface);
        XDestroyWindow(p.display, it->second.id);
        it = p.shown.erase(it);
    }
    // Oldest first, so a dialog finds the window it belongs to already shown.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        WindowRef w = *it;
        if (!IsWindowVisible(w))
            continue;
        Rect content;
        GetWindowBounds(w, kWindowContentRgn, &content);
        if (auto found = p.shown.find(w); found != p.shown.end()) {
            Shown& s = found->second;
            if (const std::string title = TitleOf(w); title != s.title)
                SetTitle(s, title);
            if (!Embedded(w) && (content.left != s.placed.left || content.top != s.placed.top ||
                              content.right != s.placed.right || content.bottom != s.placed.bottom)) {
                // The program moved or sized the window itself.
                s.placed = content;
                XMoveResizeWindow(p.display, s.id, content.left, content.top - s.strip,
                                  unsigned(std::max(1, content.right - content.left)),
                                  unsigned(std::max(1, content.bottom - content.top + s.strip)));
            }
            if (Embedded(w) && (content.right - content.left != s.placed.right - s.placed.left ||
                                content.bottom - content.top != s.placed.bottom - s.placed.top)) {
                // The program sized an embedded view (to its host's window): it
                // keeps its place in the parent.
                s.placed.right = SInt16(s.placed.left + (content.right - content.left));
                s.placed.bottom = SInt16(s.placed.top + (content.bottom - content.top));
                XResizeWindow(p.display, s.id, unsigned(std::max(1, content.right - content.left)),
                              unsigned(std::max(1, content.bottom - content.top)));
            }
            if (!Embedded(w) && bool(IsWindowCollapsed(w)) != s.iconic) {
                s.iconic = IsWindowCollapsed(w);
                if (s.iconic)
                    XIconifyWindow(p.display, s.id, DefaultScreen(p.display));
                else
                    XMapRaised(p.display, s.id);
            }
            continue;
        }
        Shown s;
        s.placed = content;
        // The window showing the menu bar, top-level only, gets the strip above its content.
        s.strip = !Embedded(w) && w == HIToolboxMenuBarWindow() && HIToolboxGetMenuBar() ? kX11StripHeight : 0;
        s.width = std::max(1, content.right - content.left);
        s.height = std::max(1, content.bottom - content.top + s.strip);
        const int screen = DefaultScreen(p.display);
        const Placement* placed = PlacementOf(w);
        const bool embedded = Embedded(w);
        const Window parent = placed && !placed->over ? placed->parent
                              : embedded             ? p.parent
                                                     : RootWindow(p.display, screen);
        const int atX = placed && !placed->over ? placed->x : embedded ? 0 : content.left;
        const int atY = placed && !placed->over ? placed->y : embedded ? 0 : content.top - s.strip;
        XSetWindowAttributes a{};
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
        a.background_pixel = WhitePixel(p.display, screen);
        s.id = XCreateWindow(p.display, parent, atX, atY,
                             unsigned(s.width), unsigned(s.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWEventMask | CWBackPixel, &a);
        s.eventMask = a.event_mask;
        AttachInputContext(s);
        SetTitle(s, TitleOf(w));
        XSetWMProtocols(p.display, s.id, &p.deleteWindow, 1);
        if (!embedded) {
            SetManagerHints(w, s, content, all);
            X11DndMarkAware(s.id);
            if (placed && placed->over)
                KeepOver(w, s, *placed);
            else if (X11KeepFrameOnScreen(w, s, content))
                SetSizeHints(w, s, content);  // the place the window manager is told follows
        }
        s.iconic = !embedded && IsWindowCollapsed(w);
        XMapWindow(p.display, s.id);
        s.surface = cairo_xlib_surface_create(p.display, s.id, DefaultVisual(p.display, screen), s.width, s.height);
        s.pending.push_back(CGRectMake(0, 0, s.width, s.height));
        p.shown[w] = s;
    }
}

void CollectDamage()
{
    // A window disposed since the last sync is still listed here: it is gone
    // from the toolkit and has no damage to read.
    const std::vector<WindowRef> all = HIToolboxWindows();
    for (auto& [w, s] : x11->shown)
        if (std::find(all.begin(), all.end(), w) != all.end())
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
    for (auto& [w, s] : x11->shown) {
        if (s.strip && s.stripShown != HIToolboxMenuBarTrackedIndex())
            X11StripDraw(s);
        Copy(w, s);
    }
    XFlush(x11->display);
}

void PostMouse(UIInput::Kind kind, WindowRef w, int x, int y, unsigned state, UInt16 button, UInt32 count)
{
    UIInput in;
    in.kind = kind;
    in.window = w;
    auto shown = x11->shown.find(w);
    const int strip = shown == x11->shown.end() ? 0 : shown->second.strip;
    in.where = HIToolboxGlobalPoint(w, CGPoint{double(x), double(y - strip)});
    in.modifiers = Modifiers(state);
    in.button = button;
    in.clickCount = count;
    UIQueuePost(in);
}

// The UTF-8 text a key types and its key symbol: through the window's input
// method when there is one (key presses only), else the symbol alone.
std::string LookUp(XKeyEvent& e, XIC ic, KeySym& sym)
{
    sym = NoSymbol;
    if (ic && e.type == KeyPress) {
        char buffer[256];
        Status status = 0;
        const int n = Xutf8LookupString(ic, &e, buffer, sizeof buffer, &sym, &status);
        if (status == XLookupKeySym)
            return {};
        if (status == XLookupChars || status == XLookupBoth)
            return std::string(buffer, size_t(std::max(0, n)));
        if (status != XBufferOverflow)
            return {};
    }
    char buffer[16];
    XLookupString(&e, buffer, sizeof buffer, &sym, nullptr);
    return {};
}

// UTF-8 for a Latin-1 or Unicode key symbol; empty for others.
std::string SymbolText(KeySym sym)
{
    UInt32 u = 0;
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        u = UInt32(sym);
    else if ((sym & 0xFF000000) == 0x01000000)
        u = UInt32(sym & 0x00FFFFFF);
    else if (sym == XK_EuroSign)
        u = 0x20AC;
    std::string out;
    if (u == 0 || u > 0x10FFFF)
        return out;
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
    return out;
}

// Keys as the toolkit takes them: special keys (Tab with Shift as well) and
// function keys by Mac character and virtual key code, each with its
// modifiers; Control held makes a command key of the letter (Ctrl+A is
// Command-A); other keys carry the UTF-8 text they type, ASCII also as the
// Mac character.
void PostKey(XKeyEvent& e, XIC ic, bool down)
{
    KeySym sym = NoSymbol;
    std::string text = LookUp(e, ic, sym);
    if (IsModifierKey(sym))
        return;
    struct Special {
        KeySym sym;
        unsigned char c;
        UInt32 code;
    };
    static const Special specials[] = {
        {XK_Escape, 27, 53},   {XK_Return, 13, 36},   {XK_KP_Enter, 3, 76}, {XK_Tab, 9, 48},
        {XK_ISO_Left_Tab, 9, 48}, {XK_BackSpace, 8, 51}, {XK_Delete, 127, 117}, {XK_Left, 28, 123},
        {XK_Right, 29, 124},   {XK_Up, 30, 126},      {XK_Down, 31, 125},   {XK_Home, 1, 115},
        {XK_End, 4, 119},      {XK_Prior, 11, 116},   {XK_Next, 12, 121},   {XK_Help, 5, 114},
        {XK_space, 32, 49},    {XK_KP_Left, 28, 123}, {XK_KP_Right, 29, 124}, {XK_KP_Up, 30, 126},
        {XK_KP_Down, 31, 125}, {XK_F1, 16, 122},      {XK_F2, 16, 120},     {XK_F3, 16, 99},
        {XK_F4, 16, 118},      {XK_F5, 16, 96},       {XK_F6, 16, 97},      {XK_F7, 16, 98},
        {XK_F8, 16, 100},      {XK_F9, 16, 101},      {XK_F10, 16, 109},    {XK_F11, 16, 103},
        {XK_F12, 16, 111},     {XK_F13, 16, 105},     {XK_F14, 16, 107},    {XK_F15, 16, 113},
    };
    UIInput in;
    in.kind = down ? UIInput::kKeyDown : UIInput::kKeyUp;
    in.modifiers = Modifiers(e.state);
    for (const Special& s : specials)
        if (s.sym == sym) {
            in.charCode = s.c;
            in.keyCode = s.code;
            if (s.c == 32)
                in.text = " ";
            UIQueuePost(in);
            return;
        }
    if (e.state & ControlMask) {
        // The letter of the key as Shift alone makes it, whatever Control did to the text.
        const KeySym plain = XLookupKeysym(&e, (e.state & ShiftMask) ? 1 : 0);
        const KeySym base = plain != NoSymbol ? plain : XLookupKeysym(&e, 0);
        if (base < 0x20 || base > 0x7E)
            return;
        in.charCode = static_cast<UInt8>(base);
        UIQueuePost(in);
        return;
    }
    if (text.empty() || (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x20))
        text = SymbolText(sym);
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)
        return;  // keys without a character
    in.charCode = static_cast<unsigned char>(text[0]) < 0x80 ? static_cast<UInt8>(text[0]) : 0;
    in.text = text;
    UIQueuePost(in);
}

// A new size or place of the X window, the window manager's or the user's:
// the model's bounds follow (a top-level window's place is read from the
// server, as reparenting window managers report it relative to their frame;
// an embedded window keeps the model's place).
void Configured(WindowRef w, Shown& s, const XConfigureEvent& c)
{
    Presenter& p = *x11;
    Rect r = s.placed;
    if (!Embedded(w)) {
        int x = 0, y = 0;
        Window child = 0;
        if (XTranslateCoordinates(p.display, s.id, DefaultRootWindow(p.display), 0, 0, &x, &y, &child)) {
            r.left = SInt16(x);
            r.top = SInt16(y + s.strip);  // the content starts below the strip
        }
    }
    r.right = SInt16(r.left + c.width);
    r.bottom = SInt16(r.top + c.height - s.strip);
    if (c.width != s.width || c.height != s.height) {
        s.width = c.width;
        s.height = c.height;
        cairo_xlib_surface_set_size(s.surface, s.width, s.height);
    }
    if (r.left == s.placed.left && r.top == s.placed.top && r.right == s.placed.right && r.bottom == s.placed.bottom)
        return;
    s.placed = r;
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = [w, r] {
        const std::vector<WindowRef> all = HIToolboxWindows();
        if (std::find(all.begin(), all.end(), w) == all.end())
            return;  // gone meanwhile
        SetWindowBounds(w, kWindowContentRgn, &r);
    };
    UIQueuePost(in);
}

// Opens a menu of the strip from the event loop, outside the X event's handling.
void TrackMenuBar(int index)
{
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = [index] {
        if (!HIToolboxModalWindow())
            HIToolboxMenuBarTrack(index, HIToolboxMenuFocusTarget());
    };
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
    if (X11PopUpsHandle(e) || X11DndHandle(e)) {
        if (e.type == ButtonPress || e.type == ButtonRelease)
            p.clicks.Forget();  // a press on a menu is no first click of the window under it
        return;
    }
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
        s.focused = false;
        if (s.ic)
            XUnsetICFocus(s.ic);
        if (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed)
            X11PopUpsFocusLost();
        break;
    case Expose:
        if (e.xexpose.y < s.strip)
            s.stripShown = -2;  // drawn again before the next copy
        s.pending.push_back(CGRectMake(e.xexpose.x, e.xexpose.y - s.strip, e.xexpose.width, e.xexpose.height));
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
        if (b.y < s.strip) {
            p.clicks.Forget();
            // A title of the menu strip opens its menu below it.
            if (const int title = X11StripTitleAt(b.x); title >= 0 && b.button == 1)
                TrackMenuBar(title);
            break;
        }
        const UInt16 button = b.button == 3 ? 2 : b.button == 2 ? 3 : 1;
        const UInt32 count = p.clicks.Press(uintptr_t(w), b.button, b.time, b.x, b.y);
        PostMouse(UIInput::kMouseDown, w, b.x, b.y, b.state, button, count);
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        if ((b.button >= 4 && b.button <= 7) || b.y < s.strip)
            break;
        const UInt16 button = b.button == 3 ? 2 : b.button == 2 ? 3 : 1;
        PostMouse(UIInput::kMouseUp, w, b.x, b.y, b.state, button, std::max<UInt32>(p.clicks.Count(), 1));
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
    case KeyRelease: {
        XKeyEvent key = e.xkey;
        if (s.strip && XLookupKeysym(&key, 0) == XK_F10) {
            if (e.type == KeyPress)
                TrackMenuBar(0);  // F10 opens the first menu of the strip
            break;
        }
        PostKey(key, s.ic, e.type == KeyPress);
        break;
    }
    case FocusIn:
        s.focused = true;
        if (s.ic)
            XSetICFocus(s.ic);
        if (!Embedded(w) && (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed)) {
            // The window manager activated it: keys go there from now on.
            UIInput in;
            in.kind = UIInput::kCall;
            in.call = [w] {
                const std::vector<WindowRef> all = HIToolboxWindows();
                if (std::find(all.begin(), all.end(), w) != all.end() && !HIToolboxModalWindow())
                    HIToolboxSelectWindow(w);
            };
            UIQueuePost(in);
        }
        break;
    case ConfigureNotify:
        Configured(w, s, e.xconfigure);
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

// Before the event loop sleeps: what was damaged is redrawn and shown, and
// what the connection buffered is read. True when input now waits.
bool BeforeSleep()
{
    if (!x11)
        return false;
    CollectDamage();
    HIToolboxRedraw();
    X11PresenterPump();
    return UIQueueCount() > 0 || XEventsQueued(x11->display, QueuedAlready) > 0;
}

// Opens the input method in the process locale, so typing in any language
// arrives as UTF-8.
// The process locale (C.UTF-8 when X does not support the user's): set at
// the start, before the input method opens. False when X supports neither.
bool SetInputLocale(bool setLocale)
{
    if (setLocale) {
        const char* now = std::setlocale(LC_CTYPE, "");
        if (!now || !XSupportsLocale())
            std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    return XSupportsLocale();
}

XIM OpenInputMethod(Display* d)
{
    XSetLocaleModifiers("");
    XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
    if (!im) {
        XSetLocaleModifiers("@im=none");
        im = XOpenIM(d, nullptr, nullptr, nullptr);
    }
    return im;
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
    {
        // Keys held while the program starts count from the start (holding
        // Command, Option and Control at launch rebuilds the library's
        // module folder).
        Window root, child;
        int rootX, rootY, x, y;
        unsigned mask = 0;
        if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
            UISeedKeyModifiers(Modifiers(mask));
    }
    x11->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    x11->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Presenter& p = *x11;
    XSetWindowAttributes selectionAttributes{};
    selectionAttributes.event_mask = PropertyChangeMask;  // the parts of incremental transfers
    p.selection = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                &selectionAttributes);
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
    HIToolboxInstall();  // its redraw runs inside ours, after the damage is collected
    x11->chained = UIQueueGetIdleHook();
    UIQueueSetIdleHook(Idle);
    p.netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    p.netWmType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    p.netWmTypeDialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    p.netWmTypeNormal = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    p.netWmState = XInternAtom(d, "_NET_WM_STATE", False);
    p.netWmStateModal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
    if (parent) {
        // The host's window's size changes reach us as its structure events.
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, Window(parent), &a)) {
            p.parentWidth = a.width;
            p.parentHeight = a.height;
        }
        XSelectInput(d, Window(parent), StructureNotifyMask);
    }
    // A plug-in's editor leaves the host's locale alone. The input method
    // itself (libX11 reads the locale's whole Compose table: some 15 ms) is
    // opened once the first window has been shown and sent to the server, so
    // the window manager maps it meanwhile; keys that come before are looked
    // up without it.
    p.imPending = SetInputLocale(parent == 0);
    // No timer: the loop sleeps on the connection and wakes for input only.
    MainLoopSetWaitSource(ConnectionNumber(d), BeforeSleep, [] { X11PresenterPump(); });
    X11PresenterPump();
    return true;
}

void X11PresenterStop()
{
    if (!x11)
        return;
    MainLoopSetWaitSource(-1, nullptr, nullptr);
    UIQueueSetIdleHook(x11->chained);
    UIQueueSetLiveInput(false);
    X11DndStop();
    X11PopUpsStop();
    ScrapSetSystemHooks(nullptr, nullptr);
    XDestroyWindow(x11->display, x11->selection);
    for (auto& [w, s] : x11->shown) {
        if (s.ic)
            XDestroyIC(s.ic);
        cairo_surface_destroy(s.surface);
        XDestroyWindow(x11->display, s.id);
    }
    if (x11->im)
        XCloseIM(x11->im);
    for (auto& [kind, cursor] : x11->cursors)
        XFreeCursor(x11->display, cursor);
    XCloseDisplay(x11->display);
    delete x11;
    x11 = nullptr;
}

bool X11PresenterActive() { return x11 != nullptr; }

bool X11PresenterParentSize(int* width, int* height)
{
    if (!x11 || !x11->parent || x11->parentWidth <= 0 || x11->parentHeight <= 0)
        return false;
    *width = x11->parentWidth;
    *height = x11->parentHeight;
    return true;
}

bool X11PresenterRootPosition(unsigned long window, int x, int y, int* rootX, int* rootY)
{
    if (!x11 || !window)
        return false;
    const Placement placed{Window(window), x, y, true};
    return OverPosition(placed, *rootX, *rootY);
}

void X11PresenterEmbed(WindowRef w, unsigned long parent, int x, int y)
{
    if (parent)
        Placements()[w] = Placement{Window(parent), x, y, false};
    else
        Placements().erase(w);
}

void X11PresenterKeepOver(WindowRef w, unsigned long owner, int x, int y)
{
    if (!owner) {
        Placements().erase(w);
        return;
    }
    Placements()[w] = Placement{Window(owner), x, y, true};
    if (x11)
        if (auto shown = x11->shown.find(w); shown != x11->shown.end())
            KeepOver(w, shown->second, Placements()[w]);
}

bool X11PresenterRestack(WindowRef w, unsigned long sibling)
{
    if (!x11)
        return false;
    const auto shown = x11->shown.find(w);
    if (shown == x11->shown.end())
        return false;
    Display* d = x11->display;
    XWindowChanges changes{};
    unsigned mask = CWStackMode;
    changes.stack_mode = sibling ? Below : Above;
    if (sibling) {
        // The window manager stacks its clients (the windows with WM_STATE);
        // without one, the root's child counts.
        const Atom wmState = XInternAtom(d, "WM_STATE", False);
        Window at = Window(sibling);
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool client = XGetWindowProperty(d, at, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                                   &count, &after, &data) == Success &&
                                type != None;
            if (data)
                XFree(data);
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d, at, &root, &parent, &children, &n))
                return false;
            if (children)
                XFree(children);
            if (client || parent == root || !parent)
                break;
            at = parent;
        }
        changes.sibling = at;
        mask |= CWSibling;
    }
    XReconfigureWMWindow(d, shown->second.id, DefaultScreen(d), mask, &changes);
    XFlush(d);
    return true;
}

unsigned long X11PresenterWindowId(WindowRef w)
{
    if (!x11)
        return 0;
    auto it = x11->shown.find(w);
    return it == x11->shown.end() ? 0 : it->second.id;
}

namespace {

void OpenPendingInputMethod()
{
    Presenter& p = *x11;
    if (!p.imPending || p.shown.empty())
        return;
    p.imPending = false;
    XFlush(p.display);  // the window's map reaches the window manager first
    p.im = OpenInputMethod(p.display);
    for (auto& [w, s] : p.shown)
        AttachInputContext(s);
}

}  // namespace

void X11PresenterPump()
{
    if (!x11)
        return;
    Sync();
    // Presenting talks to the server (the pop-ups ask where the pointer is),
    // and a reply read from the connection brings along the events sent
    // before it: they wait in Xlib's queue, not on the socket, so the event
    // loop's poll would sleep over them (a click on a menu left untaken
    // until the next event). Handle what presenting queued before leaving;
    // a few rounds at most, as presenting can queue events of its own.
    for (int round = 0; round < 8; ++round) {
        while (XPending(x11->display)) {
            XEvent e;
            XNextEvent(x11->display, &e);
            if (!XFilterEvent(&e, None) && !OwnerMoved(e))  // the input method's own events stay with it
                HandleXEvent(e);
        }
        PresentAll();
        if (XEventsQueued(x11->display, QueuedAlready) == 0)
            break;
    }
    OpenPendingInputMethod();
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
