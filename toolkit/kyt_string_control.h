// Views whose content is a text: the base KytStringControl, the bitmap-font
// label KytBmpLabel that sizes itself to its text around a fixed anchor, and
// the plotter KytBmpPlotter that draws the line figure its text (a path
// program, toolkit/kyt_path_program.h) describes. Owners hand them new text
// with SetText; a string control the user edits reports 0x8000 to its parent.
// UI thread only.
#pragma once
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_path_program.h"

#include <string>

class KytSprite;
class KytSpriteAlphabet;

enum : int {
    kKytNotifyTextChanged = 0x8000,
};

class KytStringControl : public KytActiveRect {
public:
    virtual std::string& GetText() = 0;
    // A null text stands for the empty text.
    virtual void SetText(const char* text) = 0;
};

class KytBmpLabel : public KytStringControl {
public:
    enum Alignment : int { kLeft = 0, kCentre = 1, kRight = 2 };  // any other value acts as kLeft

    KytBmpLabel() { SetNoFocus(true); }
    ~KytBmpLabel() override;
    // False, nothing attached, without alphabet, position, parent or text. The
    // position is the anchor: the left edge, the centre or the right edge.
    bool Create(KytActiveRect* parent, const KytPoint* position, int alignment, KytSprite* alphabet,
                const char* text, int id);
    void Detach() override;
    // The glyphs from (0, 0); bytes 128 and above take no room. No background.
    bool Draw(const KytRectangle& update) override;
    std::string& GetText() override { return text; }
    // An unchanged text does nothing; else lays out against the anchor and redraws.
    void SetText(const char* text) override;

    const KytPoint& GetAnchor() const { return anchor; }

private:
    void Layout();

    int alignment = kLeft;
    KytSpriteAlphabet* alphabet = nullptr;  // owned copy, from Create to Detach
    std::string text;
    KytPoint anchor;
};

class KytBmpPlotter : public KytStringControl {
public:
    // "a -1 1 1 -1 m -1 -1 l 0 0 l -1 1 l 1 1 l 1 -1 l -1 -1 e"
    static const char* const kDefaultProgram;

    KytBmpPlotter() { SetNoFocus(true); }
    // False without position, parent or size; the path becomes the default program.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, const RGBColor& penColour,
                int penWidth, int id);
    // The view's own Detach: it leaves its parent like every other view.
    void Detach() override;
    // Runs the path program with a pen of the plotter's colour and width. No background.
    bool Draw(const KytRectangle& update) override;
    std::string& GetText() override { return path; }
    void SetText(const char* text) override;

private:
    std::string path;
    RGBColor penColour{0, 0, 0};
    int penWidth = 1;
    // The mapping the last axis command left; before any, plot units are pixels.
    KytPlotMapping mapping;
};
