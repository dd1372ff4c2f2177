// The VST editor and the build's main window (see the header).
#include "plugins/vst/plx_editor_vst.h"

#include "document/corv_document_ui.h"
#include "document/corv_plugin_toolbar.h"
#include "database/plx_db.h"
#include "framework/kyt_report.h"
#include "platform/event_loop.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "platform/ui/x11_presenter.h"
#include "player_view/corv_sprites.h"
#include "plugins/common/plugin_window.h"
#include "exchange/corv_import.h"
#include "app/dialog_about_mac.h"
#include "app/synth_document.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/plx_parameter_set_vst.h"
#include "plugins/vst/plx_vst.h"
#include "platform/standard_alert.h"
#include "toolkit/kyt_alert_window.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_tree_view_mac.h"

#include <algorithm>
#include <atomic>

namespace {

// The plug-in windows' toolkit application: the process has one, made by the
// first editor and kept until the process ends; its main window is the last
// editor's window opened.
class VstToolkitApplication : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return main; }
    KytWindow* main = nullptr;
};

VstToolkitApplication& ToolkitApplication()
{
    static VstToolkitApplication* application = new VstToolkitApplication;
    return *application;
}

// While an editor is shown, alerts are the toolkit's alert window (when the
// host's process has no service of its own).
KytAlertWindow gAlertWindow;

// The presenter shows every toolkit window of the process as a child of one
// host window; the editor that started it stops it.
PlxEditorVst* gPresenterOwner = nullptr;

// One turn of the windows: queued input dispatched, posted calls, redraws.
// A modal loop (a menu, a dialog) that runs inside a turn takes its input
// itself, so no turn starts within another.
bool gInTurn = false;
std::atomic<bool> gTurnPosted{false};
void WindowTurn()
{
    if (gInTurn)
        return;
    gInTurn = true;
    while (UIQueuePumpOnce()) {
    }
    gInTurn = false;
}

void WindowTurnTimer(EventLoopTimerRef, void*)
{
    if (gPresenterOwner)
        gPresenterOwner->FollowHostSize();
    WindowTurn();
}

}  // namespace

KytApplication* PlxVstToolkitApplication() { return &ToolkitApplication(); }

// ---- Main window

PlxWindowVst::PlxWindowVst(PlxAudioEffect* effect, PlxVst* core)
    : PlxWindow(core, PlxVstToolkitApplication()), effect(effect), core(core)
{
}

bool PlxWindowVst::ShowAbout() { return DialogAbout(this).Show(true); }

bool PlxWindowVst::ProcessCommand(unsigned code)
{
    if (code == FourCC("EdPC")) {
        PlxWindow::ProcessCommand(code);
        KytReportWarning(this, __FILE__, __LINE__, "%s", kProgramChangesWarning);
        return true;
    }
    if (code == FourCC("abou")) {
        ShowAbout();
        return true;
    }
    // The browser answers its own commands while it has a selection; what it
    // hands back up the chain comes here again and goes to the window.
    PlxBrowser& browser = GetBrowser();
    if (!inBrowserCommand && browser.IsCreated() && browser.GetTreeView().GetSelectedCount() > 0) {
        inBrowserCommand = true;
        const bool done = browser.ProcessCommand(code);
        inBrowserCommand = false;
        return done;
    }
    return PlxWindow::ProcessCommand(code);
}

bool PlxWindowVst::HandleCustomCommand(KytCustomCommand* command) { return PlxWindow::HandleCustomCommand(command); }

void PlxWindowVst::Detach() { PlxWindow::Detach(); }

void PlxWindowVst::OnTimer()
{
    if (SynthDocumentUi* ui = GetCurrentDocumentUi())
        if (PlxParameterSetUI* set = ui->GetParameterSetUi())
            set->ProcessGuiQueue();
    PlxWindow::OnTimer();
}

PlxParameterSetUI* PlxWindowVst::CreateParameterSetUi(SynthDocument* document)
{
    return document ? new PlxParameterSetUIVst(document->GetParameterSet()) : nullptr;
}

bool PlxWindowVst::EmbedInHostView(WindowRef, HIViewRef view, const char*, bool withSplitter)
{
    if (!CreateInHostView(view, KytActiveRect::kToolbarBackground))
        return false;
    return Init(core->GetLibrary(), withSplitter);
}

PlxWindow::TreeRef CorvWindowVst::GetBrowserRoot() { return GetPlx()->GetLibrary()->treeTable->GetTopRoot(); }

SynthDocumentUi* CorvWindowVst::CreateDocumentUi() { return new CorvDocumentUi; }

PlxWindowToolbar* CorvWindowVst::CreateToolbar()
{
    return new CorvPluginToolbar(CorvSprites::GetInstance()->GetSprite(391));
}

PlxImport* CorvWindowVst::CreateImporter() { return new CorvImport(true); }

bool CorvWindowVst::EmbedInHostView(WindowRef hostWindow, HIViewRef view, const char* title, bool)
{
    return PlxWindowVst::EmbedInHostView(hostWindow, view, title, true);
}

// ---- Editor

PlxEditorVst::PlxEditorVst(PlxAudioEffect* effect) : AEffEditor(effect), plxEffect(effect)
{
    effect->setEditor(this);
}

PlxEditorVst::~PlxEditorVst()
{
    close();
    plxEffect->setEditor(nullptr);
}

void PlxEditorVst::SetCore(PlxVst* c)
{
    // The core's windows go with it.
    if (!c && core)
        close();
    core = c;
}

bool PlxEditorVst::getRect(ERect** out)
{
    KytSize size(kPlaceholderWidth, kPlaceholderHeight);
    if (plxEffect->getMasterVersion() >= kVstVersion)
        plxEffect->GetDefaultEditorSize(size);
    rect = ERect{0, 0, int16_t(size.height), int16_t(size.width)};
    *out = &rect;
    return true;
}

void PlxEditorVst::Error(int number, const char* message)
{
    KytReportWarning(nullptr, __FILE__, __LINE__, "Error %d.\n %s", number, message);
}

bool PlxEditorVst::open(void* hostWindow)
{
    if (window || embedWindow)
        close();
    AEffEditor::open(hostWindow);
    if (!hostWindow)
        return false;
    if (!core) {
        plxEffect->OpenCore();
        if (!core) {
            Error(6001, "Unable to create editor interface.");
            return false;
        }
    }
    char canDo[] = "corvaneSeparateEditor";
    const bool separate = plxEffect->canHostDo(canDo) > 0;
    const bool shown = separate ? OpenSeparate() : OpenEmbedded();
    // The UI thread may sleep on a loop that has not seen the X connection yet.
    MainLoopWake();
    return shown;
}

bool PlxEditorVst::StartPresenter(unsigned long parent)
{
    // One host window holds the process's windows at a time.
    if (X11PresenterActive())
        return gPresenterOwner == this;
    if (!X11PresenterStart(nullptr, parent))
        return false;
    gPresenterOwner = this;
    startedPresenter = true;
    // The UI thread's loop runs timers and posted calls only: the windows'
    // input and redraws take a turn every 10 ms (and on the host's idle).
    InstallEventLoopTimer(GetMainEventLoop(), kTurnSeconds, kTurnSeconds, WindowTurnTimer, nullptr, &turnTimer);
    if (IsHeadlessAlertService())
        SetAlertService(&gAlertWindow);
    return true;
}

bool PlxEditorVst::CreateEmbedWindow(int width, int height)
{
    if (!StartPresenter(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(systemWindow)))) {
        Error(6003, "Unable to create control in editor window.");
        return false;
    }
    const Rect bounds{0, 0, SInt16(height), SInt16(width)};
    if (CreateNewWindow(0, 0, &bounds, &embedWindow) != noErr || !embedWindow) {
        embedWindow = nullptr;
        Error(6003, "Unable to create control in editor window.");
        return false;
    }
    return true;
}

bool PlxEditorVst::OpenEmbedded()
{
    KytSize size(0, 0);
    plxEffect->GetDefaultEditorSize(size);
    if (plxEffect->getMasterVersion() < kVstVersion) {
        rect = ERect{0, 0, int16_t(size.height), int16_t(size.width)};
        plxEffect->sizeWindow(size.width, size.height);
    }
    window = static_cast<PlxWindowVst*>(plxEffect->CreateWindow(core));
    if (!window) {
        Error(6001, "Unable to create editor interface.");
        return false;
    }
    ownsWindow = true;
    if (!CreateEmbedWindow(size.width, size.height))
        return false;
    ControlRef content = nullptr;
    if (GetRootControl(embedWindow, &content) != noErr || !content) {
        Error(6004, "Editor window does not have a content view.");
        return false;
    }
    if (!window->EmbedInHostView(embedWindow, content, "VST Editor", false))
        return false;
    ToolkitApplication().main = window;
    ShowWindow(embedWindow);
    window->SetVisible(true);
    X11PresenterPump();
    return true;
}

void PlxEditorVst::FollowHostSize()
{
    // The view fills the host's window: a host that lets its window grow
    // (maximised) would otherwise show black beside and below the editor.
    int width = 0, height = 0;
    if (!embedWindow || !X11PresenterParentSize(&width, &height))
        return;
    Rect now{};
    if (GetWindowBounds(embedWindow, kWindowContentRgn, &now) != noErr)
        return;
    width = std::min(width, 16000);
    height = std::min(height, 16000);
    if (now.right - now.left == width && now.bottom - now.top == height)
        return;
    Rect wanted{now.top, now.left, SInt16(now.top + height), SInt16(now.left + width)};
    SetWindowBounds(embedWindow, kWindowContentRgn, &wanted);
    if (window)
        window->TakeContentSize(KytSize(width, height));
}

bool PlxEditorVst::OpenSeparate()
{
    if (plxEffect->getMasterVersion() >= kVstVersion) {
        rect = ERect{0, 0, int16_t(kPlaceholderHeight), int16_t(kPlaceholderWidth)};
        plxEffect->sizeWindow(kPlaceholderWidth, kPlaceholderHeight);
    }
    // The plug-in window is a top-level window of the presenter; the
    // placeholder is drawn in the host's window on a connection of its own.
    if (!StartPresenter(0) ||
        !placeholder.Show(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(systemWindow)), kPlaceholderWidth,
                          kPlaceholderHeight, plxEffect->GetProductText().c_str())) {
        Error(6003, "Unable to create control in editor window.");
        return false;
    }
    if (!ShowPluginWindow())
        return false;
    X11PresenterPump();
    return true;
}

bool PlxEditorVst::ShowPluginWindow()
{
    PluginWindow& plugin = core->GetPluginWindow();
    if (plugin.window && plugin.hosted) {
        window = static_cast<PlxWindowVst*>(plugin.hosted);
        ownsWindow = false;
        if (IsWindowCollapsed(plugin.window))
            CollapseWindow(plugin.window, false);
        ShowWindow(plugin.window);
        HIToolboxSelectWindow(plugin.window);
        X11PresenterRestack(plugin.window, 0);   // over the host's window again after a top
        return true;
    }
    auto* made = static_cast<PlxWindowVst*>(plxEffect->CreateWindow(core));
    if (!made) {
        Error(6001, "Unable to create editor interface.");
        return false;
    }
    KytSize size(0, 0);
    plxEffect->GetDefaultEditorSize(size);
    if (!plugin.Create(nullptr, 0, 0, size.width, size.height, plxEffect->GetProductText().c_str(), false) ||
        !made->EmbedInHostView(plugin.window, plugin.GetRootControl(), "VST Editor", false)) {
        made->Detach();
        delete made;
        return false;
    }
    plugin.hosted = made;
    window = made;
    ownsWindow = false;
    ToolkitApplication().main = made;
    ShowWindow(plugin.window);
    HIToolboxSelectWindow(plugin.window);
    made->SetVisible(true);
    return true;
}

bool PlxEditorVst::mouse(int, int)
{
    if (!placeholder.IsShown() || !core)
        return false;
    return ShowPluginWindow();
}

void PlxEditorVst::top()
{
    if (!placeholder.IsShown() || !core)
        return;
    // Behind the host's window, still shown.
    const PluginWindow& plugin = core->GetPluginWindow();
    if (plugin.window && plugin.hosted)
        plugin.hosted->SendBehind(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(systemWindow)));
}

void PlxEditorVst::idle()
{
    if (!systemWindow)
        return;
    placeholder.Pump([this](int x, int y) { mouse(x, y); });
    // The turn runs on the UI thread, as every other: a dialog or menu the
    // turn opens runs its modal loop there, never on the host's thread.
    if (!gTurnPosted.exchange(true))
        MainLoopPost([] {
            gTurnPosted = false;
            WindowTurn();
        });
}

void PlxEditorVst::close()
{
    if (window) {
        if (ToolkitApplication().main == window)
            ToolkitApplication().main = nullptr;
        if (ownsWindow) {
            window->Detach();
            delete window;
        }
        window = nullptr;
    }
    // The plug-in window's close deletes the window object it hosts.
    if (core) {
        PluginWindow& plugin = core->GetPluginWindow();
        if (plugin.window) {
            if (plugin.hosted) {
                if (ToolkitApplication().main == plugin.hosted)
                    ToolkitApplication().main = nullptr;
                plugin.hosted->Detach();
                delete plugin.hosted;
                plugin.hosted = nullptr;
            }
            DisposeWindow(plugin.window);
            plugin.window = nullptr;
        }
    }
    if (embedWindow) {
        DisposeWindow(embedWindow);
        embedWindow = nullptr;
    }
    placeholder.Hide();
    ownsWindow = true;
    if (startedPresenter) {
        if (GetAlertService() == &gAlertWindow)
            SetAlertService(nullptr);
        if (turnTimer)
            RemoveEventLoopTimer(turnTimer);
        turnTimer = nullptr;
        X11PresenterStop();
        startedPresenter = false;
        gPresenterOwner = nullptr;
    }
    AEffEditor::close();
}
