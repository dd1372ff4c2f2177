// KytSplitter: a thin bar between two sibling panes of one parent view.
// Dragging it moves the boundary between the panes; within 32 pixels of
// either end it snaps shut and hides one pane. UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

// Splitter notifications: a = dx, b = dy of the bar.
enum : int {
    kKytNotifySplitterDone = 0x7000,   // on release, since the press
    kKytNotifySplitterMoved = 0x7001,  // per step, since the last report
};

// Draws the two grey 1-pixel edge rows (or columns) of a bar or strip: row 0
// and row height - 1 of a horizontal one, column 0 and column width - 1 of a
// vertical one, each across the whole view.
void KytDrawEdgeLines(KytActiveRect* view, const KytRectangle& update, bool horizontal);

class KytSplitter : public KytControl {
public:
    // The snap distance at both ends.
    static constexpr int kSnap = 32;
    enum : unsigned { kFirstShown = 1, kSecondShown = 2 };

    // The bar lies across the area (origin, size) with its centre on position
    // along the moving axis (y for a horizontal bar) and the given thickness.
    bool Create(KytActiveRect* parent, bool horizontal, KytActiveRect* firstPane, KytActiveRect* secondPane,
                int position, const KytPoint& areaOrigin, const KytSize& areaSize, int firstMinimum,
                int secondMinimum, int thickness, int id, const char* name);
    // Resets the cursor, then the control's detach.
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    bool UpdateCursor(const KytPoint& point, const KytRectangle& rect) override;

    // Moves the boundary to the requested place (snapped and clamped), the bar
    // and both panes with it; with invalidate the whole parent is redrawn.
    virtual void SetPosition(int requested, bool invalidate);
    // Fits bar and panes to the parent after it changed size: only the second
    // pane stretches; under its minimum the boundary moves to the middle,
    // and back to where it was set once the parent has room for it again.
    virtual void Relayout(bool invalidate);

    int GetSplitPosition() const { return boundary; }
    unsigned GetShown() const { return shown; }
    bool IsHorizontal() const { return horizontal; }
    const KytCursor& GetCursor() const { return cursor; }

private:
    int Total() const;
    int Thickness() const { return horizontal ? size.height : size.width; }
    int Along(const KytPoint& p) const { return horizontal ? p.y : p.x; }
    // Places a view along the axis: origin at `start`, extent `extent`; the cross axis unchanged.
    void PlaceAlong(KytActiveRect* view, int start, int extent, bool invalidate);
    void MoveBarTo(int start);
    void ShowPane(KytActiveRect* pane, bool show);
    bool HoldsCapture() const;
    void Report(int code, const KytPoint& since);

    bool horizontal = true;
    KytActiveRect* first = nullptr;   // upper or left; not owned
    KytActiveRect* second = nullptr;  // lower or right; not owned
    int firstMinimum = 0;
    int secondMinimum = 0;
    int boundary = -1;  // along the moving axis in the parent's coordinates; -1 until set
    int wanted = -1;    // the boundary last set; a parent grown again gets it back
    unsigned shown = kFirstShown | kSecondShown;
    KytCursor cursor;
    KytPoint dragStart;
    KytPoint lastPosition;
};
