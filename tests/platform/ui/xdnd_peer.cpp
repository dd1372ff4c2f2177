// Another program's side of drag and drop (XDND), for the presenter's tests:
//   xdnd_peer drop WID ROOT-X ROOT-Y LIST [--offer TARGET DATA | --offer-file TARGET FILE]...
//       drags LIST (text/uri-list; "\r" and "\n" in it stand for CR and LF)
//       over window WID at the root point and drops it when the window
//       accepts (leaves otherwise); also offers the other targets, each
//       DATA given or read from FILE (--offer-file). A LIST of "-" offers no
//       text/uri-list. Prints "status accept=N", each "requested TARGET" and
//       "finished N".
//   xdnd_peer target X Y W H
//       a window at root (X, Y) that takes text/uri-list drops; prints its id,
//       "types T..." on enter and "dropped DATA" (CR as "\r", LF as "\n"), then ends.
// Ends with 1 and "timeout" when nothing comes within ten seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The connection used by all the functions here; main opens it before calling them.
Display* d = nullptr;

// Creates the atom if the server does not know it yet. Equal names give equal atoms, so the
// results can be compared directly with the types in events.
Atom A(const char* name) { return XInternAtom(d, name, False); }

// Sends one XDND message of five longs. With an empty event mask the server delivers it to the
// client that created the window, whatever events that client selected. The flush sends it out at
// once.
void Send(Window to, const char* type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    const long l[5] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = l[i];
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

// Turns the two-character forms of CR and LF from the command line into the real bytes; any other
// backslash is kept as it is. Reading s[1] is in bounds even at the last character, where it is
// the terminator.
std::string Unescape(const char* s)
{
    std::string out;
    for (; *s; ++s) {
        if (s[0] == '\\' && s[1] == 'r') {
            out += '\r';
            ++s;
        } else if (s[0] == '\\' && s[1] == 'n') {
            out += '\n';
            ++s;
        } else {
            out += *s;
        }
    }
    return out;
}

// Keeps the dropped data on one output line. Backslashes are not doubled, so the result is meant
// for comparing and not for exact reversal.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

// The next event, or false after ten seconds.
bool Next(XEvent& e)
{
    // Set anew for each call, so the limit is on the silence between events and not on the whole
    // exchange. Whole seconds are compared, so the wait is somewhat over ten seconds.
    const time_t end = std::time(nullptr) + 10;
    // XNextEvent alone would block without limit, so the queue is polled every 10 ms and read once
    // something is there.
    while (!XPending(d)) {
        if (std::time(nullptr) > end) {
            std::printf("timeout\n");
            return false;
        }
        struct timespec pause {0, 10000000};
        nanosleep(&pause, nullptr);
    }
    XNextEvent(d, &e);
    return true;
}

// Plays the source. It announces its types and one position, then reacts to events: it serves
// requests for data at any stage, sends the drop when a status accepts, and ends at a refusal or
// at the finished message. A refusal also returns 0, so the caller must read the printed lines to
// tell the outcomes apart.
int Drop(Window target, int x, int y, const std::string& list, const std::vector<std::pair<Atom, std::string>>& more)
{
    // Never mapped: it exists to own the selection and to be the address for the target's replies.
    const Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, since the target may ask for the data as soon as
    // it knows the types.
    XSetSelectionOwner(d, A("XdndSelection"), me, CurrentTime);
    std::vector<std::pair<Atom, std::string>> offered;
    if (list != "-")
        offered.emplace_back(A("text/uri-list"), list);
    offered.insert(offered.end(), more.begin(), more.end());
    std::vector<long> types;
    for (const auto& o : offered)
        types.push_back(long(o.first));
    // Xlib takes 32-bit property items as an array of long, whatever the size of a long, hence the
    // vector's type.
    XChangeProperty(d, me, A("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
    // The enter message has three type slots, so shorter lists are filled with zeros: one type
    // gives T, 0, 0. This follows the property write so that the zeros do not get into the stored
    // list.
    types.resize(std::max<size_t>(types.size(), 3), 0);
    // The protocol version, 5, goes in the top byte, and bit 0 tells the target to read the full
    // list from the property. Four offers give 0x05000001.
    Send(target, "XdndEnter", long(me), (5l << 24) | (offered.size() > 3 ? 1 : 0), types[0], types[1], types[2]);
    // The root point is packed with x in the high 16 bits and y in the low: (100, 50) becomes
    // 0x00640032.
    Send(target, "XdndPosition", long(me), 0, (long(x) << 16) | y, CurrentTime, long(A("XdndActionCopy")));
    for (;;) {
        XEvent e;
        if (!Next(e))
            return 1;
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            char* name = XGetAtomName(d, r.target);
            std::printf("requested %s\n", name);
            XFree(name);
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor that the conversion was refused; it stands unless an
            // offered type matches below.
            reply.xselection.property = None;
            for (const auto& [type, data] : offered)
                if (type == r.target) {
                    // The data must be stored before the notification goes out, because the
                    // requestor reads the property when notified.
                    XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
                    reply.xselection.property = r.property;
                }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus")) {
            // Bit 0 of the second long is the target's consent; the other bits do not matter here.
            const bool accept = e.xclient.data.l[1] & 1;
            std::printf("status accept=%d\n", accept ? 1 : 0);
            if (!accept) {
                Send(target, "XdndLeave", long(me), 0, 0, 0, 0);
                return 0;
            }
            Send(target, "XdndDrop", long(me), 0, CurrentTime, 0, 0);
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
            std::printf("finished %ld\n", e.xclient.data.l[1] & 1);
            return 0;
        }
        std::fflush(stdout);
    }
}

// Plays the target. The enter message decides whether files are on offer, each position is
// answered accordingly, the drop starts a selection request, and the data arrives later as a
// SelectionNotify, which is reported and ends the run.
int Target(int x, int y, int w, int h)
{
    const Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, 0, 0xC0C0C0);
    XStoreName(d, me, "Drop target");
    // A long for the same reason as the type list: Xlib reads 32-bit items as longs.
    const long version = 5;
    XChangeProperty(d, me, A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(d, me);
    // The server must have handled the window's creation and its XdndAware property before the id
    // is printed, since the reader may use the id immediately.
    XSync(d, False);
    std::printf("%lu\n", me);
    std::fflush(stdout);
    Window source = 0;
    bool files = false;
    for (;;) {
        XEvent e;
        if (!Next(e))
            return 1;
        if (e.type == ClientMessage && e.xclient.message_type == A("XdndEnter")) {
            source = Window(e.xclient.data.l[0]);
            std::vector<Atom> types;
            // Bit 0 means more than three types, which are then read from the source's window, up
            // to 64 of them. Otherwise they sit in the message itself, with zero marking an unused
            // slot.
            if (e.xclient.data.l[1] & 1) {
                Atom type = None;
                int format = 0;
                unsigned long n = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(d, source, A("XdndTypeList"), 0, 64, False, XA_ATOM, &type, &format, &n, &after,
                                   &data);
                for (unsigned long i = 0; data && i < n; ++i)
                    types.push_back(Atom(reinterpret_cast<unsigned long*>(data)[i]));
                if (data)
                    XFree(data);
            } else {
                for (int i = 2; i <= 4; ++i)
                    if (e.xclient.data.l[i])
                        types.push_back(Atom(e.xclient.data.l[i]));
            }
            std::printf("types");
            for (Atom t : types) {
                char* name = XGetAtomName(d, t);
                std::printf(" %s", name);
                XFree(name);
                files = files || t == A("text/uri-list");
            }
            std::printf("\n");
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndPosition")) {
            // Bit 0 accepts, and bit 1 asks for further position messages: 3 takes the drop, 2
            // refuses it but keeps listening. The rectangle is left empty.
            Send(source, "XdndStatus", long(me), files ? 3 : 2, 0, 0, files ? long(A("XdndActionCopy")) : 0);
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndDrop")) {
            // Asks the source to store the data in this window's PEER_DROP property, using the
            // time stamp that came with the drop.
            XConvertSelection(d, A("XdndSelection"), A("text/uri-list"), A("PEER_DROP"), me, Time(e.xclient.data.l[2]));
            XFlush(d);
        } else if (e.type == SelectionNotify) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            std::string dropped;
            // A property of None means the source refused. The length is in 4-byte units, so up to
            // 4 MiB are read, and True deletes the property once it has been read completely.
            if (e.xselection.property != None &&
                XGetWindowProperty(d, me, A("PEER_DROP"), 0, 1 << 20, True, AnyPropertyType, &type, &format, &n,
                                   &after, &data) == Success &&
                data)
                dropped.assign(reinterpret_cast<char*>(data), n);
            if (data)
                XFree(data);
            std::printf("dropped %s\n", Escape(dropped).c_str());
            // Empty data is reported as a failed drop, with no action, so the source still gets an
            // answer and can end.
            Send(source, "XdndFinished", long(me), dropped.empty() ? 0 : 1,
                 dropped.empty() ? 0 : long(A("XdndActionCopy")), 0, 0);
            return 0;
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xdnd_peer: no display\n");
        return 1;
    }
    // Output to a pipe would otherwise be held back in blocks; by lines, a waiting test sees each
    // step as it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Six fixed arguments, then groups of three: one offer makes argc 9, and (9 - 6) % 3 is 0. An
    // incomplete group falls through to the usage text.
    if (argc >= 6 && std::strcmp(argv[1], "drop") == 0 && (argc - 6) % 3 == 0) {
        std::vector<std::pair<Atom, std::string>> more;
        for (int i = 6; i + 2 < argc; i += 3) {
            if (std::strcmp(argv[i], "--offer") == 0) {
                more.emplace_back(A(argv[i + 1]), Unescape(argv[i + 2]));
            } else if (std::strcmp(argv[i], "--offer-file") == 0) {
                // Binary and unescaped: the bytes are offered exactly as stored, unlike those of
                // --offer, where "\r" and "\n" are converted.
                std::ifstream file(argv[i + 2], std::ios::binary);
                std::ostringstream bytes;
                bytes << file.rdbuf();
                if (!file) {
                    std::fprintf(stderr, "xdnd_peer: %s: cannot read\n", argv[i + 2]);
                    return 2;
                }
                more.emplace_back(A(argv[i + 1]), bytes.str());
            } else {
                break;
            }
        }
        // Base 0 accepts a window id in decimal, as the target mode prints it, or in hexadecimal
        // with 0x.
        return Drop(Window(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]), std::atoi(argv[4]),
                    Unescape(argv[5]), more);
    }
    if (argc == 6 && std::strcmp(argv[1], "target") == 0)
        return Target(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    std::fprintf(stderr, "usage: xdnd_peer drop WID ROOT-X ROOT-Y LIST [--offer TARGET DATA | --offer-file TARGET FILE]... | "
                         "target X Y W H\n");
    return 2;
}
