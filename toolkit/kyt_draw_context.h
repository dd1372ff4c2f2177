// KytDrawContext: what a view draws with during one draw event: lines with a
// pen, rectangle fills, images and theme text on the view's current surface.
// It owns neither its surface nor its pen. UI thread only.
#pragma once
#include "toolkit/kyt_pen.h"
#include "toolkit/kyt_rectangle.h"

class KytActiveRect;
class KytSurface;

class KytDrawContext {
public:
    // Takes the view's current surface (null outside a draw event) and a copy of update when given.
    KytDrawContext(KytActiveRect* view, const KytRectangle* update);

    // False (nothing changes) without a surface.
    bool MoveTo(int x, int y);
    // Strokes from the current position with the context's stroke settings; false without a surface or context.
    bool LineTo(int x, int y);
    // Null: answers the current pen and changes nothing. Otherwise makes pen
    // current (also outside a draw event) and answers the previous one.
    KytPen* SetPen(KytPen* pen);
    // Fills (left, top)–(right, bottom); false for a null colour or without a surface or context.
    bool FillRect(int left, int top, int right, int bottom, const RGBColor* colour);
    // Draws the whole image of imageSurface at its natural size at point.
    bool DrawImage(const KytPoint* point, KytSurface* imageSurface);
    // Size of one line of theme text (emphasized font), each side rounded up;
    // (height, width) when vertical. True.
    bool MeasureText(const char* text, bool vertical, KytSize& size);
    // The theme text line height, measured once per process from a sample text.
    int GetTextHeight();
    // One line of theme text whose box's bottom edge lies on y, reaching the
    // view's right edge; vertical text runs upwards from y. False for an
    // empty text or without a surface or view.
    bool DrawText(int x, int y, const char* text, bool vertical);

    KytSurface* GetSurface() const { return surface; }
    const KytRectangle& GetUpdateRect() const { return update; }
    KytPen* GetPen() const { return pen; }
    const KytPoint& GetPosition() const { return position; }

private:
    KytActiveRect* view;   // not owned
    KytSurface* surface;   // not owned
    KytRectangle update;
    KytPen* pen = nullptr; // not owned
    KytPoint position;
};
