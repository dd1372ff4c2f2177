// Test helpers of the views: a headless main window from the shipped "main"
// NIB (the build's resources), recording views that log every call, and
// gestures posted through the one input queue.
#pragma once
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_control.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/carbon_events.h"
#include "platform/cf_preferences.h"
#include "platform/ui/hiview.h"
#include "platform/ui/menus.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// Collects everything the recording views, the test application and the test window are told into
// one shared list of strings, so a test can compare what happened and in which order. A test makes
// views inside the fixture's window, posts input in window content coordinates, runs the pump to
// have it delivered, and then takes the list. Posting alone delivers nothing. The fixture empties
// the list after building the window and again after taking it down, so no entries pass from one
// test to the next.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline std::vector<std::string> TakeCalls()
{
    // Swapping with an empty vector hands over the entries and clears the shared list in one step,
    // so the next take holds only later calls.
    std::vector<std::string> out;
    out.swap(Calls());
    return out;
}

inline std::string At(const KytPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A view that records its mouse, key, focus and notification calls as "name what x,y".
class RecView : public KytActiveRect {
public:
    bool OnLeftMouseDown(const KytPoint& p, int m) override { return Log("down", p, m, downAnswer); }
    bool OnMouseDrag(const KytPoint& p, int m) override { return Log("drag", p, m, false); }
    bool OnLeftMouseUp(const KytPoint& p, int m) override { return Log("up", p, m, false); }
    bool OnLeftDoubleClick(const KytPoint& p, int m) override { return Log("dclick", p, m, doubleAnswer); }
    bool OnRightMouseDown(const KytPoint& p, int m) override { return Log("rdown", p, m, false); }
    bool OnRightMouseUp(const KytPoint& p, int m) override { return Log("rup", p, m, false); }
    bool UpdateCursor(const KytPoint& p, const KytRectangle&) override
    {
        // Off by default, so cursor updates don't get into the expected lists of tests about
        // clicks and drags.
        if (logCursor)
            Calls().push_back(std::string(GetName()) + " cursor " + At(p));
        return false;
    }
    bool HandleKeyDown(int key, int m) override
    {
        Calls().push_back(std::string(GetName()) + " key " + std::to_string(key) + " " + std::to_string(m));
        return true;
    }
    void OnFocusLost() override { Calls().push_back(std::string(GetName()) + " focus lost"); }
    // Logs first and then passes the notification to the base class, whose answer is returned;
    // scrolling by the view's own bars depends on that call. A missing sender is logged as "-".
    bool HandleNotification(KytNotification* n) override
    {
        Calls().push_back(std::string(GetName()) + " notify " + std::to_string(n->code) + " " +
                          (n->sender ? n->sender->GetName() : "-"));
        return KytActiveRect::HandleNotification(n);
    }
    bool HasContextMenu(const KytPoint&) override { return !contextCommands.empty(); }
    // Replaces whatever the caller had in the list rather than adding to it.
    bool GetContextMenuCommands(const KytPoint&, std::vector<UInt32>& out) override
    {
        out = contextCommands;
        return true;
    }
    // Modifiers are added only when they aren't zero, so a plain press reads "v down 10,20" and
    // one with modifiers 2 reads "v down 10,20 m2". The entry is written before the base class
    // runs, which puts a press ahead of the focus notification it causes.
    bool Log(const char* what, const KytPoint& p, int m, bool answer)
    {
        Calls().push_back(std::string(GetName()) + " " + what + " " + At(p) + (m ? " m" + std::to_string(m) : ""));
        if (std::string(what) == "down")
            KytActiveRect::OnLeftMouseDown(p, m);  // the default: take the focus
        return answer;
    }
    bool downAnswer = false;
    bool doubleAnswer = false;
    bool logCursor = false;
    std::vector<UInt32> contextCommands;
};

class TestApplication : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return main; }
    bool OnInit() override
    {
        Calls().push_back("init");
        return initAnswer;
    }
    void OnExit() override { Calls().push_back("exit"); }
    // Not owned. The fixture sets it once the window exists and clears it before the window is
    // destroyed.
    KytWindow* main = nullptr;
    bool initAnswer = true;
};

class TestWindow : public KytWindow {
public:
    using KytWindow::KytWindow;
    bool QueryQuit() override { return refuseQuit; }
    bool ProcessCommand(unsigned id) override
    {
        Calls().push_back("window command " + std::to_string(id));
        return handleCommands;
    }
    // A command counts as enabled unless its id is in the disabled set; the text and the two flags
    // stay as the caller passed them.
    bool GetCommandStatus(unsigned id, std::string&, bool&, bool&) override { return !disabled.count(id); }
    bool refuseQuit = false;
    std::set<unsigned> disabled;  // commands the status pass disables
    bool handleCommands = true;
};

// A shown main window of 400 × 300 at (100, 100) made from the build's "main" NIB.
class ViewsTest : public testing::Test {
protected:
    // The resources path has to be set before the window loads its NIB, and the registry is filled
    // before the window is made. If the window can't be created, the assertion leaves here with
    // app.main still null, and the test body doesn't run.
    void SetUp() override
    {
        home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
        CFPreferencesDiscardDomains();
        registry = std::make_unique<KytRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        PrepareRegistry();
        MainLoopUseVirtualClock(true);
        window = std::make_unique<TestWindow>(&app);
        ASSERT_TRUE(window->CreateFromNib("main window", KytPoint(100, 100), KytSize(400, 300), 0, 1, nullptr));
        app.main = window.get();
        Pump();
        TakeCalls();
    }
    void TearDown() override
    {
        // Views are detached newest first, so a child goes before the parent it was made in.
        // clear() promises no such order, which is why detaching is a pass of its own.
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Detach();
        views.clear();
        app.main = nullptr;
        window->Detach();
        window.reset();
        HIToolboxReset();
        // Input that a test posted but never pumped would otherwise be delivered in the next test.
        while (UIQueueCount())
            Pump();
        MainLoopUseVirtualClock(false);
        registry.reset();
        CFPreferencesDiscardDomains();
        TakeCalls();
    }
    // Runs after the registry is initialised and before the window exists, for fixtures that need
    // settings in place by then.
    virtual void PrepareRegistry() {}

    // The fixture owns the new view until TearDown, so a test must not delete it. The position is
    // relative to the parent.
    template <typename T = RecView>
    T* Make(KytActiveRect* parent, int x, int y, int w, int h, const char* name, int id = -1,
            const KytScrollBarInfo* hb = nullptr, const KytScrollBarInfo* vb = nullptr)
    {
        auto* v = new T;
        views.emplace_back(v);
        const KytPoint p(x, y);
        const KytSize s(w, h);
        v->Create(parent, &p, &s, hb, vb, id, name, nullptr);
        return v;
    }
    // Window content point to global.
    CGPoint G(int x, int y) { return HIToolboxGlobalPoint(window->GetWindowRef(), CGPoint{double(x), double(y)}); }
    void Input(UIInput::Kind kind, int x, int y, UInt16 button = 1, UInt32 count = 1, UInt32 mods = 0,
               bool released = false)
    {
        UIInput in;
        in.kind = kind;
        in.where = G(x, y);
        in.button = button;
        in.clickCount = count;
        in.modifiers = mods;
        in.released = released;
        UIQueuePost(in);
    }
    void Click(int x, int y, UInt16 button = 1, UInt32 mods = 0)
    {
        Input(UIInput::kMouseDown, x, y, button, 1, mods);
        Input(UIInput::kMouseUp, x, y, button, 1, mods);
    }
    // The final pass runs even with an empty queue, so a caller that posted nothing still gets
    // one.
    void Pump()
    {
        while (UIQueueCount())
            UIQueuePumpOnce();
        UIQueuePumpOnce();
    }
    // The items of the pop-up menu that show() opens, as "TEXT CODE" lines, and
    // the entry chosen by its 1-based place (0: none, any other input cancels it).
    template <class Show>
    std::vector<std::string> PopUp(Show show, int choose = 0)
    {
        std::vector<std::string> shown;
        HIToolboxSetPopUpObserver([&](MenuRef menu) {
            for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
                MenuCommand command = 0;
                GetMenuItemCommandID(menu, i, &command);
                shown.push_back(HIToolboxMenuItemText(menu, i) + " " + std::to_string(command));
            }
        });
        // The answer is queued before show() runs, so it is already waiting when the menu opens.
        UIInput in;
        in.kind = UIInput::kMenuChoice;
        in.menuItem = UInt16(choose);
        if (choose)
            UIQueuePost(in);
        else
            Input(UIInput::kKeyDown, 0, 0);
        show();
        Pump();
        HIToolboxSetPopUpObserver(nullptr);  // it held this call's list
        return shown;
    }

    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    // Declared before the window, which keeps a pointer to it, so it is destroyed after the
    // window.
    TestApplication app;
    std::unique_ptr<TestWindow> window;
    std::vector<std::unique_ptr<KytActiveRect>> views;
};
