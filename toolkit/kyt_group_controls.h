// Composite controls of the sequencer panels, each the parent of its child
// controls and one control to its owner: a bar of LEDs (KytGroupLeds), the
// pattern and bank buttons (KytGroupPattern), the song buttons of which one
// is lit (KytGroupSong) and a row of step knobs that can be set together
// (KytGroupSlide). The groups own their children and delete them at Detach.
// UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

#include <vector>

class KytBmpButton;
class KytLed;
class KytSprite;
class KytSpriteStretch;

class KytGroupLeds : public KytControl {
public:
    // One LED per sprite, pitch pixels apart, in a column (vertical) or a row;
    // maximum = the number of sprites.
    bool Create(KytActiveRect* parent, const KytPoint* position, const std::vector<KytSprite*>& sprites, int pitch,
                bool vertical, int id, const char* name);
    void Detach() override;
    // Lights the first value LEDs of the child list (the newest first, so a
    // column made top to bottom fills from the bottom) and darkens the rest.
    void SetValue(int v) override;

    int GetLedCount() const { return leds.Count(); }
    KytLed* GetLed(int index) const { return leds.Get(index); }

private:
    KytArray<KytLed*> leds{10, 10};  // creation order
};

class KytGroupPattern : public KytControl {
public:
    // Eight pattern buttons, then at least one bank button, over the background;
    // value 0 with pattern 1 and the first bank lit.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* background,
                const std::vector<KytSprite*>& patternSprites, const std::vector<KytSprite*>& bankSprites,
                const std::vector<KytPoint>& patternPositions, const std::vector<KytPoint>& bankPositions, int id,
                const char* name);
    void Detach() override;
    // A press of a button: the new bank × 8 + pattern, 0x400 and 0x1001 (last value, 0).
    bool HandleNotification(KytNotification* record) override;
    // value = bank × 8 + pattern; lights the buttons that changed.
    void SetValue(int v) override;

    KytBmpButton* GetButton(int index) const { return buttons.Get(index); }
    int GetLastValue() const { return lastValue; }

private:
    void Light(int index, bool on);

    KytArray<KytBmpButton*> buttons{10, 10};  // patterns 0..7, banks from 8
    int lastValue = 0;
};

class KytGroupSong : public KytControl {
public:
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* background,
                const std::vector<KytSprite*>& buttonSprites, const std::vector<KytPoint>& positions, int id,
                const char* name);
    void Detach() override;
    // A press of an unlit button: 0x400, then 0x1001 with the previous index.
    bool HandleNotification(KytNotification* record) override;
    // Lights the button at index (none out of range); the value changes only on a click.
    void SetValue(int index) override;

    KytBmpButton* GetButton(int index) const { return buttons.Get(index); }
    KytActiveRect* GetCurrent() const { return current; }

private:
    KytArray<KytBmpButton*> buttons{10, 10};
    KytActiveRect* current = nullptr;  // the lit button
};

class KytGroupSlide : public KytActiveRect {
public:
    // Kind 1 or 2: rotary knobs of the knob sprite; kind 3: pitch knobs of the
    // alphabet at y 5, after the stretch sprite's leading end. Knob i has id firstId + i.
    bool Create(KytActiveRect* parent, const KytPoint* position, int kind, int firstId, int count, int gap,
                KytSprite* knobSprite, KytSprite* alphabetSprite, KytSpriteStretch* stretch, int id,
                const char* name);
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    // The group-drag codes 0x4000..0x4007 of the knobs, and 0x300 passed on.
    bool HandleNotification(KytNotification* record) override;

    int GetKnobCount() const { return knobs.Count(); }
    KytControl* GetKnob(int index) const { return knobs.Get(index); }
    bool IsFine() const { return fine; }
    KytActiveRect* GetAnchor() const { return anchor; }

private:
    // The knob the record's b names, when it is one of the group's.
    KytControl* NamedKnob(intptr_t b) const;
    void SetAnchorIfNone(KytActiveRect* sender);
    // Sets the knobs from the anchor towards target on the line from the anchor value to the target's value.
    void InterpolateTowards(KytControl* target);

    bool fine = false;
    KytActiveRect* anchor = nullptr;
    int anchorValue = 0;
    KytArray<KytControl*> knobs{10, 10};
    KytSpriteStretch* stretch = nullptr;  // not owned
};
