// Controls, cursors and the three simple views.
#include "toolkit/kyt_control.h"

#include "toolkit/kyt_sprite.h"

#include <algorithm>

// Implements controls that clamp their value between 0 and a maximum, a mapping from cursor
// numbers to theme cursors, and small views that turn mouse input into notifications. Events are
// reported through NotifyParent in a record on the stack, so a receiver must not keep its address
// after returning. The views' Create methods reject unusable arguments and pass the rest to
// KytActiveRect::Create.
const KytSize kKytSizeFromSprite(-1, -1);

void KytControl::Detach()
{
    StopTimer();
    KytActiveRect::Detach();
    // With maximum at 0, SetValue can only produce 0 until Create supplies a new limit.
    value = 0;
    maximum = 0;
    target = 0;
}

bool KytControl::NotifyValueChanged(int previous, bool merge)
{
    KytNotification n{this, kKytNotifyValueChanged, previous, merge ? 1 : 0};
    return NotifyParent(&n);
}

// With a maximum of 10, -3 becomes 0 and 25 becomes 10. No notification is sent.
void KytControl::SetValue(int newValue) { value = newValue < 0 ? 0 : std::min(newValue, maximum); }

void KytControl::SetTargetValue(int newTarget, bool notifyNow)
{
    target = newTarget < 0 ? 0 : std::min(newTarget, maximum);
    if (newTarget == value)
        return;
    StopTimer();
    // The value has not moved yet, so the record carries the one from before the change.
    if (notifyNow)
        NotifyValueChanged(value, false);
    StartTimer();
}

bool KytControl::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, int newId,
                        const char* newName, KytSprite* newSprite, int newMaximum)
{
    maximum = newMaximum;
    KytSize cell;
    // Compared by address, so another KytSize holding -1, -1 is taken as a real size.
    if (sz == &kKytSizeFromSprite) {
        if (newSprite && newSprite != kToolbarBackground && newSprite != kDocumentWindowBackground)
            cell = newSprite->GetCellSize();
        sz = &cell;
    }
    return KytActiveRect::Create(newParent, pos, sz, nullptr, nullptr, newId, newName, newSprite);
}

bool KytControl::NotifyEditBegin()
{
    KytNotification n{this, kKytNotifyEditBegin, 0, 0};
    return NotifyParent(&n);
}

bool KytControl::NotifyEditEnd()
{
    KytNotification n{this, kKytNotifyEditEnd, 0, 0};
    return NotifyParent(&n);
}

// Kinds share cursors, for instance 5 and 7 both show up-down. The local is unset only on the
// default path, which returns before it is used.
bool KytCursor::Apply() const
{
    ThemeCursor c;
    switch (kind) {
    case 0:
    case 4:
        c = kThemeArrowCursor;
        break;
    case 1:
        c = kThemeIBeamCursor;
        break;
    case 2:
        c = kThemeWatchCursor;
        break;
    case 3:
    case 9:
    case 10:
    case 11:
        c = kThemeCrossCursor;
        break;
    case 5:
    case 7:
        c = kThemeResizeUpDownCursor;
        break;
    case 6:
    case 8:
        c = kThemeResizeLeftRightCursor;
        break;
    default:
        return false;  // outside the table (above 11, or negative): nothing is shown
    }
    SetThemeCursor(c);
    return true;
}

bool KytInactiveRect::Create(KytActiveRect* newParent, const KytPoint* pos, KytSprite* newSprite)
{
    if (!newParent || !pos || !newSprite)
        return false;
    const KytSize cell = newSprite->GetCellSize();
    return KytActiveRect::Create(newParent, pos, &cell, nullptr, nullptr, -1, nullptr, newSprite);
}

bool KytNotifyActiveRect::Create(KytActiveRect* newParent, const KytPoint* pos, KytSprite* newSprite)
{
    if (!newParent || !pos || !newSprite)
        return false;
    const KytSize cell = newSprite->GetCellSize();
    return KytActiveRect::Create(newParent, pos, &cell, nullptr, nullptr, -1, nullptr, newSprite);
}

bool KytNotifyActiveRect::OnLeftMouseDown(const KytPoint& point, int mods)
{
    // The record carries the point's address as an integer, so a local copy is made; it is valid
    // only until this method returns. The cast keeps the low 16 bits of mods, so 0x10002 arrives
    // as 2.
    KytPoint local = point;
    KytNotification n{this, kKytNotifyPress, reinterpret_cast<intptr_t>(&local), UInt16(mods)};
    NotifyParent(&n);
    return true;
}

bool KytNotifyActiveRect::OnMouseDrag(const KytPoint& point, int mods)
{
    KytPoint local = point;
    KytNotification n{this, kKytNotifyDrag, reinterpret_cast<intptr_t>(&local), UInt16(mods)};
    NotifyParent(&n);
    return true;
}

bool KytActiveRectNotify::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz,
                                 KytSprite* newSprite, int newId, const char* newName)
{
    // Exactly one of size and sprite must be given; both or neither is refused, which is why
    // newSprite can be used below when sz is null.
    if (!newParent || !pos || (sz != nullptr) == (newSprite != nullptr))
        return false;
    KytSize use = sz ? *sz : newSprite->GetCellSize();
    return KytActiveRect::Create(newParent, pos, &use, nullptr, nullptr, newId, newName, newSprite);
}

bool KytActiveRectNotify::OnLeftMouseDown(const KytPoint&, int)
{
    KytNotification n{this, kKytNotifyClick, 0, 0};
    NotifyParent(&n);
    return true;
}

bool KytActiveRectNotify::OnLeftDoubleClick(const KytPoint&, int)
{
    KytNotification n{this, kKytNotifyDoubleClick, 0, 0};
    NotifyParent(&n);
    return true;
}

// Sends the record on unchanged, so its first field still names the original sender.
bool KytActiveRectNotify::HandleNotification(KytNotification* record) { return NotifyParent(record); }
