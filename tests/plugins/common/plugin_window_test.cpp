// The plug-in's floating window from the build's "main" NIB, and a main
// window embedded in a host's view: closing deletes the hosted window once,
// keys reach the host's window unless a native edit field has the focus.
#include "framework/kyt_registry.h"
#include "platform/cf_preferences.h"
#include "platform/cf_string.h"
#include "platform/event_loop.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "platform/ui/system_controls.h"
#include "plugins/common/plugin_window.h"
#include "tests/framework/temp_home.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Stands in for the plug-in's application object: the windows in these tests are constructed with
// it, and it answers that there is no main window.
struct Application : KytApplication {
    KytWindow* GetMainWindow() override { return nullptr; }
};

// Counts destructor runs across all CountedWindow objects, so a test can still ask about a window
// after its pointer has gone stale. SetUp zeroes it.
int gDeleted = 0;
struct CountedWindow : KytWindow {
    using KytWindow::KytWindow;
    ~CountedWindow() override { ++gDeleted; }
};

std::vector<std::string> gOwnerEvents;
// Logs each event as "class:kind", where the first part is 1 for a keyboard event and 0 for
// anything else. A raw key down (kind 1) becomes "1:1", a text input event of kind 2 becomes
// "0:2". Returning noErr marks the event as handled.
OSStatus OwnerHandler(EventHandlerCallRef, EventRef event, void*)
{
    gOwnerEvents.push_back(std::to_string(GetEventClass(event) == kEventClassKeyboard) + ":" +
                           std::to_string(GetEventKind(event)));
    return noErr;
}

// Builds one event and dispatches it synchronously, so its effects can be checked as soon as this
// returns. The event made here is released here, after the dispatch.
OSStatus Send(WindowRef target, EventClass cls, EventKind kind)
{
    EventRef e = nullptr;
    CreateEvent(nullptr, cls, kind, 0, 0, &e);
    // A window event names its window in the direct object parameter; keyboard and text events go
    // out without one.
    if (cls == kEventClassWindow)
        SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof target, &target);
    const OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(target));
    ReleaseEvent(e);
    return status;
}

class PluginWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
        registry = std::make_unique<KytRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        MainLoopUseVirtualClock(true);
        // Rect runs top, left, bottom, right, so the owner is 300 wide and 200 high.
        const Rect bounds{100, 100, 300, 400};
        ASSERT_EQ(CreateNewWindow(0, 0, &bounds, &owner), noErr);
        const EventTypeSpec keys[] = {{kEventClassKeyboard, kEventRawKeyDown}, {kEventClassTextInput, 2}};
        InstallEventHandler(GetWindowEventTarget(owner), OwnerHandler, 2, keys, nullptr, nullptr);
        // Both globals outlive a test, so what an earlier one left is cleared before the next
        // starts.
        gOwnerEvents.clear();
        gDeleted = 0;
    }
    // Undoes SetUp while the home member still exists, since members are destroyed only after
    // TearDown. The owner window goes before the toolbox is reset.
    void TearDown() override
    {
        DisposeWindow(owner);
        HIToolboxReset();
        MainLoopUseVirtualClock(false);
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    // A 400 x 300 plug-in window with a main window object in it.
    CountedWindow* Host(PluginWindow& plugin)
    {
        if (!plugin.Create(owner, 50, 70, 400, 300, nullptr, false))
            return nullptr;
        auto* hosted = new CountedWindow(&app);
        // Until plugin.hosted is set the plug-in window knows nothing of this object, so a failed
        // embedding has to delete it here. Afterwards the close event deletes it, and the returned
        // pointer is only borrowed.
        if (!hosted->CreateInHostView(plugin.GetRootControl(), nullptr)) {
            delete hosted;
            return nullptr;
        }
        plugin.hosted = hosted;
        return hosted;
    }

    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    Application app;
    WindowRef owner = nullptr;
};
}  // namespace

TEST_F(PluginWindowTest, TheWindowIsMadeHiddenWhereAsked)
{
    PluginWindow plugin;
    EXPECT_EQ(plugin.GetRootControl(), nullptr);
    ASSERT_TRUE(plugin.Create(owner, 50, 70, 770, 517, "Corvane 4 - Test", true));
    EXPECT_FALSE(IsWindowVisible(plugin.window));
    EXPECT_NE(plugin.GetRootControl(), nullptr);
    EXPECT_TRUE(plugin.floating);
    Rect content{};
    GetWindowBounds(plugin.window, kWindowContentRgn, &content);
    EXPECT_EQ(content.right - content.left, 770);
    EXPECT_EQ(content.bottom - content.top, 517);
    EXPECT_EQ(content.left, 50);
    CFStringRef title = nullptr;
    ASSERT_EQ(CopyWindowTitleAsCFString(plugin.window, &title), noErr);
    std::string text;
    CFStringCopyUtf8(title, text);
    CFRelease(title);
    EXPECT_EQ(text, "Corvane 4 - Test");
}

TEST_F(PluginWindowTest, ClosingByHandDeletesTheHostedWindowOnce)
{
    {
        PluginWindow plugin;
        CountedWindow* hosted = Host(plugin);
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(hosted->GetSize().width, 400);
        EXPECT_EQ(hosted->GetSize().height, 300);
        EXPECT_EQ(hosted->GetWindowRef(), plugin.window);

        Send(plugin.window, kEventClassWindow, kEventWindowClose);
        EXPECT_EQ(gDeleted, 1);
        EXPECT_EQ(plugin.hosted, nullptr);
        // The record still has its window after the first close, but hosted is null, so a repeated
        // close finds nothing to delete and the count stays at 1.
        Send(plugin.window, kEventClassWindow, kEventWindowClose);
        EXPECT_EQ(gDeleted, 1);
    }
    EXPECT_EQ(gDeleted, 1);  // the record disposes its window, not the main window object again
}

TEST_F(PluginWindowTest, KeysGoToTheHostUnlessANativeFieldHasTheFocus)
{
    PluginWindow plugin;
    CountedWindow* hosted = Host(plugin);
    ASSERT_NE(hosted, nullptr);
    // The main view has the focus (CreateInHostView gave it).
    ControlRef focus = nullptr;
    GetKeyboardFocus(plugin.window, &focus);
    ASSERT_EQ(focus, hosted->GetNativeView());
    Send(plugin.window, kEventClassKeyboard, kEventRawKeyDown);
    Send(plugin.window, kEventClassTextInput, 2);
    // Both events arrive once each and in the order sent, although they were sent to the plug-in's
    // window and not to the owner.
    EXPECT_EQ(gOwnerEvents, (std::vector<std::string>{"1:1", "0:2"}));
    focus = nullptr;
    GetKeyboardFocus(plugin.window, &focus);
    EXPECT_EQ(focus, hosted->GetNativeView());  // given back

    const Rect field{10, 10, 30, 200};
    ControlRef edit = nullptr;
    ASSERT_EQ(CreateEditUnicodeTextControl(plugin.window, &field, CFSTR(""), false, nullptr, &edit), noErr);
    ASSERT_EQ(HIViewAddSubview(plugin.GetRootControl(), edit), noErr);
    ASSERT_EQ(SetKeyboardFocus(plugin.window, edit, 1), noErr);
    focus = nullptr;
    GetKeyboardFocus(plugin.window, &focus);
    ASSERT_EQ(focus, edit);
    // Drops the two entries logged above, so an empty list proves that this key stayed with the
    // edit field.
    gOwnerEvents.clear();
    Send(plugin.window, kEventClassKeyboard, kEventRawKeyDown);
    EXPECT_TRUE(gOwnerEvents.empty());
    DisposeControl(edit);  // the field was made here: its reference is ours
    // No close event is sent here, so the test takes the window back itself: detach it from the
    // host view, clear the record's pointer, then delete. The record outlives the object and must
    // not be left pointing at it.
    hosted->Detach();
    plugin.hosted = nullptr;
    delete hosted;
}

TEST_F(PluginWindowTest, AHostViewWithoutAWindowIsRefused)
{
    KytWindow editor(&app);
    EXPECT_FALSE(editor.CreateInHostView(nullptr, nullptr));
}
