/*
 * Shows the plug-in's editor for an audio unit, either inside the host's pane or in a separate
 * window. CreateUI fetches the core from the unit, claims its single view slot, starts the
 * presenter and input pump, and then builds what the window type asks for. Host events and
 * placeholder clicks later reopen or dispose the separate window. TearDown undoes whatever
 * CreateUI got done, and also deletes the core if the unit has already let go of it. The core's
 * plug-in window and open-view count are the state shared with the unit's side.
 */
#include "plugins/au/kyt_au_view.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "platform/event_loop.h"
#include "platform/folder_manager.h"
#include "platform/ui/x11_presenter.h"
#include "plugins/common/plugin_runtime.h"
#include "plugins/common/plugin_window.h"
#include "plugins/au/kyt_au.h"
#include "plugins/au/plx_au.h"
#include "plugins/au/plx_window_au.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr int kPlaceholderWidth = 300;
constexpr int kPlaceholderHeight = 225;
constexpr int kSeparateOffset = 40;

void WarnNoEditor()
{
    KytReportWarning(nullptr, __FILE__, __LINE__, "Error %d.\n %s", int(kKytAuErrNoEditor),
                     "Unable to create editor interface.");
}

// Compares dotted version numbers numerically, part by part ("10.0" > "9.1").
int CompareVersions(const char* a, const char* b)
{
    // A part that is absent reads as 0, so "9.1" and "9.1.0" compare equal.
    while (*a || *b) {
        char* endA = nullptr;
        char* endB = nullptr;
        const long x = std::strtol(a, &endA, 10), y = std::strtol(b, &endB, 10);
        if (x != y)
            return x < y ? -1 : 1;
        a = *endA == '.' ? endA + 1 : endA;
        b = *endB == '.' ? endB + 1 : endB;
        // Neither side moved past a dot, so other text follows the numbers. Stopping here keeps
        // the loop from reading the same spot forever: "9.1b2" against "9.1" ends as equal.
        if (endA == a && endB == b && !(*a == '.' || *b == '.'))
            break;
        if (!*endA && !*endB)
            break;
    }
    return 0;
}

// What "AuWindowType.txt" holds: its first integer, or 0.
int FileWindowType()
{
    std::string folder;
    if (FSFindFolderPath(kUserDomain, kApplicationSupportFolderType, false, &folder) != noErr)
        return 0;
    FILE* file = std::fopen((folder + "/Kytmark Systems/AuWindowType.txt").c_str(), "r");
    if (!file)
        return 0;
    int type = 0;
    if (std::fscanf(file, "%d", &type) != 1)
        type = 0;
    std::fclose(file);
    return type;
}

// The views that exist now. Posted work looks its view up here before using the pointer, which may
// have outlived the view.
std::set<KytAuView*>& LiveViews()
{
    static std::set<KytAuView*> views;
    return views;
}

}  // namespace

int KytAuWindowTypeRule(int fileType, bool compositing, const char* hostBundle, const char* hostVersion)
{
    // The file's 2 or 3 wins outright, but its 1 holds only for a compositing window. File type 1
    // without compositing falls through to the last line and gives 2.
    if (fileType == 2 || fileType == 3)
        return fileType;
    if (fileType == 1 && compositing)
        return 1;
    // Only the first 15 characters are compared, so longer identifiers with this prefix match too.
    // With no file, version 10.2 gives type 2 even when compositing.
    if (hostBundle && std::strncmp(hostBundle, "com.apple.logic", 15) == 0 && hostVersion &&
        CompareVersions(hostVersion, "9.0.0") >= 0)
        return 2;
    return compositing ? 1 : 2;
}

int KytAuWindowType(bool compositing, const char* hostBundle, const char* hostVersion)
{
    static std::once_flag once;
    static int type = 1;
    // The first call settles the type for the whole process; the arguments of later calls are
    // ignored.
    std::call_once(once, [&] { type = KytAuWindowTypeRule(FileWindowType(), compositing, hostBundle, hostVersion); });
    return type;
}

// The pane's placeholder of window type 2: the "plug_pane" picture; a click
// opens the separate window.
class KytAuPlaceholder : public KytWindow {
public:
    explicit KytAuPlaceholder(KytAuView* view) : KytWindow(nullptr), view(view) { picture.Load("plug_pane"); }
    bool Draw(const KytRectangle&) override
    {
        if (KytSurface* surface = GetSurface(); surface && picture.GetImage())
            surface->DrawImage(picture.GetImage(), 0, 0, kPlaceholderWidth, kPlaceholderHeight);
        return true;
    }
    bool OnLeftMouseDown(const KytPoint&, int) override
    {
        // Opened outside the click's own handling (the new window takes the
        // mouse), by a view that still exists then.
        KytAuView* v = view;
        // The lambda holds a copy of the view pointer rather than this, because the placeholder
        // may be deleted before the posted work runs.
        MainLoopPost([v] {
            if (LiveViews().count(v))
                v->OpenSeparateWindow();
        });
        return true;
    }

private:
    KytAuView* view;
    KytSurface picture;
};

// ---- View

KytAuView::KytAuView(AudioComponentInstance instance) : AUCarbonViewBase(instance, 0.1f) { LiveViews().insert(this); }

KytAuView::~KytAuView()
{
    // Leaving the set first means a click still waiting in the main loop finds no view to open a
    // window for.
    LiveViews().erase(this);
    try {
        TearDown();
    } catch (...) {
    }
}

bool KytAuView::MakePane(int width, int height)
{
    // Rect runs top, left, bottom, right, so the height comes before the width.
    const Rect bounds{0, 0, SInt16(height), SInt16(width)};
    if (CreateNewWindow(0, 0, &bounds, &pane) != noErr) {
        pane = nullptr;
        return false;
    }
    X11PresenterEmbed(pane, GetCarbonWindow(), PaneX(), PaneY());
    ShowWindow(pane);
    return true;
}

void KytAuView::DisposePane()
{
    // The placeholder sits in the pane's root control, so it is detached and deleted while the
    // pane still exists.
    if (placeholder) {
        placeholder->Detach();
        delete placeholder;
        placeholder = nullptr;
    }
    if (pane) {
        X11PresenterEmbed(pane, 0, 0, 0);
        DisposeWindow(pane);
        pane = nullptr;
    }
}

OSStatus KytAuView::CreateUI(int, int)
{
    // The core of the edited unit (property 100000); a unit that does not
    // answer it is not one of ours.
    PlxAu* found = nullptr;
    UInt32 size = sizeof found;
    AuCallParams read;
    read.selector = kAuSelectGetProperty;
    read.args[0] = kKytAuPropertyCore;
    read.args[1] = kAuScopeGlobal;
    read.args[2] = 0;
    read.args[3] = intptr_t(&found);
    read.args[4] = intptr_t(&size);
    // Reading this property makes the unit's core if there is none yet, so a null pointer means
    // that it could not be made.
    if (AuCall(GetEditAudioUnit(), read) != kAuNoErr || size != sizeof found || !found) {
        WarnNoEditor();
        return kKytAuErrNoEditor;
    }
    // The count includes this view. A second view raises it to 2, puts it back to 1 and leaves
    // before core is set, so its TearDown cannot lower the first view's count.
    if (++found->OpenViewCount() > 1) {
        --found->OpenViewCount();
        const char* name = KytRegistry::GetApplicationName();
        KytReportWarning(nullptr, __FILE__, __LINE__,
                         "%s window is already open. %s does not support multiple views on the same Audio Unit.",
                         name, name);
        return kKytAuErrSecondView;
    }
    core = found;
    // TearDown returns at once while closed is set, so it must be cleared before the first failure
    // path below.
    closed = false;
    closing = false;
    // The host's windows are X11 windows: the presenter shows ours beside them.
    if (!X11PresenterStart(nullptr, 0)) {
        WarnNoEditor();
        TearDown();
        return kKytAuErrNoEditor;
    }
    MainLoopWake();
    PluginInputPumpAcquire();
    pumping = true;
    const AuHostFunctions* host = GetEditAudioUnit()->host;
    windowType = KytAuWindowType(IsCompositing(), host ? host->bundleIdentifier : nullptr,
                                 host ? host->shortVersion : nullptr);
    OSStatus result = kAuNoErr;
    switch (windowType) {
    case 1: {
        editor = CreateEditorWindow();
        if (!editor) {
            WarnNoEditor();
            TearDown();
            return kKytAuErrNoEditor;
        }
        KytSize preferred;
        editor->GetPreferredSize(preferred);
        SizePane(preferred.width, preferred.height);
        ControlRef root = nullptr;
        // The tests run in order: the pane must exist before its root control can be fetched, and
        // the editor attaches to that control. TearDown disposes of the editor and pane if one
        // fails.
        if (!MakePane(preferred.width, preferred.height) || GetRootControl(pane, &root) != noErr ||
            !editor->AttachToView(this, GetCarbonWindow(), root, "AU Editor")) {
            WarnNoEditor();
            TearDown();
            return kKytAuErrNoEditor;
        }
        break;
    }
    case 2: {
        SizePane(kPlaceholderWidth, kPlaceholderHeight);
        ControlRef root = nullptr;
        // The placeholder is optional: if it can't be made, the separate window still opens and
        // alone decides the result.
        if (MakePane(kPlaceholderWidth, kPlaceholderHeight) && GetRootControl(pane, &root) == noErr) {
            placeholder = new KytAuPlaceholder(this);
            if (!placeholder->CreateInHostView(root, nullptr)) {
                delete placeholder;
                placeholder = nullptr;
            }
        }
        result = OpenSeparateWindow();
        break;
    }
    default: {
        result = OpenSeparateWindow();
        // OpenSeparateWindow also answers kAuNoErr when the window could not be created, so the
        // window itself is checked before the pane takes its content size.
        if (result == kAuNoErr && core->HasPluginWindow() && core->GetPluginWindow().window) {
            Rect content{};
            GetWindowBounds(core->GetPluginWindow().window, kWindowContentRgn, &content);
            SizePane(content.right - content.left, content.bottom - content.top);
            X11PresenterKeepOver(core->GetPluginWindow().window, GetCarbonWindow(), PaneX(), PaneY());
            childAttached = true;
        }
        break;
    }
    }
    return result;
}

OSStatus KytAuView::OpenSeparateWindow()
{
    if (!core)
        return kKytAuErrNoEditor;
    PluginWindow& plugin = core->GetPluginWindow();
    // An existing window is only shown and brought forward, so repeated clicks never make a second
    // editor.
    if (plugin.window) {
        ShowWindow(plugin.window);
        HIToolboxSelectWindow(plugin.window);
        return kAuNoErr;
    }
    PlxWindowAu* made = CreateEditorWindow();
    if (!made) {
        WarnNoEditor();
        return kKytAuErrNoEditor;
    }
    KytSize preferred;
    made->GetPreferredSize(preferred);
    int x = PaneX() + kSeparateOffset, y = PaneY() + kSeparateOffset;
    int rootX = 0, rootY = 0;
    // The pane position plus the offset is replaced by root coordinates only if the presenter can
    // supply them.
    if (X11PresenterRootPosition(GetCarbonWindow(), x, y, &rootX, &rootY)) {
        x = rootX;
        y = rootY;
    }
    if (!plugin.Create(pane, x, y, preferred.width, preferred.height, "Corvane", false)) {
        delete made;
        return kAuNoErr;   // the plug-in window stays empty and nothing is shown
    }
    if (made->AttachToView(this, GetCarbonWindow(), plugin.GetRootControl(), "AU Editor")) {
        // From here the plug-in window holds the editor, and DisposePluginWindow detaches and
        // deletes it.
        plugin.hosted = made;
    } else {
        made->Detach();
        delete made;
    }
    ShowWindow(plugin.window);
    HIToolboxSelectWindow(plugin.window);
    return kAuNoErr;
}

void KytAuView::DisposePluginWindow()
{
    if (!core || !core->HasPluginWindow())
        return;
    PluginWindow& plugin = core->GetPluginWindow();
    if (plugin.window)
        X11PresenterKeepOver(plugin.window, 0, 0, 0);
    childAttached = false;
    if (KytWindow* hosted = plugin.hosted) {
        // Cleared before Detach, so nothing that runs during it can reach the dying editor through
        // the core.
        plugin.hosted = nullptr;
        hosted->Detach();
        delete hosted;
    }
    core->DisposePluginWindow();
}

bool KytAuView::HandleEvent(const AuViewEvent& event)
{
    // Events that arrive during or after TearDown are ignored, since the windows they refer to are
    // going or gone.
    if (closing || closed)
        return false;
    switch (event.kind) {
    case kAuViewEventWindowClosed:
        // In type 1 the editor lives in the pane, so closing ends the whole view. Otherwise only
        // the separate window goes and the core stays, which lets type 2 reopen it on a click or
        // when shown.
        if (windowType == 1)
            TearDown();
        else
            DisposePluginWindow();
        return false;
    case kAuViewEventWindowShown:
    case kAuViewEventClick:
        if (windowType == 2)
            OpenSeparateWindow();
        return false;
    case kAuViewEventDraw:
        if (windowType == 2 && placeholder)
            placeholder->Invalidate(nullptr);
        return windowType == 2;
    default:
        return false;
    }
}

void KytAuView::TearDown()
{
    if (closed)
        return;
    closing = true;
    if (editor) {
        try {
            editor->Detach();
            delete editor;
        } catch (...) {
        }
        editor = nullptr;
    }
    // The separate window is reached through the core, so it must go before the core may be
    // deleted below.
    if (core)
        DisposePluginWindow();
    DisposePane();
    if (core) {
        int& count = core->OpenViewCount();
        if (count > 0)
            --count;
        // Completes what KytAu::ReleaseCore put off. If the unit closes while one view is open, it
        // marks the core and leaves it; this view then lowers the count from 1 to 0 and deletes
        // it.
        if (count == 0 && core->IsDestroyPending()) {
            core->Shutdown();
            core->Exit();
            delete core;
        }
    }
    core = nullptr;
    // The flag pairs the release with CreateUI's acquire, so a view that failed before acquiring
    // releases nothing.
    if (pumping)
        PluginInputPumpRelease();
    pumping = false;
    closed = true;
    closing = false;
}

// Answers null without a core, which callers report as a missing editor. The caller owns the new
// window.
PlxWindowAu* CorvaneAuView::CreateEditorWindow() { return GetCore() ? new CorvaneWindowAu(GetCore()) : nullptr; }

OSStatus CorvaneAuView::ComponentEntryDispatch(AuCallParams& params)
{
    PluginUiLockScope lock;
    return KytAuView::ComponentEntryDispatch(params);
}

CorvaneAuView::~CorvaneAuView()
{
    try {
        PluginUiLockScope lock;
        // Done here so that the teardown runs under the UI lock. The base destructor calls
        // TearDown again without it, finds closed set and returns.
        TearDown();
    } catch (...) {
    }
}
