// The bench window: its state machine, selection, gestures, edge scrolling,
// drawing, and the commands, keys and clipboard paste it answers.
#include "builder/bench_window.h"

#include "builder/bench_painter.h"
#include "builder/builder_commands.h"
#include "builder/module_settings_dialog.h"
#include "toolkit/kyt_window.h"
#include "builder/builder_frame.h"
#include "framework/kyt_report.h"
#include "exchange/plx_xml_parser.h"
#include "synth/module_type.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_scroll_bar.h"
#include "toolkit/kyt_surface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

namespace {

// Given to LineHit when a press that met no module is tried against the wires.
constexpr int16_t kWireTolerance = 5;

bool HasToggleModifier(int modifiers) { return (modifiers & (kKytModShift | kKytModCommand)) != 0; }
// Command cancels Option here but Shift does not, so Shift with Option still counts.
bool HasOptionAlone(int modifiers) { return (modifiers & kKytModOption) && !(modifiers & kKytModCommand); }

KytRectangle ToRectangle(const GZoneRect& r) { return KytRectangle(r.corner1.x, r.corner1.y, r.corner2.x, r.corner2.y); }

}  // namespace

CBenchWnd::CBenchWnd(CBuilder* frame, MetaTypeTable& metaTypes, UserMetaTypeCache& userTypes, MissingTypeList& missing)
    : Graph("no_name", metaTypes, userTypes, missing), builder(frame)
{
    wiringCursor.SetKind(11);
    normalCursor.SetKind(0);
}

CBenchWnd::~CBenchWnd()
{
    rubberWire.reset();
    freeEnd.reset();
    grabbedSegment.reset();
    // Cleared in the body, while the members and the Graph base still exist: the commands in the
    // history were made with a pointer to this bench.
    undoHandler.Clear();
    selection.clear();
    selectedWires.clear();
}

bool CBenchWnd::Create(KytActiveRect* parent, const KytPoint& position, const KytSize& size, KytSprite* sprite)
{
    // The scroll ranges span the whole bench, kBenchWidth by kBenchHeight, while size is the part
    // in view.
    const KytScrollBarInfo horizontal{kBenchWidth, size.width}, vertical{kBenchHeight, size.height};
    const bool created = KytActiveRect::Create(parent, &position, &size, &horizontal, &vertical, -1, "Bench", sprite);
    errorBitmap = std::make_unique<KytSurface>();
    errorBitmap->Load("ModuleError");  // a missing one leaves the error mark undrawn
    SetNoFocus(false);
    return created;
}

void CBenchWnd::Detach()
{
    // The timer stops first, so no tick of OnTimer works on a bench that is being taken apart.
    // Draw tests errorBitmap for null.
    StopTimer();
    if (errorBitmap) {
        errorBitmap->Release();
        errorBitmap.reset();
    }
    KytActiveRect::Detach();
}

// ---------------------------------------------------------------- mouse

bool CBenchWnd::OnLeftMouseDown(const KytPoint& point, int modifiers)
{
    buttonDown = true;
    // The modifiers of the press rule the whole gesture: the drag, release and double-click
    // handlers ignore the ones they are given and read pressModifiers. EditSelectedModule depends
    // on the kept value too.
    pressModifiers = modifiers;
    HandleMouseEvent(point.x, point.y, kBenchPress);
    return true;
}

bool CBenchWnd::OnMouseDrag(const KytPoint& point, int)
{
    HandleMouseEvent(point.x, point.y, kBenchDrag);
    return true;
}

bool CBenchWnd::OnLeftMouseUp(const KytPoint& point, int)
{
    HandleMouseEvent(point.x, point.y, kBenchRelease);
    // Cleared after the event is handled, so the button still counts as held while the release is
    // worked on.
    buttonDown = false;
    return true;
}

bool CBenchWnd::OnLeftDoubleClick(const KytPoint& point, int)
{
    HandleMouseEvent(point.x, point.y, kBenchDoubleClick);
    return true;
}

bool CBenchWnd::OnMiddleMouseDown(const KytPoint& point, int modifiers)
{
    KytActiveRect::OnMiddleMouseDown(point, modifiers);
    // Of the five states only wiring answers a middle press, by dropping the unfinished wire.
    HandleMouseEvent(point.x, point.y, kBenchMiddlePress);
    return true;
}

// ---------------------------------------------------------------- events

void CBenchWnd::HandleMouseEvent(int x, int y, int event)
{
    const KytPoint p(x, y);
    switch (state) {
    case kBenchIdle:
        HandleIdleEvent(x, y, p, event);
        break;
    case kBenchWiring:
        HandleWiringEvent(x, y, p, event);
        break;
    case kBenchDraggingModules:
        HandleModuleDragEvent(x, y, p, event);
        break;
    case kBenchDraggingSegment:
        HandleSegmentDragEvent(x, y, p, event);
        break;
    case kBenchRubberBand:
        HandleRubberBandEvent(x, y, p, event);
        break;
    default:
        break;
    }
    // Updated after the handler, so that p - lastPoint inside it is the step since the previous
    // event: from (100, 80) to (104, 79) the step is (4, -1). A handler that changes state thereby
    // sends the next event to another handler.
    lastPoint = p;
}

// Menu commands and keys enter the state machine here. Reusing lastPoint keeps them from looking
// like pointer movement.
void CBenchWnd::PostEvent(int event) { HandleMouseEvent(lastPoint.x, lastPoint.y, event); }

Node* CBenchWnd::HitModule(const KytPoint& p, NodeHit& hit)
{
    // Last to first, the reverse of the order in which Draw paints, so of two overlapping modules
    // the one seen on top is hit. The caller's hit is written only when a module is found.
    for (auto it = Nodes().rbegin(); it != Nodes().rend(); ++it) {
        NodeHit probe(p);
        if (it->ProbeDetail(probe)) {
            hit = probe;
            return &*it;
        }
    }
    return nullptr;
}

GZoneRect CBenchWnd::BodyRect(const Node& node)
{
    // The box less 5 units at its left and right sides: corners at x 100 and 146 give a body from
    // 105 to 141. Handles, the error mark and help tags are placed by it.
    return GZoneRect(node.corner1 + KytPoint(5, 0), node.corner2 - KytPoint(5, 0));
}

void CBenchWnd::Submit(KytCustomCommand* command)
{
    try {
        // A refused command is still ours and is deleted here. After acceptance the pointer
        // belongs to the handler and must not be used again, so callers pass a new command and
        // keep no copy of the pointer.
        if (!SubmitCommand(command))
            delete command;
    } catch (...) {
        // The command is abandoned (the handler deleted it); the bench stays as it was.
        KytLog(__FILE__, __LINE__, "Builder: a bench command failed and was abandoned\n");
    }
}

void CBenchWnd::ShowModuleHelp(const Node& node)
{
    if (!builder)
        return;
    if (node.type->IsUserType())
        builder->ShowTitledHelp(node.type->GetShortName(), node.type->GetHelp());
    else
        builder->ShowHelp(node.type->GetHelp());
}

void CBenchWnd::StopEdgeScrollAtRelease()
{
    // A point one unit inside the view makes UpdateEdgeScroll find no edge crossed and stop its
    // timer, wherever the button was really released. With the origin at (200, 100) it is (201,
    // 101).
    const KytPoint inside = GetScrollOrigin() + KytPoint(1, 1);
    UpdateEdgeScroll(inside.x, inside.y);
}

void CBenchWnd::HandleIdleEvent(int, int, const KytPoint& p, int event)
{
    switch (event) {
    case kBenchPress: {
        // A press is tried on modules first, then on wires, and starts a rubber band when it meets
        // neither. On a module, an output starts a wire and the rest of the box selects.
        NodeHit hit(p);
        if (Node* m = HitModule(p, hit)) {
            if (hit.onOutput) {
                DeselectWire();
                wireSource = m;
                wireSourceOutput = hit.slot;
                const KytPoint anchor = m->GetOutputAnchor(hit.slot);
                rubberWire = std::make_unique<GLine>(anchor);
                // Extending to the anchor itself starts the line without visible length; freeEnd
                // then takes its last point, which the drag events pull along.
                rubberWire->ExtendTo(anchor);
                rubberWire->ExtendTo(anchor);
                freeEnd = std::make_unique<GZoneLine::PPoint>(*rubberWire, rubberWire->SegmentCount());
                freeEnd->atEnd = true;
                state = kBenchWiring;
                CaptureMouse();
                wiringCursor.Apply();
                return;
            }
            DeselectWire();
            if (HasToggleModifier(pressModifiers)) {
                if (m->selected)
                    DeselectNode(m);
                else
                    SelectNode(m);
            } else if (!m->selected) {
                // This happens for an unselected module alone. A plain press on one already
                // selected keeps the group, so that the drag that may follow moves all of it.
                DeselectAll();
                SelectNode(m);
            }
            ShowModuleHelp(*m);
            CaptureMouse();
            normalCursor.Apply();
            return;
        }
        for (Wire& wire : Wires()) {
            LineHit lineHit(&p, kWireTolerance);
            if (!lineHit.Find(wire.path))
                continue;
            DeselectAll();
            DeselectWire();
            // Copied out, because lineHit ends with this turn of the loop while the segment is
            // needed for the whole drag.
            grabbedSegment = std::make_unique<GZoneLine::PSegment>(*lineHit.Segment());
            selectedWires.push_back(&wire);
            DamageList damage;
            // Collected before a split is submitted, so the area covers the shape now on screen.
            wire.path.AddDamage(damage);
            if (HasOptionAlone(pressModifiers) && wire.path.SegmentCount() > 1)
                Submit(new BuilderCmd::SplitWire(this, p));
            CaptureMouse();
            normalCursor.Apply();
            InvalidateDamage(damage, true);
            return;
        }
        DeselectWire();
        if (!HasToggleModifier(pressModifiers))
            DeselectAll();
        bandStart = p;
        // Equal corners mean no band to Draw, so a press without a drag shows no outline.
        // bandStart keeps the press point, because normalizing may swap the corners of band.
        band.corner1 = band.corner2 = p;
        SetFocus();
        state = kBenchRubberBand;
        CaptureMouse();
        normalCursor.Apply();
        return;
    }
    case kBenchRelease:
        ReleaseMouse();
        SetFocus();
        StopEdgeScrollAtRelease();
        return;
    case kBenchDoubleClick: {
        ReleaseMouse();
        NodeHit hit(p);
        // With nothing selected a double click does nothing. Otherwise the module under the point
        // becomes the sole selection, and the modifiers of the last press choose between its
        // sub-patch and its settings.
        Node* m = selection.empty() ? nullptr : HitModule(p, hit);
        if (!m)
            return;
        DeselectAll();
        SelectNode(m);
        if (HasOptionAlone(pressModifiers))
            OpenSubpatch(m);
        else
            EditModule(m);
        return;
    }
    case kBenchDrag:
        // The toolkit's tracking reports the release point as a drag too: a
        // click that did not move is no move, and no undo step.
        if (!buttonDown || p == lastPoint)
            return;
        // Modules go before wires. The final false marks a pointer move; Nudge passes true, and
        // IsKeyboard tells the two apart when a later step looks for a move to extend.
        if (!selection.empty())
            Submit(new BuilderCmd::MoveModule(this, p, p - lastPoint, false));
        else if (!selectedWires.empty())
            Submit(new BuilderCmd::MoveWire(this, p, p - lastPoint));
        return;
    case kBenchDelete:
        // Ignored while the button is held, so a module or wire that a press has just taken hold
        // of is not deleted in the middle of the gesture.
        if (buttonDown)
            return;
        if (!selection.empty())
            Submit(new BuilderCmd::DeleteModule(this, false));
        else if (!selectedWires.empty())
            Submit(new BuilderCmd::DeleteWire(this));
        return;
    case kBenchCut:
        // Selected wires alone are not cut. The true tells DeleteModule that this is a cut, where
        // the delete event passes false.
        if (!buttonDown && !selection.empty())
            Submit(new BuilderCmd::DeleteModule(this, true));
        return;
    case kBenchUp:
    case kBenchDown:
    case kBenchRight:
    case kBenchLeft:
        if (!buttonDown && !selection.empty())
            Nudge(event);
        return;
    case kBenchOpen:
        // The front of the list is the module selected last.
        if (!buttonDown && !selection.empty())
            OpenSubpatch(selection.front());
        return;
    default:
        return;
    }
}

void CBenchWnd::HandleWiringEvent(int x, int y, const KytPoint& p, int event)
{
    switch (event) {
    case kBenchPress: {
        // A press on the empty bench adds a corner and the wire goes on from there; one on an
        // input tries to connect. On an output or a module's body it is ignored and wiring
        // continues.
        NodeHit hit(p);
        Node* m = HitModule(p, hit);
        if (!m) {
            // freeEnd refers to a point of the line, so it is dropped before the line grows and
            // made again on the new last point.
            freeEnd.reset();
            rubberWire->ExtendTo(p);
            freeEnd = std::make_unique<GZoneLine::PPoint>(*rubberWire, rubberWire->SegmentCount());
            freeEnd->atEnd = true;
        } else if (hit.onInput) {
            ConnectTo(m, hit);
            // Done whether or not ConnectTo accepted the input: the gesture is over in both cases.
            ReleaseMouse();
        }
        return;
    }
    case kBenchDrag: {
        DamageList damage;
        // Moved by the difference to its present place, so the end lands exactly on the pointer
        // and no error builds up over many drags.
        freeEnd->Move(p - freeEnd->Position(), &damage);
        UpdateEdgeScroll(x, y);
        InvalidateDamage(damage, true);
        return;
    }
    case kBenchDoubleClick:
    case kBenchMiddlePress:
    case kBenchCancel:
        CancelWire();
        ReleaseMouse();
        state = kBenchIdle;
        return;
    default:
        return;
    }
}

void CBenchWnd::HandleModuleDragEvent(int, int, const KytPoint& p, int event)
{
    if (event == kBenchDrag) {
        // The move that began the drag is on top of the undo history and is extended, so the whole
        // drag is undone in one step. A keyboard move on top is left alone, or pointer and arrow
        // moves would merge.
        auto* top = dynamic_cast<BuilderCmd::MoveModule*>(undoHandler.GetLastUndoCommand());
        if (top && !top->IsKeyboard())
            top->Apply(p, p - lastPoint);
    } else if (event == kBenchRelease) {
        ReleaseMouse();
        SetFocus();
        StopEdgeScrollAtRelease();
        state = kBenchIdle;
    }
}

void CBenchWnd::HandleSegmentDragEvent(int, int, const KytPoint& p, int event)
{
    if (event == kBenchDrag) {
        // As with modules, later steps extend the command on top, so one drag of a segment is one
        // undo step.
        if (auto* top = dynamic_cast<BuilderCmd::MoveWire*>(undoHandler.GetLastUndoCommand()))
            top->Apply(p, p - lastPoint);
    } else if (event == kBenchRelease) {
        StopEdgeScrollAtRelease();
        ReleaseMouse();
        SetFocus();
        state = kBenchIdle;
    }
}

void CBenchWnd::SetBandFromStart(const KytPoint& p, DamageList& damage)
{
    // The band is added to the damage before and after the change, so the old outline is erased
    // and the new one drawn. From a start of (50, 50) a pointer at (30, 70) gives the band (30,
    // 50) to (50, 70); the next call starts from (50, 50) again.
    band.AddDamage(damage);
    band.corner1 = bandStart;
    band.corner2 = p;
    band.Normalize();
    band.AddDamage(damage);
}

void CBenchWnd::HandleRubberBandEvent(int x, int y, const KytPoint& p, int event)
{
    if (event == kBenchDrag) {
        // Kept for the toggling case, which has to know whether a module was inside the band
        // before this step.
        const GZoneRect old = band;
        DamageList damage;
        SetBandFromStart(p, damage);
        UpdateEdgeScroll(x, y);
        for (Node& node : Nodes()) {
            // Without a toggle modifier the selection follows the band exactly. With one, a module
            // flips when it enters or leaves the band: staying inside over many drags does not
            // flip it again, and leaving restores what it was.
            const bool inBand = node.Probe(band);
            if (!HasToggleModifier(pressModifiers)) {
                if (inBand && !node.selected)
                    SelectNode(&node);
                else if (!inBand && node.selected)
                    DeselectNode(&node);
            } else if (inBand != node.Probe(old)) {
                node.selected ? DeselectNode(&node) : SelectNode(&node);
            }
        }
        InvalidateDamage(damage, true);
    } else if (event == kBenchRelease) {
        StopEdgeScrollAtRelease();
        DamageList damage;
        // The outline's area is collected before Clear discards the corners; later there would be
        // nothing to tell what to erase.
        band.AddDamage(damage);
        band.Clear();
        state = kBenchIdle;
        ReleaseMouse();
        InvalidateDamage(damage, true);
    }
}

// ---------------------------------------------------------------- selection

bool CBenchWnd::SelectNode(Node* node)
{
    // Selecting a selected module again moves it to the front, which is where kBenchOpen looks;
    // the result false says that its look did not change.
    if (node->selected) {
        selection.remove(node);
        selection.push_front(node);
        return false;
    }
    node->selected = true;
    selection.push_front(node);
    InvalidateZone(*node);
    return true;
}

bool CBenchWnd::DeselectNode(Node* node)
{
    if (!node->selected)
        return false;
    node->selected = false;
    selection.remove(node);
    InvalidateZone(*node);
    return true;
}

void CBenchWnd::DeselectAll()
{
    for (Node* node : selection) {
        node->selected = false;
        InvalidateZone(*node);
    }
    selection.clear();
    const KytRectangle scrollBarsOnly;
    Invalidate(&scrollBarsOnly);
}

void CBenchWnd::DeselectWire()
{
    if (selectedWires.empty())
        return;
    DamageList damage;
    // The wire is damaged before it leaves the list, because its path is reached through the list.
    // It is repainted because Draw gives the front selected wire a pen of its own.
    selectedWires.front()->path.AddDamage(damage);
    selectedWires.pop_front();
    InvalidateDamage(damage, true);
}

void CBenchWnd::SelectAll()
{
    if (state != kBenchIdle)
        return;
    DeselectAll();
    grabbedSegment.reset();
    DeselectWire();
    for (Node& node : Nodes())
        SelectNode(&node);
}

// PasteFrom calls this with the modules it has just added, which is why it marks the patch as
// modified. Unfinished gesture objects are dropped. The last module of nodes ends up at the front
// of the selection.
void CBenchWnd::SelectNodes(const std::list<Node*>& nodes)
{
    DeselectAll();
    DeselectWire();
    SetModified(true);
    rubberWire.reset();
    grabbedSegment.reset();
    freeEnd.reset();
    for (Node* node : nodes)
        SelectNode(node);
}

void CBenchWnd::InvalidateSelection(bool refresh)
{
    DamageList damage;
    if (!selectedWires.empty())
        selectedWires.front()->path.AddDamage(damage);
    for (const Node* node : selection) {
        // The four handles are enough: they are the part of a module that Draw makes depend on the
        // bench being the target, so the boxes need no repaint.
        const GZoneRect body = BodyRect(*node);
        BenchPainter::AddHandleRects(body.corner1, body.corner2, damage);
    }
    InvalidateDamage(damage, refresh);
}

void CBenchWnd::OnEnterTargetChain(KytCommandHandler*) { InvalidateSelection(false); }

void CBenchWnd::OnLeaveTargetChain() { InvalidateSelection(false); }

// ---------------------------------------------------------------- redraw

void CBenchWnd::InvalidateZone(const GZoneRect& rect)
{
    const KytRectangle r = ToRectangle(rect);
    Invalidate(&r);
}

void CBenchWnd::InvalidateDamage(const DamageList& damage, bool refresh)
{
    for (const GZoneRect& rect : damage) {
        // One unit more on each side, for a line's rectangle may have no height or width: (10, 10)
        // to (20, 10) becomes (9, 9) to (21, 11), which has an area to repaint.
        const KytRectangle r(rect.corner1.x - 1, rect.corner1.y - 1, rect.corner2.x + 1, rect.corner2.y + 1);
        Invalidate(&r);
    }
    if (refresh) {
        const KytRectangle empty;
        Invalidate(&empty);
    }
}

// ---------------------------------------------------------------- gestures and edits

void CBenchWnd::CancelWire()
{
    // The state is left as it is; callers that end wiring set kBenchIdle themselves. The damage is
    // taken while the line still exists.
    DamageList damage;
    if (rubberWire)
        rubberWire->AddDamage(damage);
    freeEnd.reset();
    rubberWire.reset();
    InvalidateDamage(damage, true);
}

bool CBenchWnd::ConnectTo(Node* node, const NodeHit& hit)
{
    const int input = hit.slot;
    const KytPoint anchor = node->GetInputAnchor(input);
    // An input that is already connected is not rewired: the new wire is dropped and the bench
    // goes back to idle.
    if (node->GetInput(input).IsConnected()) {
        CancelWire();
        state = kBenchIdle;
        return false;
    }
    if (wireSource && wireSource->type->IsInlet() && node->type->IsOutlet()) {
        KytReportWarning(GetWindow(), __FILE__, __LINE__, "%s", "It is not possible to connect an inlet to an outlet.");
        CancelWire();
        state = kBenchIdle;
        return false;
    }
    // Submit reports nothing back, so the true below means that the command was handed in, not
    // that the modules are connected.
    Submit(new BuilderCmd::Connect(this, node, anchor, input));
    return true;
}

void CBenchWnd::MoveSelectionBy(const KytPoint& offset, bool refresh)
{
    if (selection.empty())
        return;
    // The bounding box of the whole selection limits the step, so the group stops at the bench's
    // edge as one and keeps its layout. The early return above ensures that these start values are
    // replaced.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const Node* node : selection) {
        left = std::min(left, node->corner1.x);
        top = std::min(top, node->corner1.y);
        right = std::max(right, node->corner2.x);
        bottom = std::max(bottom, node->corner2.y);
    }
    // Each axis is limited separately: with the leftmost edge at 3, a step of -10 becomes -3,
    // while the vertical part is unaffected.
    int dx = offset.x, dy = offset.y;
    if (dx < 0)
        dx = std::max(dx, -left);
    else if (dx > 0)
        dx = std::min(dx, kBenchWidth - right);
    if (dy < 0)
        dy = std::max(dy, -top);
    else if (dy > 0)
        dy = std::min(dy, kBenchHeight - bottom);
    // A group already against the edge does not move, and the patch is then not marked as
    // modified.
    if (dx == 0 && dy == 0)
        return;
    DamageList damage;
    for (Node* node : selection)
        node->Move(KytPoint(dx, dy), &damage);
    SetModified(true);
    InvalidateDamage(damage, refresh);
}

void CBenchWnd::UpdateEdgeScroll(int x, int y)
{
    // The pointer is in bench units, so it is compared with the scroll origin. With origin.x 200
    // and a view 600 wide, x = 150 asks for left and 810 for right; 200 and 800 still count as
    // inside.
    const KytPoint origin = GetScrollOrigin();
    const KytSize view = GetClientSize();
    unsigned d = 0;
    if (x < origin.x)
        d |= kEdgeLeft;
    else if (x > origin.x + view.width)
        d |= kEdgeRight;
    if (y < origin.y)
        d |= kEdgeUp;
    else if (y > origin.y + view.height)
        d |= kEdgeDown;
    if (d == 0) {
        if (edgeScrolling) {
            edgeScrolling = false;
            edgeDirection = 0;
            StopTimer();
        }
        return;
    }
    if (d == edgeDirection)
        return;
    // The timer is already running, so a turn from one edge to another changes the direction
    // alone.
    if (edgeScrolling) {
        edgeDirection = d;
        return;
    }
    // The direction is taken now: a pointer held still past the edge sends
    // no further drag, and the first tick would otherwise stop the scroll.
    StartTimer();
    edgeScrolling = true;
    edgeDirection = d;
}

void CBenchWnd::OnTimer()
{
    // A tick moves the object being dragged and then scrolls by the same step, so the object stays
    // under a pointer that is held still outside the view.
    const KytPoint origin = GetScrollOrigin();
    const KytSize view = GetClientSize();
    // A missing bar counts as a maximum of 0, which leaves no room to scroll right or down.
    const int maxX = GetHorizontalBar() ? GetHorizontalBar()->GetMaxValue() : 0;
    const int maxY = GetVerticalBar() ? GetVerticalBar()->GetMaxValue() : 0;
    int dx = 0, dy = 0;
    // At most 10 units a tick, never past either end of the content (a view
    // wider than what is left does not scroll back).
    if (edgeDirection & kEdgeLeft)
        dx = std::max(-origin.x, -10);
    else if (edgeDirection & kEdgeRight)
        dx = std::clamp(maxX - origin.x - view.width, 0, 10);
    if (edgeDirection & kEdgeUp)
        dy = std::max(-origin.y, -10);
    else if (edgeDirection & kEdgeDown)
        dy = std::clamp(maxY - origin.y - view.height, 0, 10);
    if (dx == 0 && dy == 0) {
        edgeDirection = 0;
        edgeScrolling = false;
        StopTimer();
        return;
    }
    const KytPoint step(dx, dy);
    const KytPoint q = lastPoint + step;
    switch (state) {
    case kBenchWiring:
        if (freeEnd) {
            DamageList damage;
            freeEnd->Move(q - freeEnd->Position(), &damage);
            InvalidateDamage(damage, true);
        }
        break;
    case kBenchDraggingModules:
        MoveSelectionBy(step, false);
        break;
    case kBenchDraggingSegment:
        // The first and the last segment stay where they are, since they touch the wire's fixed
        // ends.
        if (grabbedSegment && grabbedSegment->Index() != 0 && !grabbedSegment->IsLast()) {
            DamageList damage;
            grabbedSegment->Move(q - lastPoint, &damage);
            InvalidateDamage(damage, true);
        }
        break;
    case kBenchRubberBand: {
        DamageList damage;
        SetBandFromStart(q, damage);
        InvalidateDamage(damage, true);
        break;
    }
    default:
        break;
    }
    // The pointer has not moved on screen, but its bench position has shifted with the view.
    // Without this the next drag would count the scrolled distance a second time.
    lastPoint = q;
    // ScrollBy takes the opposite sign: a step of 10 to the right is passed as -10.
    ScrollBy(KytPoint(-dx, -dy));
}

void CBenchWnd::Nudge(int event)
{
    KytPoint offset;
    switch (event) {
    case kBenchUp:
        offset = KytPoint(0, -1);
        break;
    case kBenchDown:
        offset = KytPoint(0, 1);
        break;
    case kBenchRight:
        offset = KytPoint(1, 0);
        break;
    case kBenchLeft:
        offset = KytPoint(-1, 0);
        break;
    default:
        return;
    }
    // Arrow keys pressed with no other command in between extend one keyboard move: ten presses
    // are undone in one step. A pointer move on top is not extended.
    auto* top = dynamic_cast<BuilderCmd::MoveModule*>(undoHandler.GetLastUndoCommand());
    if (top && top->IsKeyboard())
        top->Apply(KytPoint(0, 0), offset);
    else
        Submit(new BuilderCmd::MoveModule(this, KytPoint(0, 0), offset, true));
}

void CBenchWnd::EditModule(Node* node)
{
    // The settings dialog shows a mixer's current voice count.
    if (node->type->IsVoiceMixer() && HasPolyphonicSource())
        CheckPolyphony();
    if (node->type->IsInlet() || node->type->IsOutlet()) {
        LetModuleSettingsEditor editor(GetWindow() ? GetWindow()->GetWindowRef() : nullptr, &OwnType(), this);
        editor.Run(node);
    } else {
        ModuleSettingsEditor editor(this);
        editor.Run(node);
    }
}

void CBenchWnd::OpenSubpatch(Node* node)
{
    if (node->type->IsUserType())
        Submit(new PlxOpenSubpatchCmd(node->type->GetShortName()));
}

void CBenchWnd::ScrollTo(const KytPoint& origin)
{
    if (GetHorizontalBar())
        GetHorizontalBar()->SetValue(origin.x);
    if (GetVerticalBar())
        GetVerticalBar()->SetValue(origin.y);
}

void CBenchWnd::Reset(bool scrollHome)
{
    // Selection and gesture objects refer to the graph's modules and wires, so they go before
    // Clear destroys what they point to.
    DeselectAll();
    DeselectWire();
    rubberWire.reset();
    grabbedSegment.reset();
    freeEnd.reset();
    state = kBenchIdle;
    if (scrollHome)
        ScrollTo(KytPoint(0, 0));
    Clear();
}

void CBenchWnd::RemoveNode(Node* node)
{
    selection.remove(node);
    // An unfinished wire that starts at this module cannot outlive it: the wire is dropped, and
    // wiring ends before the module is destroyed.
    if (wireSource == node) {
        wireSource = nullptr;
        rubberWire.reset();
        freeEnd.reset();
        if (state == kBenchWiring)
            state = kBenchIdle;
    }
    Graph::RemoveNode(node);  // its wires through RemoveWire
}

void CBenchWnd::RemoveWire(Wire* wire)
{
    // grabbedSegment was taken from the selected wire's path, so it must go together with that
    // wire.
    if (std::find(selectedWires.begin(), selectedWires.end(), wire) != selectedWires.end()) {
        selectedWires.remove(wire);
        grabbedSegment.reset();
    }
    Graph::RemoveWire(wire);
}

void CBenchWnd::Clear()
{
    selection.clear();
    selectedWires.clear();
    grabbedSegment.reset();
    // Does for the whole graph what RemoveNode does for one module, because this call can come on
    // its own and not just through Reset.
    if (wireSource) {
        wireSource = nullptr;
        rubberWire.reset();
        freeEnd.reset();
        if (state == kBenchWiring)
            state = kBenchIdle;
    }
    Graph::Clear();
}

void CBenchWnd::Undo()
{
    // Ignored during a gesture, because a drag goes on extending the command on top of the
    // history, and undoing would take that command away from it.
    if (state == kBenchIdle)
        undoHandler.Undo();
}

void CBenchWnd::Redo()
{
    if (state == kBenchIdle)
        undoHandler.Redo();
}

bool CBenchWnd::HandleCustomCommand(KytCustomCommand* command)
{
    // Undoable commands go to this bench's own history; the rest go to the base class. The true
    // result tells Submit not to delete the command.
    if (auto* undoable = dynamic_cast<KytCommand*>(command)) {
        undoHandler.DoCommand(undoable);
        return true;
    }
    return KytActiveRect::HandleCustomCommand(command);
}

// ---------------------------------------------------------------- data exchange

bool CBenchWnd::PasteFrom(int item, KytDataObject* data, std::list<Node*>& newNodes)
{
    std::vector<UInt8> bytes;
    if (!data || !data->GetBytes(item, kKytFormatBuilder, bytes))
        return false;
    // The clipboard may come from any program: the length must cover itself
    // and stay within the item, else the item holds no builder data.
    if (bytes.size() < 4)
        return false;
    // The layout CopySelection writes: a 4-byte length that counts itself, then the text. Ten
    // characters of text give 14; bytes of the item beyond the length are ignored.
    uint32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    if (length < 4 || length > bytes.size())
        return false;
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.data()) + 4, length - 4));
    std::list<Node*> added;
    Paste(in, added);  // what could be read stays pasted
    // The pasted modules exist in the graph but have no picture on this bench until they are
    // attached.
    for (Node* node : added)
        node->AttachToBench(node->type->GetPicture(), this);
    Invalidate(nullptr);
    SelectNodes(added);
    // Appended, so modules the caller has already collected from other items stay in the list.
    newNodes.insert(newNodes.end(), added.begin(), added.end());
    return true;
}

void CBenchWnd::AddModuleAt(const KytPoint& point, _MetaType* type, std::list<Node*>& newNodes)
{
    // A hidden type, or one without a creator that is no inlet or outlet,
    // has no instance line the compiler builds.
    auto* builtIn = dynamic_cast<MetaType*>(type);
    const bool placeable = !builtIn || !builtIn->GetModuleType() || module_type_is_listed(*builtIn->GetModuleType());
    std::string name;
    MakeUniqueName(*type, name);
    // A point of (100, 100) puts the corner at (77, 77). When the type is not placeable the test
    // stops early: neither an id nor a module is made. After success the new module is the last of
    // Nodes.
    if (placeable && AddNode(Node(point - KytPoint(23, 23), type, name, NextIdCounter()))) {
        Node& added = Nodes().back();
        added.AttachToBench(type->GetPicture(), this);
        InvalidateZone(added);
        newNodes.push_back(&added);
        return;
    }
    // Chosen after the failure from the type alone; without a builder frame the refusal goes
    // unreported.
    const char* text = type->IsInlet()    ? "There can be at most one Inlet per sub-patch."
                       : type->IsOutlet() ? "There can be at most one Outlet per sub-patch."
                                          : "Can not map the module.";
    if (builder)
        builder->ReportWarning(std::make_unique<_class_warning>(text));
}

void CBenchWnd::CopySelection(KytDataObject* data)
{
    std::ostringstream out;
    WriteSelection(out, selection);
    const std::string text = out.str();
    const uint32_t length = uint32_t(text.size() + 4);
    std::string item(4, '\0');
    std::memcpy(item.data(), &length, 4);
    item += text;
    data->PutBytes(0, kKytFormatBuilder, item.data(), Size(item.size()));
}

void CBenchWnd::Copy()
{
    KytClipboard& clipboard = KytClipboard::Instance();
    KytDataObject* data = clipboard.BeginWrite();
    try {
        CopySelection(data);
    } catch (...) {
        KytLog(__FILE__, __LINE__, "Builder: the selection could not be copied\n");
    }
    clipboard.EndWrite(data);
}

void CBenchWnd::Cut()
{
    // Copied first, because the event that follows deletes the selection.
    Copy();
    PostEvent(kBenchCut);
}

void CBenchWnd::SubmitPaste() { Submit(new BuilderCmd::Paste(this)); }

void CBenchWnd::SubmitDuplicate() { Submit(new BuilderCmd::Duplicate(this)); }

void CBenchWnd::AlignSelection(unsigned code)
{
    if (state != kBenchIdle || selection.size() < 2)
        return;
    // The starting pair, mode 0 and horizontal, is the answer for "AlLE", which therefore has no
    // case of its own. Another code would get it as well, but ProcessCommand lets none but the six
    // align codes through.
    int mode = 0;
    bool horizontal = true;
    switch (code) {
    case FourCC("AlTE"): horizontal = false; break;
    case FourCC("AlCH"): mode = 1; break;
    case FourCC("AlCV"): mode = 1; horizontal = false; break;
    case FourCC("AlRE"): mode = 2; break;
    case FourCC("AlBE"): mode = 2; horizontal = false; break;
    default: break;
    }
    Submit(new BuilderCmd::Align(this, mode, horizontal));
}

void CBenchWnd::SimplifySelectedWire()
{
    // Wires of four or more segments, the same limit GetCommandStatus uses to enable the command;
    // the two must change together.
    if (state == kBenchIdle && !selectedWires.empty() && selectedWires.front()->path.SegmentCount() > 3)
        Submit(new BuilderCmd::SimplifyWire(this));
}

void CBenchWnd::EditSelectedModule()
{
    if (selection.size() != 1)
        return;
    // A double click at the box centre: the last press's modifiers decide,
    // as for a real one, between the settings and opening a sub-patch.
    const Node& node = *selection.front();
    HandleMouseEvent(node.corner1.x + (node.corner2.x - node.corner1.x) / 2,
                     node.corner1.y + (node.corner2.y - node.corner1.y) / 2, kBenchDoubleClick);
}

namespace {

// 0 to 16 for "Row0" … "Row9", "Ro10" … "Ro16"; -1 for any other code.
int RowOfCommand(unsigned code)
{
    for (int row = 0; row <= 16; ++row) {
        const OSType tens = row < 10 ? FourCC("Row0") : FourCC("Ro10");
        // This relies on the last character being the lowest byte of the code, so adding a digit
        // changes that character: "Row0" plus 7 is "Row7", and row 12 is "Ro10" plus 2, "Ro12".
        if (code == tens + OSType(row % 10))
            return row;
    }
    return -1;
}

bool IsAlignCommand(unsigned code)
{
    for (OSType align : {FourCC("AlLE"), FourCC("AlTE"), FourCC("AlCH"), FourCC("AlCV"), FourCC("AlRE"), FourCC("AlBE")})
        if (code == align)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- commands and keys

bool CBenchWnd::GetCommandStatus(unsigned commandId, std::string& text, bool& usesMark, bool& checked)
{
    // The result says whether the command is enabled. The bench's own commands ask for the idle
    // state, so they are off while a wire, a drag or a band is in progress.
    const bool idle = state == kBenchIdle;
    const size_t selected = selection.size();
    if (IsAlignCommand(commandId))
        return idle && selected >= 2;
    if (RowOfCommand(commandId) >= 0 || commandId == FourCC("RoMe"))
        return idle && selected >= 1;
    switch (commandId) {
    case FourCC("Dupl"):
    case FourCC("copy"):
    case FourCC("cut "):
        return idle && selected >= 1;
    case FourCC("MoSe"):
        text = "Module Settings";
        return idle && selected == 1;
    case FourCC("open"):
        // The bench answers for one selected module; in other cases the base class decides what
        // opening means.
        if (idle && selected == 1) {
            const bool openable = selection.front()->type->IsOpenableSubPatch();
            text = openable ? "Open Sub-Patc&h" : "Open";
            return openable;
        }
        return KytActiveRect::GetCommandStatus(commandId, text, usesMark, checked);
    case FourCC("Loca"):
        if (selected == 0)
            return KytActiveRect::GetCommandStatus(commandId, text, usesMark, checked);
        return idle && selected == 1;
    case FourCC("SiWi"):
        return idle && !selectedWires.empty() && selectedWires.front()->path.SegmentCount() >= 4;
    case FourCC("clea"):
        // Either kind of selection will do, as the delete event takes modules first and wires
        // otherwise.
        return idle && (!selection.empty() || !selectedWires.empty());
    case FourCC("sall"):
        return idle && !Nodes().empty();
    case FourCC("past"):
        return idle && KytClipboard::Instance().HasFormat(kKytFormatBuilder);
    case FourCC("undo"):
        return idle && undoHandler.GetUndoText(text);
    case FourCC("redo"):
        return idle && undoHandler.GetRedoText(text);
    default:
        return KytActiveRect::GetCommandStatus(commandId, text, usesMark, checked);
    }
}

bool CBenchWnd::ProcessCommand(unsigned commandId)
{
    // The codes of the align and row groups are tested before the switch, since they are ranges
    // and lists rather than single cases.
    if (IsAlignCommand(commandId)) {
        AlignSelection(commandId);
        return true;
    }
    if (const int row = RowOfCommand(commandId); row >= 0) {
        Submit(new BuilderCmd::ModulesCommitRow(this, &selection, row));
        return true;
    }
    switch (commandId) {
    case FourCC("Dupl"):
        SubmitDuplicate();
        return true;
    case FourCC("copy"):
        Copy();
        return true;
    case FourCC("cut "):
        Cut();
        return true;
    case FourCC("open"):
        // Posted as an event rather than called directly, so the state machine decides: the states
        // other than idle ignore kBenchOpen, and likewise the delete and cut events.
        PostEvent(kBenchOpen);
        return true;
    case FourCC("MoSe"):
        EditSelectedModule();
        return true;
    case FourCC("SiWi"):
        SimplifySelectedWire();
        return true;
    case FourCC("Loca"):
        if (selection.empty())
            return KytActiveRect::ProcessCommand(commandId);
        // With several modules selected nothing is submitted, yet the command counts as handled
        // and does not go on to the base class.
        if (state == kBenchIdle && selection.size() == 1) {
            const _MetaType* type = selection.front()->type;
            Submit(new PlxRevealTypeName(type->IsUserType() ? type->GetShortName() : type->GetName()));
        }
        return true;
    case FourCC("past"):
        SubmitPaste();
        return true;
    case FourCC("clea"):
        PostEvent(kBenchDelete);
        return true;
    case FourCC("sall"):
        SelectAll();
        return true;
    case FourCC("undo"):
        Undo();
        return true;
    case FourCC("redo"):
        Redo();
        return true;
    default:
        return KytActiveRect::ProcessCommand(commandId);
    }
}

bool CBenchWnd::HandleKeyDown(int key, int modifiers)
{
    // The keys go through the same events as the menu. They return true even when the state
    // ignores them: the arrows act in the idle state, and kBenchCancel acts while wiring.
    switch (key) {
    case 0x250000:
        PostEvent(kBenchLeft);
        return true;
    case 0x260000:
        PostEvent(kBenchUp);
        return true;
    case 0x270000:
        PostEvent(kBenchRight);
        return true;
    case 0x280000:
        PostEvent(kBenchDown);
        return true;
    case 0x3D0000:
        PostEvent(kBenchCancel);
        return true;
    case 0x3E0000:
    case 0x3F0000:
        PostEvent(kBenchDelete);
        return true;
    default:
        return KytActiveRect::HandleKeyDown(key, modifiers);
    }
}

// ---------------------------------------------------------------- context menu, help tags, drags

bool CBenchWnd::HasContextMenu(const KytPoint&) { return state != kBenchWiring; }

bool CBenchWnd::GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands)
{
    if (state != kBenchIdle)
        return false;
    NodeHit hit(point);
    Node* m = HitModule(point, hit);
    // The menu acts on the selection, so that is settled first. A click beside the modules clears
    // it, though a selected wire stays. A click on a module takes over a selection of none or one;
    // a larger group is kept.
    if (!m) {
        DeselectAll();
    } else if (selection.size() <= 1) {
        ShowModuleHelp(*m);
        DeselectAll();
        SelectNode(m);
    }
    commands.insert(commands.end(), {FourCC("MoSe"), FourCC("open"), FourCC("Loca"), 0, FourCC("undo"),
                                     FourCC("redo"), FourCC("cut "), FourCC("copy"), FourCC("past"),
                                     FourCC("clea"), FourCC("sall")});
    return true;
}

bool CBenchWnd::GetHelpTag(const KytPoint& point, char* buffer, int capacity, KytRectangle* rect)
{
    NodeHit hit(point);
    Node* m = HitModule(point, hit);
    if (!m || !buffer || capacity < 1)
        return false;
    std::string text;
    GZoneRect area = BodyRect(*m);
    if (hit.onInput) {
        text = m->type->GetInputHelp(hit.slot);
        // The area shrinks to the one input or output, so that its text is not claimed for the
        // whole module.
        area = GZoneRect(m->GetInput(hit.slot).corner1, m->GetInput(hit.slot).corner2);
    } else if (hit.onOutput) {
        text = m->type->GetOutputHelp(hit.slot);
        area = GZoneRect(m->GetOutput(hit.slot).corner1, m->GetOutput(hit.slot).corner2);
    } else {
        text = m->type->GetLongName();
    }
    // Cut to leave room for the closing NUL: with a capacity of 8, "Oscillator" becomes "Oscilla".
    // An empty text still ends the buffer properly, but the result is false.
    const size_t length = std::min(text.size(), size_t(capacity - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    if (rect)
        rect->Set(area.corner1.x, area.corner1.y, area.corner2.x, area.corner2.y);
    return length > 0;
}

int CBenchWnd::OnDragEnter(const KytPoint&, KytDataObject* data)
{
    const int items = data ? data->GetItemCount() : 0;
    if (items <= 0)
        return 1;
    // 2 accepts and 1 refuses, which is what OnDragWithin and OnDragReceive test for. One
    // unacceptable item refuses the whole drag.
    int answer = 1;
    for (int item = 0; item < items; ++item) {
        std::string text;
        if (!data->GetString(item, kBuilderDropFormat, text))
            return 1;
        PlxXmlParser parser;
        std::istringstream in(text);
        parser.Parse(in);
        // An item needs at least one patch or module and must hold no folders, presets or MIDI
        // links; the loop below also refuses a patch that is not a sub-patch.
        bool acceptable = parser.folders.empty() && parser.presets.empty() && parser.midiLinks.empty() &&
                          (!parser.patches.empty() || !parser.modules.empty());
        for (const XmlPatch* patch : parser.patches)
            acceptable = acceptable && patch->isSubPatch;
        // The parser's lists hold plain pointers, so the parsed objects are freed here, before
        // either way out of this turn of the loop.
        parser.DeleteChildren();
        answer = acceptable ? 2 : 1;
        if (answer == 1)
            return 1;
    }
    return answer;
}

bool CBenchWnd::OnDragWithin(const KytPoint& point, KytDataObject* data) { return OnDragEnter(point, data) == 2; }

bool CBenchWnd::OnDragReceive(const KytPoint& point, KytDataObject* data)
{
    // Asked again at the drop itself, so the command is submitted for data that has passed the
    // test at this moment.
    if (OnDragEnter(point, data) != 2)
        return false;
    Submit(new BuilderCmd::Drop(this, point, data));
    SetFocus();
    return true;
}

// ---------------------------------------------------------------- drawing, cursor, size

bool CBenchWnd::Draw(const KytRectangle& update)
{
    KytActiveRect::Draw(update);
    const KytPoint origin = GetScrollOrigin();
    const KytSize view = GetClientSize();
    // The part of the update that is in view. Returning below when it is empty comes before the
    // context is made, so there is none to delete.
    const KytRectangle area(std::max(update.left, origin.x), std::max(update.top, origin.y),
                            std::min(update.right, origin.x + view.width), std::min(update.bottom, origin.y + view.height));
    if (area.left >= area.right || area.top >= area.bottom)
        return true;
    KytDrawContext* context = CreateDrawContext(&area);
    BenchPainter painter(context);
    const GZoneRect u(KytPoint(area.left, area.top), KytPoint(area.right, area.bottom));
    // Left out of the pass over the wires and drawn after it, so that its red lies above the black
    // wires it crosses.
    const Wire* selected = selectedWires.empty() ? nullptr : selectedWires.front();
    if (rubberWire) {
        painter.SelectPen(painter.GetWirePen());
        rubberWire->Draw(painter, &u);
        painter.RestorePen();
    }
    painter.SelectPen(painter.GetWirePen());
    for (const Wire& wire : Wires())
        if (&wire != selected)
            wire.path.Draw(painter, &u);
    painter.RestorePen();
    if (selected) {
        painter.SelectPen(painter.GetSelectedWirePen());
        selected->path.Draw(painter, &u);
        painter.RestorePen();
    }
    const bool target = IsTarget();
    // Modules come after the wires and cover them, first to last; HitModule searches the other way
    // round to match.
    for (const Node& node : Nodes()) {
        node.Draw(painter);
        const GZoneRect body = BodyRect(node);
        if (node.polyState == kPolyError && errorBitmap && errorBitmap->GetImage()) {
            const KytSize mark = errorBitmap->GetImageSize();
            // The mark sits 5 units in from the body's left side with its lower edge 2 above the
            // box's: for a body from x 105, a bottom of 140 and a mark 12 high, at (110, 126).
            const KytPoint at(body.corner1.x + 5, node.corner2.y - 2 - mark.height);
            DrawBitmapIfVisible(painter, u, GZoneRect(at, at + KytPoint(mark.width, mark.height)), errorBitmap.get());
        }
        if (target && node.selected)
            DrawHandlesIfVisible(painter, u, body);
    }
    // The points are compared as a whole, so a band that is still flat in one direction is drawn
    // as a line.
    if (!(band.corner1 == band.corner2))
        painter.DrawFrame(band.corner1, band.corner2);
    DeleteDrawContext(context);
    return true;
}

bool CBenchWnd::UpdateCursor(const KytPoint&, const KytRectangle&)
{
    // The toolkit asks again at every move, so the cursor area needs no narrowing.
    (state == kBenchWiring ? wiringCursor : normalCursor).Apply();
    return true;
}

bool CBenchWnd::OnResize(bool)
{
    KytPoint origin = GetScrollOrigin();
    const KytSize view = GetClientSize();
    // After the view has grown, the origin is pulled back until origin plus view reaches at most
    // one unit past the bench. The corrected x is kept in origin, so the vertical correction does
    // not undo it.
    if (origin.x > kBenchWidth + 1 - view.width) {
        origin.x = kBenchWidth + 1 - view.width;
        ScrollTo(origin);
    }
    if (origin.y > kBenchHeight + 1 - view.height) {
        origin.y = kBenchHeight + 1 - view.height;
        ScrollTo(origin);
    }
    if (GetHorizontalBar())
        GetHorizontalBar()->SetViewSize(view.width);
    if (GetVerticalBar())
        GetVerticalBar()->SetViewSize(view.height);
    return true;
}

// ---------------------------------------------------------------- view state

void CBenchWnd::SaveViewState(BenchViewState& viewState)
{
    viewState.origin = GetScrollOrigin();
    undoHandler.SaveHistory(viewState.history);
}

bool CBenchWnd::RestoreViewState(BenchViewState& viewState)
{
    // The saved commands point to the bench they were made on. They are bound to this one before
    // the history is handed over, so that an undo or redo acts on the bench now showing the patch.
    for (auto* stack : {&viewState.history.undo, &viewState.history.redo})
        for (KytCommand* command : *stack)
            if (auto* builderCommand = dynamic_cast<BuilderCmd::Command*>(command))
                builderCommand->SetBench(this);
    undoHandler.RestoreHistory(viewState.history);
    // Reached with the history already restored: false means just that a saved scroll position has
    // no bar to apply it to.
    if ((viewState.origin.x && !GetHorizontalBar()) || (viewState.origin.y && !GetVerticalBar()))
        return false;
    ScrollTo(viewState.origin);
    return true;
}

// Judged by the patch's own type: one input or one output is enough to make it a sub-patch.
bool CBenchWnd::IsSubPatch() const { return OwnType().GetInputCount() != 0 || OwnType().GetOutputCount() != 0; }
