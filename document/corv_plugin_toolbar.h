// CorvPluginToolbar: the instrument toolbar of a plug-in's main window, with a
// menu button in front of it that pops up the shared plug-in menu (About,
// Preferences, import and export, all notes off). UI thread only.
#pragma once
#include "document/corv_toolbar.h"
#include "toolkit/kyt_menu.h"

class KytBmpMenuButton;
class KytSprite;

class CorvPluginToolbar : public CorvToolbar {
public:
    // The menu button's own layout item, past the instrument toolbar's.
    static constexpr int kMenuButton = kItemCount;

    // menuSprite: the button's sprite (the plug-in windows pass sprite 391,
    // 52 x 20, frames up and pressed). Not owned.
    explicit CorvPluginToolbar(KytSprite* menuSprite);
    // Releases this toolbar's reference to the plug-in menu; the menu itself
    // lives on for the other windows of the process.
    ~CorvPluginToolbar() override;

    // The menu button at (9, 9), the instrument toolbar's items moved right of
    // it, then every control of the instrument toolbar. False when the button
    // cannot be made (nothing else is then made) or when the base fails.
    bool CreateControls() override;
    void Detach() override;

    KytBmpMenuButton* GetMenuButton() const { return menuButton; }
    KytMenu& GetPluginMenu() { return pluginMenu; }

private:
    KytSprite* menuSprite;
    KytBmpMenuButton* menuButton = nullptr;  // owned by the base's item list
    KytMenu pluginMenu;                      // a retained reference to the shared menu
};
