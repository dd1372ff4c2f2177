// The main display's size, asked of the X11 server once per call (the
// plug-in window's default size is rare and the server may change).
#include "platform/ui/core_graphics.h"

#include <X11/Xlib.h>

#include <atomic>

namespace {
// Injected by tests: -1 asks the server, 0 no display, else the size.
std::atomic<int> gInjectedWidth{-1};
std::atomic<int> gInjectedHeight{-1};

bool QueryServer(int* width, int* height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return *width > 0 && *height > 0;
}

bool MainSize(int* width, int* height)
{
    const int w = gInjectedWidth.load(), h = gInjectedHeight.load();
    if (w >= 0 && h >= 0) {
        *width = w;
        *height = h;
        return w > 0 && h > 0;
    }
    return QueryServer(width, height);
}
}  // namespace

CGDirectDisplayID CGMainDisplayID()
{
    int w = 0, h = 0;
    return MainSize(&w, &h) ? 1 : kCGNullDirectDisplay;
}

size_t CGDisplayPixelsWide(CGDirectDisplayID display)
{
    int w = 0, h = 0;
    return display != kCGNullDirectDisplay && MainSize(&w, &h) ? size_t(w) : 0;
}

size_t CGDisplayPixelsHigh(CGDirectDisplayID display)
{
    int w = 0, h = 0;
    return display != kCGNullDirectDisplay && MainSize(&w, &h) ? size_t(h) : 0;
}

void CGDisplayInjectMainSize(int width, int height)
{
    gInjectedWidth.store(width < 0 || height < 0 ? -1 : width);
    gInjectedHeight.store(width < 0 || height < 0 ? -1 : height);
}
