// Sprite knobs: KytBmpKnob (rotary, vertical or horizontal drag, optional
// centre LED, glide), KytBmpChickenHead (two to five detents),
// KytBmpKnobInactive (ignores presses) and KytPitchKnob (a note, frequency or
// period read-out with a fine offset, drawn with a bitmap font).
// UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

class KytLed;
class KytSpriteAlphabet;

// Group-drag codes: one gesture applied to several controls by their owner.
enum : int {
    kKytNotifyGroupLink = 0x4000,        // b: the control passed over
    kKytNotifyGroupBegin = 0x4001,
    kKytNotifyGroupStep = 0x4003,        // a: signed change in value units
    kKytNotifyGroupSetBegin = 0x4004,
    kKytNotifyGroupEnd = 0x4005,
    kKytNotifyGroupSetLink = 0x4006,     // b: the control passed over
    kKytNotifyGroupSetSelf = 0x4007,
};

class KytBmpKnob : public KytControl {
public:
    enum DragMode : int { kRotary = 0, kVertical = 1, kHorizontal = 2 };

    KytBmpKnob();
    ~KytBmpKnob() override;

    // The sprite's cell size (plus the LED strip above it when an LED sprite is given).
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* sprite, KytSprite* ledSprite,
                int ledGap, int dragMode, int id, const char* name, bool showCursor, bool fine, bool inverted);

    bool HandleKeyDown(int key, int modifiers) override;
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    bool OnLeftDoubleClick(const KytPoint&, int) override { return false; }
    bool OnRightMouseDown(const KytPoint& point, int modifiers) override;
    bool HandleNotification(KytNotification* record) override;
    bool UpdateCursor(const KytPoint& point, const KytRectangle& pixel) override;
    // Changes the value without notifications.
    void SetValue(int v) override;
    // One glide step towards the target; at the target the timer stops with 0x300.
    void OnTimer() override;
    virtual void UpdateFrame();

    // The value a point of the view stands for (unclamped; -1 in an unknown mode).
    int ValueAtPoint(const KytPoint& point) const;
    int GetDragDivisor() const { return dragDivisor; }
    int GetLedAreaHeight() const { return ledAreaHeight; }
    KytLed* GetLed() const { return led; }

protected:
    // Clamps; on a change: frame, redraw, and with notify 0x1001 then 0x300.
    void ChangeValue(int v, bool notify, bool continuation);
    bool HoldsCapture() const;

    int dragDivisor = 2;
    KytLed* led = nullptr;  // owned
    int ledAreaHeight = 0;
    int dragMode = kRotary;
    bool keyRepeat = false;
    bool dragStart = false;
    KytCursor cursor;
    bool showCursor = false;
    bool inverted = false;
    int dragAnchor = 0;
};

class KytBmpChickenHead : public KytBmpKnob {
public:
    KytBmpChickenHead() { dragDivisor = 10; }
    // Rotary, no LED, no cursor, not fine, not inverted.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* sprite, int id,
                const char* name);
    void Detach() override { KytBmpKnob::Detach(); }
    // The nine-frame head: positions spread by maximum (1 to 4); other values keep the frame.
    void UpdateFrame() override;
};

class KytBmpKnobInactive : public KytBmpKnob {
public:
    bool OnLeftMouseDown(const KytPoint&, int) override { return true; }
    bool OnRightMouseDown(const KytPoint&, int) override { return true; }
};

class KytPitchKnob : public KytControl {
public:
    enum Field : int { kNoteField = 0, kFineField = 1 };
    enum Mode : int { kNoteName = 0, kFrequency = 1, kPeriod = 2 };

    // Packs note (bits 0-6), fine (7-13, 63 = in tune), edited field (14) and display mode (15-16).
    static constexpr int Pack(int note, int fine, int field, int mode)
    {
        return (note & 127) | (fine & 127) << 7 | (field & 1) << 14 | (mode & 3) << 15;
    }
    // "  C-2" for 0 ... "   G8" for 127: the letter name and the octave, right-aligned in five.
    static void NoteName(int note, char out[6]);

    KytPitchKnob();
    ~KytPitchKnob() override;

    // False without a sprite or unless it is an alphabet; 5 blank glyphs wide, the alphabet's height.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* alphabet, int id,
                const char* name);
    bool HandleKeyDown(int key, int modifiers) override;
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    void SetValue(int v) override { SetPitchValue(v, false); }
    // Stores and unpacks the value, makes the display text, redraws; with notify {this, 0x300, value}.
    void SetPitchValue(int v, bool notify);

    const char* GetDisplayText() const { return text; }

private:
    // Moves the edited field by step (clamped); the change to report (0 when clamped, fine steps << 7).
    int StepField(int step, bool apply);

    int dragDivisor = 6;
    KytSpriteAlphabet* alphabet = nullptr;  // owned copy
    char text[6] = "     ";
    int note = 0;
    int fine = 0;
    int displayMode = kNoteName;
    int editedField = kNoteField;
    int dragAnchor = 0;
};
