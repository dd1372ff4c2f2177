// The bench painter.
#include "builder/bench_painter.h"

#include "toolkit/kyt_surface.h"

#include <optional>

namespace {

// The colour a context carries before any pen: its current pen's, or red.
RGBColor current_colour(KytDrawContext* context)
{
    KytPen* pen = context ? context->SetPen(nullptr) : nullptr;
    return pen ? pen->GetColour() : kKytRed;
}

// The selection red: read from the first context a painter is built on and
// kept for the process; red itself should that colour be black.
RGBColor selection_red(KytDrawContext* context)
{
    // A null context does not settle the colour: red stays empty and the caller gets kKytRed until
    // a painter is built on a real context, which then decides for later painters too.
    static std::optional<RGBColor> red;
    if (!red && context) {
        const RGBColor c = current_colour(context);
        red = c.red == 0 && c.green == 0 && c.blue == 0 ? kKytRed : c;
    }
    return red ? *red : kKytRed;
}

}  // namespace

// The colour is worked out before the private constructor builds the pens, so selectedWirePen and
// handlePen get the same value.
BenchPainter::BenchPainter(KytDrawContext* drawContext) : BenchPainter(drawContext, selection_red(drawContext)) {}

BenchPainter::BenchPainter(KytDrawContext* drawContext, const RGBColor& red)
    : context(drawContext), wirePen(0, &kKytBlack, 2), selectedWirePen(0, &red, 2), thinPen(0, &kKytBlack, 1),
      handlePen(0, &red, 2), secondRedPen(0, &kKytRed, 2)
{
}

void BenchPainter::DrawLine(const KytPoint& a, const KytPoint& b)
{
    if (!context)
        return;
    context->MoveTo(a.x, a.y);
    context->LineTo(b.x, b.y);
}

bool BenchPainter::DrawImage(const KytPoint& point, KytSurface* surface)
{
    if (!context || !surface || !surface->GetImage())
        return false;
    return context->DrawImage(&point, surface);
}

void BenchPainter::DrawRect(const KytPoint& a, const KytPoint& b)
{
    if (!context)
        return;
    context->MoveTo(a.x, a.y);
    context->LineTo(b.x, a.y);
    context->LineTo(b.x, b.y);
    context->LineTo(a.x, b.y);
    context->LineTo(a.x, a.y);
}

void BenchPainter::DrawFrame(const KytPoint& a, const KytPoint& b)
{
    // DrawFrame takes the painter's one remembered-pen slot, so a call between a caller's
    // SelectPen and RestorePen would lose the pen that caller meant to restore.
    SelectPen(&wirePen);
    DrawRect(a, b);
    RestorePen();
}

void BenchPainter::SelectPen(KytPen* pen)
{
    // One slot, not a stack: a second SelectPen before RestorePen overwrites the first remembered
    // pen, so pairs must follow each other and not nest.
    if (context)
        previousPen = context->SetPen(pen);
}

void BenchPainter::RestorePen()
{
    if (context && previousPen)
        context->SetPen(previousPen);
}

namespace {

// The four handle squares of (a, b) as (left, top, right, bottom), in drawing order.
struct Square {
    int left, top, right, bottom;
};

void handle_squares(const KytPoint& a, const KytPoint& b, Square out[4])
{
    // Clockwise from the top left, inside the box. For a = (10, 20) and b = (50, 60): (10, 20, 15,
    // 25), (45, 20, 50, 25), (45, 55, 50, 60) and (10, 55, 15, 60).
    out[0] = {a.x, a.y, a.x + 5, a.y + 5};
    out[1] = {b.x - 5, a.y, b.x, a.y + 5};
    out[2] = {b.x - 5, b.y - 5, b.x, b.y};
    out[3] = {a.x, b.y - 5, a.x + 5, b.y};
}

}  // namespace

void BenchPainter::FillHandles(const KytPoint& a, const KytPoint& b)
{
    if (!context)
        return;
    const RGBColor colour = current_colour(context);
    Square squares[4];
    handle_squares(a, b, squares);
    for (const Square& s : squares)
        context->FillRect(s.left, s.top, s.right, s.bottom, &colour);
}

void BenchPainter::AddHandleRects(const KytPoint& a, const KytPoint& b, DamageList& damage)
{
    // Taken from the same helper as FillHandles, so the damaged area stays equal to the painted
    // one when the squares change.
    Square squares[4];
    handle_squares(a, b, squares);
    for (const Square& s : squares)
        damage.Append(GZoneRect(KytPoint(s.left, s.top), KytPoint(s.right, s.bottom)));
}

void DrawSegmentWithPainterPen(BenchPainter& painter, const GZoneSegment& segment)
{
    painter.DrawFrame(segment.corner1, segment.corner2);
}
