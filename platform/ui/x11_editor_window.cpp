// Xlib implementation of the plug-in editor's host window.
#include "platform/ui/x11_editor_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Keeps one top-level X11 window on a connection of its own. Creating the window opens the
// connection if need be, and the window stays unmapped until it is shown. Sizing, showing, hiding
// and pumping events do nothing while no window exists. Requests that change the window end in a
// flush, since Xlib would otherwise hold them in its buffer. A close request only unmaps the
// window, which lives on until the destructor.
constexpr int kMaxSide = 16384;

int Clamp(int side) { return std::clamp(side, 1, kMaxSide); }

// A plug-in's editor shares the display with us; an error that its requests
// or ours provoke (a window already gone, say) must not end the process, as
// Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* Dpy(void* display) { return static_cast<Display*>(display); }

}  // namespace

X11EditorWindow::~X11EditorWindow()
{
    if (!m_display)
        return;
    // The window goes first, because destroying it needs the open connection.
    if (m_window)
        XDestroyWindow(Dpy(m_display), Window(m_window));
    XCloseDisplay(Dpy(m_display));
}

bool X11EditorWindow::Connect()
{
    if (m_display)
        return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    m_display = XOpenDisplay(name);
    // Xlib keeps one error handler for the whole process, not one per connection.
    if (m_display)
        XSetErrorHandler(IgnoreXError);
    return m_display != nullptr;
}

bool X11EditorWindow::Create(int width, int height, const std::string& title)
{
    // A second call keeps the existing window with its size and title.
    if (m_window)
        return true;
    if (!Connect())
        return false;
    Display* display = Dpy(m_display);
    // X rejects a zero side, and a negative one would turn huge as unsigned: 0 and -5 both become
    // 1, 20000 becomes 16384.
    m_width = Clamp(width);
    m_height = Clamp(height);
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(m_width),
                                        unsigned(m_height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWEventMask, &attributes);
    if (!window)
        return false;
    m_window = window;
    XStoreName(display, window, title.c_str());
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    m_deleteAtom = deleteAtom;
    // Without this protocol a window manager would typically close the window by cutting off the
    // whole connection.
    XSetWMProtocols(display, window, &deleteAtom, 1);
    XFlush(display);
    return true;
}

int X11EditorWindow::ConnectionFd() const
{
    return m_display && m_window ? ConnectionNumber(Dpy(m_display)) : -1;
}

void X11EditorWindow::SetContentSize(int width, int height)
{
    if (!m_window)
        return;
    m_width = Clamp(width);
    m_height = Clamp(height);
    XResizeWindow(Dpy(m_display), Window(m_window), unsigned(m_width), unsigned(m_height));
    XFlush(Dpy(m_display));
}

void X11EditorWindow::ShowCentred()
{
    if (!m_window)
        return;
    Display* display = Dpy(m_display);
    const Window window = Window(m_window);
    const int screen = DefaultScreen(display);
    // On a 1920-pixel screen an 800-pixel window gets x = 560; one 2000 wide would get -40, so it
    // starts at 0.
    const int x = std::max(0, (DisplayWidth(display, screen) - m_width) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - m_height) / 2);
    // The window manager places a window where its hints ask, if they ask.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = m_width;
    hints.height = m_height;
    XSetWMNormalHints(display, window, &hints);
    XMoveWindow(display, window, x, y);
    XMapRaised(display, window);
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 1;   // asked by an application
    activate.xclient.data.l[1] = CurrentTime;
    // The request goes to the root window with these masks because the window manager listens
    // there.
    XSendEvent(display, RootWindow(display, screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);
    XFlush(display);
    m_shown = true;
}

void X11EditorWindow::Hide()
{
    if (!m_window)
        return;
    XUnmapWindow(Dpy(m_display), Window(m_window));
    XFlush(Dpy(m_display));
    m_shown = false;
}

void X11EditorWindow::Pump()
{
    if (!m_window)
        return;
    Display* display = Dpy(m_display);
    // XPending also counts events Xlib has already read, which polling the descriptor would not
    // reveal, so the loop empties the queue.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // The first data item of a close message carries the protocol atom; other events are
        // dropped.
        if (event.type == ClientMessage && event.xclient.window == Window(m_window) &&
            Atom(event.xclient.data.l[0]) == Atom(m_deleteAtom))
            Hide();
    }
}
