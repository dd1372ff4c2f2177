// Sprite controls that show a state rather than being dragged: a push button
// or toggle (KytBmpButton), an indicator whose frame follows its value, directly
// or through a threshold table (KytLed), and a level meter (KytVuMeter).
// UI thread only.
#pragma once
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_sprite.h"

#include <vector>

enum : int {
    kKytNotifyButton = 0x400,
    kKytNotifyLed = 0x500,
};

// Kinds 0 and 1 act on the press (1 springs back on release, 0 stays on until
// set off); 2 and 3 are toggles acting on the release; 3 has a third frame for "on".
class KytBmpButton : public KytControl {
public:
    enum State : int { kOff = 0, kHeldOff = 1, kHeldOn = 2, kOn = 3 };

    KytBmpButton();
    // The sprite's cell size, maximum = kind; selects the base frame.
    bool Create(KytActiveRect* parent, const KytPoint* position, int kind, KytSprite* sprite, int baseFrame, int id,
                const char* name);

    bool HandleKeyDown(int key, int modifiers) override;
    bool HandleKeyUp(int key, int modifiers) override;
    void Detach() override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint&, int) override { return true; }
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    // On for any v other than 0; no notification.
    void SetValue(int v) override;
    int GetValue() const override { return state != kOff ? 1 : 0; }
    virtual void UpdateFrame();

    int GetState() const { return state; }

private:
    // Frame, redraw, {0x400, on}, and for toggles 0x1001 with the state left.
    void Commit(int newState);
    // Press (mouse or Space): held states for toggles; on for kinds 0 and 1. False when nothing applies.
    bool Press(bool notify);
    // Release at a point inside (or, cancelling, outside) the button.
    bool Release(bool inside);

    int state = kOff;
    int baseFrame = 0;
};

struct KytLedThreshold {
    int threshold;
    int frame;
};

class KytLed : public KytControl {
public:
    // With a table the pair {127, last frame} is appended and the maximum is
    // 127; without one the maximum is the last frame.
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite, int id, const char* name,
                const std::vector<KytLedThreshold>* table);
    // {this, 0x500, 1 when lit}; neither focus nor capture. True.
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    // Clamps, selects the frame, redraws (also when the value stayed).
    void SetValue(int v) override;
    virtual void UpdateFrame();
    void Detach() override;

private:
    std::vector<KytLedThreshold> table;  // ascending thresholds; empty: the frame is the value
};

class KytVuMeter : public KytControl {
public:
    // Without a background the view is the level sprite's size and the level is drawn at (0, 0).
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* background,
                KytSprite* level, int id, int levelX, int levelY, const char* name);
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    // Redraws only the level rectangle, and only when the level frame changes.
    void SetValue(int v) override;
    // Selects frame value × level frames div (maximum + 1); true when it changed.
    virtual bool UpdateFrame();

    const KytSprite& GetLevelSprite() const { return level; }
    KytRectangle LevelRectangle() const { return KytRectangle(levelOffset, level.GetCellSize()); }

private:
    KytPoint levelOffset;
    KytSprite level;
};
