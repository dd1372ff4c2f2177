// The fixture "plugin-window": beside the main window, the plug-in's floating
// window "Corvane 4 Plug-in" hosting a main window object of its own; keys
// typed there reach the main window (its "key" lines), and closing it by hand
// deletes the hosted object once ("hosted window deleted N").
#include "demo.h"

#include "plugins/common/plugin_window.h"
#include "platform/ui/hiview.h"

namespace {

int gHostedDeleted = 0;

class HostedWindow : public KytWindow {
public:
    using KytWindow::KytWindow;
    ~HostedWindow() override { DemoLog("hosted window deleted %d", ++gHostedDeleted); }
};

bool PluginWindowFixture(DemoWindow& w)
{
    // Kept for the process, as the main window is.
    auto* plugin = new PluginWindow;
    if (!plugin->Create(w.GetWindowRef(), 500, 120, 320, 200, "Corvane 4 Plug-in", true))
        return false;
    auto* hosted = new HostedWindow(w.GetApplication());
    if (!hosted->CreateInHostView(plugin->GetRootControl(), KytActiveRect::kToolbarBackground)) {
        delete hosted;
        return false;
    }
    plugin->hosted = hosted;
    ShowWindow(plugin->window);
    return true;
}

const bool registered = [] {
    DemoFixtures()["plugin-window"] = PluginWindowFixture;
    return true;
}();

}  // namespace
