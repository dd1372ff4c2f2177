/*
 * Keeps a strip of panels whose width follows its contents. An adopt notification appends the
 * sender's panel to the array and triggers a fit, which recomputes the width and the next free x
 * that the player view reads to place the following panel. Relayout later closes the gaps that
 * hidden panels leave.
 */
#include "player_view/corv_row.h"

#include "framework/kyt_report.h"
#include "player_view/corv_sprites.h"
#include "toolkit/kyt_sprite.h"

#include <cstdio>

CorvRow::CorvRow() = default;

CorvRow::~CorvRow()
{
    panels.Clear();
}

bool CorvRow::Create(KytActiveRect* playerView, int index)
{
    char name[32];
    // Names count from 1 and positions from 0: index 2 is "Row 3" at y 125 + 2 * 160 = 445.
    std::snprintf(name, sizeof name, "Row %d", index + 1);
    return Attach(playerView, KytPoint(0, kTop + kHeight * index), index, name, 4, kHeight, 0, 50);
}

bool CorvRow::Attach(KytActiveRect* playerView, const KytPoint& position, int newId, const char* name,
                     unsigned stretch, int height, unsigned viewSprite, int labelY)
{
    const KytSize none(0, 0);
    if (!KytActiveRect::Create(playerView, &position, &none, nullptr, nullptr, newId, name, nullptr))
        return false;
    sprites = CorvSprites::GetInstance();
    background = sprites ? sprites->GetStretchSprite(stretch) : nullptr;
    SetSize(KytSize(background ? background->GetCellSize().width : 0, height));
    if (sprites)
        SetSprite(sprites->GetSprite(viewSprite));
    const KytPoint labelAt(1, labelY);
    if (!label.Create(this, &labelAt, 45, nullptr, nullptr, 0, true, name, 1, -1)) {
        KytReportError(GetWindow(), "corv_row", __LINE__, "Object initialization error.");
        return false;
    }
    // Fit starts from this size each time, so it has to be taken before any panel is adopted.
    initialSize = GetSize();
    return true;
}

void CorvRow::Detach()
{
    KytActiveRect::Detach();
    label.Detach();
    background = nullptr;
    initialSize = KytSize(0, 0);
    nextFreeX = kMargin;
}

bool CorvRow::Draw(const KytRectangle& update)
{
    DrawBackground(update);
    if (background && GetSurface())
        background->Draw(GetSurface(), update, KytPoint(0, 0), GetSize().width);
    return true;
}

bool CorvRow::HandleNotification(KytNotification* record)
{
    if (!record)
        return false;
    switch (record->code) {
    case kNotifyAdopt:
        AdoptPanel(record->sender);
        return true;
    case kNotifyRelayout:
        Relayout();
        return true;
    case kNotifyFit:
        Fit();
        return true;
    default:
        return false;
    }
}

void CorvRow::AdoptPanel(KytActiveRect* sender)
{
    if (!sender)
        return;
    // The child list runs newest first; the panel array keeps adoption order.
    for (int i = 0; i < GetChildCount(); ++i) {
        auto* panel = dynamic_cast<CorvModule*>(GetChild(i));
        if (panel && panel->GetId() == sender->GetId()) {
            // Each panel should be adopted once, as a second entry would make Fit count its width
            // twice.
            panels.Add(panel);
            KytNotification fit{sender, kNotifyFit, 0, 0};
            HandleNotification(&fit);
        }
    }
}

void CorvRow::Relayout()
{
    int x = kMargin;
    for (int i = 0; i < panels.Count(); ++i) {
        CorvModule* panel = panels[i];
        if (!panel->IsShown())
            continue;
        panel->MoveTo(KytPoint(x, 0), false);
        x += panel->GetSize().width;
    }
}

void CorvRow::Fit()
{
    SetSize(initialSize);
    for (int i = 0; i < panels.Count(); ++i)
        SetSize(KytSize(GetSize().width + panels[i]->GetSize().width, GetSize().height));
    // The margin at the right edge becomes the next panel's place. With an initial width of 30 and
    // panels of 100 and 60, the row is 190 wide and the next x is 175, where Relayout also ends:
    // 15 + 100 + 60.
    nextFreeX = GetSize().width - kMargin;
}
