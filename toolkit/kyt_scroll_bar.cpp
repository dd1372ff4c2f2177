// Scroll bars over the system scroll-bar control.
#include "toolkit/kyt_scroll_bar.h"

#include <algorithm>

// Wraps the system scroll bar and turns clicks and thumb moves into notifications for an owner,
// which may be null. User input arrives in the static action procedure, which finds its bar
// through the reference stored at creation, moves the control, updates the stored value and then
// notifies; setting the value from the program also moves the control and notifies. The stored
// value has to follow the control, because a thumb move is measured as the difference between the
// two.
bool KytScrollBar::Create(KytActiveRect* newParent, const KytPoint* pos, int length, bool vertical, int newId,
                          const char* newName, int newMaximum, int newPage)
{
    SInt32 w = 0;
    if (GetThemeMetric(kThemeMetricScrollBarWidth, &w) != noErr)
        w = 25;
    const KytSize sz = vertical ? KytSize(w, length) : KytSize(length, w);
    // The view's answer only tells whether the theme metric was read (it was not: w is 25);
    // the bar fails when its view could not be made.
    KytControl::Create(newParent, pos, &sz, newId, newName, nullptr, newMaximum);
    if (!nativeView)
        return false;
    owner = newParent;
    // The order is top, left, bottom, right: a vertical bar of length 200 and width 15 gives {0,
    // 0, 200, 15}.
    const Rect bounds{0, 0, SInt16(vertical ? length : w), SInt16(vertical ? w : length)};
    ControlRef control = nullptr;
    if (CreateScrollBarControl(nullptr, &bounds, 0, 0, newMaximum, newMaximum, true, Action, &control) == noErr) {
        alternateView = control;
        AttachNativeControl();
        SetControlReference(control, reinterpret_cast<SRefCon>(this));
    }
    maximum = newMaximum;
    page = newPage;
    value = 0;  // the system control starts at 0; a stored -1 made the first scroll one pixel short
    return true;
}

void KytScrollBar::Detach()
{
    page = 0;
    KytControl::Detach();
}

void KytScrollBar::SetViewSize(int newPage)
{
    page = newPage;
    if (alternateView) {
        SetControlViewSize(alternateView, newPage);
        Draw1Control(alternateView);
    }
}

void KytScrollBar::SetValue(int v)
{
    const int old = value;
    KytControl::SetValue(v);
    if (v != old && alternateView) {
        SetControl32BitValue(alternateView, v);
        Draw1Control(alternateView);
        KytNotification n{this, kKytNotifyScrollThumb, old, v};
        if (owner)
            owner->HandleNotification(&n);
    }
}

void KytScrollBar::Action(ControlRef control, ControlPartCode part)
{
    auto* bar = reinterpret_cast<KytScrollBar*>(GetControlReference(control));
    if (!bar)
        return;
    const int v = GetControl32BitValue(control);
    const int lo = GetControl32BitMinimum(control), hi = GetControl32BitMaximum(control);
    int change = 0, code = 0, old = v;
    switch (part) {
    case kControlUpButtonPart:
        if (v > lo)
            change = -std::min(5, v - lo);
        code = kKytNotifyScrollLineUp;
        break;
    case kControlDownButtonPart:
        if (v < hi)
            change = std::min(5, hi - v);
        code = kKytNotifyScrollLineDown;
        break;
    case kControlPageUpPart:
        if (v > lo)
            change = -std::min(bar->page, v - lo);
        code = kKytNotifyScrollPageUp;
        break;
    case kControlPageDownPart:
        if (v < hi)
            change = std::min(bar->page, hi - v);
        code = kKytNotifyScrollPageDown;
        break;
    case kControlIndicatorPart:
        // For the thumb the control already holds the new position, so the old one comes from the
        // bar. Stored 10 and control 25 give a change of 15.
        old = bar->value;
        change = v - bar->value;
        code = kKytNotifyScrollThumb;
        break;
    default:
        return;
    }
    // A click at the end of the range, or a thumb that hasn't moved, sends nothing.
    if (change == 0)
        return;
    SetControl32BitValue(control, old + change);
    bar->value = old + change;
    KytNotification n{bar, code, old, old + change};
    // The owner is told last, so a handler that asks the bar or the control for its value gets the
    // new one.
    if (bar->owner)
        bar->owner->HandleNotification(&n);
}
