// Point helpers of the builder's geometry and the selectable rectangles of
// the bench: GZoneRectTool (a rectangle zone that knows its view, a tag and a
// help zone), GRectTool (the base of every pin) and GRectWnd (with a bitmap,
// the base of every module box). UI thread only.
#pragma once
#include "builder/zones.h"

#include <string>

class BenchPainter;
class KytActiveRect;
class KytSurface;

// a.x × b.x + a.y × b.y.
constexpr int Dot(const KytPoint& a, const KytPoint& b)
{
    return int(unsigned(a.x) * unsigned(b.x) + unsigned(a.y) * unsigned(b.y));
}
// Each coordinate halved toward zero: (5, -5) → (2, -2).
constexpr KytPoint Halve(const KytPoint& a) { return KytPoint(a.x / 2, a.y / 2); }
// The signed length of an offset along one axis (the other coordinate 0).
constexpr int AxisLength(const KytPoint& a) { return int(unsigned(a.x) + unsigned(a.y)); }

class GZoneRectTool : public GZoneRect {
public:
    // The rectangle (a, b), normalized; no owner, tag 0, the help zone the same rectangle.
    GZoneRectTool(const KytPoint& a, const KytPoint& b);
    ~GZoneRectTool() override { owner = nullptr; }

    // The help zone moves along, without damage; then the rectangle, with it.
    void Move(const KytPoint& offset, DamageList* damage) override;

    void Attach(KytActiveRect* view, int newTag);
    void Attach(KytActiveRect* view, int newTag, const GZoneRect& help);

    KytActiveRect* GetOwner() const { return owner; }
    int GetTag() const { return tag; }
    const GZoneRect& GetHelpZone() const { return helpZone; }

private:
    KytActiveRect* owner = nullptr;  // the view it belongs to; not owned
    int tag = 0;
    GZoneRect helpZone;
};

class GRectTool : public GZoneRectTool, public Geom {
public:
    using GZoneRectTool::GZoneRectTool;
};

class GRectWnd : public Geom, public GZoneRectTool {
public:
    // The rectangle (p, p + s); no bitmap.
    GRectWnd(const KytPoint& p, const KytPoint& s);
    // Copies the rectangle, owner, tag and help zone, not the bitmap.
    GRectWnd(const GRectWnd& other);
    GRectWnd& operator=(const GRectWnd&) = delete;

    // Attaches, binds the owner window's bitmap of that name and takes its
    // size. Without a bitmap the box keeps the default 48 × 48. Answers 0.
    int SetBitmap(const std::string& name, KytActiveRect* view, int newTag, const GZoneRect& help);
    // The bitmap at its natural size at corner1; a thin outline when there is none.
    void Draw(BenchPainter& painter) const;
    // The four 5 × 5 handle squares of the box.
    void AddHandleDamage(DamageList& damage) const;

    KytSurface* GetBitmap() const { return bitmap; }

private:
    KytSurface* bitmap = nullptr;  // the window's bitmap cache holds it
};

// The bitmap at rect's corner1 when rect overlaps update (touching counts).
void DrawBitmapIfVisible(BenchPainter& painter, const GZoneRect& update, const GZoneRect& rect, KytSurface* bitmap);
// The four handles of rect in the handle pen when rect overlaps update
// (touching counts); the pen current before stays current.
void DrawHandlesIfVisible(BenchPainter& painter, const GZoneRect& update, const GZoneRect& rect);
