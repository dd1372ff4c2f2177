// KytBmpMenuButton: a sprite-drawn button that pops up a menu below itself
// (the plug-in toolbar's menu button). Frame 0 is up, frame 1 pressed.
// UI thread only.
#pragma once
#include "toolkit/kyt_active_rect.h"

class KytMenu;

class KytBmpMenuButton : public KytActiveRect {
public:
    // False when parent, position, sprite or menu is null; else the view
    // with the sprite's cell size and the sprite. It accepts the keyboard
    // focus unless the owner turns that off (SetNoFocus).
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite, KytMenu* menu, int id);
    // Takes the focus, shows frame 1, pops the menu up at its bottom-left
    // corner (the chosen command goes through the command chain), shows
    // frame 0, redraws the parent. True.
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    void Detach() override;

    KytMenu* GetMenu() const { return menu; }

private:
    void ShowFrame(int frame);

    KytMenu* menu = nullptr;  // not owned
};
