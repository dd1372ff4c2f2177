// The "main-window" fixture: the application's main window over an
// application object with the silent ("None") audio port and no MIDI port,
// instrument documents, the library of $XDG_DATA_HOME (a test points it at a
// temporary folder), the real browser and the Preferences dialog, with the
// menu bar shown as the window's strip. The toolbar and the document
// interface are small stand-ins that log what reaches them; the dialogs the
// window opens that are not built yet are logged ("dialog NAME"). Each command
// the window receives is logged ("command 'CODE'"), and a quit asked of it
// ("query quit"), and where the menu strip's titles stand ("strip TITLE LEFT
// WIDTH"). Script actions: "do midi" (a block took MIDI), "do cpu N"
// (the processor figure the ticks read), "do documents" (logs the count).
#include "demo.h"

#include "document/corv_document.h"
#include "app/dialog_preferences.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/plx_parameter_set.h"
#include "app/plx_window.h"
#include "app/synth_document_ui.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"
#include "platform/ui/menus.h"
#include "platform/ui/x11_presenter.h"
#include "toolkit/kyt_text_controls.h"

#include <memory>

namespace {

std::string Code(unsigned c)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((c >> shift) & 0xFF);
    return s;
}

struct DemoSet : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

class DemoPlx : public Plx {
public:
    DemoPlx() : Plx(false) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return true; }
    CPortFactory* CreatePortFactory() override { return new CSilentPortFactory; }
    SynthDocument* CreateDocument() override { return new CorvDocument; }
    PlxParameterSet* CreateParameterSet() override { return new DemoSet; }
    // What the render entry does when a block took MIDI.
    void FlagMidi() { midiActivity.store(true); }
};

class DemoSetUi : public PlxParameterSetUI {
public:
    using PlxParameterSetUI::PlxParameterSetUI;
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey&, int32_t) override {}
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override {}
};

// Stands in for the instrument document interface: the Preferences command,
// the mode switch; the save commands disabled.
class DemoDocumentUi : public SynthDocumentUi {
public:
    void ApplyMode() override {}
    void SetActive(bool) override {}
    void SaveInstrument() override {}
    void SaveInstrumentAs() override {}
    bool HasRunningSynth() override { return false; }
    void SaveAll() override {}
    bool CanShowPlayer() override { return true; }
    bool ToggleMode() override
    {
        if (document && application)
            document->SetMode(application->GetMode());
        DemoLog("toggle mode %d", application ? application->GetMode() : -1);
        return true;
    }
    std::string GetModeSwitchTitle() override
    {
        return application && application->GetMode() == 0 ? "Show Player" : "Show Builder";
    }
    bool GetCommandStatus(unsigned code, std::string&, bool&, bool&) override { return code == FourCC("pref"); }
    bool ProcessCommand(unsigned code) override
    {
        if (code != FourCC("pref"))
            return false;
        KytWindow* window = dynamic_cast<KytWindow*>(parentHandler);
        PreferencesModel model(window);
        DemoLog("preferences %s", model.Edit() ? "shown" : "not shown");
        return true;
    }
};

// Stands in for the product's toolbar: the mode, the MIDI light and the
// processor figure as texts, each change logged.
class DemoToolbar : public PlxWindowToolbar {
public:
    bool Setup(void*, KytActiveRect*, const void*) override { return true; }
    bool CreateFor(Plx*, KytWindow* window, int channel, int polyphony, int viewId) override
    {
        DemoLog("toolbar channel %d polyphony %d id %d", channel, polyphony, viewId);
        const KytPoint at(0, 0);
        const KytSize size(window->GetSize().width, 30);
        if (!Create(window, window, &at, &size))
            return false;
        const KytPoint modeAt(8, 7), lightAt(200, 7), cpuAt(size.width - 110, 7);
        const KytSize textSize(150, 16), cpuSize(100, 16);
        mode = AddStaticText(&modeAt, &textSize, 1, "");
        light = AddStaticText(&lightAt, &textSize, 2, "MIDI");
        cpu = AddStaticText(&cpuAt, &cpuSize, 3, "CPU 0%");
        return mode && light && cpu;
    }
    bool Initialize() override { return true; }
    void Update(KytMsg* msg) override
    {
        if (dynamic_cast<PlxMidiReceivedMsg*>(msg)) {
            DemoLog("midi light");
        } else if (auto* m = dynamic_cast<PlxCpuUsageChangedMsg*>(msg)) {
            DemoLog("cpu %g", double(m->GetCpuUsage()));
            Show(cpu, "CPU " + std::to_string(int(m->GetCpuUsage() + 0.5f)) + "%");
        } else if (auto* m = dynamic_cast<PlxCurrentModeNotifyMsg*>(msg)) {
            DemoLog("mode %d", m->GetMode());
            Show(mode, m->GetMode() == 1 ? "Player" : "Builder");
        } else if (auto* m = dynamic_cast<KytNotifyToolbarMidiChannelChangedMsg*>(msg)) {
            DemoLog("channel %d", m->GetMidiChannel());
        }
    }

private:
    static void Show(KytStaticText* text, const std::string& shown)
    {
        if (!text)
            return;
        text->SetName(shown.c_str());
        text->Invalidate(nullptr);
    }
    KytStaticText* mode = nullptr;   // owned by the toolbar's items
    KytStaticText* light = nullptr;
    KytStaticText* cpu = nullptr;
};

class DemoProgramChanges : public PlxProgramChangesDialog {
public:
    explicit DemoProgramChanges(int type) : type(type) {}
    void Show() override { DemoLog("dialog program changes %d", type); }
    int type;
};

class DemoMainWindow : public PlxWindow {
public:
    DemoMainWindow(DemoPlx* app, KytApplication* toolkit) : PlxWindow(app, toolkit) {}
    TreeRef GetBrowserRoot() override { return GetPlx()->GetLibrary()->treeTable->GetTopRoot(); }
    SynthDocumentUi* CreateDocumentUi() override { return new DemoDocumentUi; }
    PlxWindowToolbar* CreateToolbar() override { return new DemoToolbar; }
    PlxParameterSetUI* CreateParameterSetUi(SynthDocument* document) override
    {
        return new DemoSetUi(document->GetParameterSet());
    }
    PlxProgramChangesDialog* CreateProgramChanges(PlxDb*, int type) override { return new DemoProgramChanges(type); }
    bool RunAudioSettings() override { return Logged("audio settings"); }
    bool RunMidiSettings() override { return Logged("midi settings"); }
    bool RunEditMidiLink(const std::string& name, int&, int&, int&, int&, Parameter*) override
    {
        return Logged(("edit midi link " + name).c_str());
    }
    bool ShowAbout() override { return Logged("about"); }
    bool ProcessCommand(unsigned code) override
    {
        DemoLog("command '%s'", Code(code).c_str());
        return PlxWindow::ProcessCommand(code);
    }
    bool QueryQuit() override
    {
        DemoLog("query quit");
        return PlxWindow::QueryQuit();
    }
    float ReadCpuUsage() override { return cpu; }

    float cpu = 0.0f;  // percent

private:
    static bool Logged(const char* what)
    {
        DemoLog("dialog %s", what);
        return true;
    }
};

std::unique_ptr<DemoPlx> application;

KytWindow* MakeMainWindow(KytApplication* toolkit)
{
    DemoLogAlerts();
    application = std::make_unique<DemoPlx>();
    if (!application->Init() || !application->OpenStartupDocument(false)) {
        std::fprintf(stderr, "corv-ui-demo: the application cannot start\n");
        return nullptr;
    }
    auto* window = new DemoMainWindow(application.get(), toolkit);
    if (!window->CreateFromNib("Corvane 4", KytPoint(40, 60), KytSize(820, 520), 0, 1,
                               KytActiveRect::kDocumentWindowBackground) ||
        !window->Init(application->GetLibrary(), true)) {
        std::fprintf(stderr, "corv-ui-demo: the main window cannot be made\n");
        window->Detach();
        delete window;
        return nullptr;
    }
    HIToolboxSetMenuBarWindow(window->GetWindowRef());
    // Where the strip's titles stand when the window is presented: "strip TITLE LEFT WIDTH".
    const auto titles = X11PresenterStripTitles();
    MenuRef bar = HIToolboxGetMenuBar();
    for (size_t i = 0; i < titles.size(); ++i)
        DemoLog("strip %s %d %d", HIToolboxMenuItemText(bar, MenuItemIndex(i + 1)).c_str(), titles[i].first,
                titles[i].second);
    auto& actions = DemoArgumentActions();
    actions["midi"] = [](const std::string&) { application->FlagMidi(); };
    actions["cpu"] = [window](const std::string& figure) { window->cpu = std::stof(figure); };
    actions["documents"] = [](const std::string&) { DemoLog("documents %zu", application->GetDocuments().size()); };
    return window;
}

void EndMainWindow()
{
    HIToolboxSetMenuBarWindow(nullptr);
    if (application)
        application->Exit();
    application.reset();
}

const bool registered = [] {
    DemoWindowFixtures()["main-window"] = DemoWindowFixture{MakeMainWindow, EndMainWindow};
    return true;
}();

}  // namespace

std::map<std::string, DemoWindowFixture>& DemoWindowFixtures()
{
    static std::map<std::string, DemoWindowFixture> fixtures;
    return fixtures;
}
