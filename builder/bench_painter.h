// The bench's painter: the pens of one draw pass over the event's draw
// context, and the few figures the bench draws (lines, rectangle outlines,
// images, the four handles of a selected box). UI thread only.
#pragma once
#include "builder/zones.h"
#include "toolkit/kyt_draw_context.h"
#include "toolkit/kyt_pen.h"

class KytSurface;

class BenchPainter {
public:
    // context may be null: the painter then draws nothing.
    explicit BenchPainter(KytDrawContext* context);
    BenchPainter(const BenchPainter&) = delete;
    BenchPainter& operator=(const BenchPainter&) = delete;

    // A line from a to b with the current pen.
    void DrawLine(const KytPoint& a, const KytPoint& b);
    // The surface's image at its natural size, top-left at point; false
    // without a context or an image.
    bool DrawImage(const KytPoint& point, KytSurface* surface);
    // The outline a → (b.x, a.y) → b → (a.x, b.y) → a with the current pen.
    void DrawRect(const KytPoint& a, const KytPoint& b);
    // DrawRect with the wire pen; the pen current before stays current after.
    void DrawFrame(const KytPoint& a, const KytPoint& b);
    // The four 5 × 5 corner squares of (a, b) in the context's current colour.
    void FillHandles(const KytPoint& a, const KytPoint& b);
    // The same four squares, in the same order, as damage.
    static void AddHandleRects(const KytPoint& a, const KytPoint& b, DamageList& damage);

    // Makes pen current, remembering the one it replaces; RestorePen puts that one back.
    void SelectPen(KytPen* pen);
    void RestorePen();

    KytDrawContext* GetContext() const { return context; }
    KytPen* GetWirePen() { return &wirePen; }
    KytPen* GetSelectedWirePen() { return &selectedWirePen; }
    KytPen* GetThinPen() { return &thinPen; }
    KytPen* GetHandlePen() { return &handlePen; }
    KytPen* GetSecondRedPen() { return &secondRedPen; }

private:
    BenchPainter(KytDrawContext* context, const RGBColor& red);

    KytDrawContext* context;  // not owned
    KytPen wirePen;           // black, 2
    KytPen selectedWirePen;   // red, 2
    KytPen thinPen;           // black, 1
    KytPen handlePen;         // red, 2
    KytPen secondRedPen;      // red, 2
    KytPen* previousPen = nullptr;
};

// The outline of the segment's rectangle with the wire pen, the previous pen restored.
void DrawSegmentWithPainterPen(BenchPainter& painter, const GZoneSegment& segment);
