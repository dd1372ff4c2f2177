// Shows the toolkit's windows on an X display (Xlib and cairo-xlib, no
// other toolkit: plug-in hosts bring their own). Each visible toolkit window
// gets an X window, top-level or a child of a given parent window (a
// plug-in editor inside a host); damaged rectangles of the window's bitmap
// are copied to it after each redraw and on Expose. X input becomes the
// toolkit's input: buttons (click counts from time and distance), motion,
// wheel, keys (Mac characters and virtual key codes), the close box
// (WM_DELETE_WINDOW), size changes; cursors come from the X cursor font.
// Events are read on the UI thread, by every loop that pumps the queue or
// waits in the event loop. UI thread only.
#pragma once
#include "platform/ui/hiview.h"

#include <utility>
#include <vector>

// Opens the display (null: $DISPLAY) and starts presenting; parent is an X
// window id to embed into (0: top-level windows). False when the display
// cannot be opened; true (nothing changes) when already presenting.
bool X11PresenterStart(const char* display, unsigned long parent);
// Closes every X window and the display.
void X11PresenterStop();
bool X11PresenterActive();
// The size of the window the presenter embeds into, as the X server last
// reported it; false when not presenting into a parent.
bool X11PresenterParentSize(int* width, int* height);
// A plug-in's view inside its host's X window: the toolkit window w is shown
// as a child of parent with its content at (x, y) (parent 0: as the others).
// May be called before the presenter starts; takes effect when w is next
// shown.
void X11PresenterEmbed(WindowRef w, unsigned long parent, int x, int y);
// A plug-in window kept over its host's X window: w is shown top-level,
// transient for owner (WM_TRANSIENT_FOR), without decorations, its content
// at (x, y) of owner's, and moved with owner (owner 0: as the others).
void X11PresenterKeepOver(WindowRef w, unsigned long owner, int x, int y);
// The root position of (x, y) inside an X window; false without a display or
// for a window that is gone.
bool X11PresenterRootPosition(unsigned long window, int x, int y, int* rootX, int* rootY);
// Restacks the X window showing w just below the top-level window that holds
// the X window sibling (a host's window or one inside it), or at the top of
// the stack for sibling 0; through the window manager when there is one.
// False when not presenting or w is not shown.
bool X11PresenterRestack(WindowRef w, unsigned long sibling);
// The X window id showing a toolkit window, or 0.
unsigned long X11PresenterWindowId(WindowRef window);
// Reads every pending X event into the input queue and presents what was
// redrawn; the presenter's timer and idle hook call it.
void X11PresenterPump();
// Marks the whole window for the next copy (benchmarks), and waits until the
// X server has done everything asked of it so far.
void X11PresenterInvalidate(WindowRef window);
void X11PresenterSync();
// The menu strip shown above the content of the window that shows the menu
// bar (HIToolboxSetMenuBarWindow; top-level only): its height, and each
// title's left edge and width in the strip, in the menu bar's order. The
// titles are measured in the theme font, with or without a display.
int X11PresenterStripHeight();
std::vector<std::pair<int, int>> X11PresenterStripTitles();
