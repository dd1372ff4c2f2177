// Buttons, LEDs and meters.
#include "toolkit/kyt_bmp_button.h"

#include "toolkit/kyt_control_keys.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"

#include <cstdint>

// ---- KytBmpButton

KytBmpButton::KytBmpButton()
{
    SetNoFocus(false);
    value = 0;
}

bool KytBmpButton::Create(KytActiveRect* newParent, const KytPoint* pos, int kind, KytSprite* newSprite, int base,
                          int newId, const char* newName)
{
    // The kind is stored as the control's maximum, and the code below reads it from there: it
    // picks the row of frame offsets and decides how Press and Release behave.
    const bool ok = KytControl::Create(newParent, pos, &kKytSizeFromSprite, newId, newName, newSprite, kind);
    baseFrame = base;
    if (sprite && sprite != kToolbarBackground && sprite != kDocumentWindowBackground)
        sprite->SetFrame(baseFrame);
    return ok;
}

void KytBmpButton::UpdateFrame()
{
    if (!sprite || sprite == kToolbarBackground || sprite == kDocumentWindowBackground)
        return;
    static const int offsets[4][4] = {
        {0, -1, -1, 1},  // kinds 0 and 1; -1 leaves the frame as it is
        {0, -1, -1, 1},
        {0, 1, 0, 1},
        {0, 1, 1, 2},
    };
    // Keeps both indexes inside the 4 by 4 table. Example: kind 3 with state value 3 and baseFrame
    // 12 shows frame 12 + 2 = 14.
    if (maximum < 0 || maximum > 3 || state < 0 || state > 3)
        return;
    const int offset = offsets[maximum][state];
    if (offset >= 0)
        sprite->SetFrame(baseFrame + offset);
}

// Completes a change of state and tells the parent. The state and frame are updated first, so a
// parent that looks at the button while being notified finds it already changed.
void KytBmpButton::Commit(int newState)
{
    const int previous = state;
    state = newState;
    UpdateFrame();
    Invalidate(nullptr);
    const bool on = newState == kOn;
    KytNotification n{this, kKytNotifyButton, on ? 1 : 0, 0};
    NotifyParent(&n);
    // Kinds 2 and 3 arrive here from a held state, so the old value is derived from it: kHeldOn
    // was on before the press, kHeldOff was off.
    if (maximum == 2 || maximum == 3)
        NotifyValueChanged(previous == kHeldOn ? kOn : kOff, false);
}

// Sets the button from code without notifying the parent. It also replaces a held state, after
// which the pending Release of kind 2 or 3 finds nothing to finish and returns false.
void KytBmpButton::SetValue(int v)
{
    const int wanted = v != 0 ? kOn : kOff;
    if (state == wanted)
        return;
    state = wanted;
    UpdateFrame();
    Invalidate(nullptr);
}

bool KytBmpButton::Press(bool notify)
{
    // Kinds 2 and 3 only enter a held state here; the value changes in Release. A second press
    // while held, such as a repeating key, is refused.
    if (maximum == 2 || maximum == 3) {
        if (state != kOff && state != kOn)
            return false;
        state = state == kOff ? kHeldOff : kHeldOn;
        UpdateFrame();
        Invalidate(nullptr);
        return true;
    }
    // Kinds 0 and 1 go on at once. Pressing one that is already on is accepted but sends no second
    // notification.
    if (maximum == 0 || maximum == 1) {
        if (state != kOn) {
            state = kOn;
            UpdateFrame();
            Invalidate(nullptr);
            if (notify) {
                KytNotification n{this, kKytNotifyButton, 1, 0};
                NotifyParent(&n);
            }
        }
        return true;
    }
    return false;
}

bool KytBmpButton::Release(bool inside)
{
    // Kind 1 springs back to off wherever the mouse is released. Kind 0 falls through to the false
    // below and stays on until SetValue or Detach turns it off.
    if (maximum == 1) {
        if (state != kOff)
            Commit(kOff);
        return true;
    }
    if (maximum != 2 && maximum != 3)
        return false;
    if (state != kHeldOff && state != kHeldOn)
        return false;
    if (inside) {
        // A completed click toggles: off, kHeldOff, on, and next time on, kHeldOn, off.
        Commit(state == kHeldOff ? kOn : kOff);
    } else {  // the press is cancelled
        state = state == kHeldOff ? kOff : kOn;
        UpdateFrame();
        Invalidate(nullptr);
    }
    return true;
}

bool KytBmpButton::OnLeftMouseDown(const KytPoint&, int)
{
    SetFocus();
    NotifyEditBegin();
    // Capturing makes the button receive the release even outside its bounds, which lets Release
    // cancel the press and pairs NotifyEditBegin with NotifyEditEnd.
    CaptureMouse();
    Press(true);
    return true;
}

bool KytBmpButton::OnLeftMouseUp(const KytPoint& p, int)
{
    // Without the capture no press is in progress here, so there is no edit to end.
    if (!window || window->GetCapturingView() != this)
        return true;
    ReleaseMouse();
    // The point is relative to the button, and the far edges are outside: at width 20, x from 0 to
    // 19 counts.
    Release(p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height);
    NotifyEditEnd();
    return true;
}

bool KytBmpButton::HandleKeyDown(int key, int mods)
{
    if (key == kKytKeySpace && Press(false))
        return true;
    return KytControl::HandleKeyDown(key, mods);
}

bool KytBmpButton::HandleKeyUp(int key, int mods)
{
    // A key has no position, so its release always counts as inside.
    if (key == kKytKeySpace && Release(true))
        return true;
    return KytControl::HandleKeyUp(key, mods);
}

void KytBmpButton::Detach()
{
    KytControl::Detach();
    state = kOff;
    value = 0;
}

// ---- KytLed

bool KytLed::Create(KytActiveRect* newParent, const KytPoint* pos, KytSprite* newSprite, int newId,
                    const char* newName, const std::vector<KytLedThreshold>* thresholds)
{
    const int frames = newSprite ? newSprite->GetFrameCount() : 0;
    int newMaximum = frames - 1;
    table.clear();
    if (thresholds && newSprite) {
        table = *thresholds;
        // The closing entry leads the last span up to the last frame at 127, so the caller's
        // thresholds should ascend and stay below 127.
        table.push_back({127, frames - 1});
        newMaximum = 127;
    }
    return KytControl::Create(newParent, pos, &kKytSizeFromSprite, newId, newName, newSprite, newMaximum);
}

bool KytLed::OnLeftMouseDown(const KytPoint&, int)
{
    // A click only reports whether the LED is lit; it does not change the value.
    KytNotification n{this, kKytNotifyLed, value != 0 ? 1 : 0, 0};
    NotifyParent(&n);
    return true;
}

void KytLed::SetValue(int v)
{
    // The base class must take the value first, since UpdateFrame reads it.
    KytControl::SetValue(v);
    UpdateFrame();
    Invalidate(nullptr);
}

void KytLed::UpdateFrame()
{
    if (!sprite || sprite == kToolbarBackground || sprite == kDocumentWindowBackground)
        return;
    // Without thresholds the value is itself the frame number, matching the maximum of frames - 1
    // set in Create.
    if (table.empty()) {
        sprite->SetFrame(value);
        return;
    }
    const int last = sprite->GetFrameCount() - 1;
    KytLedThreshold below{0, 0};
    for (const KytLedThreshold& t : table) {
        // Interpolates between neighbouring entries, rounding down. With {64, 2} and 8 frames the
        // table is {64, 2}, {127, 7}: value 32 gives 2 * 32 / 64 = 1, value 100 gives 2 + 5 * 36 /
        // 63 = 4, and 127 passes every entry and shows frame 7.
        if (t.threshold > value) {
            // t.threshold > value >= below.threshold: the span is never empty
            const int frame = below.frame + (t.frame - below.frame) * (value - below.threshold) /
                                                (t.threshold - below.threshold);
            sprite->SetFrame(frame < 0 ? last : frame);
            return;
        }
        below = t;
    }
    sprite->SetFrame(last);
}

void KytLed::Detach()
{
    KytControl::Detach();
    table.clear();
}

// ---- KytVuMeter

bool KytVuMeter::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* background,
                        KytSprite* levelSprite, int newId, int levelX, int levelY, const char* newName)
{
    levelOffset = KytPoint(levelX, levelY);
    if (levelSprite)
        level.CopyFrom(*levelSprite);
    else
        level.Clear();
    if (background)
        return KytControl::Create(newParent, pos, &kKytSizeFromSprite, newId, newName, background, newMaximum);
    // With no background the control is exactly one level cell in size, so the caller's offset is
    // dropped.
    levelOffset = KytPoint(0, 0);
    const KytSize cell = level.GetCellSize();
    return KytControl::Create(newParent, pos, &cell, newId, newName, nullptr, newMaximum);
}

void KytVuMeter::Detach()
{
    KytControl::Detach();
    level.Clear();
}

bool KytVuMeter::Draw(const KytRectangle& update)
{
    if (!surface)
        return true;
    if (sprite && sprite != kToolbarBackground && sprite != kDocumentWindowBackground)
        sprite->Draw(surface, update, nullptr);
    // Drawn after the background so that it lies on top.
    level.Draw(surface, update, &levelOffset);
    return true;
}

bool KytVuMeter::UpdateFrame()
{
    // Widened to 64 bits so that neither the + 1 nor the product overflows. With maximum 127 and
    // 16 frames, value 100 gives 1600 / 128 = 12 and value 127 gives 15, the last frame.
    const int64_t span = int64_t(maximum) + 1;
    const int frame = span > 0 ? int(int64_t(value) * level.GetFrameCount() / span) : 0;
    if (frame == level.GetCurrentFrame())
        return false;
    level.SetFrame(frame);
    return true;
}

void KytVuMeter::SetValue(int v)
{
    KytControl::SetValue(v);
    // Many values share a frame, so a redraw is requested only when the frame changes, and only
    // for the level's area.
    if (UpdateFrame()) {
        const KytRectangle r = LevelRectangle();
        Invalidate(&r);
    }
}
