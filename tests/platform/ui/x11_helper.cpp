// A small X client for the presenter's tests:
//   x11_helper host W H    makes a top-level window (a plug-in host's editor
//                          frame), prints its id and keeps it until killed
//   x11_helper close WID   asks the window to close (WM_DELETE_WINDOW), as a window manager does
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x11_helper: no display\n");
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "host") == 0) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(std::atoi(argv[2])),
                                             unsigned(std::atoi(argv[3])), 0, 0, 0x808080);
        XStoreName(d, w, "Host");
        XMapWindow(d, w);
        XSync(d, False);
        std::printf("%lu\n", w);
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(std::strtoul(argv[2], nullptr, 0));
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
        XSync(d, False);
        XCloseDisplay(d);
        return 0;
    }
    std::fprintf(stderr, "usage: x11_helper host W H | close WID\n");
    return 2;
}
