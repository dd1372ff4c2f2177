#include "document/corv_plugin_toolbar.h"

#include "player_view/corv_sprites.h"
#include "toolkit/kyt_bmp_menu_button.h"
#include "toolkit/mac_resource_provider.h"

namespace {

// The base remembers what it was made with; the sprite's number in the shared
// sets says it (0, the standalone window's, when the sprite is not one of them).
uint32_t SpriteNumber(const KytSprite* sprite)
{
    CorvSprites* sprites = CorvSprites::GetInstance();
    const int number = sprites && sprite ? sprites->FindSpriteNumber(sprite) : -1;
    return number > 0 ? uint32_t(number) : 0;
}

}  // namespace

CorvPluginToolbar::CorvPluginToolbar(KytSprite* sprite) : CorvToolbar(SpriteNumber(sprite)), menuSprite(sprite) {}

CorvPluginToolbar::~CorvPluginToolbar() { pluginMenu.Dispose(); }

bool CorvPluginToolbar::CreateControls()
{
    const KytSize size = menuSprite ? menuSprite->GetCellSize() : KytSize(0, 0);
    ToolbarItemLayout& button = EditLayout(kMenuButton);
    button = ToolbarItemLayout{};
    button.x = 9;
    button.y = 9;
    button.width = size.width;
    button.height = size.height;
    // Everything anchored to the instrument icon follows it right of the button.
    ToolbarItemLayout& icon = EditLayout(kInstrumentIcon);
    icon.anchorKind = 1;
    icon.anchorId = kMenuButton;
    icon.x = 18;
    icon.y = 0;

    pluginMenu.AttachRetained(MacResourceProvider::GetPluginMenu());
    const KytPoint at = GetItemPosition(kMenuButton);
    menuButton = AddMenuButton(&at, menuSprite, &pluginMenu);
    if (!menuButton)
        return false;
    menuButton->SetNoFocus(true);
    button.placed = true;
    button.placedX = menuButton->GetPosition().x;
    button.placedY = menuButton->GetPosition().y;
    return CorvToolbar::CreateControls();
}

void CorvPluginToolbar::Detach()
{
    CorvToolbar::Detach();
    menuButton = nullptr;
}
