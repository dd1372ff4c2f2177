// Sliders, selectors and jog controls.
#include "toolkit/kyt_bmp_slider.h"

#include "toolkit/kyt_control_keys.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The window is tested first, so a control outside a window answers false and its drag handlers do
// nothing.
bool HoldsCapture(const KytActiveRect* view) { return view->GetWindow() && view->GetWindow()->GetCapturingView() == view; }

// These controls report the settled value first, then the change.
void Report(KytControl* control, int old, int now, bool continuation)
{
    // The parent gets the new value in the notification, while NotifyValueChanged gets the old
    // one. The control already holds the new value by then, so both must come after the base
    // SetValue.
    KytNotification n{control, kKytNotifyValueSettled, now, 0};
    control->NotifyParent(&n);
    control->NotifyValueChanged(old, continuation);
}

// Releases the capture this control holds, ending the edit.
void EndDrag(KytControl* control)
{
    // An edit is open only while the capture is held. An Option press takes no capture and begins
    // no edit, so the mouse up after it must not report an edit end.
    if (!HoldsCapture(control))
        return;
    control->ReleaseMouse();
    control->NotifyEditEnd();
}

// (maximum + 1) × distance div span, in 64 bits.
int Scale(int maximum, int distance, int span) { return int((int64_t(maximum) + 1) * distance / span); }

}  // namespace

// ---- KytBmpSlider

KytBmpSlider::KytBmpSlider() { SetNoFocus(false); }

bool KytBmpSlider::Create(KytActiveRect* newParent, const KytPoint* pos, int length, KytSprite* handleSprite,
                          KytSpriteStretch* trackSprite, KytSprite* bottomSprite, int newMaximum, int newId,
                          const char* newName)
{
    // The track is optional and hasTrack remembers whether there is one. The handle gives the cell
    // size and the bottom sprite is drawn near the end, so both are required.
    if (!handleSprite || !bottomSprite)
        return false;
    const KytSize cell = handleSprite->GetCellSize();
    if (length - cell.height <= 0)
        return false;  // the handle could not move: no value would have a position
    const KytSize viewSize(cell.width, length);
    if (!KytControl::Create(newParent, pos, &viewSize, newId, newName, handleSprite, newMaximum))
        return false;
    if (!bottom.CopyFrom(*bottomSprite) || (trackSprite && !track.CopyFrom(*trackSprite)) ||
        !handle.CopyFrom(*handleSprite))
        return false;
    hasTrack = trackSprite != nullptr;
    // A length of 120 with a handle 20 high gives a travel of 100, so handleOffset runs from 0 to
    // 99. The track starts half a handle down, where the centre of the handle is at its highest
    // position.
    travel = length - cell.height;
    trackPosition = KytPoint(cell.width / 2 - 2, cell.height / 2);
    return true;
}

KytRectangle KytBmpSlider::HandleRectangle() const
{
    // handleOffset counts upwards from the bottom while y grows downwards. With a height of 120, a
    // handle of 20 and an offset of 30 the rectangle spans y 70 to 90.
    const int h = size.height, hh = handle.GetCellSize().height;
    return KytRectangle(0, h - hh - handleOffset, handle.GetCellSize().width, h - handleOffset);
}

// The top of the track is the maximum. With maximum 127 and travel 100, a point 50 below the top
// gives 127 - 128 * 50 / 100 = 63. The result is not clamped here: a point 100 below gives -1.
int KytBmpSlider::ValueAtY(int y) const { return maximum - Scale(maximum, y - trackPosition.y, travel); }

void KytBmpSlider::ChangeValue(int v, bool notify, bool moveHandle, bool continuation)
{
    // The stored value is compared with the old one, not with v, so a request that leaves the
    // value as it was neither redraws nor notifies.
    const int old = value;
    KytControl::SetValue(v);
    if (value == old)
        return;
    // A drag passes moveHandle false because it has already placed the handle, and computing the
    // offset from the value would make it jump. The travel test keeps the upper clamp bound,
    // travel - 1, from being negative.
    if (moveHandle && travel > 0) {
        // With travel 100 and maximum 127 the value 64 puts the handle at 6400 / 128 = 50. The
        // product is taken in 64 bits so that a large maximum cannot overflow it.
        handleOffset = std::clamp(int(int64_t(travel) * value / (int64_t(maximum) + 1)), 0, travel - 1);
        Invalidate(nullptr);
    }
    if (notify)
        Report(this, old, value, continuation);
}

void KytBmpSlider::SetValue(int v) { ChangeValue(v, false, true, false); }

void KytBmpSlider::OnTimer()
{
    // A glide passes through the values between the old one and the target, and each step is
    // reported as a continuation.
    if (value != target)
        ChangeValue(value < target ? value + 1 : value - 1, true, true, true);
    // Tested again after the step, so the timer stops on the tick that reaches the target and not
    // one tick later.
    if (value == target)
        StopTimer();
}

bool KytBmpSlider::HandleKeyDown(int key, int mods)
{
    dragStart = false;
    const int step = KytKeyStep(key, 5);
    // Read before it is set: the first key after a mouse press reports a new change and the
    // following keys report continuations. The mouse press handlers clear the flag again.
    const bool repeat = keyRepeat;
    keyRepeat = true;
    if (step == 0)
        return KytControl::HandleKeyDown(key, mods);
    ChangeValue(value + step, true, true, repeat);
    return true;
}

void KytBmpSlider::OnBecomeTarget()
{
    // Frame 1 is the look of the handle while the control is the target. OnResignTarget returns to
    // frame 0.
    handle.SetFrame(1);
    Invalidate(nullptr);
}

void KytBmpSlider::OnResignTarget()
{
    handle.SetFrame(0);
    Invalidate(nullptr);
}

bool KytBmpSlider::OnLeftMouseDown(const KytPoint& p, int mods)
{
    keyRepeat = false;
    dragStart = false;
    // A running glide would go on pulling the value towards its target during the drag.
    StopTimer();
    SetFocus();
    // The Option press jumps to the position without a capture or an edit begin, so the drag and
    // mouse up handlers ignore what follows.
    if (KytCommandOption(mods) == kKytModOption) {
        ChangeValue(ValueAtY(p.y), true, true, false);
        dragAnchor = p.y;
        SetFocus();
        return true;
    }
    // A press beside the handle takes the focus but starts no drag. The edit begun here is ended
    // by EndDrag on mouse up.
    if (HandleRectangle().Contains(p)) {
        dragAnchor = p.y;
        dragStart = true;
        NotifyEditBegin();
        CaptureMouse();
    }
    return true;
}

bool KytBmpSlider::OnMouseDrag(const KytPoint& p, int)
{
    if (!HoldsCapture(this))
        return true;
    const int dy = p.y - dragAnchor;
    if (dy == 0)
        return true;
    // The handle follows the mouse pixel by pixel and the value follows the handle.
    handleOffset = std::clamp(handleOffset - dy, 0, travel - 1);
    Invalidate(nullptr);
    // Several pixels can share a value: with maximum 3 and travel 100, offsets 0 to 24 all give 0
    // and 25 gives 1. ChangeValue reports nothing until the value differs, though the handle is
    // redrawn on every move.
    ChangeValue(Scale(maximum, handleOffset, travel), true, false, !dragStart);
    dragAnchor = p.y;
    dragStart = false;
    return true;
}

bool KytBmpSlider::OnLeftMouseUp(const KytPoint&, int)
{
    EndDrag(this);
    return true;
}

bool KytBmpSlider::OnRightMouseDown(const KytPoint& p, int)
{
    keyRepeat = false;
    dragStart = false;
    StopTimer();
    // Sets a target instead of the value, and OnTimer walks there one step at a time.
    SetTargetValue(ValueAtY(p.y), true);
    dragAnchor = p.y;
    SetFocus();
    return true;
}

bool KytBmpSlider::Draw(const KytRectangle& update)
{
    if (!surface)
        return true;
    if (hasTrack)
        track.Draw(surface, update, trackPosition, travel);
    const int hh = handle.GetCellSize().height;
    const KytPoint top(0, size.height - handleOffset - hh);
    handle.Draw(surface, update, &top);
    // Near the bottom the end of the track shows through the handle.
    const int k = hh / 2 - handleOffset + 1;
    // With a handle 20 high and an offset of 4, k is 10 - 4 + 1 = 7, and a sprite of 12 frames
    // shows frame 5. k is largest at offset 0, hh / 2 + 1, so the sprite needs at least that many
    // frames.
    if (k > 0) {
        const int frames = bottom.GetFrameCount();
        bottom.SetFrame(frames - k);
        // The frame count also serves as a distance in pixels: the sprite starts that far above
        // the lower edge of the handle.
        const KytPoint at(trackPosition.x, top.y + hh - frames);
        bottom.Draw(surface, update, &at);
    }
    return true;
}

void KytBmpSlider::Detach()
{
    StopTimer();
    trackPosition = KytPoint(0, 0);
    // With no travel, ChangeValue no longer computes a handle position.
    travel = 0;
    bottom.Clear();
    track.Clear();
    handle.Clear();
    KytControl::Detach();
    handleOffset = 0;
    dragAnchor = 0;
}

// ---- KytAxisStepControl

KytAxisStepControl::KytAxisStepControl(int divisor) : dragDivisor(divisor) { SetNoFocus(false); }

bool KytAxisStepControl::HasAxis(const KytSprite* s) const
{
    // PositionValue divides by the size less 4, so a cell of 4 pixels would divide by zero and a
    // smaller one would turn the direction round. The answer depends on vertical, which must be
    // set before the call.
    return s && (vertical ? s->GetCellSize().height : s->GetCellSize().width) > 4;
}

void KytAxisStepControl::ChangeValue(int v, bool notify, bool continuation)
{
    const int old = value;
    KytControl::SetValue(v);
    if (value == old)
        return;
    // The frame is brought up to date before the report, so a parent that reacts to it finds the
    // picture matching the value.
    UpdateFrame();
    Invalidate(nullptr);
    if (notify)
        Report(this, old, value, continuation);
}

void KytAxisStepControl::SetValue(int v) { ChangeValue(v, false, false); }

void KytAxisStepControl::OnTimer()
{
    if (value != target)
        ChangeValue(value < target ? value + 1 : value - 1, true, true);
    if (value == target)
        StopTimer();
}

bool KytAxisStepControl::HandleKeyDown(int key, int mods)
{
    dragStart = false;
    // The sign turns the direction of the keys for a reversed selector and for the jog control. A
    // step of 0 stays 0, so the test for other keys still works.
    const int step = KytKeyStep(key, 5) * KeySign();
    const bool repeat = keyRepeat;
    keyRepeat = true;
    if (step == 0)
        return KytControl::HandleKeyDown(key, mods);
    ChangeValue(value + step, true, repeat);
    return true;
}

bool KytAxisStepControl::OnLeftMouseDown(const KytPoint& p, int mods)
{
    keyRepeat = false;
    dragStart = false;
    StopTimer();
    SetFocus();
    if (KytCommandOption(mods) == kKytModOption) {
        ChangeValue(PositionValue(p), true, false);
        return true;
    }
    // Unlike the slider, a drag can start anywhere on the control.
    dragAnchor = Along(p);
    dragStart = true;
    NotifyEditBegin();
    CaptureMouse();
    return true;
}

bool KytAxisStepControl::OnMouseDrag(const KytPoint& p, int)
{
    if (!HoldsCapture(this))
        return true;
    const int d = Along(p) - dragAnchor;
    // The move must exceed the divisor: with 15, a move of 15 pixels does nothing and 16 gives one
    // step. Until then the anchor stays, so slow moves add up.
    if (std::abs(d) <= dragDivisor)
        return true;
    ChangeValue(value + DragSign() * (d / dragDivisor), true, !dragStart);
    // The remainder of the division is dropped: a move of 20 pixels at 15 a step counts one step,
    // and the other 5 are not carried over.
    dragAnchor = Along(p);
    dragStart = false;
    return true;
}

bool KytAxisStepControl::OnLeftMouseUp(const KytPoint&, int)
{
    EndDrag(this);
    return true;
}

bool KytAxisStepControl::OnRightMouseDown(const KytPoint& p, int)
{
    keyRepeat = false;
    dragStart = false;
    SetTargetValue(PositionValue(p), true);
    SetFocus();
    return true;
}

void KytAxisStepControl::Detach()
{
    KytControl::Detach();
    dragAnchor = 0;
}

// ---- KytSelector

KytSelector::KytSelector() : KytAxisStepControl(15) { vertical = true; }

bool KytSelector::Create(KytActiveRect* newParent, const KytPoint* pos, KytSprite* newSprite, int newId,
                         bool isVertical, const char* newName, bool cursorShown, bool isReversed)
{
    // Must come before HasAxis, which measures the sprite along this axis.
    vertical = isVertical;
    showCursor = cursorShown;
    reversed = isReversed;
    if (!HasAxis(newSprite))
        return false;
    cursor.SetKind(vertical ? 7 : 8);
    // One value per frame: a sprite of 3 frames gives the values 0 to 2.
    return KytControl::Create(newParent, pos, &kKytSizeFromSprite, newId, newName, newSprite,
                              newSprite->GetFrameCount() - 1);
}

void KytSelector::UpdateFrame()
{
    if (sprite && sprite != kToolbarBackground && sprite != kDocumentWindowBackground)
        sprite->SetFrame(value);
}

int KytSelector::PositionValue(const KytPoint& p) const
{
    const int span = (vertical ? size.height : size.width) - 4;
    const int d = Scale(maximum, Along(p) - dragAnchor, span);
    // The same condition as in DragSign, so a jump and a drag run in the same direction. For an
    // upright selector that is not reversed, 64 high with maximum 3, a distance of 30 gives 4 * 30
    // / 60 = 2 and the value 1.
    return vertical == reversed ? maximum + d : maximum - d;
}

bool KytSelector::UpdateCursor(const KytPoint&, const KytRectangle&)
{
    if (showCursor)
        cursor.Apply();
    // Answers true even when no cursor is applied.
    return true;
}

// ---- KytScroll

KytScroll::KytScroll() : KytAxisStepControl(5) {}

bool KytScroll::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* newSprite, int newId,
                       const char* newName, bool isVertical)
{
    vertical = isVertical;
    if (!HasAxis(newSprite))
        return false;
    return KytControl::Create(newParent, pos, &kKytSizeFromSprite, newId, newName, newSprite, newMaximum);
}

void KytScroll::UpdateFrame()
{
    // Odd and even values alternate between two frames, so a single step changes the picture
    // whatever the maximum is. A step of 2 leaves it the same.
    if (sprite && sprite != kToolbarBackground && sprite != kDocumentWindowBackground)
        sprite->SetFrame(value % 2);
}

int KytScroll::PositionValue(const KytPoint& p) const
{
    if (vertical)
        return maximum - Scale(maximum, p.y - dragAnchor, size.height - 4);
    return maximum + Scale(maximum, p.x - dragAnchor, size.width - 4);
}
