// Sequencer group controls.
#include "toolkit/kyt_group_controls.h"

#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_bmp_knob.h"
#include "toolkit/kyt_sprite.h"

#include <cstdlib>

namespace {

// Each child is detached before its delete, so that it leaves the view tree while it is still a
// whole object. Clearing the list makes a second call do nothing and leaves no dangling pointers
// behind.
template <typename T>
void DetachAndDelete(KytArray<T*>& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        T* child = list.Get(i);
        child->Detach();
        delete child;
    }
    list.Clear();
}

// A mode-0 button on the group; appended to list. False when it cannot be made.
bool AddButton(KytActiveRect* group, KytArray<KytBmpButton*>& list, KytSprite* sprite, const KytPoint& at)
{
    // The list takes ownership only when Create succeeds. A button that failed is detached and
    // deleted here, since the group's Detach would not find it in the list.
    auto* button = new KytBmpButton;
    if (!button->Create(group, &at, 0, sprite, 0, -1, "KytBmpButton")) {
        button->Detach();
        delete button;
        return false;
    }
    list.Add(button);
    return true;
}

KytSize CellOf(const KytSprite* background)
{
    // The two background constants are markers compared by address, not sprites to be asked for a
    // cell, so they give an empty size just as null does.
    return background && background != KytActiveRect::kToolbarBackground &&
                   background != KytActiveRect::kDocumentWindowBackground
               ? background->GetCellSize()
               : KytSize(0, 0);
}

}  // namespace

// ---- KytGroupLeds

bool KytGroupLeds::Create(KytActiveRect* newParent, const KytPoint* pos, const std::vector<KytSprite*>& sprites,
                          int pitch, bool vertical, int newId, const char* newName)
{
    // The group starts with an empty size because its extent is known only after the loop has gone
    // through the sprites; SetSize sets it at the end.
    const KytSize none(0, 0);
    if (!KytControl::Create(newParent, pos, &none, newId, newName, nullptr, int(sprites.size())))
        return false;
    KytPoint p(0, 0);
    KytSize s(0, 0);
    for (KytSprite* sprite : sprites) {
        auto* led = new KytLed;
        // The LED that fails is deleted here. Those made before it stay in leds until Detach
        // deletes them.
        if (!sprite || !led->Create(this, &p, sprite, -1, "KytLed", nullptr)) {
            led->Detach();
            delete led;
            return false;
        }
        leds.Add(led);
        const KytSize cell = sprite->GetCellSize();
        if (vertical) {
            s.height += cell.height;
            p.y += pitch;
            s.width = cell.width;
        } else {
            s.width += cell.width;
            p.x += pitch;
            s.height = cell.height;
        }
    }
    SetSize(s);
    return true;
}

void KytGroupLeds::SetValue(int v)
{
    // The base class goes first because the loop compares with the stored value, not with v. With
    // value 3 and maximum 8, children 0 to 2 get 1 and children 3 to 7 get 0.
    KytControl::SetValue(v);
    for (int i = 0; i < maximum; ++i)
        if (auto* led = dynamic_cast<KytControl*>(GetChild(i)))
            led->SetValue(i < value ? 1 : 0);
}

void KytGroupLeds::Detach()
{
    // The group itself is detached before its LEDs are deleted.
    KytControl::Detach();
    DetachAndDelete(leds);
}

// ---- KytGroupPattern

bool KytGroupPattern::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* background,
                             const std::vector<KytSprite*>& patternSprites,
                             const std::vector<KytSprite*>& bankSprites,
                             const std::vector<KytPoint>& patternPositions,
                             const std::vector<KytPoint>& bankPositions, int newId, const char* newName)
{
    // Exactly eight pattern buttons are required because the bank buttons start at index 8 and the
    // value is split by / 8 and % 8. Surplus positions are ignored, but each sprite must have one.
    // The test comes before anything is created.
    if (patternSprites.size() != 8 || bankSprites.empty() || patternPositions.size() < patternSprites.size() ||
        bankPositions.size() < bankSprites.size())
        return false;
    const KytSize cell = CellOf(background);
    if (!KytControl::Create(newParent, pos, &cell, newId, newName, background, newMaximum))
        return false;
    // The order of the two loops fixes the button indexes: patterns take 0 to 7 and banks follow
    // from 8. A failure leaves the earlier buttons in the list for Detach.
    for (size_t i = 0; i < patternSprites.size(); ++i)
        if (!AddButton(this, buttons, patternSprites[i], patternPositions[i]))
            return false;
    for (size_t i = 0; i < bankSprites.size(); ++i)
        if (!AddButton(this, buttons, bankSprites[i], bankPositions[i]))
            return false;
    value = 0;
    lastValue = 0;
    Light(0, true);
    Light(8, true);
    return true;
}

void KytGroupPattern::Light(int index, bool on)
{
    // An index for which the list gives no button is ignored.
    if (KytBmpButton* b = buttons.Get(index))
        b->SetValue(on ? 1 : 0);
}

void KytGroupPattern::SetValue(int a)
{
    // The old value is read before the base class replaces it, as it tells which button to darken.
    const int b = value;
    if (a % 8 != b % 8) {
        // a new pattern: the pattern row changes; the bank row stays as it is
        Light(b % 8, false);
        Light(a % 8, true);
    } else if (a / 8 != b / 8 && buttons.Get(a / 8 + 8)) {
        Light(b / 8 + 8, false);
        Light(a / 8 + 8, true);
    }
    lastValue = a;
    KytControl::SetValue(a);
}

bool KytGroupPattern::HandleNotification(KytNotification* record)
{
    if (record && record->code == kKytNotifyButton) {
        int i = -1;
        for (int k = 0; k < buttons.Count(); ++k)
            if (buttons.Get(k) == record->sender)
                i = k;
        // The old value is copied because the parent is notified below and may call SetValue,
        // which overwrites lastValue.
        const int f = lastValue;
        // The row not pressed keeps its part of the old value. From 11 (bank 1, pattern 3),
        // pattern button 5 gives 5 + 8 = 13, and button 10, the third bank, gives 3 + 16 = 19.
        value = i <= 7 ? i + (f / 8) * 8 : f % 8 + (i - 8) * 8;  // stored as it comes, without clamping
        KytNotification pressed{this, kKytNotifyButton, 0, 0};
        // The new value is already stored, so a parent that asks during this call gets it; the
        // change notice with the old value follows.
        NotifyParent(&pressed);
        // Only the old button in the row of the pressed one goes dark; the other row is untouched.
        Light(i <= 7 ? f % 8 : f / 8 + 8, false);
        NotifyValueChanged(f, false);
        lastValue = value;
    }
    return KytControl::HandleNotification(record);
}

void KytGroupPattern::Detach()
{
    DetachAndDelete(buttons);
    KytControl::Detach();
}

// ---- KytGroupSong

bool KytGroupSong::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* background,
                          const std::vector<KytSprite*>& buttonSprites, const std::vector<KytPoint>& positions,
                          int newId, const char* newName)
{
    // Checked before anything is created, so the loop can index positions by sprite. Extra
    // positions are ignored.
    if (positions.size() < buttonSprites.size())
        return false;
    const KytSize cell = CellOf(background);
    if (!KytControl::Create(newParent, pos, &cell, newId, newName, background, newMaximum))
        return false;
    for (size_t i = 0; i < buttonSprites.size(); ++i)
        if (!AddButton(this, buttons, buttonSprites[i], positions[i]))
            return false;
    current = buttons.Get(0);
    return true;
}

void KytGroupSong::SetValue(int index)
{
    // The old button is darkened before the new one is lit, so selecting the current index again
    // ends with the button lit. An index without a button leaves none lit and current null.
    if (auto* lit = dynamic_cast<KytControl*>(current))
        lit->SetValue(0);
    KytBmpButton* next = buttons.Get(index);
    current = next;
    if (next)
        next->SetValue(1);
}

bool KytGroupSong::HandleNotification(KytNotification* record)
{
    if (record && record->code == kKytNotifyButton) {
        // Both indexes are found before current moves to the pressed button. The old one stays -1
        // when no button was current, and that is what the change notice then carries.
        int index = -1, old = -1;
        for (int k = 0; k < buttons.Count(); ++k) {
            if (buttons.Get(k) == record->sender)
                index = k;
            if (buttons.Get(k) == current)
                old = k;
        }
        // Stored before the parent is told, so the parent can already read the new index while it
        // handles the press.
        value = index;
        KytNotification pressed{this, kKytNotifyButton, 0, 0};
        NotifyParent(&pressed);
        if (auto* lit = dynamic_cast<KytControl*>(current))
            lit->SetValue(0);
        NotifyValueChanged(old, false);
        current = record->sender;
    }
    return KytControl::HandleNotification(record);
}

void KytGroupSong::Detach()
{
    KytControl::Detach();
    DetachAndDelete(buttons);
    // It pointed at one of the buttons just deleted; SetValue and HandleNotification would
    // otherwise use it.
    current = nullptr;
}

// ---- KytGroupSlide

bool KytGroupSlide::Create(KytActiveRect* newParent, const KytPoint* pos, int kind, int firstId, int count, int gap,
                           KytSprite* knobSprite, KytSprite* alphabetSprite, KytSpriteStretch* stretchSprite,
                           int newId, const char* newName)
{
    // Kept for Draw as well as for the layout below; without a stretch sprite the group takes its
    // size from the knobs and the gap.
    stretch = stretchSprite;
    const KytSize none(0, 0);
    if (!KytActiveRect::Create(newParent, pos, &none, nullptr, nullptr, newId, newName, nullptr))
        return false;
    int w = 0, h = 0;
    if (kind == 1 || kind == 2) {
        if (!knobSprite)
            return false;
        w = knobSprite->GetCellSize().width;
        h = knobSprite->GetCellSize().height;
        for (int i = 0; i < count; ++i) {
            auto* knob = new KytBmpKnob;
            // Knobs follow each other at cell width plus gap: with a width of 20 and a gap of 4
            // they stand at 0, 24 and 48.
            const KytPoint at(i * (gap + w), 0);
            if (!knob->Create(this, &at, 127, knobSprite, nullptr, 0, KytBmpKnob::kRotary, firstId + i,
                              "KytBmpKnob", false, true, false)) {
                knob->Detach();
                delete knob;
                return false;
            }
            knobs.Add(knob);
        }
    } else if (kind == 3) {
        const int x0 = stretch ? stretch->GetFirstEnd() : 0;
        for (int i = 0; i < count; ++i) {
            auto* knob = new KytPitchKnob;
            // w is still 0 for the first knob, which does no harm as it is multiplied by i = 0.
            // Later knobs use the measured width: with x0 10, gap 2 and width 12 they stand at 10,
            // 24 and 38.
            const KytPoint at(x0 + i * (gap + w), 5);
            if (!knob->Create(this, &at, 127, alphabetSprite, firstId + i, "KytPitchKnob")) {
                knob->Detach();
                delete knob;
                return false;
            }
            knobs.Add(knob);
            w = knob->GetSize().width;
            h = knob->GetSize().height;
        }
    } else {
        return false;  // the view stays created
    }
    // The width counts one gap per knob, the last included. Three knobs of width 12 with gap 2
    // between ends of 10 and 6 give 10 + 6 + 3 * 14 = 58.
    if (stretch)
        SetSize(KytSize(stretch->GetFirstEnd() + stretch->GetLastEnd() + count * (gap + w),
                        stretch->GetCellSize().height));
    else
        SetSize(KytSize(count * (gap + w), h));
    return true;
}

bool KytGroupSlide::Draw(const KytRectangle& update)
{
    // With a stretch sprite the base class does not draw; the sprite is drawn over the group's
    // full width instead. Having no surface is not an error.
    if (!stretch)
        return KytActiveRect::Draw(update);
    if (surface)
        stretch->Draw(surface, update, KytPoint(0, 0), size.width);
    return true;
}

KytControl* KytGroupSlide::NamedKnob(intptr_t b) const
{
    // The number is compared with the addresses of the group's own knobs and never turned back
    // into a pointer, so a value that names no knob here gives null.
    for (int i = 0; i < knobs.Count(); ++i)
        if (reinterpret_cast<intptr_t>(knobs.Get(i)) == b)
            return knobs.Get(i);
    return nullptr;
}

void KytGroupSlide::SetAnchorIfNone(KytActiveRect* sender)
{
    // The first sender stays the anchor until the group drag ends. Its value is kept separately,
    // so the start of the line stays fixed even if that knob changes later.
    if (anchor)
        return;
    anchor = sender;
    auto* control = dynamic_cast<KytControl*>(sender);
    anchorValue = control ? control->GetValue() : 0;
}

void KytGroupSlide::InterpolateTowards(KytControl* t)
{
    // Both ends must be knobs of this group, otherwise nothing changes.
    const int ai = knobs.Find(dynamic_cast<KytControl*>(anchor)), ti = knobs.Find(t);
    if (ai < 0 || ti < 0)
        return;
    const int d = std::abs(ai - ti);
    // The step is a whole number, cut towards zero, and the distance 0 is caught before the
    // division. From 10 at knob 2 to 40 at knob 5 the step is 10, so knobs 2, 3 and 4 get 10, 20
    // and 30.
    const int step = d == 0 ? 0 : (t->GetValue() - anchorValue) / d;
    // Ids rise with the index, as Create gives knob i the id firstId + i, so comparing ids gives
    // the direction of travel.
    const bool down = t->GetId() < anchor->GetId();
    // The loop stops one knob short of the target, which keeps its exact value and absorbs the
    // rounding: 10 to 20 over three knobs gives 10, 13 and 16 before the 20.
    const int last = down ? ti + 1 : ti - 1;
    for (int i = ai; down ? i >= last : i <= last; i += down ? -1 : 1) {
        KytControl* knob = knobs.Get(i);
        if (!knob)
            break;
        knob->SetValue(anchorValue + std::abs(ai - i) * step);
        KytNotification n{knob, kKytNotifyGroupSetLink, 0, 0};
        NotifyParent(&n);
    }
}

bool KytGroupSlide::HandleNotification(KytNotification* record)
{
    if (!record)
        return KytActiveRect::HandleNotification(record);
    auto* sender = dynamic_cast<KytControl*>(record->sender);
    switch (record->code) {
    case kKytNotifyValueSettled:
        NotifyParent(record);
        break;
    case kKytNotifyGroupLink:
        // The named knob takes over the sender's value and then the mouse, so the drag goes on
        // from there.
        if (KytControl* knob = NamedKnob(record->b); knob && sender) {
            knob->SetValue(sender->GetValue());
            knob->CaptureMouse();
            KytNotification n{knob, kKytNotifyGroupLink, 0, 0};
            NotifyParent(&n);
        }
        break;
    case kKytNotifyGroupBegin:
        fine = true;  // stays set for the life of the group
        break;
    case kKytNotifyGroupStep:
        // Ignored until a GroupBegin has set fine. The same amount is added to each child control,
        // and the parent is told of each one.
        if (fine)
            for (int i = 0; i < GetChildCount(); ++i)
                if (auto* child = dynamic_cast<KytControl*>(GetChild(i))) {
                    child->SetValue(child->GetValue() + int(record->a));
                    KytNotification n{child, kKytNotifyGroupStep, 0, 0};
                    NotifyParent(&n);
                }
        break;
    case kKytNotifyGroupSetBegin:
        // Unlike SetAnchorIfNone, this replaces an anchor that is already set.
        anchor = record->sender;
        anchorValue = sender ? sender->GetValue() : 0;
        break;
    case kKytNotifyGroupEnd:
        // Without an anchor, the next group drag picks its own from its first sender.
        anchor = nullptr;
        anchorValue = 0;
        break;
    case kKytNotifyGroupSetLink:
        SetAnchorIfNone(record->sender);
        if (KytControl* knob = NamedKnob(record->b)) {
            // The named knob gets the mouse and serves as the far end of the line; its own value
            // is not set here.
            knob->CaptureMouse();
            InterpolateTowards(knob);
        }
        break;
    case kKytNotifyGroupSetSelf:
        SetAnchorIfNone(record->sender);
        // The sender is the far end itself. If it is also the anchor, the distance is 0 and no
        // knob changes.
        if (sender)
            InterpolateTowards(sender);
        break;
    default:
        break;
    }
    return KytActiveRect::HandleNotification(record);
}

void KytGroupSlide::Detach()
{
    KytActiveRect::Detach();
    DetachAndDelete(knobs);
    // The anchor may be one of the knobs just deleted.
    anchor = nullptr;
}
