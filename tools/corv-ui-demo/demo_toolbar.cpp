// The "toolbar" fixture: the main window's toolbar, 760 pixels wide, over no
// document (channel 1, 16 voices), with a performance, a control value, a
// processor load and MIDI input shown. It logs the messages it sends (voices,
// channel).
// Actions: do width W (the toolbar stretched to W pixels).
#include "demo.h"

#include "document/corv_toolbar.h"
#include "player_view/corv_module.h"
#include "app/plx_messages.h"

#include <cstdlib>
#include <string>

void DemoKeep(KytActiveRect* view);

namespace {

class ToolbarListener : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* voices = dynamic_cast<KytPolyphonyChangedMsg*>(msg))
            DemoLog("voices %d", voices->GetPolyphony());
        else if (auto* channel = dynamic_cast<KytMidiChannelChangedMsg*>(msg))
            DemoLog("channel %d", channel->GetMidiChannel());
    }
};

bool ToolbarFixture(DemoWindow& w)
{
    static ToolbarListener* listener = new ToolbarListener;  // outlives every view
    DemoSizeWindow(w, 760, 80);
    auto* toolbar = new CorvToolbar(0);
    DemoKeep(toolbar);
    if (!toolbar->Create(nullptr, &w, 1, 16) || !toolbar->CreateControls())
        return false;
    toolbar->Attach(listener);
    PlxPerformanceModifyMsg performance("Live set", true);
    toolbar->Update(&performance);
    CorvControlStringValueMsg value("440 Hz");
    toolbar->Update(&value);
    PlxCpuUsageChangedMsg cpu(12.5f);
    toolbar->Update(&cpu);
    PlxMidiReceivedMsg midi;
    toolbar->Update(&midi);
    DemoArgumentActions()["width"] = [toolbar](const std::string& width) {
        toolbar->SetSize(KytSize(std::atoi(width.c_str()), CorvToolbar::kHeight));
        toolbar->OnResize(true);
    };
    return true;
}

const bool registered = [] {
    DemoFixtures()["toolbar"] = ToolbarFixture;
    return true;
}();

}  // namespace
