// The splitter bar: snapping, clamping, pane layout and its drag.
#include "toolkit/kyt_splitter.h"

#include "toolkit/kyt_window.h"

// Keeps a draggable bar between two panes and lays all three out along one axis of their parent.
// The mouse handlers turn the pointer into a requested boundary for SetPosition, which snaps and
// clamps it, moves the bar, then fits the panes to the bar; Relayout does the fitting after the
// parent has changed size. boundary, wanted and shown carry the result between calls, and wanted
// outlives a shrink that forced boundary elsewhere. Create comes first, since it supplies the
// panes and their minimums.
void KytDrawEdgeLines(KytActiveRect* view, const KytRectangle& update, bool horizontal)
{
    // Filled 1-pixel rows rather than stroked lines: a stroke on the pixel
    // edge would smear half a grey over two rows.
    KytDrawContext* context = view->CreateDrawContext(&update);
    const int w = view->GetSize().width, h = view->GetSize().height;
    if (horizontal) {
        context->FillRect(0, 0, w, 1, &kKytMidGrey);
        // The last two numbers are a far corner, not a size: h - 1 to h is the bottom row alone.
        context->FillRect(0, h - 1, w, h, &kKytMidGrey);
    } else {
        context->FillRect(0, 0, 1, h, &kKytMidGrey);
        context->FillRect(w - 1, 0, w, h, &kKytMidGrey);
    }
    view->DeleteDrawContext(context);
}

bool KytSplitter::Create(KytActiveRect* newParent, bool isHorizontal, KytActiveRect* firstPane,
                         KytActiveRect* secondPane, int requested, const KytPoint& areaOrigin,
                         const KytSize& areaSize, int newFirstMinimum, int newSecondMinimum, int thickness,
                         int newId, const char* newName)
{
    horizontal = isHorizontal;
    KytPoint origin = areaOrigin;
    KytSize extent = areaSize;
    if (horizontal) {
        // Thickness 5 and a request of 100 put the bar at 98 to 103.
        origin.y = requested - thickness / 2;
        extent.height = thickness;
    } else {
        origin.x = requested - thickness / 2;
        extent.width = thickness;
    }
    if (!KytControl::Create(newParent, &origin, &extent, newId, newName, kToolbarBackground, 127))
        return false;
    cursor.SetKind(horizontal ? 5 : 6);
    first = firstPane;
    second = secondPane;
    firstMinimum = newFirstMinimum;
    secondMinimum = newSecondMinimum;
    shown = kFirstShown | kSecondShown;
    // With -1 here, a request of 0 or more cannot match in SetPosition's first test, so the first
    // layout is carried out.
    boundary = -1;
    SetPosition(requested, false);
    return true;
}

void KytSplitter::Detach()
{
    cursor.SetKind(0);
    KytControl::Detach();
}

int KytSplitter::Total() const
{
    if (!parent)
        return 0;
    return horizontal ? parent->GetSize().height : parent->GetSize().width;
}

void KytSplitter::PlaceAlong(KytActiveRect* view, int start, int extent, bool invalidate)
{
    KytPoint p = view->GetPosition();
    KytSize s = view->GetSize();
    (horizontal ? p.y : p.x) = start;
    (horizontal ? s.height : s.width) = extent;
    view->MoveTo(p, invalidate);
    view->SetSize(s);
}

void KytSplitter::MoveBarTo(int start)
{
    KytPoint p = position;
    (horizontal ? p.y : p.x) = start;
    MoveTo(p, false);
}

void KytSplitter::ShowPane(KytActiveRect* pane, bool show)
{
    // Acts on a real change only, so drag steps that keep a pane shown make no visibility call.
    if (pane && pane->IsVisible() != show)
        pane->SetVisible(show);
}

// With total 400 and both minimums 60, a request of 20 gives 0, 45 gives 60, 200 stays, 350 gives
// 340 and 380 gives 400. The snap tests must precede the minimum tests: 20 is also below 60 and
// would otherwise stop there instead of closing the pane.
void KytSplitter::SetPosition(int p, bool invalidate)
{
    if (p == boundary)
        return;
    const int total = Total();
    int n = p;
    bool clamped = true;
    if (p < kSnap)
        n = 0;
    else if (p < firstMinimum)
        n = firstMinimum;
    else if (p > total - kSnap)
        n = total;
    else if (p > total - secondMinimum)
        n = total - secondMinimum;
    else
        clamped = false;
    // Drag steps beyond a limit resolve to the same n although p differs, so they end here without
    // a redraw.
    if (clamped && n == boundary)
        return;
    shown = (n > 0 ? kFirstShown : 0u) | (n < total ? kSecondShown : 0u);

    const int a = Thickness();
    // A snapped bar stays wholly inside the parent: with total 400 and thickness 6 it starts at
    // 394, where centring on 400 would push half of it out.
    if (shown == kFirstShown)
        MoveBarTo(total - a);
    else if (shown == kSecondShown)
        MoveBarTo(0);
    else
        MoveBarTo(n - a / 2);
    const int bar = Along(position);
    if (first) {
        // The first pane keeps its origin and changes only at its far side; a pane being hidden
        // keeps its last size.
        if (shown & kFirstShown) {
            KytSize s = first->GetSize();
            (horizontal ? s.height : s.width) = bar - Along(first->GetPosition());
            first->SetSize(s);
        }
        ShowPane(first, shown & kFirstShown);
    }
    if (second) {
        if (shown & kSecondShown)
            PlaceAlong(second, bar + a, total - (bar + a), false);
        ShowPane(second, shown & kSecondShown);
    }
    boundary = n;
    // Relayout changes boundary but not wanted, which is how it can return to this place later.
    wanted = n;
    if (invalidate && parent)
        parent->Invalidate(nullptr);
}

void KytSplitter::Relayout(bool invalidate)
{
    if (!parent)
        return;
    const int total = Total(), a = Thickness();
    const int cross = horizontal ? parent->GetSize().width : parent->GetSize().height;
    for (KytActiveRect* v : {static_cast<KytActiveRect*>(this), first, second}) {
        if (!v)
            continue;
        KytSize s = v->GetSize();
        (horizontal ? s.width : s.height) = cross;
        v->SetSize(s);
    }
    auto reachBar = [&] {
        if (!first)
            return;
        KytSize s = first->GetSize();
        (horizontal ? s.height : s.width) = Along(position) - Along(first->GetPosition());
        first->SetSize(s);
    };
    if (shown == kFirstShown) {
        MoveBarTo(total - a);
        reachBar();
        boundary = total;  // the snapped-shut boundary stays at the far end
    } else if (shown == kSecondShown) {
        if (second)
            PlaceAlong(second, Along(second->GetPosition()), total - a, false);
    } else if (second) {
        const int start = Along(second->GetPosition());
        // With thickness 6, wanted 300 and a second minimum of 80, a total of 400 leaves 400 - 303
        // = 97 and the bar returns; a total of 370 leaves 67 and it does not.
        if (wanted >= 0 && wanted != boundary && total - (wanted - a / 2 + a) >= secondMinimum) {
            // Room again for the boundary as it was set (the parent had shrunk).
            MoveBarTo(wanted - a / 2);
            reachBar();
            PlaceAlong(second, wanted - a / 2 + a, total - (wanted - a / 2 + a), false);
            boundary = wanted;
        } else if (total - start >= secondMinimum) {
            PlaceAlong(second, start, total - start, false);
        } else {
            // For total 101 and thickness 6 the bar starts at 47, the second pane takes 53 to 101,
            // and boundary is the bar's centre, 50.
            const int middle = (total - a) / 2;
            MoveBarTo(middle);
            reachBar();
            PlaceAlong(second, middle + a, total - (middle + a), false);
            boundary = middle + a / 2;
        }
    }
    if (invalidate)
        parent->Invalidate(nullptr);
}

bool KytSplitter::Draw(const KytRectangle& update)
{
    DrawBackground(update);
    KytDrawEdgeLines(this, update, horizontal);
    return true;
}

bool KytSplitter::HoldsCapture() const { return window && window->GetCapturingView() == this; }

void KytSplitter::Report(int code, const KytPoint& since)
{
    KytNotification n{this, code, position.x - since.x, position.y - since.y};
    NotifyParent(&n);
}

bool KytSplitter::OnLeftMouseDown(const KytPoint& point, int)
{
    if (!IsEnabledInTree())
        return true;
    // Both are taken before the bar jumps to the pointer, so the first report includes that jump.
    dragStart = position;
    lastPosition = position;
    // The point is relative to the bar: 4 inside a bar at 97 requests 101. As the bar moves under
    // the pointer, later steps must add its current position too.
    SetPosition(Along(point) + Along(position), true);
    CaptureMouse();
    return true;
}

bool KytSplitter::OnMouseDrag(const KytPoint& point, int)
{
    if (!IsEnabledInTree() || !HoldsCapture())
        return true;
    SetPosition(Along(point) + Along(position), true);
    Report(kKytNotifySplitterMoved, lastPosition);
    lastPosition = position;
    return true;
}

bool KytSplitter::OnLeftMouseUp(const KytPoint& point, int)
{
    if (!IsEnabledInTree() || !HoldsCapture())
        return true;
    SetPosition(Along(point) + Along(position), true);
    ReleaseMouse();
    Report(kKytNotifySplitterMoved, lastPosition);
    lastPosition = position;
    // Moved told the last step, this tells the whole drag: a bar pressed at 100 and released at
    // 140 reports 40.
    Report(kKytNotifySplitterDone, dragStart);
    return true;
}

bool KytSplitter::UpdateCursor(const KytPoint&, const KytRectangle&)
{
    cursor.Apply();
    return true;
}
