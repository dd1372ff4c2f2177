// The toolkit built for a plug-in (linked with corv_plugin_mode): only its own
// menus are answered, and a host menu's command reaches the host with the
// toolkit's focus lifted while it passes (part 0, then 1 again).
#include "platform/standard_alert.h"
#include "platform/ui/core_graphics.h"
#include "toolkit/kyt_bmp_menu_button.h"
#include "toolkit/kyt_menu.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_toolbar.h"
#include "toolkit/mac_resource_provider.h"
#include "views_support.h"

#include <filesystem>
#include <fstream>

using Log = std::vector<std::string>;

namespace {

OSStatus HostHandler(EventHandlerCallRef, EventRef, void*)
{
    Calls().push_back("host command");
    return noErr;
}

}  // namespace

TEST(PluginMode, AForeignMenuCommandPassesToTheHostWithTheFocusLifted)
{
    ASSERT_TRUE(kKytPluginMode);
    MainLoopUseVirtualClock(true);
    const Rect bounds{100, 100, 300, 400};
    WindowRef host = nullptr;
    ASSERT_EQ(CreateNewWindow(0, 0, &bounds, &host), noErr);
    ShowWindow(host);
    const EventTypeSpec process{kEventClassCommand, kEventCommandProcess};
    InstallEventHandler(GetWindowEventTarget(host), HostHandler, 1, &process, nullptr, nullptr);

    TestApplication app;
    KytWindow editor(&app);
    ControlRef content = nullptr;
    GetRootControl(host, &content);
    editor.AttachToView(content);
    const KytPoint origin(0, 0);
    const KytSize size(300, 200);
    editor.Create(nullptr, &origin, &size, nullptr, nullptr, 1, "editor", nullptr);
    RecView panel, field;
    panel.Create(&editor, &origin, &size, nullptr, nullptr, 2, "panel", nullptr);
    const KytSize small(50, 20);
    field.Create(&panel, &origin, &small, nullptr, nullptr, 3, "field", nullptr);
    field.SetNoFocus(false);
    field.SetFocus();
    TakeCalls();

    MenuRef foreign = nullptr;
    CreateNewMenu(7, 0, &foreign);
    AppendMenuItemTextWithCFString(foreign, CFSTR("Host Item"), 0, FourCC("hstc"), nullptr);
    EXPECT_FALSE(is_own_menu(foreign));
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
    HICommand command{kHICommandFromMenu, FourCC("hstc"), {foreign, 1}};
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    EXPECT_EQ(SendEventToEventTarget(e, GetControlEventTarget(field.GetNativeView())), eventNotHandledErr);
    ReleaseEvent(e);
    EXPECT_EQ(TakeCalls(), (Log{"field focus lost", "host command", "panel notify 4096 field"}));

    KytMenu own;
    ASSERT_TRUE(own.Create());
    EXPECT_TRUE(is_own_menu(own.GetMenu()));
    own.Dispose();
    EXPECT_FALSE(is_own_menu(foreign));
    DisposeMenu(foreign);

    field.Detach();
    panel.Detach();
    editor.Detach();
    DisposeWindow(host);
    HIToolboxReset();
    MainLoopUseVirtualClock(false);
}

// The plug-in window's default size: percentages of the main display in
// single precision (expected values from numpy's float32).
TEST(PluginMode, ScreenPercentsBecomePixelsInSinglePrecision)
{
    struct Case {
        int screenWidth, screenHeight, percentWidth, percentHeight, width, height;
    };
    const Case cases[] = {
        {1440, 900, 75, 75, 1080, 675}, {1920, 1080, 50, 50, 960, 540}, {1024, 768, 33, 33, 337, 253},
        {2560, 1440, 77, 61, 1971, 878}, {1000, 1000, 10, 10, 99, 99},  // double precision would give 100
        {1000, 800, 5, 20, 49, 159},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << "x" << c.screenHeight);
        CGDisplayInjectMainSize(c.screenWidth, c.screenHeight);
        const KytSize percent(c.percentWidth, c.percentHeight);
        KytSize pixels(-1, -1);
        ASSERT_TRUE(KytWindow::ScreenPercentToPixels(&percent, &pixels));
        EXPECT_EQ(pixels.width, c.width);
        EXPECT_EQ(pixels.height, c.height);
    }
    const KytSize percent(75, 75);
    KytSize pixels(-1, -1);
    EXPECT_FALSE(KytWindow::ScreenPercentToPixels(nullptr, &pixels));
    EXPECT_FALSE(KytWindow::ScreenPercentToPixels(&percent, nullptr));
    CGDisplayInjectMainSize(0, 0);  // no display
    EXPECT_FALSE(KytWindow::ScreenPercentToPixels(&percent, &pixels));
    EXPECT_EQ(pixels.width, -1);
    CGDisplayInjectMainSize(-1, -1);
}

namespace {
// Records the alerts the toolkit would show.
struct RecordingAlerts : AlertService {
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        shown.push_back(alert.message);
        *itemHit = 1;
        return noErr;
    }
    std::vector<std::string> shown;
};

std::vector<std::string> Commands(MenuRef menu)
{
    std::vector<std::string> out;
    for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
        MenuCommand c = 0;
        GetMenuItemCommandID(menu, i, &c);
        out.push_back(c ? std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)} : "-");
    }
    return out;
}
}  // namespace

// The plug-in menu is made from the "main" NIB on the first call that can;
// a missing NIB or a NIB without the menu says so and a later call tries again.
TEST(PluginMode, ThePluginMenuComesFromTheMainNibOnceItCan)
{
    // The shared bundle is opened once per process and kept, so the folder
    // outlives the test: later tests of this program open their NIBs there.
    TempHome home;
    const std::string resources = std::string(CORVANE_BIN_DIR) + "/../test-output/plugin-menu/resources";
    const std::string bundle = resources + "/Corvane4Common.bundle";
    std::filesystem::remove_all(resources);
    std::filesystem::create_directories(bundle);
    home.Set("CORVANE_RESOURCES", resources);
    KytRegistry registry;
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
    RecordingAlerts alerts;
    AlertService* previous = SetAlertService(&alerts);

    EXPECT_EQ(MacResourceProvider::GetPluginMenu(), nullptr);  // no NIB
    std::ofstream(bundle + "/main.nib") << "<nib name=\"main\">\n  <menu name=\"Other\"/>\n</nib>\n";
    EXPECT_EQ(MacResourceProvider::GetPluginMenu(), nullptr);  // no menu in it
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{
                                "Unable to open a NIB resource. Please re-install the software.",
                                "Unable to find menu in resource file. Please re-install the software."}));

    std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/resources/nib/main.nib", bundle + "/main.nib",
                               std::filesystem::copy_options::overwrite_existing);
    MenuRef menu = MacResourceProvider::GetPluginMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MacResourceProvider::GetPluginMenu(), menu);
    EXPECT_TRUE(is_own_menu(menu));
    EXPECT_EQ(Commands(menu), (std::vector<std::string>{"abou", "pref", "-", "EdPC", "ShBr", "-", "Impo", "Expo", "-",
                                                        "ANOf"}));
    EXPECT_EQ(alerts.shown.size(), 2u);

    // A toolbar's menu holds a reference of its own: disposing it leaves the shared menu.
    KytMenu wrapper;
    EXPECT_TRUE(wrapper.AttachRetained(nullptr));
    EXPECT_EQ(wrapper.GetMenu(), nullptr);
    EXPECT_TRUE(wrapper.AttachRetained(menu));
    EXPECT_EQ(wrapper.GetMenu(), menu);
    wrapper.Dispose();
    EXPECT_EQ(CountMenuItems(menu), 10);
    EXPECT_TRUE(is_own_menu(menu));
    SetAlertService(previous);
}

namespace {
class PlainToolbar : public KytToolbar {
public:
    bool Setup(void*, KytActiveRect*, const void*) override { return true; }
    void Update(KytMsg*) override {}
};

std::vector<int> gFramesShown;  // the button's frame each time the pop-up opened
}  // namespace

// The plug-in toolbar's menu button: pressed, it takes the focus, shows its
// pressed frame while its menu is up below it, and the chosen command goes
// up the command chain to the window; then it shows frame 0 again.
TEST_F(ViewsTest, TheMenuButtonPopsItsMenuUpAndTheChoiceArrives)
{
    PlainToolbar toolbar;
    const KytPoint origin(0, 0);
    const KytSize size(400, 60);
    ASSERT_TRUE(toolbar.Create(nullptr, window.get(), &origin, &size));
    KytMenu menu;
    ASSERT_TRUE(menu.Create());
    menu.InsertItem("Preferences...", FourCC("pref"), 0, 0);
    menu.InsertItem("All Notes Off", FourCC("ANOf"), 0, 1);
    KytSprite sprite;
    sprite.Init(nullptr, KytPoint(0, 0), KytSize(52, 20), 2, 2, 1.0);

    const KytPoint at(9, 9);
    EXPECT_EQ(toolbar.AddMenuButton(&at, nullptr, &menu), nullptr);
    EXPECT_EQ(toolbar.AddMenuButton(&at, &sprite, nullptr), nullptr);
    EXPECT_EQ(toolbar.GetItemCount(), 0);
    KytBmpMenuButton* button = toolbar.AddMenuButton(&at, &sprite, &menu);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(toolbar.GetItemCount(), 1);
    EXPECT_EQ(button->GetSize().width, 52);
    EXPECT_EQ(button->GetSize().height, 20);
    EXPECT_TRUE(button->IsFocusable());

    static CGPoint openedAt{-1, -1};
    static const MenuPopUpScreen screen{
        [](MenuRef, const CGPoint* where, MenuItemIndex) { openedAt = where ? *where : CGPoint{-2, -2}; }, [] {}};
    static KytBmpMenuButton* shown = nullptr;
    shown = button;
    gFramesShown.clear();
    HIToolboxSetPopUpObserver([](MenuRef) { gFramesShown.push_back(shown->GetSprite()->GetCurrentFrame()); });
    HIToolboxSetPopUpScreen(&screen);
    UIInput choose;
    choose.kind = UIInput::kMenuChoice;
    choose.menuItem = 2;
    Input(UIInput::kMouseDown, 9 + 10, 9 + 5);
    UIQueuePost(choose);
    Pump();
    HIToolboxSetPopUpScreen(nullptr);
    HIToolboxSetPopUpObserver(nullptr);

    EXPECT_EQ(gFramesShown, (std::vector<int>{1}));
    EXPECT_EQ(button->GetSprite()->GetCurrentFrame(), 0);
    EXPECT_EQ(window->GetFocusedView(), button);
    const CGPoint below = G(9, 9 + 20);  // the button's bottom-left corner
    EXPECT_EQ(openedAt.x, below.x);
    EXPECT_EQ(openedAt.y, below.y);
    const Log calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "window command " + std::to_string(FourCC("ANOf"))), calls.end());

    toolbar.Detach();
    menu.Dispose();
}
