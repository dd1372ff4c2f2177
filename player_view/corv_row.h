// CorvRow: one horizontal strip of the player view holding module panels
// side by side. Row index i is named "Row i+1" and sits at (0, 125 + 160 i),
// below the effect row. It keeps the panels it adopted in adoption order
// (not owned: the player view deletes them), lays the shown ones out from
// x 15 and widens itself to hold them all. UI thread only.
#pragma once
#include "framework/kyt_array.h"
#include "player_view/corv_module.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_text_controls.h"

class CorvSprites;
class KytSpriteStretch;

class CorvRow : public KytActiveRect, public CorvPanelRow {
public:
    static constexpr int kHeight = 160;
    static constexpr int kTop = 125;
    static constexpr int kMargin = 15;
    // The notification codes a row answers.
    static constexpr int kNotifyAdopt = 0;
    static constexpr int kNotifyRelayout = 1;
    static constexpr int kNotifyFit = 2;

    CorvRow();
    ~CorvRow() override;

    // Attaches row index to the player view; false when the view cannot be
    // attached, or (reported) when the label cannot be placed.
    bool Create(KytActiveRect* playerView, int index);

    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    // Codes 0 (adopt the sender), 1 (relayout) and 2 (fit): true; any other
    // code false, not passed on.
    bool HandleNotification(KytNotification* record) override;

    // Appends every child whose id is the sender's, then fits.
    void AdoptPanel(KytActiveRect* sender);
    // Moves the shown panels side by side from x 15; hidden ones take no room.
    void Relayout();
    // The initial size widened by every panel (shown or hidden).
    void Fit();

    void FitToPanels() override { Fit(); }
    void LayoutPanels() override { Relayout(); }

    int GetNextFreeX() const { return nextFreeX; }
    const KytArray<CorvModule*>& GetPanels() const { return panels; }
    const KytSize& GetInitialSize() const { return initialSize; }
    KytText& GetLabel() { return label; }

protected:
    // The shared part of Create: attach at position, take background stretch
    // sprite and view sprite, place the vertical label at labelY.
    bool Attach(KytActiveRect* playerView, const KytPoint& position, int id, const char* name, unsigned stretch,
                int height, unsigned viewSprite, int labelY);

    int nextFreeX = kMargin;
    CorvSprites* sprites = nullptr;          // shared
    KytSpriteStretch* background = nullptr;  // points into the sprite sets
    KytText label;
    KytSize initialSize{0, 0};
    KytArray<CorvModule*> panels;  // adoption order, not owned
};
