// Selectable rectangles: moves with their help zone, bitmaps and handles.
#include "builder/rect_tool.h"

#include "builder/bench_painter.h"
#include "builder/section_reader.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_surface.h"

// Keeps a box on the bench together with its help zone, view and tag, and draws it with its
// handles. SetBitmap attaches the box first and then sizes it from the bitmap found through the
// view's window; Draw later picks bitmap or outline from what SetBitmap left.
GZoneRectTool::GZoneRectTool(const KytPoint& a, const KytPoint& b) : GZoneRect(a, b), helpZone(a, b) {}

void GZoneRectTool::Move(const KytPoint& offset, DamageList* damage)
{
    // Both take the same offset, so the help zone keeps its distance from the box.
    helpZone.Move(offset, nullptr);
    GZoneRect::Move(offset, damage);
}

void GZoneRectTool::Attach(KytActiveRect* view, int newTag)
{
    owner = view;
    tag = newTag;
}

void GZoneRectTool::Attach(KytActiveRect* view, int newTag, const GZoneRect& help)
{
    helpZone.corner1 = help.corner1;
    helpZone.corner2 = help.corner2;
    Attach(view, newTag);
}

GRectWnd::GRectWnd(const KytPoint& p, const KytPoint& s) : GZoneRectTool(p, p + s) {}

// The bitmap stays null, so a copy draws as an outline until its own SetBitmap.
GRectWnd::GRectWnd(const GRectWnd& other) : Geom(), GZoneRectTool(other) {}

int GRectWnd::SetBitmap(const std::string& name, KytActiveRect* view, int newTag, const GZoneRect& help)
{
    Attach(view, newTag, help);
    // A null view gives a null window and so no bitmap: a box at (10, 20) then ends at (58, 68).
    bitmap = GetCachedSurface(view ? view->GetWindow() : nullptr, name);
    if (bitmap) {
        const KytSize& size = bitmap->GetImageSize();
        corner2 = Int16(corner1 + KytPoint(size.width, size.height));
    } else {
        // No module without a size: the default box.
        corner2 = Int16(corner1 + KytPoint(48, 48));
    }
    return 0;
}

void GRectWnd::Draw(BenchPainter& painter) const
{
    if (bitmap) {
        painter.DrawImage(corner1, bitmap);
        return;
    }
    painter.SelectPen(painter.GetThinPen());
    painter.DrawRect(corner1, corner2);
    painter.RestorePen();
}

void GRectWnd::AddHandleDamage(DamageList& damage) const { BenchPainter::AddHandleRects(corner1, corner2, damage); }

void DrawBitmapIfVisible(BenchPainter& painter, const GZoneRect& update, const GZoneRect& rect, KytSurface* bitmap)
{
    // The overlap test works on a copy; the image is placed by rect itself, so a partly covered
    // box is not shifted.
    GZoneRect visible = rect;  // normalized
    if (visible.ClipTo(update))
        painter.DrawImage(rect.corner1, bitmap);
}

void DrawHandlesIfVisible(BenchPainter& painter, const GZoneRect& update, const GZoneRect& rect)
{
    GZoneRect visible = rect;
    if (!visible.ClipTo(update))
        return;
    // Selected after the early return, so each selected pen is restored.
    painter.SelectPen(painter.GetHandlePen());
    painter.FillHandles(rect.corner1, rect.corner2);
    painter.RestorePen();
}
