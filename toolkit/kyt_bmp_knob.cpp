// Sprite knobs and the pitch knob.
#include "toolkit/kyt_bmp_knob.h"

#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_control_keys.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns drags, clicks, keys and timer ticks into value changes for sprite-drawn knobs and for a
// text read-out that packs several fields into one value. Value changes in the sprite knobs go
// through ChangeValue, which picks the frame, redraws and tells the parent; modifier gestures also
// send group codes for the owner to apply to other controls. Drags and releases act only while the
// view holds the mouse capture taken by the press. The pitch knob uses SetPitchValue instead,
// which rebuilds the text that Draw paints. Detach frees the owned LED or font copy.
constexpr double kTwoPi = 6.28318530718;

// Null and the two background markers are filtered out, so callers can use sprite methods such as
// SetFrame and GetDeadAngle on what passes.
bool Drawable(const KytSprite* s)
{
    return s && s != KytActiveRect::kToolbarBackground && s != KytActiveRect::kDocumentWindowBackground;
}

}  // namespace

// ---- KytBmpKnob

KytBmpKnob::KytBmpKnob() { SetNoFocus(false); }

KytBmpKnob::~KytBmpKnob()
{
    // Detach sets led to null, so this runs only for a knob destroyed without a prior Detach.
    if (led) {
        led->Detach();
        delete led;
    }
}

bool KytBmpKnob::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* newSprite,
                        KytSprite* ledSprite, int ledGap, int mode, int newId, const char* newName, bool cursorShown,
                        bool fine, bool isInverted)
{
    bool ok = KytControl::Create(newParent, pos, &kKytSizeFromSprite, newId, newName, newSprite, newMaximum);
    if (ok && ledSprite) {
        const KytSize ledCell = ledSprite->GetCellSize();
        // The strip is the LED cell less two pixels plus the gap: a 10-pixel cell with gap 3 gives
        // 11. The view grows by that much, and the sprite is later drawn below it.
        ledAreaHeight = ledCell.height - 2 + ledGap;
        SetSize(KytSize(size.width, ledAreaHeight + size.height));
        led = new KytLed;
        // Adding 1 before halving rounds an odd remainder up: a 9-pixel LED in a 40-pixel view
        // starts at x = 16.
        const KytPoint at((size.width + 1 - ledCell.width) / 2, 0);
        cursor.SetKind(7);
        ok = led->Create(this, &at, ledSprite, newId, "KytLed", nullptr);
    }
    dragMode = mode;
    // Pixels per value step so that the whole travel spans the range; never below 1.
    const int along = mode == kVertical ? size.height : mode == kHorizontal ? size.width : 0;
    // Rotary knobs have no travel length and keep the divisor they were constructed with.
    if (along > 0)
        dragDivisor = int(float(newMaximum) / float(along));
    if (fine)
        dragDivisor /= 2;
    // OnMouseDrag divides by this, so zero must not survive the truncation or the halving for
    // fine.
    if (dragDivisor < 1)
        dragDivisor = 1;
    inverted = isInverted;
    showCursor = cursorShown;
    return ok;
}

void KytBmpKnob::UpdateFrame()
{
    // Scales by maximum + 1 so that the top value lands on the last frame: 64 frames, maximum 127
    // and value 127 give 64 * 127 / 128 = 63. The 64-bit arithmetic keeps the sum and the product
    // from overflowing.
    if (Drawable(sprite)) {
        const int64_t span = int64_t(maximum) + 1;
        const int v = inverted ? maximum - value : value;
        sprite->SetFrame(span > 0 ? int(int64_t(sprite->GetFrameCount()) * v / span) : 0);
    }
    // The LED lights only at the exact centre, which is 64 for a maximum of 127;
    // HandleNotification jumps to the same value.
    if (led)
        led->SetValue(value == (maximum + 1) / 2 ? 1 : 0);
}

void KytBmpKnob::ChangeValue(int v, bool notify, bool continuation)
{
    const int old = value;
    // The base call is qualified because this class's own SetValue comes back here. Comparing
    // after it means that a step beyond the end of the range, once clamped, causes no redraw and
    // no notification.
    KytControl::SetValue(v);
    if (value == old)
        return;
    UpdateFrame();
    Invalidate(nullptr);
    if (notify) {
        NotifyValueChanged(old, continuation);
        KytNotification n{this, kKytNotifyValueSettled, value, 0};
        NotifyParent(&n);
    }
}

void KytBmpKnob::SetValue(int v) { ChangeValue(v, false, false); }

int KytBmpKnob::ValueAtPoint(const KytPoint& p) const
{
    const int w = size.width, h = size.height;
    int result = -1;
    switch (dragMode) {
    case kVertical:
        // Height 100, maximum 127 and y = 25 give 0.75 * 127 = 95.25, truncated to 95.
        result = h > 0 ? int(float(h - p.y) / float(h) * float(maximum)) : 0;
        break;
    case kHorizontal:
        result = w > 0 ? int(float(w - p.x) / float(w) * float(maximum)) : 0;
        break;
    case kRotary: {
        // Angle 0 points straight down and grows clockwise through the left, the top and the right.
        const double dx = double(w / 2 - p.x), dy = double((h + ledAreaHeight) / 2 - p.y);
        // Swapping the usual arguments and negating dy puts zero at the bottom; the right half
        // comes out negative and is lifted by a full turn below. The centre used is that of the
        // sprite area: height 60 with a 12-pixel strip gives y = 36.
        double angle = std::atan2(dx, -dy);
        if (angle < 0)
            angle += kTwoPi;
        const double dead = Drawable(sprite) ? sprite->GetDeadAngle() : 0.0;
        // The dead angle is cut from both ends of the turn, so the top stays the middle: maximum
        // 127 gives 63. Points inside the dead zone fall below 0 or above the maximum, and
        // ChangeValue clamps them.
        result = int(double(maximum) * (angle - dead) / (kTwoPi - 2 * dead));
        break;
    }
    default:
        return -1;
    }
    if (inverted && result >= 0)
        result = maximum - result;
    return result;
}

bool KytBmpKnob::HoldsCapture() const { return window && window->GetCapturingView() == this; }

bool KytBmpKnob::OnLeftMouseDown(const KytPoint& p, int mods)
{
    keyRepeat = false;
    dragStart = false;
    // A glide still running would keep pulling the value towards its old target during the drag.
    StopTimer();
    SetFocus();
    const int co = KytCommandOption(mods);
    if (dragMode == kRotary) {
        if (p.y < ledAreaHeight)
            return false;
        // On a rotary knob an Option press jumps to the pointed value and ends there: without
        // capture, later drag and release calls do nothing, and no edit begin is sent.
        if (co == kKytModOption) {
            ChangeValue(ValueAtPoint(p), true, false);
            return true;
        }
        dragAnchor = p.y;
        dragStart = true;
    } else if (dragMode == kVertical || dragMode == kHorizontal) {
        if (co == kKytModOption) {
            ChangeValue(ValueAtPoint(p), true, false);
            dragStart = true;
        } else if (co == kKytModCommand) {
            KytNotification n{this, kKytNotifyGroupBegin, 0, 0};
            NotifyParent(&n);
            dragAnchor = p.y;
            dragStart = true;
        } else if (co == (kKytModCommand | kKytModOption)) {
            ChangeValue(ValueAtPoint(p), true, false);
            KytNotification n{this, kKytNotifyGroupSetBegin, 0, 0};
            NotifyParent(&n);
        } else {
            dragAnchor = p.y;
            dragStart = true;
        }
    } else {
        return true;
    }
    NotifyEditBegin();
    CaptureMouse();
    return true;
}

bool KytBmpKnob::OnMouseDrag(const KytPoint& p, int mods)
{
    if (!HoldsCapture())
        return true;
    // Rotary knobs ignore the modifiers while dragging and always move relative to the anchor.
    const int co = dragMode == kRotary ? 0 : KytCommandOption(mods);
    if (co == 0 || co == kKytModCommand) {
        const int dy = p.y - dragAnchor;
        if (std::abs(dy) <= dragDivisor)
            return true;  // small moves add up until they pass the divisor
        // With a divisor of 2, moving up 5 pixels gives step -2 and raises the value by 2. The odd
        // pixel is dropped, since the anchor then moves to the current point.
        const int step = dy / dragDivisor;
        const int wanted = inverted ? value + step : value - step;
        if (co == kKytModCommand) {
            // Sent before ChangeValue, because afterwards the difference would no longer show the
            // step. It is not clamped: from 126 with maximum 127, a step of 3 is reported as 3
            // although this knob stops at 127.
            KytNotification n{this, kKytNotifyGroupStep, wanted - value, 0};
            NotifyParent(&n);
        }
        // The first change of a drag is reported as a new one, the later ones as continuations.
        ChangeValue(wanted, true, !dragStart);
        dragAnchor = p.y;
        dragStart = false;
        return true;
    }
    ChangeValue(ValueAtPoint(p), true, !dragStart);
    dragStart = false;
    KytActiveRect* under = nullptr;
    KytPoint inParent;
    // The hit test runs in the parent's coordinates so that siblings can be found. Views that are
    // not controls become null in the cast and are passed over.
    if (parent && ConvertPointTo(&p, parent, &inParent))
        under = parent->HitTest(inParent, nullptr, false);
    auto* control = dynamic_cast<KytControl*>(under);
    if (co == kKytModOption) {
        if (control && control != this) {
            KytNotification n{this, kKytNotifyGroupLink, 0, reinterpret_cast<intptr_t>(control)};
            NotifyParent(&n);
        }
    } else if (control == this) {
        KytNotification n{this, kKytNotifyGroupSetSelf, 0, 0};
        NotifyParent(&n);
    } else if (control) {
        KytNotification n{this, kKytNotifyGroupSetLink, 0, reinterpret_cast<intptr_t>(control)};
        NotifyParent(&n);
    }
    return true;
}

bool KytBmpKnob::OnLeftMouseUp(const KytPoint&, int)
{
    if (HoldsCapture()) {
        ReleaseMouse();
        // Goes out after every captured drag, even if no group begin was sent, so the owner must
        // accept an end without a begin.
        KytNotification n{this, kKytNotifyGroupEnd, 0, 0};
        NotifyParent(&n);
        NotifyEditEnd();
    }
    return true;
}

bool KytBmpKnob::OnRightMouseDown(const KytPoint& p, int)
{
    if (p.y < ledAreaHeight)
        return false;
    keyRepeat = false;
    dragStart = false;
    // Sets a target instead of the value; OnTimer then walks there one unit per tick.
    SetTargetValue(ValueAtPoint(p), true);
    SetFocus();
    return true;
}

void KytBmpKnob::OnTimer()
{
    if (value < target) {
        ChangeValue(value + 1, true, true);
    } else if (value > target) {
        ChangeValue(value - 1, true, true);
    } else {
        // Stopping takes a tick of its own: from 60 to 63, three ticks change the value and a
        // fourth ends the glide.
        StopTimer();
        KytNotification n{this, kKytNotifyValueSettled, value, 0};
        NotifyParent(&n);
    }
}

bool KytBmpKnob::HandleKeyDown(int key, int mods)
{
    dragStart = false;
    int step = KytKeyStep(key, 5);
    if (step == 0)
        return KytControl::HandleKeyDown(key, mods);
    if (inverted)
        step = -step;
    if (KytCommandOption(mods) == kKytModCommand) {  // the owner applies the step to its group
        // This knob leaves its own value alone here, unlike in a Command drag, where it also moves
        // itself.
        KytNotification begin{this, kKytNotifyGroupBegin, 0, 0};
        NotifyParent(&begin);
        KytNotification n{this, kKytNotifyGroupStep, step, 0};
        NotifyParent(&n);
    } else {
        ChangeValue(value + step, true, keyRepeat);
    }
    // Further key steps count as continuations until a mouse press clears the flag.
    keyRepeat = true;
    return true;
}

bool KytBmpKnob::HandleNotification(KytNotification* record)
{
    // Matched by sender, since the LED was created with the knob's own id. A click on it recentres
    // the knob, after stopping any glide that would move it away again.
    if (record && record->code == kKytNotifyLed && led && record->sender == led) {
        StopTimer();
        SetFocus();
        ChangeValue((maximum + 1) / 2, true, false);
        return true;
    }
    return KytControl::HandleNotification(record);
}

bool KytBmpKnob::Draw(const KytRectangle& update)
{
    if (surface && Drawable(sprite)) {
        const KytPoint at(0, ledAreaHeight);
        sprite->Draw(surface, update, &at);
    }
    return true;
}

bool KytBmpKnob::UpdateCursor(const KytPoint&, const KytRectangle&)
{
    if (showCursor)
        cursor.Apply();
    return true;
}

void KytBmpKnob::Detach()
{
    KytControl::Detach();
    dragDivisor = 2;
    dragAnchor = 0;
    if (led) {
        led->Detach();
        delete led;
        // Cleared so that neither the destructor nor a second Detach deletes the LED again.
        led = nullptr;
    }
}

// ---- KytBmpChickenHead

bool KytBmpChickenHead::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* newSprite,
                               int newId, const char* newName)
{
    return KytBmpKnob::Create(newParent, pos, newMaximum, newSprite, nullptr, 0, kRotary, newId, newName, false,
                              false, false);
}

void KytBmpChickenHead::UpdateFrame()
{
    static const int frames[4][5] = {{2, 6, -1, -1, -1}, {2, 4, 6, -1, -1}, {1, 3, 5, 7, -1}, {0, 2, 4, 6, 8}};
    // These checks keep both indices inside the table and off the -1 padding. Maximum 3 with value
    // 1 reads row 2, column 1: frame 3.
    if (!Drawable(sprite) || maximum < 1 || maximum > 4 || value < 0 || value > maximum)
        return;
    sprite->SetFrame(frames[maximum - 1][value]);
}

// ---- KytPitchKnob

void KytPitchKnob::NoteName(int n, char out[6])
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Wraps into 0 to 127, which keeps the name within five characters. Note 60 gives index 0 and
    // octave 60 / 12 - 2 = 3, so "   C3".
    n &= 127;
    char name[16], aligned[32];
    std::snprintf(name, sizeof name, "%s%d", names[n % 12], n / 12 - 2);
    std::snprintf(aligned, sizeof aligned, "%5s", name);  // at most "C#-2": five characters
    std::memcpy(out, aligned, 5);
    out[5] = 0;
}

KytPitchKnob::KytPitchKnob() { SetNoFocus(false); }

KytPitchKnob::~KytPitchKnob() { delete alphabet; }

bool KytPitchKnob::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* font, int newId,
                          const char* newName)
{
    if (!font)
        return false;
    // Starts with an empty size because the real one comes from the font copy made further down.
    const KytSize none(0, 0);
    if (!KytControl::Create(newParent, pos, &none, newId, newName, nullptr, newMaximum))
        return false;
    const auto* source = dynamic_cast<const KytSpriteAlphabet*>(font);
    if (!source)
        return false;
    // Frees the copy from an earlier Create, which would otherwise leak.
    delete alphabet;
    alphabet = new KytSpriteAlphabet;
    alphabet->CopyFrom(*source);
    SetSize(KytSize(5 * alphabet->GetCharWidth(' '), alphabet->GetHeight()));
    return true;
}

void KytPitchKnob::SetPitchValue(int v, bool notify)
{
    // Stored without clamping, as v is a set of packed fields and not a magnitude. For example
    // 40901 is note 69, fine 63, the note field and mode 1, shown as "440.0".
    value = v;
    note = v & 127;
    fine = (v >> 7) & 127;
    editedField = (v >> 14) & 1;
    displayMode = (v >> 15) & 3;
    // 1/12 and 1/1200 as single-precision constants; the powers in double precision.
    const float frequency = float(std::pow(2.0, (note - 69) * 0.0833333358168602) * 440);
    const double factor = std::pow(2.0, (fine - 63) * 0.0008333333535119891);
    const float offset = float((factor - 1) * frequency);
    char first[64], second[64];
    switch (displayMode) {
    case kNoteName:
        NoteName(note, first);
        std::snprintf(second, sizeof second, "%5d", fine - 63);
        break;
    case kFrequency:
        std::snprintf(first, sizeof first, "%5f", double(frequency));
        std::snprintf(second, sizeof second, "%5f", double(offset));
        break;
    case kPeriod:
        std::snprintf(first, sizeof first, "%5f", 1000.0 / frequency);
        // Fine 63 makes the power exactly 1 and the offset 0, which must not reach the division.
        if (offset == 0)
            std::strcpy(second, "  inf");  // no detuning: an endless period
        else
            std::snprintf(second, sizeof second, "%5f", 1000.0 / offset);
        break;
    // Two mode bits also allow 3, which shows blanks.
    default:
        std::strcpy(first, "     ");
        std::strcpy(second, "     ");
        break;
    }
    // Cuts to the five characters that fit the buffer and the view: 440.000000 becomes "440.0".
    std::snprintf(text, sizeof text, "%.5s", editedField == kNoteField ? first : second);
    Invalidate(nullptr);
    if (notify) {
        KytNotification n{this, kKytNotifyValueSettled, value, 0};
        NotifyParent(&n);
    }
}

int KytPitchKnob::StepField(int step, bool apply)
{
    int& field = editedField == kFineField ? fine : note;
    const int wanted = field + step;
    const int moved = wanted < 0 ? 0 : wanted > 127 ? 127 : wanted;
    // A clamped step still moves the field to its end but reports 0: note 125 plus 12 becomes 127
    // with change 0. Fine steps are scaled by 128 to match their place in the packed value, so -1
    // reports -128.
    int change = moved == wanted ? step : 0;
    if (editedField == kFineField)
        change *= 128;
    if (apply) {
        field = moved;
        SetPitchValue(Pack(note, fine, editedField, displayMode), true);
    }
    return change;
}

bool KytPitchKnob::OnLeftMouseDown(const KytPoint& p, int mods)
{
    SetFocus();
    dragAnchor = p.y;
    NotifyEditBegin();
    CaptureMouse();
    if (KytCommandOption(mods) == kKytModCommand) {
        KytNotification n{this, kKytNotifyGroupBegin, 0, 0};
        NotifyParent(&n);
    }
    return true;
}

bool KytPitchKnob::OnMouseDrag(const KytPoint& p, int mods)
{
    if (!window || window->GetCapturingView() != this)
        return true;
    const int dy = p.y - dragAnchor;
    if (std::abs(dy) <= dragDivisor)
        return true;
    const bool groupOnly = KytCommandOption(mods) == kKytModCommand;
    // With Command held, the change is only computed and sent, leaving this knob's value to the
    // owner. A divisor of 6 turns 13 pixels up into +2.
    const int change = StepField(-(dy / dragDivisor), !groupOnly);
    if (groupOnly) {
        KytNotification n{this, kKytNotifyGroupStep, change, 0};
        NotifyParent(&n);
    }
    dragAnchor = p.y;
    return true;
}

bool KytPitchKnob::OnLeftMouseUp(const KytPoint&, int)
{
    if (window && window->GetCapturingView() == this) {
        ReleaseMouse();
        NotifyEditEnd();
    }
    return true;
}

bool KytPitchKnob::HandleKeyDown(int key, int mods)
{
    const int step = KytKeyStep(key, 12);
    if (step == 0)
        return KytControl::HandleKeyDown(key, mods);
    if (KytCommandOption(mods) == kKytModCommand) {
        KytNotification begin{this, kKytNotifyGroupBegin, 0, 0};
        NotifyParent(&begin);
        // Passing false leaves the field as it is and only yields the change to report.
        KytNotification n{this, kKytNotifyGroupStep, StepField(step, false), 0};
        NotifyParent(&n);
    } else {
        StepField(step, true);
    }
    return true;
}

bool KytPitchKnob::Draw(const KytRectangle& update)
{
    if (!surface || !alphabet || !text[0])
        return true;
    int x = 0;
    for (int i = 0; i < 5 && text[i]; ++i) {
        // The cast keeps character codes above 127 from turning negative as glyph indices.
        const auto c = static_cast<unsigned char>(text[i]);
        alphabet->DrawChar(surface, update, KytPoint(x, 0), c);
        x += alphabet->GetCharWidth(c);
    }
    return true;
}

void KytPitchKnob::Detach()
{
    KytControl::Detach();
    if (alphabet) {
        alphabet->Clear();
        delete alphabet;
        alphabet = nullptr;
    }
}
