// The base of every value-holding control (KytControl), the cursor selector
// (KytCursor) and three small views: a decorative sprite (KytInactiveRect),
// a view reporting presses and drags (KytNotifyActiveRect) and one reporting
// clicks and relaying its children's notifications (KytActiveRectNotify).
// UI thread only.
#pragma once
#include "toolkit/kyt_active_rect.h"

class KytSprite;

// Passed as the size to KytControl::Create (this very object): take the sprite's cell size.
extern const KytSize kKytSizeFromSprite;

class KytControl : public KytActiveRect {
public:
    KytControl() = default;

    // Stops the glide timer, detaches the view, then value, maximum and target 0.
    void Detach() override;

    // Sends {this, 0x1001, previous, merge flag} to the parent; its answer.
    virtual bool NotifyValueChanged(int previous, bool merge);
    // value = 0 for a negative argument, else min(argument, maximum). No redraw, no notification.
    virtual void SetValue(int newValue);
    virtual void SetTargetValue(int newTarget, bool notifyNow);
    virtual void SetLinkedControl(KytControl* control) { linked = control; }
    virtual void Refresh() {}
    virtual KytControl* GetLinkedControl() const { return linked; }
    virtual int GetValue() const { return value; }
    virtual int GetMaxValue() const { return maximum; }
    virtual int GetControlKind() const { return 0; }

    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, int id, const char* name,
                KytSprite* sprite, int maximum);
    bool NotifyEditBegin();
    bool NotifyEditEnd();
    void StopGlide() { StopTimer(); }
    int GetTargetValue() const { return target; }

protected:
    int value = -1;  // -1 until the first SetValue
    int maximum = 0;
    int target = 0;
    KytControl* linked = nullptr;  // not owned
};

class KytCursor {
public:
    KytCursor() = default;
    virtual ~KytCursor() { kind = 0; }
    // No range test.
    bool SetKind(int newKind)
    {
        kind = newKind;
        return true;
    }
    int GetKind() const { return kind; }
    // Shows the theme cursor of the kind; false (nothing shown) above 11.
    bool Apply() const;

private:
    int kind = 0;  // 0,4 arrow; 1 I-beam; 2 watch; 3,9,10,11 cross; 5,7 up-down; 6,8 left-right
};

class KytInactiveRect : public KytActiveRect {
public:
    // False unless parent, position and sprite are all given; the sprite's cell size, id -1, no name.
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite);
};

class KytNotifyActiveRect : public KytActiveRect {
public:
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite);
    // {this, 0x1002, address of the point, modifiers}; true (a click never takes the focus).
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    // {this, 0x1003, address of the point, modifiers}; true.
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
};

class KytActiveRectNotify : public KytActiveRect {
public:
    // False without a parent or position, or unless exactly one of size and sprite is given.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, KytSprite* sprite, int id,
                const char* name);
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;    // 0x2000; true
    bool OnLeftDoubleClick(const KytPoint& point, int modifiers) override;  // 0x2001; true
    // Passes its children's notifications on to its own parent.
    bool HandleNotification(KytNotification* record) override;
};
