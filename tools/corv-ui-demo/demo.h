// What corv-ui-demo's fixtures share: the log, the demo window and the
// fixture table. Later toolkit work adds fixtures in demo_fixtures.cpp.
#pragma once
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_window.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

// One line of the session log (also written to standard output when no log file is given).
void DemoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows alerts in the alert window, each logged ("alert TITLE: TEXT") with its answer.
void DemoLogAlerts();
// A notification as a log line: "notify SENDER CODE A B" (addresses of points shown as the point).
void DemoLogNotification(const char* receiver, const KytNotification* n);

// A view that logs every notification it receives, then handles it as a view does.
class DemoPanel : public KytActiveRect {
public:
    bool HandleNotification(KytNotification* n) override
    {
        DemoLogNotification(GetName(), n);
        return KytActiveRect::HandleNotification(n);
    }
};

class DemoWindow : public KytWindow {
public:
    explicit DemoWindow(KytApplication* app) : KytWindow(app) {}
    bool HandleNotification(KytNotification* n) override
    {
        DemoLogNotification("window", n);
        return KytActiveRect::HandleNotification(n);
    }
    bool ProcessCommand(unsigned id) override;
    bool GetCommandStatus(unsigned id, std::string& text, bool& usesMark, bool& checked) override;
    bool QueryQuit() override;
    bool HandleKeyDown(int key, int modifiers) override
    {
        DemoLog("key %d %d", key, modifiers);
        return true;
    }
    // The fixture's views keep their right and bottom margins when the window
    // is sized ("resized W H" is logged); laidOut is the size they were made for.
    bool OnResize(bool) override;
    KytSize laidOut{0, 0};
};

// Sizes the window's content to width x height (a fixture larger than the NIB's window).
void DemoSizeWindow(DemoWindow& window, int width, int height);

// Fills the main window with a fixture's views; false when it cannot.
using DemoFixture = std::function<bool(DemoWindow& window)>;
std::map<std::string, DemoFixture>& DemoFixtures();

// A fixture that makes the main window itself, for the given application;
// null when it cannot. The demo detaches and deletes the window, then runs end.
struct DemoWindowFixture {
    std::function<KytWindow*(KytApplication*)> make;
    std::function<void()> end;
};
std::map<std::string, DemoWindowFixture>& DemoWindowFixtures();

// Named actions a fixture offers to scripts ("do NAME"): they run on the UI
// thread in queue order and log what they find.
std::map<std::string, std::function<void()>>& DemoActions();
// The same with the rest of the script line as argument ("do NAME ARGUMENTS").
std::map<std::string, std::function<void(const std::string&)>>& DemoArgumentActions();
