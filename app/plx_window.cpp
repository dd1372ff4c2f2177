// The main window's life: its panes and toolbar, the document interfaces it
// keeps in step with the application, the timer tick, the mode switch, the
// preset and MIDI-link loads and the saved layout. Its menu commands are in
// plx_window_commands.cpp.
#include "app/plx_window.h"

#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "app/plx.h"
#include "exchange/plx_import.h"
#include "app/plx_messages.h"
#include "app/plx_parameter_set.h"
#include "preferences/plx_registry.h"
#include "app/synth_document.h"
#include "app/synth_document_ui.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "toolkit/kyt_splitter.h"

#include <climits>

namespace {

// The period handed to Install. OnTimer counts its processor announcements in these ticks, so a
// change here also changes how often that figure is sent.
constexpr int kTimerPeriodMs = 50;
constexpr int kSplitterThickness = 6;
// The toolbar's view id differs between the standalone program and the plug-in; Init picks one by
// IsPlugin.
constexpr int kToolbarId = 4800;
constexpr int kPluginToolbarId = 4810;
constexpr int kBrowserId = 4300;

}  // namespace

bool PlxSynthPanel::OnResize(bool)
{
    for (int i = 0; i < GetChildCount(); ++i)
        GetChild(i)->SetSize(GetSize());
    return true;
}

float PlxMidiLinkBound(int value) { return float(value) * (1.0f / 127.0f); }

PlxWindow::PlxWindow(Plx* app, KytApplication* toolkitApplication)
    : KytWindow(toolkitApplication), application(app)
{
    MakeTargetRoot();
}

// After Detach the map is empty and the toolbar is null, so a window that was taken down first has
// nothing deleted twice here.
PlxWindow::~PlxWindow()
{
    // The dialog record is made with a pointer to this window. Reset here, it goes before the
    // document interfaces and the toolbar; left to member destruction it would outlive both.
    programChanges.reset();
    for (auto& [document, ui] : documentUis)
        delete ui;
    delete toolbar;
}

PlxImport* PlxWindow::CreateImporter() { return new PlxImport(true); }

float PlxWindow::ReadCpuUsage() { return application->GetProcessorLoad(); }

// Zero without a toolbar, so the panes then start at the window's top edge.
int PlxWindow::ToolbarHeight() const { return toolbar ? toolbar->GetSize().height : 0; }

// The order matters: the toolbar's height places the panes, the panes must exist before the layout
// is restored, and the document interfaces come after both. A false return leaves what was already
// made in place, for Detach or the destructor to release.
bool PlxWindow::Init(PlxDb* db, bool withSplitter)
{
    database = db;
    Install(kTimerPeriodMs);

    toolbar = CreateToolbar();
    if (toolbar) {
        SynthDocument* current = application->GetCurrentDocument();
        const int channel = application->GetMidiManager()->GetChannel();
        const int polyphony = current ? current->GetPolyphony() : 0;
        const int id = application->IsPlugin() ? kPluginToolbarId : kToolbarId;
        if (!toolbar->CreateFor(application, this, channel, polyphony, id) || !toolbar->Initialize())
            return false;
        // Three links are made: the toolbar observes the window and the application, and the
        // application observes the toolbar. Detach undoes the same three, so a link added here
        // needs its counterpart there.
        KytSubject::Attach(toolbar);
        application->Attach(toolbar);
        toolbar->Attach(application);
    }

    // The toolbar was attached just above, so these three messages give it the present
    // performance, mode and channel without waiting for something to change.
    PlxPerformanceModifyMsg performance(application->GetPerformanceName(), application->IsPerformanceDirty());
    Notify(&performance);
    PlxCurrentModeNotifyMsg mode(application->GetMode());
    Notify(&mode);
    // Omni reception is announced as channel 0, whatever single channel is set.
    KytNotifyToolbarMidiChannelChangedMsg channel(application->IsOmni() ? 0 : application->GetMidiChannel());
    Notify(&channel);

    if (!CreatePanes(withSplitter))
        return false;
    RestoreLayout();

    // Documents that are already open get their interface from the loop below; later ones arrive
    // through Update as PlxNewDocumentMsg. The flag tells Detach whether Init came far enough for
    // there to be an attachment to undo.
    application->Attach(this);
    attached = true;
    for (SynthDocument* document : application->GetDocuments())
        AddDocumentUi(document);
    // AddDocumentUi activates nothing, so the current document's interface is switched on here
    // once all of them exist.
    if (SynthDocumentUi* ui = GetCurrentDocumentUi())
        ui->SetActive(true);

    StartTimer();
    // The item type is chosen once, here, from the setting as it stands when the window is made.
    programChanges.reset(CreateProgramChanges(database, KytRegistry::UsesPerformances() ? PlxDbTree::Performance
                                                                                          : PlxDbTree::Preset));
    return true;
}

// Makes windowPanel first, as the parent of the browser, the synth pane and the hider. All
// positions inside it are relative to the panel, so the toolbar's height is taken off just once.
bool PlxWindow::CreatePanes(bool withSplitter)
{
    const auto failed = [this] {
        KytReportError(this, __FILE__, __LINE__, "Object initialization error.");
        return false;
    };
    const int top = ToolbarHeight();
    const KytPoint panelAt(0, top);
    const KytSize panelSize(GetSize().width, GetSize().height - top);
    if (!windowPanel.Create(this, &panelAt, &panelSize, nullptr, nullptr, -1, "Window Panel",
                            KytActiveRect::kDocumentWindowBackground))
        return failed();

    // The browser is given the bare importer pointer, so the importer has to exist before it, and
    // Detach releases it only after the browser is down. A factory that returns null ends the
    // making of the panes here.
    importer.reset(CreateImporter());
    if (!importer || !importer->BeginImport(database))
        return failed();
    if (application)
        importer->SetModuleTypes(application->GetTypeRepository());

    if (!browser.Create(&windowPanel, application, KytPoint(0, 0), KytSize(kBrowserWidth, panelSize.height), database,
                        GetBrowserRoot(), importer.get(), kBrowserId, "Browser panel"))
        return failed();

    const KytPoint origin(0, 0);
    if (!synthPanel.Create(&windowPanel, &origin, &panelSize, nullptr, nullptr, -1, "Synth Panel",
                           KytActiveRect::kDocumentWindowBackground))
        return failed();
    if (!hiderPanel.Create(&windowPanel, &origin, &panelSize, nullptr, nullptr, -2, "Hider Panel",
                           KytActiveRect::kDocumentWindowBackground))
        return failed();
    // The hider has the synth pane's rectangle and stays hidden until ShowHider shows it.
    hiderPanel.SetVisible(false);

    // The third remembered value is the browser's width, and a negative one means hidden. With a
    // split bar that becomes position 0; without one the browser is hidden and the synth pane
    // keeps the full width. For a panel 1000 wide and a remembered 280, the synth and hider panes
    // move to x = 280 and become 720 wide.
    const int remembered = application->GetBrowserPosition()[2];
    if (withSplitter) {
        splitter = std::make_unique<KytSplitter>();
        if (!splitter->Create(&windowPanel, false, &browser, &synthPanel, remembered < 0 ? 0 : remembered, origin,
                              panelSize, kFirstMinimum, kSecondMinimum, kSplitterThickness, -1, "KytSplitter")) {
            splitter.reset();
            return failed();
        }
    } else if (remembered < 0) {
        browser.SetVisible(false);
    } else {
        browser.SetSize(KytSize(remembered, panelSize.height));
        const KytSize rest(panelSize.width - remembered, panelSize.height);
        for (KytActiveRect* pane : {static_cast<KytActiveRect*>(&synthPanel), &hiderPanel}) {
            pane->MoveTo(KytPoint(remembered, 0), false);
            pane->SetSize(rest);
        }
    }
    browser.RefreshChildren(nullptr);
    return true;
}

// Writes through the application's own array, which CreatePanes and RestoreLayout read when the
// window is made again. It must run while the browser still exists, so Detach calls it before
// taking the panes down. If the browser was never created, the earlier scroll values stay.
void PlxWindow::SaveLayout()
{
    int32_t* remembered = application->GetBrowserPosition();
    if (browser.IsCreated()) {
        const KytPoint scroll = browser.GetScrollPosition();
        remembered[0] = scroll.x;
        remembered[1] = scroll.y;
    }
    remembered[2] = kBrowserWidth;
}

// Without a split bar CreatePanes has already applied the width, so only the scroll position is
// left to restore.
void PlxWindow::RestoreLayout()
{
    const int32_t* remembered = application->GetBrowserPosition();
    if (splitter)
        splitter->SetPosition(remembered[2] < 0 ? 0 : remembered[2], true);
    browser.SetScrollPosition(KytPoint(remembered[0], remembered[1]));
    BecomeTarget();
}

SynthDocumentUi* PlxWindow::AddDocumentUi(SynthDocument* document)
{
    SynthDocumentUi* ui = CreateDocumentUi();
    if (!ui)
        return nullptr;
    PlxParameterSetUI* setUi = CreateParameterSetUi(document);
    if (!setUi) {
        delete ui;
        return nullptr;
    }
    // From here the map owns the interface, and RemoveDocumentUi, Detach or the destructor deletes
    // it. It is entered before Initialize, so a lookup made during that call already finds it.
    documentUis[document] = ui;
    if (toolbar)
        document->Attach(toolbar);
    if (!ui->Initialize(application, database, this, document, setUi))
        return nullptr;
    ui->RestoreViews();
    return ui;
}

void PlxWindow::RemoveDocumentUi(SynthDocument* document)
{
    // A document without an interface is no error, for instance one whose factory call returned
    // null.
    auto found = documentUis.find(document);
    if (found == documentUis.end())
        return;
    SynthDocumentUi* ui = found->second;
    // Erased before the takedown, so a lookup made while the interface detaches gets null and not
    // a half-dismantled object.
    documentUis.erase(found);
    ui->Detach();
    delete ui;
}

SynthDocumentUi* PlxWindow::GetDocumentUi(SynthDocument* document)
{
    auto found = documentUis.find(document);
    return found == documentUis.end() ? nullptr : found->second;
}

// Gives null when no document is current or when the current one has no interface, so callers must
// test the result.
SynthDocumentUi* PlxWindow::GetCurrentDocumentUi() { return GetDocumentUi(application->GetCurrentDocument()); }

// With a split bar the bar's flags hold the state, because ShowBrowser then moves the bar and
// leaves the browser's own visible flag alone.
bool PlxWindow::IsBrowserVisible()
{
    if (splitter)
        return (splitter->GetShown() & KytSplitter::kFirstShown) != 0;
    return browser.IsVisible();
}

void PlxWindow::ShowBrowser(bool visible)
{
    // Returning early on no change keeps the stored width from being overwritten and
    // OnBrowserToggled from being called without a real toggle.
    if (IsBrowserVisible() == visible)
        return;
    if (splitter) {
        // The width is stored negated before the bar moves, since afterwards it would read 0.
        // Hiding a browser 320 wide stores -320: the sign says hidden, the number keeps the width.
        // Showing it again uses kBrowserWidth, not the stored number.
        if (!visible)
            PlxRegistry::SetVSplitter(-splitter->GetSplitPosition());
        splitter->SetPosition(visible ? kBrowserWidth : 0, true);
    } else {
        const KytSize panel = windowPanel.GetSize();
        const int left = visible ? kBrowserWidth : 0;
        if (visible) {
            browser.SetSize(KytSize(kBrowserWidth, panel.height));
            browser.SetVisible(true);
        } else {
            PlxRegistry::SetVSplitter(-browser.GetSize().width);
            browser.SetVisible(false);
        }
        // With no split bar to do it, both right-hand panes are laid out by hand. In a panel 1000
        // wide they get x = 280 and width 720 with the browser shown, x = 0 and width 1000 without
        // it.
        for (KytActiveRect* pane : {static_cast<KytActiveRect*>(&synthPanel), &hiderPanel}) {
            pane->MoveTo(KytPoint(left, 0), false);
            pane->SetSize(KytSize(panel.width - left, panel.height));
        }
        Invalidate(nullptr);
    }
    OnBrowserToggled(visible);
}

void PlxWindow::ShowHider(bool show)
{
    hiderPanel.SetVisible(show);
    Invalidate(nullptr);
}

// Mode 0 is the builder and 1 the player. The two refusals guard only the way to the player; the
// way back needs no more than an interface.
void PlxWindow::SwitchMode()
{
    SynthDocumentUi* ui = GetCurrentDocumentUi();
    if (!ui)
        return;
    const bool toPlayer = application->GetMode() == 0;
    if (toPlayer) {
        if (!ui->CanShowPlayer()) {
            KytReportWarning(this, __FILE__, __LINE__,
                             "Cannot switch to the Player when a sub-patch is loaded in the Builder. Save it, then "
                             "open an instrument that uses it to play it.");
            return;
        }
        if (ui->IsEmpty()) {
            KytReportWarning(this, __FILE__, __LINE__,
                             "Cannot switch to the Player when patch is empty. Add modules to the bench, or open an "
                             "instrument from the library.");
            return;
        }
    }
    // The application's mode is set before the interface toggles, so code run by ToggleMode that
    // asks for the mode gets the new one.
    application->SetCurrentMode(toPlayer ? 1 : 0);
    if (toPlayer) {
        // The hider covers the pane only while the player is being built; the return to the
        // builder goes without it.
        ShowHider(true);
        ui->ToggleMode();
        ShowHider(false);
    } else {
        ui->ToggleMode();
    }
}

void PlxWindow::LoadPreset(const TreeRef& item, int loadMode)
{
    if (!item || item->deleted) {
        KytReportWarning(this, __FILE__, __LINE__,
                         "Unable to load preset; it may have been deleted in another instance of the application.");
        return;
    }
    SynthDocument* document = application->GetCurrentDocument();
    // A document that takes the preset itself loads it directly, with neither the confirmation nor
    // the load mode coming into play.
    if (document && document->TakesPreset(item)) {
        document->LoadOwnPreset(item);
        return;
    }
    if (loadMode == 1) {
        if (!application->OpenInstrumentOfItem(item))
            return;
        // Fetched only now, because opening the item's instrument can change which document is
        // current. With no interface to ask, the load goes ahead.
        SynthDocumentUi* ui = GetCurrentDocumentUi();
        if (ui && !ui->ConfirmLoadPreset(1))
            return;
    }
    application->LoadPreset(item, false, loadMode);
}

void PlxWindow::LoadMidiLinks(const TreeRef& item)
{
    if (!item || item->deleted) {
        KytReportWarning(this, __FILE__, __LINE__,
                         "Unable to load midi links; they may have been deleted in another instance of the application.");
        return;
    }
    // The instrument is opened before the question is put, so a refusal below skips the links but
    // leaves the instrument open.
    if (!application->OpenInstrumentOfItem(item))
        return;
    SynthDocumentUi* ui = GetCurrentDocumentUi();
    if (ui && !ui->ConfirmLoadMidiLinks())
        return;
    application->LoadMidiLinks(item, false);
}

bool PlxWindow::OnResize(bool)
{
    const int top = ToolbarHeight();
    windowPanel.SetSize(KytSize(GetSize().width, GetSize().height - top));
    if (toolbar)
        toolbar->SetSize(KytSize(GetSize().width, top));
    if (splitter)
        splitter->Relayout(true);
    return true;
}

bool PlxWindow::HandleNotification(KytNotification* record)
{
    if (record && record->code == kKytNotifySplitterDone && splitter) {
        const int position = splitter->GetSplitPosition();
        // A collapsed browser keeps its last width, negated.
        if (position == 0) {
            int stored = 0;
            PlxRegistry::GetVSplitter(stored);
            // A stored 320 becomes -320, while -320 stays as it is, so a second release at 0 does
            // not turn the hidden width positive again.
            PlxRegistry::SetVSplitter(stored > 0 ? -stored : stored);
        } else {
            PlxRegistry::SetVSplitter(position);
        }
        KytRegistry::Synchronize();
        return true;
    }
    return KytActiveRect::HandleNotification(record);
}

bool PlxWindow::QueryClose()
{
    // Lives until the function returns, so it spans every save question and every close, on both
    // ways out.
    PlxAudioSuspension suspension(*application);
    // Saved before any question is asked, so the position and size are kept even when the close is
    // then refused. Documents closed before a refusal stay closed.
    SaveWindowState();
    while (!application->HasNoCurrentDocument()) {
        SynthDocumentUi* ui = GetCurrentDocumentUi();
        if (ui && !ui->QuerySaveChanges())
            return true;
        // Forced: a blank replacement would make this loop endless.
        application->CloseCurrentDocument(true);
    }
    return false;
}

void PlxWindow::SaveWindowState()
{
    // A zoomed or collapsed window stores INT32_MAX for both coordinates as a mark in place of its
    // real position.
    if (IsZoomed() || IsCollapsed()) {
        PlxRegistry::SetWindowPosition({INT32_MAX, INT32_MAX});
    } else {
        const KytPoint at = GetPosition();
        PlxRegistry::SetWindowPosition({at.x, at.y});
    }
    PlxRegistry::SetWindowSize({GetSize().width, GetSize().height});
    // Position 0 is a collapsed browser. Skipping it preserves the negated width that ShowBrowser
    // or HandleNotification stored.
    if (splitter && splitter->GetSplitPosition() != 0)
        PlxRegistry::SetVSplitter(splitter->GetSplitPosition());
}

void PlxWindow::Update(KytMsg* msg)
{
    // A new document's interface starts inactive; the change of current document is what switches
    // it on.
    if (auto* m = dynamic_cast<PlxNewDocumentMsg*>(msg)) {
        if (SynthDocumentUi* ui = AddDocumentUi(m->GetDocument()))
            ui->SetActive(false);
    } else if (auto* m = dynamic_cast<PlxCurrentDocChangedMsg*>(msg)) {
        // The old interface goes off before the new one comes on, and the new one is refreshed
        // while still inactive. Either lookup may give null.
        if (SynthDocumentUi* previous = GetDocumentUi(m->GetPrevious()))
            previous->SetActive(false);
        SynthDocument* current = m->GetCurrent();
        if (current)
            application->SetCurrentParameterSet(current->GetParameterSet());
        if (SynthDocumentUi* ui = GetDocumentUi(current)) {
            ui->RefreshPanels();
            ui->SetActive(true);
        }
    } else if (auto* m = dynamic_cast<PlxForceCloseDocumentMsg*>(msg)) {
        RemoveDocumentUi(m->GetDocument());
    }
}

void PlxWindow::OnTimer()
{
    // A tick that arrives while another is still running, say during the audio settings below, is
    // dropped rather than nested.
    if (inTick)
        return;
    inTick = true;
    if (!firstTickDone) {
        Invalidate(nullptr);
        firstTickDone = true;
    }
    // The exchange reads and clears the request in one step, so one request opens the settings
    // once. In a plug-in the flag is not even read and stays as it was.
    if (!application->IsPlugin() && AudioSetupRequested.exchange(false))
        RunAudioSettings();
    // The render entry only flags MIDI; the message is sent here, on this thread.
    if (application->TakeMidiActivity()) {
        PlxMidiReceivedMsg light;
        Notify(&light);
    }
    const float usage = ReadCpuUsage();
    // The countdown runs whether or not the figure moved. It starts ticks at 0, 10, 9 and so on
    // down to 1, then 0 again, so a change is announced at most once in 11 ticks, about 550 ms at
    // a period of 50.
    if (usage != lastCpuUsage && cpuCountdown == 0) {
        lastCpuUsage = usage;
        PlxCpuUsageChangedMsg changed(usage);
        Notify(&changed);
    }
    if (--cpuCountdown < 0)
        cpuCountdown = kCpuInterval;
    inTick = false;
}

bool PlxWindow::IsIdle() const { return firstTickDone && !application->IsPlugin(); }

// Ignores the countdown: once the timer is parked no tick follows to announce a figure it was
// holding back.
void PlxWindow::OnParked()
{
    const float usage = ReadCpuUsage();
    if (usage != lastCpuUsage) {
        lastCpuUsage = usage;
        PlxCpuUsageChangedMsg changed(usage);
        Notify(&changed);
    }
}

void PlxWindow::Detach()
{
    programChanges.reset();
    // Stopped before the interfaces and panes go, so no tick meets a half-dismantled window.
    StopTimer();
    for (auto& [document, ui] : documentUis) {
        ui->ReleaseViews();
        ui->Detach();
        delete ui;
    }
    documentUis.clear();
    if (attached) {
        application->Detach(this);
        attached = false;
    }
    SaveLayout();
    if (splitter) {
        splitter->Detach();
        splitter.reset();
    }
    synthPanel.Detach();
    hiderPanel.Detach();
    if (browser.IsCreated())
        browser.Detach();
    windowPanel.Detach();
    // All three links from Init are undone before the delete, so neither the window nor the
    // application keeps a pointer to a dead toolbar. The qualified call is the observer one; the
    // plain Detach after it takes the view down.
    if (toolbar) {
        KytSubject::Detach(toolbar);
        application->Detach(toolbar);
        toolbar->KytSubject::Detach(application);
        toolbar->Detach();
        delete toolbar;
        toolbar = nullptr;
    }
    importer.reset();
    // Cleared so that a window made again repeats its full first redraw and does not count as idle
    // before it.
    firstTickDone = false;
    KytWindow::Detach();
}
