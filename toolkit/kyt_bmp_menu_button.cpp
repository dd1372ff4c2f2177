// The sprite-drawn menu button.
#include "toolkit/kyt_bmp_menu_button.h"

#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_sprite.h"

// Shows a sprite as a button and opens a menu at its lower left corner on a press, with frame 1
// set before the popup call and frame 0 after it; the menu is only borrowed, so its owner must
// keep it alive until Detach drops the pointer.
bool KytBmpMenuButton::Create(KytActiveRect* newParent, const KytPoint* pos, KytSprite* newSprite, KytMenu* newMenu,
                              int newId)
{
    if (!newParent || !pos || !newSprite || !newMenu)
        return false;
    menu = newMenu;
    const KytSize cell = newSprite->GetCellSize();
    if (!KytActiveRect::Create(newParent, pos, &cell, nullptr, nullptr, newId, "KytBmpMenuButton", newSprite))
        return false;
    SetNoFocus(false);
    return true;
}

void KytBmpMenuButton::ShowFrame(int frame)
{
    // A sprite with a single frame has no pressed look, so nothing is redrawn.
    if (sprite && sprite->GetFrameCount() > 1) {
        sprite->SetFrame(frame);
        Invalidate(nullptr);
    }
}

bool KytBmpMenuButton::OnLeftMouseDown(const KytPoint&, int)
{
    SetFocus();
    ShowFrame(1);
    const KytPoint below(0, size.height);
    PopUpMenu(&below, menu, 0);
    ShowFrame(0);
    if (parent)
        parent->Invalidate(nullptr);
    return true;
}

void KytBmpMenuButton::Detach()
{
    menu = nullptr;
    KytActiveRect::Detach();
}
