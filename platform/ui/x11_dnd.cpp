// Drag and drop between the X11 presenter's windows and other programs
// (XDND, version 5). Files travel as text/uri-list: a list dropped on one of
// our windows becomes a drag of one 'furl' item per file; a drag of 'furl'
// items leaving our windows offers them as a list. Our private flavours
// travel only under our own target names, and 'CvDB' (rows of this process's
// library) is never taken from another program. What another program hands
// over is bounded and checked before any view sees it.
#include "platform/ui/drag_manager.h"
#include "platform/ui/uri_list.h"
#include "platform/ui/x11_presenter_internal.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr long kVersion = 5;
constexpr unsigned long kMaxTypes = 64;

struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList, copy;
};

// A drag another program brings over one of our windows.
struct Incoming {
    Window source = 0;
    Window target = 0;  // our X window it is over
    std::vector<Atom> types;
    bool fetched = false;
    DragRef drag = nullptr;  // null: nothing we take
    bool accepting = false;
};

// A drag of ours over another program's window.
struct Outgoing {
    DragRef drag = nullptr;
    Window target = 0;  // the XDND-aware window under the pointer, or 0
    long version = 0;
    std::vector<Atom> types;
    std::string uriList;
    bool waitingForStatus = false;
    bool pending = false;  // a position to send once the target answered the last
    int pendingX = 0, pendingY = 0;
    bool accepted = false;
    bool finished = false, finishedOk = false;
};

Atoms atoms;
Incoming in;
Outgoing out;

void Send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = x11->display;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(x11->display, to, False, NoEventMask, &e);
    XFlush(x11->display);
}

// ---- drops from other programs

bool Offered(Atom type) { return std::find(in.types.begin(), in.types.end(), type) != in.types.end(); }

// Reads what the source offers that we take, once, and makes the drag of it.
void FetchIncoming(Time time)
{
    in.fetched = true;
    std::vector<std::vector<std::pair<FlavorType, std::string>>> items;
    std::string data;
    std::vector<std::string> paths;
    if (Offered(x11->uriList) && X11Fetch(atoms.selection, x11->uriList, data, nullptr, time) &&
        UriListParse(data, paths)) {
        for (const std::string& p : paths) {
            const std::string bytes = UriListFileUri(p);
            if (bytes.empty())
                return;  // the whole drop or nothing
            items.push_back({{FourCC("furl"), bytes}});
        }
    }
    for (const X11PrivateFlavor& f : kX11PrivateFlavors) {
        const Atom target = XInternAtom(x11->display, f.target, False);
        if (!f.takenFromOthers || !Offered(target) || !X11Fetch(atoms.selection, target, data, nullptr, time))
            continue;
        if (items.empty())
            items.emplace_back();
        items.front().emplace_back(f.type, data);
    }
    if (!items.empty())
        in.drag = DragManagerIncomingBegin(items);
}

void EndIncoming()
{
    if (in.drag)
        DragManagerIncomingEnd(in.drag);
    in = Incoming{};
}

void Enter(const XClientMessageEvent& m, Window target)
{
    EndIncoming();
    const long version = (m.data.l[1] >> 24) & 0xFF;
    if (version < 3)
        return;  // too old a source: its drags are not taken
    in.source = Window(m.data.l[0]);
    in.target = target;
    if (m.data.l[1] & 1) {
        std::vector<unsigned long> list;
        X11ReadLongs(in.source, atoms.typeList, XA_ATOM, kMaxTypes, list);
        in.types.assign(list.begin(), list.end());
    } else {
        for (int i = 2; i <= 4; ++i)
            if (m.data.l[i])
                in.types.push_back(Atom(m.data.l[i]));
    }
}

// Position, drop and leave run in queue order after the enter before them.
void Position(const XClientMessageEvent& m)
{
    const Window target = m.window, source = Window(m.data.l[0]);
    const int rootX = int((m.data.l[2] >> 16) & 0xFFFF), rootY = int(m.data.l[2] & 0xFFFF);
    const Time time = Time(m.data.l[3]);
    UIInput call;
    call.kind = UIInput::kCall;
    call.call = [target, source, rootX, rootY, time] {
        if (!x11 || !source || in.source != source || in.target != target)
            return;
        if (!in.fetched)
            FetchIncoming(time);
        WindowRef w = X11Owner(target);
        int x = 0, y = 0;
        Window child = 0;
        in.accepting = false;
        if (w && in.drag &&
            XTranslateCoordinates(x11->display, DefaultRootWindow(x11->display), target, rootX, rootY, &x, &y, &child))
            in.accepting = DragManagerIncomingMove(in.drag, HIToolboxGlobalPoint(w, CGPoint{double(x), double(y)}));
        Send(source, atoms.status, long(target), in.accepting ? 3 : 2, 0, 0, in.accepting ? long(atoms.copy) : 0);
    };
    UIQueuePost(call);
}

void Drop(const XClientMessageEvent& m)
{
    const Window target = m.window, source = Window(m.data.l[0]);
    UIInput call;
    call.kind = UIInput::kCall;
    call.call = [target, source] {
        if (!x11 || !source || in.source != source || in.target != target)
            return;
        const bool taken = in.drag && in.accepting && DragManagerIncomingDrop(in.drag);
        EndIncoming();
        Send(source, atoms.finished, long(target), taken ? 1 : 0, taken ? long(atoms.copy) : 0, 0, 0);
    };
    UIQueuePost(call);
}

void Leave(const XClientMessageEvent& m)
{
    const Window source = Window(m.data.l[0]);
    UIInput call;
    call.kind = UIInput::kCall;
    call.call = [source] {
        if (x11 && source && in.source == source)
            EndIncoming();
    };
    UIQueuePost(call);
}

// ---- drags of ours out to other programs

long AwareVersion(Window w)
{
    std::vector<unsigned long> version;
    return X11ReadLongs(w, atoms.aware, XA_ATOM, 1, version) && version.size() == 1 ? long(version[0]) : 0;
}

// The XDND-aware window under a root point: the first aware window on the
// way down from the top level, 0 when there is none or when one of our own
// windows is on the way (a drag within our windows, also embedded in a host).
Window AwareAt(int rootX, int rootY)
{
    const Window root = DefaultRootWindow(x11->display);
    Window w = root, aware = 0;
    for (int depth = 0; depth < 32; ++depth) {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(x11->display, root, w, rootX, rootY, &x, &y, &child) || child == None)
            break;
        w = child;
        if (X11Owner(w))
            return 0;
        if (!aware && AwareVersion(w) >= 3)
            aware = w;
    }
    return aware;
}

// What the drag offers: its files as a list, our private flavours under our names.
void Offer(DragRef drag)
{
    out.types.clear();
    out.uriList.clear();
    std::vector<std::string> paths;
    for (UInt16 i = 1;; ++i) {
        const auto flavors = DragManagerFlavors(drag, i);
        if (flavors.empty())
            break;
        for (const auto& [type, bytes] : flavors) {
            std::vector<std::string> one;
            if (type == FourCC("furl") && UriListParse(bytes, one))
                paths.insert(paths.end(), one.begin(), one.end());
            for (const X11PrivateFlavor& f : kX11PrivateFlavors)
                if (i == 1 && type == f.type)
                    out.types.push_back(XInternAtom(x11->display, f.target, False));
        }
    }
    if (!paths.empty()) {
        out.uriList = UriListFormat(paths);
        out.types.insert(out.types.begin(), x11->uriList);
    }
}

void LeaveTarget()
{
    if (out.target)
        Send(out.target, atoms.leave, long(x11->selection), 0, 0, 0, 0);
    out.target = 0;
    out.accepted = out.waitingForStatus = out.pending = false;
}

// Sends a position, or keeps it until the target answered the one before.
void SendPosition(int rootX, int rootY)
{
    if (out.waitingForStatus) {
        out.pending = true;
        out.pendingX = rootX;
        out.pendingY = rootY;
        return;
    }
    out.pending = false;
    Send(out.target, atoms.position, long(x11->selection), 0, (long(rootX) << 16) | (rootY & 0xFFFF),
         long(x11->lastTime), long(atoms.copy));
    out.waitingForStatus = true;
}

// The XDND messages and requests for our drag, answered while we wait for the target.
Bool ForOutgoing(Display*, XEvent* e, XPointer)
{
    if (e->type == SelectionRequest)
        return e->xselectionrequest.selection == atoms.selection;
    return e->type == ClientMessage && e->xclient.window == x11->selection &&
           (e->xclient.message_type == atoms.status || e->xclient.message_type == atoms.finished);
}

void AnswerRequest(const XSelectionRequestEvent& r)
{
    if (!out.drag) {
        X11Answer(r, None, 8, nullptr, 0);
    } else if (r.target == x11->targets) {
        X11Answer(r, XA_ATOM, 32, out.types.data(), out.types.size());
    } else if (r.target == x11->uriList && !out.uriList.empty()) {
        X11Answer(r, r.target, 8, out.uriList.data(), out.uriList.size());
    } else {
        const std::vector<std::pair<FlavorType, std::string>> flavors = DragManagerFlavors(out.drag, 1);
        const std::string* data = nullptr;
        for (const X11PrivateFlavor& f : kX11PrivateFlavors)
            if (r.target == XInternAtom(x11->display, f.target, False))
                for (const auto& [type, bytes] : flavors)
                    if (type == f.type)
                        data = &bytes;
        X11Answer(r, r.target, 8, data ? data->data() : nullptr, data ? data->size() : 0);
    }
}

void OutgoingMessage(const XClientMessageEvent& m)
{
    if (Window(m.data.l[0]) != out.target)
        return;
    if (m.message_type == atoms.status) {
        out.waitingForStatus = false;
        out.accepted = (m.data.l[1] & 1) != 0;
        if (out.pending)
            SendPosition(out.pendingX, out.pendingY);
    } else if (m.message_type == atoms.finished) {
        out.finished = true;
        out.finishedOk = out.version < 5 || (m.data.l[1] & 1) != 0;
    }
}

// Handles our drag's messages for up to a second, until done says so (the drop).
template <typename Done>
void WaitFor(Done done)
{
    for (int waited = 0; waited < 100 && !done(); ++waited) {
        XEvent e;
        if (XCheckIfEvent(x11->display, &e, ForOutgoing, nullptr)) {
            if (e.type == SelectionRequest)
                AnswerRequest(e.xselectionrequest);
            else
                OutgoingMessage(e.xclient);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Outside(DragRef drag, DragOutStep step)
{
    if (!x11)
        return false;
    if (step == kDragOutCancel) {
        LeaveTarget();
        out = Outgoing{};
        return false;
    }
    if (step == kDragOutDrop) {
        if (!out.target)
            return false;
        WaitFor([] { return !out.waitingForStatus; });
        if (!out.accepted) {
            LeaveTarget();
            out = Outgoing{};
            return false;
        }
        Send(out.target, atoms.drop, long(x11->selection), 0, long(x11->lastTime), 0, 0);
        WaitFor([] { return out.finished; });
        const bool ok = out.finished && out.finishedOk;
        out = Outgoing{};
        return ok;
    }
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(x11->display, DefaultRootWindow(x11->display), &root, &child, &rootX, &rootY, &wx, &wy, &mask);
    const Window target = AwareAt(rootX, rootY);
    if (!target) {
        LeaveTarget();
        return false;
    }
    if (out.drag != drag) {
        out = Outgoing{};
        out.drag = drag;
        Offer(drag);
    }
    if (out.types.empty())
        return false;  // nothing another program could take
    if (target != out.target) {
        LeaveTarget();
        out.target = target;
        out.version = std::min(kVersion, AwareVersion(target));
        XSetSelectionOwner(x11->display, atoms.selection, x11->selection, x11->lastTime);
        XChangeProperty(x11->display, x11->selection, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(out.types.data()), int(out.types.size()));
        long types[3] = {0, 0, 0};
        for (size_t i = 0; i < std::min<size_t>(3, out.types.size()); ++i)
            types[i] = long(out.types[i]);
        Send(target, atoms.enter, long(x11->selection), (out.version << 24) | (out.types.size() > 3 ? 1 : 0), types[0],
             types[1], types[2]);
    }
    SendPosition(rootX, rootY);
    return true;
}

}  // namespace

void X11DndStart()
{
    Display* d = x11->display;
    atoms.aware = XInternAtom(d, "XdndAware", False);
    atoms.enter = XInternAtom(d, "XdndEnter", False);
    atoms.position = XInternAtom(d, "XdndPosition", False);
    atoms.status = XInternAtom(d, "XdndStatus", False);
    atoms.leave = XInternAtom(d, "XdndLeave", False);
    atoms.drop = XInternAtom(d, "XdndDrop", False);
    atoms.finished = XInternAtom(d, "XdndFinished", False);
    atoms.selection = XInternAtom(d, "XdndSelection", False);
    atoms.typeList = XInternAtom(d, "XdndTypeList", False);
    atoms.copy = XInternAtom(d, "XdndActionCopy", False);
    DragManagerSetOutside(Outside);
}

void X11DndStop()
{
    DragManagerSetOutside(nullptr);
    EndIncoming();
    out = Outgoing{};
}

void X11DndMarkAware(Window id)
{
    const unsigned long version = kVersion;  // Xlib takes 32-bit items as longs
    XChangeProperty(x11->display, id, atoms.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
}

bool X11DndHandle(const XEvent& e)
{
    if (e.type == SelectionRequest && e.xselectionrequest.selection == atoms.selection) {
        AnswerRequest(e.xselectionrequest);
        return true;
    }
    if (e.type != ClientMessage)
        return false;
    const XClientMessageEvent& m = e.xclient;
    if (m.window == x11->selection && (m.message_type == atoms.status || m.message_type == atoms.finished)) {
        OutgoingMessage(m);
        return true;
    }
    if (!X11Owner(m.window))
        return false;
    if (m.message_type == atoms.enter) {
        UIInput call;
        call.kind = UIInput::kCall;
        call.call = [m] {
            if (x11)
                Enter(m, m.window);
        };
        UIQueuePost(call);
    }
    else if (m.message_type == atoms.position)
        Position(m);
    else if (m.message_type == atoms.drop)
        Drop(m);
    else if (m.message_type == atoms.leave)
        Leave(m);
    else
        return false;
    return true;
}
