// The toolkit built for a plug-in (linked with corv_plugin_mode): only its own
// menus are answered, and a host menu's command reaches the host with the
// toolkit's focus lifted while it passes (part 0, then 1 again).
#include "toolkit/kyt_menu.h"
#include "views_support.h"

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
