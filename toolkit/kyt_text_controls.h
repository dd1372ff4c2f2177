// Controls whose face is text rather than a sprite frame: a theme-font caption
// (KytStaticText), a one-line text in a bitmap or theme font (KytText), and
// three LCD-style controls that show one fixed-width label of a label strip
// between optional frame caps: a knob spreading 0..127 over the labels
// (KytTextKnob), a selector whose value is the label index (KytTextSelector)
// and a read-only display (KytTextDisplay). UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

#include <string>

class KytSprite;
class KytSpriteAlphabet;

class KytStaticText : public KytControl {
public:
    // No sprite, maximum 127; the text becomes the view's name.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, int id, const char* text);
    bool Draw(const KytRectangle& update) override;
    // Takes the focus, then passes the click to the parent at the same place in the parent.
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
};

class KytText : public KytControl {
public:
    ~KytText() override;
    // With an alphabet sprite the size is (length, glyph height) and the text
    // runs horizontally only; without one it is drawn in the theme font, size
    // (length, text height) or (text height, length) when vertical.
    // labels: not owned; SetValue shows labels[index] when there is one.
    bool Create(KytActiveRect* parent, const KytPoint* position, int length, KytSprite* alphabetSprite,
                const char* const* labels, int labelCount, bool vertical, const char* text, int letterSpacing, int id);
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    // Shows labels[index] for an index in range, else the index in decimal. The stored value stays.
    void SetValue(int index) override;

    // The character drawn for a code point: ASCII as itself, the accented
    // Latin letters folded to their base letter, anything else 0 (nothing drawn).
    static char FoldForAlphabet(char32_t c);

private:
    KytSpriteAlphabet* alphabet = nullptr;  // owned; null: the theme font
    bool vertical = false;
    int letterSpacing = 0;
    const char* const* labels = nullptr;
    int labelCount = 0;
};

// The face the knob, the selector and the display share: the alphabet, the
// frame caps, the label strip and the label shown.
class KytTextStripControl : public KytControl {
public:
    ~KytTextStripControl() override;
    void Detach() override;
    // Frame 0, the shown label's glyphs, frame 1. No background.
    bool Draw(const KytRectangle& update) override;
    // UpdateValue without notification.
    void SetValue(int v) override { UpdateValue(v, false, false); }

    // Clamps, shows the label, redraws; with notify 0x300 and, on a change, 0x1001 (old, merge).
    void UpdateValue(int v, bool notify, bool merge);
    // One glide step towards the target; at the target the timer stops.
    void GlideStep();
    void OnTimer() override { GlideStep(); }

    int GetLabelCount() const { return labelCount; }
    int GetLabelWidth() const { return labelWidth; }
    const std::string& GetShownLabel() const { return shownLabel; }

protected:
    // False without an alphabet sprite or for a label width below 1; else sized by the label width.
    bool CreateFace(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* alphabetSprite,
                    KytSprite* frameSprite, const char* strip, int width, int id, const char* name);
    // The label a value shows: the value itself (selector, display) or the knob's spread.
    virtual int LabelIndex(int v) const { return v; }

    KytSpriteAlphabet* alphabet = nullptr;  // owned copy
    KytSprite* frame = nullptr;             // owned copy; frame 0 left, frame 1 right
    int labelWidth = 0;
    std::string strip;
    int labelCount = 0;
    std::string shownLabel;
};

// Knob and selector: dragging and the keyboard change the value.
class KytTextStripInput : public KytTextStripControl {
public:
    bool HandleKeyDown(int key, int modifiers) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    bool UpdateCursor(const KytPoint&, const KytRectangle&) override
    {
        cursor.Apply();
        return true;
    }
    void Detach() override;

    int GetDragStep() const { return dragStep; }

protected:
    explicit KytTextStripInput(int step) : dragStep(step) { SetNoFocus(false); }
    bool HoldsCapture() const;
    // The step of a key (0 for keys the control does not take), and the drag's change for a delta.
    virtual int KeyStep(int key) const = 0;
    virtual bool SettlesOnRelease() const = 0;
    // The coordinate a drag follows.
    virtual int DragCoordinate(const KytPoint& p) const { return p.y; }
    // The change for a delta of the drag coordinate beyond the step, or 0 when it stays inside.
    virtual int DragChange(int delta) const = 0;
    virtual bool SetsKeyRepeatOnOtherKeys() const = 0;
    virtual bool SendsGroupBegin() const = 0;

    int dragStep;
    KytCursor cursor;
    int dragOrigin = 0;
    bool keyRepeat = false;
    bool freshPress = false;
};

class KytTextKnob : public KytTextStripInput {
public:
    KytTextKnob() : KytTextStripInput(2) {}
    // maximum at most 127; the label count is (strip length + 1) / label width.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* alphabetSprite,
                KytSprite* frameSprite, const char* strip, int labelWidth, int id, const char* name);
    // Takes the focus only.
    bool OnRightMouseDown(const KytPoint& point, int modifiers) override;

protected:
    // trunc(count × value × 0.0078125) in single precision.
    int LabelIndex(int v) const override;
    int KeyStep(int key) const override;
    bool SettlesOnRelease() const override { return true; }
    int DragChange(int delta) const override;
    bool SetsKeyRepeatOnOtherKeys() const override { return false; }
    bool SendsGroupBegin() const override { return true; }
};

class KytTextSelector : public KytTextStripInput {
public:
    KytTextSelector() : KytTextStripInput(5) {}
    // maximum at most label count - 1.
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* alphabetSprite,
                KytSprite* frameSprite, const char* strip, int labelWidth, int id, const char* name, bool vertical,
                bool inverted);
    // Glides to the value the point stands for, measured from the last press.
    bool OnRightMouseDown(const KytPoint& point, int modifiers) override;

    bool IsVertical() const { return vertical; }
    bool IsInverted() const { return inverted; }

protected:
    int KeyStep(int key) const override;
    bool SettlesOnRelease() const override { return false; }
    int DragCoordinate(const KytPoint& p) const override { return vertical ? p.y : p.x; }
    int DragChange(int delta) const override;
    bool SetsKeyRepeatOnOtherKeys() const override { return true; }
    bool SendsGroupBegin() const override { return false; }

private:
    bool vertical = true;
    bool inverted = false;
};

// Read-only: every click, drag and key is swallowed (middle buttons answer false).
class KytTextDisplay : public KytTextStripControl {
public:
    KytTextDisplay() { SetNoFocus(false); }
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* alphabetSprite,
                KytSprite* frameSprite, const char* strip, int labelWidth, int id, const char* name);
    bool HandleKeyDown(int, int) override { return true; }
    bool OnLeftMouseDown(const KytPoint&, int) override { return true; }
    bool OnMouseDrag(const KytPoint&, int) override { return true; }
    bool OnLeftMouseUp(const KytPoint&, int) override { return true; }
    bool OnRightMouseDown(const KytPoint&, int) override { return true; }
    bool OnMiddleMouseUp(const KytPoint&, int) override { return false; }
    bool OnMiddleMouseDown(const KytPoint&, int) override { return false; }
};
