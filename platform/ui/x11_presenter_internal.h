// The X11 presenter's shared state, for its parts: windows, the clipboard,
// pop-up menus and help tags, drag and drop. UI thread only.
#pragma once
#include "platform/event_loop.h"
#include "platform/ui/click_count.h"
#include "platform/ui/hiview.h"
#include "platform/ui/scrap_manager.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct X11Shown {
    Window id = 0;
    cairo_surface_t* surface = nullptr;  // cairo-xlib surface of the X window
    int width = 0, height = 0;
    std::vector<CGRect> pending;  // content rectangles to copy
    XIC ic = nullptr;             // the input context typing goes through (null: no input method)
    long eventMask = 0;           // the events selected before the input method's own
    bool focused = false;         // has the keyboard focus (FocusIn came last)
    Rect placed{0, 0, 0, 0};      // the model's content bounds as last matched with the X window
    std::string title;            // as last given to the window manager
    bool iconic = false;          // iconified for a collapsed window
    int strip = 0;                // height of the menu strip above the content (0: none)
    int stripShown = -2;          // the highlighted title the strip was last drawn with
};

struct X11Presenter {
    Display* display = nullptr;
    Window parent = 0;
    int parentWidth = 0, parentHeight = 0;  // the parent's size as its last ConfigureNotify gave it
    Atom deleteWindow = 0, protocols = 0;
    std::map<WindowRef, X11Shown> shown;
    UIQueueIdleHook chained = nullptr;
    ClickCounter clicks;  // the presses of a double click: same window, button, time and place
    std::map<ThemeCursor, Cursor> cursors;
    ThemeCursor shownCursor = kThemeArrowCursor;
    // The CLIPBOARD selection.
    Window selection = 0;  // unmapped; owns CLIPBOARD for this process
    Window imported = 0;   // the other owner whose clipboard the scrap holds now
    Atom clipboard = 0, targets = 0, utf8 = 0, uriList = 0, property = 0, incr = 0;
    Time lastTime = CurrentTime;  // the server time of the last input event
    XIM im = nullptr;             // the input method (null: keys looked up without one)
    bool imPending = false;       // the input method is opened once the first window is shown
    Atom netWmName = 0, netWmType = 0, netWmTypeDialog = 0, netWmTypeNormal = 0, netWmState = 0,
         netWmStateModal = 0;
};

extern X11Presenter* x11;

// The most another program may hand over in one transfer.
constexpr unsigned long kX11MaxTransferBytes = 16ul << 20;

// Our private flavours travel under our own target names only; 'CvDB' (rows
// of this process's library) is never taken from another program.
struct X11PrivateFlavor {
    ScrapFlavorType type;
    const char* target;
    bool takenFromOthers;
};
extern const X11PrivateFlavor kX11PrivateFlavors[8];

// The data of a selection for target, converted onto our selection window,
// incremental transfers (INCR) included; false when refused, unanswered
// within a second, larger than kX11MaxTransferBytes (the owner is still
// taken to the end of its transfer) or stalled.
bool X11Fetch(Atom selection, Atom target, std::string& out, Atom* type = nullptr, Time time = CurrentTime);
// Waits until an event of type for window arrives (taking it out of the
// queue; a PropertyNotify only for a new value of property) or the deadline
// passes, sleeping in poll on the connection.
bool X11WaitForEvent(Window window, int type, XEvent& e, std::chrono::steady_clock::time_point deadline,
                     Atom property = None);
// The format-32 items (at most max) of a window's property of that type; false when it has none.
bool X11ReadLongs(Window w, Atom property, Atom type, unsigned long max, std::vector<unsigned long>& out);
// Answers a selection request with count items of format 8 or 32 under type,
// or refuses it (items null, or more than kX11MaxTransferBytes).
void X11Answer(const XSelectionRequestEvent& r, Atom type, int format, const void* items, size_t count);
// The toolkit window an X window shows, or null.
WindowRef X11Owner(Window id);
// Root coordinates of a global toolkit point in the window showing it.
bool X11RootPoint(WindowRef w, CGPoint global, int& rootX, int& rootY);
// A cairo-xlib surface for an X window of the default visual.
cairo_surface_t* X11Surface(Window id, int width, int height);

// Window-manager manners of a top-level window (x11_window_manager.cpp).
// The frame a window manager puts around a window, in pixels per side.
struct X11Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
};
// _NET_WM_PID and WM_CLIENT_MACHINE: this process on this host.
void X11SetOwnerHints(Window id);
// Where windows may stand: the window manager's work area of the current
// desktop (without its panels), else the whole screen. Root coordinates.
Rect X11WorkArea();
// Before a top-level window is mapped: moves it (and its model, content
// given) so that its frame stands inside the work area; true when it moved.
bool X11KeepFrameOnScreen(WindowRef w, X11Shown& s, Rect& content);

// The menu strip: the menu bar's titles in a band above the content of the
// window that shows the menu bar (top-level windows only).
constexpr int kX11StripHeight = 22;
// Draws the strip of a shown window, the tracked menu's title highlighted.
void X11StripDraw(X11Shown& s);
// The title at x in the strip (0-based), or -1.
int X11StripTitleAt(int x);
// The left edge of a title in the strip.
int X11StripTitleLeft(int index);
// The title under a root point in a shown strip, or -1.
int X11StripTitleAtRoot(int rootX, int rootY);

// Pop-up menus and help tags, in their own override-redirect windows.
void X11PopUpsStart();
void X11PopUpsStop();
bool X11PopUpsHandle(const XEvent& e);  // true: the event was the pop-ups' own
void X11PopUpsPresent();
void X11PopUpsFocusLost();

// Drag and drop with other programs (XDND, text/uri-list).
void X11DndStart();
void X11DndStop();
void X11DndMarkAware(Window id);
bool X11DndHandle(const XEvent& e);  // true: the event was drag and drop's own
