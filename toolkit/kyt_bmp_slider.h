// More sprite value controls: a vertical fader (KytBmpSlider), a
// multi-position switch whose frame is its value (KytSelector) and a
// two-frame jog control (KytScroll). Each glides one step per window tick
// towards a target and reports 0x300 before 0x1001. UI thread only.
#pragma once
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_sprite.h"

class KytBmpSlider : public KytControl {
public:
    KytBmpSlider();
    // Size (handle width, length). False when a step fails or the handle is as
    // tall as the slider or taller (no travel).
    bool Create(KytActiveRect* parent, const KytPoint* position, int length, KytSprite* handle, KytSpriteStretch* track,
                KytSprite* bottom, int maximum, int id, const char* name);

    bool HandleKeyDown(int key, int modifiers) override;
    void OnBecomeTarget() override;
    void OnResignTarget() override;
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    bool OnRightMouseDown(const KytPoint& point, int modifiers) override;
    // Sets the value and moves the handle, without notifications.
    void SetValue(int v) override;
    void OnTimer() override;

    int GetHandleOffset() const { return handleOffset; }
    int GetTravel() const { return travel; }
    KytRectangle HandleRectangle() const;

private:
    void ChangeValue(int v, bool notify, bool moveHandle, bool continuation);
    // The value a y position on the track stands for.
    int ValueAtY(int y) const;

    KytPoint trackPosition;
    int travel = 0;
    KytSprite bottom;
    KytSpriteStretch track;
    KytSprite handle;
    int handleOffset = 0;  // from the bottom of the travel, 0 .. travel - 1
    bool keyRepeat = false;
    bool dragStart = false;
    bool hasTrack = false;
    int dragAnchor = 0;
};

// What the selector and the jog control share: a value changed by dragging
// along one axis in steps of a fixed number of pixels, by the arrow and page
// keys, by an Option press or a right click at a position, and by gliding.
class KytAxisStepControl : public KytControl {
public:
    bool HandleKeyDown(int key, int modifiers) override;
    void Detach() override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    bool OnRightMouseDown(const KytPoint& point, int modifiers) override;
    // Sets the value and the frame without notifications.
    void SetValue(int v) override;
    void OnTimer() override;
    virtual void UpdateFrame() = 0;

protected:
    explicit KytAxisStepControl(int divisor);
    // False for a missing sprite or one of 4 pixels or less along the axis (no position value).
    bool HasAxis(const KytSprite* sprite) const;
    // Clamps; on a change: frame, redraw, and with notify 0x300 then 0x1001.
    void ChangeValue(int v, bool notify, bool continuation);
    // The value an Option press or a right click at a point stands for.
    virtual int PositionValue(const KytPoint& point) const = 0;
    // The direction of a step: +1 when a move towards larger coordinates (or a raising key) raises the value.
    virtual int DragSign() const = 0;
    virtual int KeySign() const = 0;
    int Along(const KytPoint& p) const { return vertical ? p.y : p.x; }

    int dragDivisor;
    int dragAnchor = 0;
    bool vertical = false;
    bool keyRepeat = false;
    bool dragStart = false;
};

class KytSelector : public KytAxisStepControl {
public:
    KytSelector();
    // One sprite cell large, maximum = frames - 1. False when the view is 4
    // pixels or less along its axis (no position value).
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite, int id, bool vertical,
                const char* name, bool showCursor, bool reversed);

    bool OnLeftDoubleClick(const KytPoint&, int) override { return false; }
    bool UpdateCursor(const KytPoint& point, const KytRectangle& pixel) override;
    // Frame = value.
    void UpdateFrame() override;

private:
    int PositionValue(const KytPoint& point) const override;
    int DragSign() const override { return vertical == reversed ? 1 : -1; }
    int KeySign() const override { return reversed ? -1 : 1; }

    bool reversed = false;
    KytCursor cursor;
    bool showCursor = false;
};

class KytScroll : public KytAxisStepControl {
public:
    KytScroll();
    // One sprite cell large. False when the view is 4 pixels or less along its axis.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* sprite, int id,
                const char* name, bool vertical);
    // Frame = value mod 2.
    void UpdateFrame() override;

private:
    int PositionValue(const KytPoint& point) const override;
    int DragSign() const override { return 1; }    // down or right raises the value
    int KeySign() const override { return -1; }    // Page Up and the up/right arrows lower it
};
