// Starts a program and prints, in milliseconds, how long it took until a
// window of the given title was mapped on the X display: the start-up a user
// waits through. Watches the root window's children (a window manager's frame
// is mapped once it holds the program's window), so it works with and without
// a window manager. Prints "PID MILLISECONDS" and leaves the program running;
// the program's output goes to stderr;
// exit 1 when the program did not map such a window within 20 seconds.
//
//   bench_map_time TITLE PROGRAM [ARGUMENT...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// True when w or a window below it is named title.
bool Holds(Display* display, Window w, const char* title, int depth = 0)
{
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same)
            return true;
    }
    if (depth > 3)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
            found = Holds(display, children[i], title, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go while we look

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_map_time TITLE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_map_time: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const auto start = std::chrono::steady_clock::now();
    // The program writes to our stderr: our stdout is for the figure alone,
    // and a caller reading it to its end must not wait for the program to end.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "bench_map_time: cannot start %s\n", argv[2]);
        return 2;
    }
    const auto deadline = start + std::chrono::seconds(20);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type != MapNotify)
                continue;
            if (std::getenv("MAP_TIME_DEBUG"))
                std::fprintf(stderr, "map 0x%lx\n", e.xmap.window);
            // A frame may be mapped before the program's window inside it: look again at later maps too.
            XSync(display, False);
            if (Holds(display, e.xmap.window, argv[1])) {
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                std::printf("%d %.1f\n", int(pid), ms);
                return 0;
            }
        }
        poll(&fd, 1, 50);
    }
    std::printf("%d -1\n", int(pid));
    return 1;
}
