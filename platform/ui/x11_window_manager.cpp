// What a window manager needs to know of our top-level windows beyond their
// class and type: whose they are (_NET_WM_PID with WM_CLIENT_MACHINE, so a
// hung window can be named and ended), and where they may stand: a window
// is mapped with its frame inside the work area (_NET_WORKAREA), or centred
// in it when asked, the frame's size asked of the manager before mapping
// (_NET_REQUEST_FRAME_EXTENTS).
// UI thread only.
#include "platform/ui/x11_presenter_internal.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

namespace {

// How long a window manager may take to say how large its frame will be.
constexpr auto kFrameAnswerTime = std::chrono::milliseconds(300);

bool Supported(Display* d, const char* name)
{
    std::vector<unsigned long> atoms;
    if (!X11ReadLongs(DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 4096, atoms))
        return false;
    return std::find(atoms.begin(), atoms.end(), XInternAtom(d, name, False)) != atoms.end();
}

// The frame the window manager puts around id, or none. A window manager
// that can tell before mapping is asked and waited for; the answer is the
// window's _NET_FRAME_EXTENTS (left, right, top, bottom).
X11Frame FrameOf(Window id)
{
    Display* d = x11->display;
    X11Frame frame;
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    std::vector<unsigned long> sides;
    if (!X11ReadLongs(id, extents, XA_CARDINAL, 4, sides) && Supported(d, "_NET_REQUEST_FRAME_EXTENTS")) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, id, &attributes);
        XSelectInput(d, id, attributes.your_event_mask | PropertyChangeMask);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = id;
        request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XEvent answer;
        if (X11WaitForEvent(id, PropertyNotify, answer, std::chrono::steady_clock::now() + kFrameAnswerTime,
                            extents))
            X11ReadLongs(id, extents, XA_CARDINAL, 4, sides);
        XSelectInput(d, id, attributes.your_event_mask);
    }
    if (sides.size() == 4) {
        // Bounded: a hostile or broken manager's numbers never move a window far.
        const auto side = [](unsigned long v) { return int(std::min(v, 512ul)); };
        frame = X11Frame{side(sides[0]), side(sides[1]), side(sides[2]), side(sides[3])};
    }
    return frame;
}

// One coordinate of a window kept inside [low, high) with its frame (before
// and after are the frame's sides); a window larger than the room keeps its
// start (its title bar, its left edge) inside.
int Inside(int at, int size, int before, int after, int low, int high)
{
    return std::max(low + before, std::min(at, high - after - size));
}

}  // namespace

void X11SetOwnerHints(Window id)
{
    Display* d = x11->display;
    const long pid = long(getpid());  // format-32 items travel as longs
    XChangeProperty(d, id, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return;
    char* list[] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
        XSetWMClientMachine(d, id, &text);
        XFree(text.value);
    }
}

Rect X11WorkArea()
{
    Display* d = x11->display;
    const Window root = DefaultRootWindow(d);
    const int screen = DefaultScreen(d);
    Rect area{0, 0, SInt16(std::min(DisplayHeight(d, screen), 32767)), SInt16(std::min(DisplayWidth(d, screen), 32767))};
    std::vector<unsigned long> desktop, boxes;
    if (!X11ReadLongs(root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 4 * 64, boxes) || boxes.size() < 4)
        return area;
    size_t at = 0;
    if (X11ReadLongs(root, XInternAtom(d, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 1, desktop) &&
        !desktop.empty() && 4 * desktop[0] + 4 <= boxes.size())
        at = 4 * desktop[0];
    const long x = long(boxes[at]), y = long(boxes[at + 1]), w = long(boxes[at + 2]), h = long(boxes[at + 3]);
    // A work area off the screen or empty is a manager's mistake: the screen stands.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > area.right || y + h > area.bottom)
        return area;
    return Rect{SInt16(y), SInt16(x), SInt16(y + h), SInt16(x + w)};
}

bool X11KeepFrameOnScreen(WindowRef w, X11Shown& s, Rect& content)
{
    const X11Frame frame = FrameOf(s.id);
    const Rect area = X11WorkArea();
    int top = content.top - s.strip;  // the X window's top: the strip stands above the content
    int left = content.left;
    if (HIToolboxTakeWindowCentre(w)) {
        // The frame's middle on the work area's middle.
        left = area.left + frame.left + (area.right - area.left - frame.left - s.width - frame.right) / 2;
        top = area.top + frame.top + (area.bottom - area.top - frame.top - s.height - frame.bottom) / 2;
    }
    const int x = Inside(left, s.width, frame.left, frame.right, area.left, area.right);
    const int y = Inside(top, s.height, frame.top, frame.bottom, area.top, area.bottom);
    top = content.top - s.strip;
    if (x == content.left && y == top)
        return false;
    const int dx = x - content.left, dy = y - top;
    content = Rect{SInt16(content.top + dy), SInt16(content.left + dx), SInt16(content.bottom + dy),
                   SInt16(content.right + dx)};
    SetWindowBounds(w, kWindowContentRgn, &content);  // the same size: only the place changes
    s.placed = content;
    XMoveWindow(x11->display, s.id, x, y);
    return true;
}
