// The fixture "plugin-menu": a toolbar with the plug-in menu button at (9, 9)
// over the plug-in menu of the "main" NIB; a chosen item's command reaches
// the window (logged as "command 'XXXX'").
// The fixture "plugin-toolbar": the plug-in main window's toolbar, 760 pixels
// wide, over no document; "do plugin-toolbar" logs where the menu button and
// the instrument and performance icons stand.
#include "demo.h"

#include "document/corv_plugin_toolbar.h"
#include "player_view/corv_sprites.h"

#include "toolkit/kyt_bmp_menu_button.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_toolbar.h"
#include "toolkit/mac_resource_provider.h"

#include <cstdio>
#include <string>

void DemoKeep(KytActiveRect* view);

namespace {

class DemoToolbar : public KytToolbar {
public:
    bool Setup(void*, KytActiveRect*, const void*) override { return true; }
    void Update(KytMsg*) override {}
    KytMenu menu;
};

bool PluginMenuFixture(DemoWindow& w)
{
    // Kept for the process, as the window is: nothing of it may go before the window.
    DemoToolbar& toolbar = *new DemoToolbar;
    const KytPoint origin(0, 0);
    const KytSize size(w.GetSize().width, 40);
    if (!toolbar.Create(nullptr, &w, &origin, &size))
        return false;
    toolbar.menu.AttachRetained(MacResourceProvider::GetPluginMenu());
    KytSpriteLibrary& lib = KytSpriteLibrary::Instance();
    if (!lib.Load("more_corv_controls"))
        return false;
    const KytPoint at(9, 9);
    KytBmpMenuButton* button = toolbar.AddMenuButton(&at, lib.GetSprite("PushButton"), &toolbar.menu);
    if (!button)
        return false;
    button->SetNoFocus(true);  // as the plug-in toolbar's button
    DemoActions()["menu-button"] = [button] {
        const KytPoint p = button->GetPosition();
        const KytSize s = button->GetSize();
        DemoLog("menu-button %d %d %d %d", p.x, p.y, s.width, s.height);
    };
    // "do screen-percent W H": the plug-in window's size for W x H percent of the display.
    DemoArgumentActions()["screen-percent"] = [](const std::string& arguments) {
        KytSize percent(0, 0), pixels(0, 0);
        if (sscanf(arguments.c_str(), "%d %d", &percent.width, &percent.height) != 2)
            DemoLog("screen-percent: two numbers expected");
        else if (!KytWindow::ScreenPercentToPixels(&percent, &pixels))
            DemoLog("screen-percent none");
        else
            DemoLog("screen-percent %d %d", pixels.width, pixels.height);
    };
    return true;
}

bool PluginToolbarFixture(DemoWindow& w)
{
    DemoSizeWindow(w, 760, 80);
    auto* toolbar = new CorvPluginToolbar(CorvSprites::GetInstance()->GetSprite(391));
    DemoKeep(toolbar);
    if (!toolbar->Create(nullptr, &w, 1, 8) || !toolbar->CreateControls())
        return false;
    DemoActions()["plugin-toolbar"] = [toolbar] {
        const KytPoint button = toolbar->GetMenuButton()->GetPosition();
        const KytPoint instrument = toolbar->GetItemControl(CorvToolbar::kInstrumentIcon)->GetPosition();
        const KytPoint performance = toolbar->GetItemControl(CorvToolbar::kPerformanceIcon)->GetPosition();
        DemoLog("menu-button %d %d instrument-icon %d %d performance-icon %d %d", button.x, button.y, instrument.x,
                instrument.y, performance.x, performance.y);
    };
    return true;
}

const bool registered = [] {
    DemoFixtures()["plugin-menu"] = PluginMenuFixture;
    DemoFixtures()["plugin-toolbar"] = PluginToolbarFixture;
    return true;
}();

}  // namespace
