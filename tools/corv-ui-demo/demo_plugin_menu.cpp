// The fixture "plugin-menu": a toolbar with the plug-in menu button at (9, 9)
// over the plug-in menu of the "main" NIB; a chosen item's command reaches
// the window (logged as "command 'XXXX'").
#include "demo.h"

#include "toolkit/kyt_bmp_menu_button.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_toolbar.h"
#include "toolkit/mac_resource_provider.h"

#include <cstdio>
#include <string>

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

const bool registered = [] {
    DemoFixtures()["plugin-menu"] = PluginMenuFixture;
    return true;
}();

}  // namespace
