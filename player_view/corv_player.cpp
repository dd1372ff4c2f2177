/*
 * Builds the scrolling instrument view and takes it down again. Create attaches the view and sets
 * up the effect row; module records then come in one at a time through AddModuleCallback.
 * AddModule makes the missing rows and picks the parent view, and AddModulePanel creates the panel
 * and enters it in the panel map under its module id. Effect stages and instrument panels share
 * that map, which is also how engine records and child modules find their panel.
 */
#include "player_view/corv_player.h"

#include "player_view/corv_effect_row.h"
#include "player_view/corv_row.h"
#include "framework/kyt_report.h"
#include "framework/kyt_subject.h"
#include "modular/module.h"
#include "modular/module_tree.h"
#include "output_bus/corv_output_bus.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_module.h"
#include "player_view/corv_sequencer.h"
#include "player_view/corv_sync_ping_pong_delay_module.h"
#include "app/plx.h"
#include "app/synth_document.h"
#include "synth/synth.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "synth/type_repository.h"
#include "toolkit/kyt_scroll_bar.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char* kSource = "corv_player";
constexpr const char kNoMemory[] = "Memory allocation error.\n";
constexpr const char kInitFailed[] = "Object initialization error.";

}  // namespace

CorvPlayer::CorvPlayer()
{
    SetNoFocus(false);
}

// The maps and effectRow are plain owning pointers that this destructor does not delete, so Detach
// has to run before the object is destroyed.
CorvPlayer::~CorvPlayer() = default;

bool CorvPlayer::Create(Plx* app, KytActiveRect* parentView, KytCommandHandler* handler, CTypeRepository* types,
                        KytObserver* observer, SynthDocument* doc, PlxParameterSetUI* ui)
{
    // Set before BuildEffectRow runs below, because AddModulePanel attaches this observer to the
    // stage panels as it makes them.
    panelObserver = observer;
    sprites = CorvSprites::GetInstance();
    const KytSize size = parentView ? parentView->GetSize() : KytSize(0, 0);
    const KytScrollBarInfo horizontal{kScrollRange, size.width};
    const KytScrollBarInfo vertical{kScrollRange, size.height};
    if (!Player::Create(app, parentView, handler, types, doc, ui, size, &horizontal, &vertical, -1, "CorvPlayer",
                        sprites ? sprites->GetSprite(1) : nullptr))
        return false;
    OnResize(false);
    // A failure here rolls nothing back: the attached view and the stages made so far remain until
    // Detach or another BuildEffectRow removes them.
    if (!BuildEffectRow())
        return false;
    Show(true);
    return true;
}

void CorvPlayer::Show(bool visible)
{
    if (visible)
        BecomeTarget();
    SetVisible(visible);
    Invalidate(nullptr);
}

bool CorvPlayer::OnResize(bool)
{
    const int w = GetClientSize().width;
    const int h = GetClientSize().height;
    // Never below 0: a client wider than the content would shift every panel.
    const int maxX = std::max(0, kScrollLimit - w);
    const int maxY = std::max(0, kScrollLimit - h);
    // Each bar on its own: the toolkit's SetScrollPosition takes (0, 0) as
    // "no change", and a clamp to 0 must still move the view back.
    const KytPoint at = GetScrollOrigin();
    if (KytScrollBar* bar = GetHorizontalBar()) {
        // Only a position beyond the new limit is pulled back; one still in range stays where the
        // user left it.
        if (at.x > maxX)
            bar->SetValue(maxX);
        bar->SetViewSize(w);
    }
    if (KytScrollBar* bar = GetVerticalBar()) {
        if (at.y > maxY)
            bar->SetValue(maxY);
        bar->SetViewSize(h);
    }
    return true;
}

void CorvPlayer::HandleEngineMessage(const t_message& message)
{
    RouteEngineMessage(message);
}

bool CorvPlayer::RouteEngineMessage(const t_message& message)
{
    CorvModule* panel = FindPanel(message.module);
    if (!panel) {
        // A text copy brings its own heap buffer. With no panel to take the record, the buffer
        // must be freed here or it would leak.
        if (message.kind == message_text_copy)
            std::free(message.value.text);
        return false;
    }
    return panel->ApplyEngineMessage(message);
}

CorvModule* CorvPlayer::MakeDelayPanel()
{
    return new (std::nothrow) CorvSyncPingPongDelayModule;
}

bool CorvPlayer::BuildEffectRow()
{
    DeleteEffectRow();
    effectRow = new (std::nothrow) CorvEffectRow;
    // A row whose Create fails stays in effectRow; DeleteEffectRow removes it on the next build or
    // on Detach.
    if (!effectRow || !effectRow->Create(application, this))
        return false;
    CorvOutputBus* bus = application ? application->GetOutputBus() : nullptr;
    if (!bus)
        return false;
    struct Stage {
        const char* type;
        int id;
        const char* label;
        bool framed;
    };
    const Stage stages[] = {
        {"transport", CorvOutputBus::GetTransportId(), "Sync", false},
        {"sync_ping_pong_delay", CorvOutputBus::GetDelayId(), "Delay", true},
        {"reverberator", CorvOutputBus::GetReverbId(), "Reverb", true},
        {"volume", CorvOutputBus::GetVolumeId(), "Output", false},
        {"level", CorvOutputBus::GetLeftLevelId(), "Left", false},
        {"level", CorvOutputBus::GetRightLevelId(), "Right", false},
        {"recorder2", CorvOutputBus::GetRecorderId(), "Recorder", false},
    };
    bool added = true;
    // Stages are added in table order, and the first failure ends the loop. The types come from
    // the effect row's own repository, not from typeRepository, and both level meters share one
    // type under different ids.
    for (const Stage& s : stages) {
        if (!added)
            break;
        added = AddModulePanel(s.id, effectRow->GetStageTypes().FindModuleType(s.type), s.label, effectRow,
                               CorvModule::kStageHeight, 0, s.type, s.framed, true);
    }
    // Fixes the width at 682 whatever the stages add up to, and keeps the height. This must follow
    // the loop to have the last word.
    effectRow->SetSize(KytSize(kEffectRowWidth, effectRow->GetSize().height));
    return added;
}

// The clone flag settles it without a lookup. Otherwise the running synth is asked for a first
// child, and a missing document, synth or module counts as no container.
bool CorvPlayer::IsContainer(const t_module_info& info) const
{
    if (info.has_clones)
        return true;
    Synth* synth = document ? document->GetSynth() : nullptr;
    t_module* module = synth ? synth->FindModule(info.index) : nullptr;
    return module && module->first_child;
}

// The result of AddModule is dropped, so one module without a panel does not stop the enumeration.
void CorvPlayer::AddModuleCallback(t_module_info* info, void* view)
{
    if (info && view)
        static_cast<CorvPlayer*>(view)->AddModule(*info);
}

bool CorvPlayer::AddModule(const t_module_info& info)
{
    // A record with parent 0 gets no panel of its own; it only marks the start of a new
    // instrument.
    if (info.parent_index == 0) {
        // The new instrument's panels from the top left (the bars one by one:
        // SetScrollPosition takes (0, 0) as "no change").
        if (KytScrollBar* bar = GetHorizontalBar())
            bar->SetValue(0);
        if (KytScrollBar* bar = GetVerticalBar())
            bar->SetValue(0);
        return true;
    }
    std::string label = info.name ? info.name : "";
    // Containers lose a trailing "_0": "osc_0" is shown as "osc". "osc_10" stays, since its last
    // two characters are "10", and so does a bare "_0", which would leave an empty label.
    if (IsContainer(info) && label.size() > 2 && label.compare(label.size() - 2, 2, "_0") == 0)
        label.erase(label.size() - 2);
    // Commit 1 means row 0. Commit 0 gives -1, for which EnsureRows makes nothing and FindRow
    // finds nothing, so such a module gets a panel only inside a parent panel.
    const int rowIndex = info.commit - 1;
    // A row that cannot be made skips this module's panel; the enumeration goes on.
    if (!EnsureRows(rowIndex))
        return false;
    CModuleType* type = typeRepository && info.type_name ? typeRepository->FindModuleType(info.type_name) : nullptr;
    // A parent has to be added before its children: a child whose parent has no panel yet is
    // placed directly in the row.
    KytActiveRect* parentView = FindPanel(info.parent_index);
    int depth = 0;
    if (parentView) {
        // Counts the unbroken chain of enclosing panels, the parent included: 1 inside a panel
        // that sits in a row, 2 one level further in. A panel placed straight in a row keeps 0.
        for (KytActiveRect* v = parentView; v && dynamic_cast<CorvModule*>(v); v = v->GetParent())
            ++depth;
    } else {
        parentView = FindRow(rowIndex);
    }
    if (!parentView)
        return false;
    if (!AddModulePanel(info.index, type, label.c_str(), parentView, CorvModule::kPanelHeight, depth,
                        info.type_name, true, false)) {
        KytReportError(GetWindow(), kSource, __LINE__, kInitFailed);
        return false;
    }
    return true;
}

bool CorvPlayer::AddModulePanel(int id, CModuleType* type, const char* label, KytActiveRect* parentView, int height,
                                int depth, const char* typeName, bool framed, bool effectStage)
{
    const t_panel_layout* layout = type ? type->GetParsedLayout() : nullptr;
    CorvModule* panel = nullptr;
    // The layout is tested before the type name, so a sequencer layout wins over the delay type.
    // Without a type there is no layout either, and a plain panel 32 wide results.
    if (panel_layout_get_sequencer_kind(layout, nullptr) != kPanelSequencerNone)
        panel = new (std::nothrow) CorvSequencer;
    else if (type && std::strcmp(type->GetTypeName(), "sync_ping_pong_delay") == 0)
        panel = MakeDelayPanel();
    else
        panel = new (std::nothrow) CorvModule;
    KytPoint at(0, 0);
    // A new panel starts where the row or parent panel has its next free place; in any other view
    // it starts at x 0.
    if (auto* row = dynamic_cast<CorvRow*>(parentView))
        at.x = row->GetNextFreeX();
    else if (auto* parentPanel = dynamic_cast<CorvModule*>(parentView))
        at.x = parentPanel->GetNextChildX();
    const KytSize size(layout && layout->width > 0 ? layout->width : 32, height);
    if (!panel) {
        KytReportError(GetWindow(), kSource, __LINE__, kNoMemory);
        return false;
    }
    PlxDb* library = application ? application->GetLibrary() : nullptr;
    if (!panel->Create(application, this, parentView, id, label, at, size, layout, library, depth, type, typeName,
                       framed, effectStage)) {
        KytReportError(GetWindow(), kSource, __LINE__, kInitFailed);
        // The failed panel is not in the map yet, so no teardown would reach it and it must be
        // deleted here.
        panel->Detach();
        delete panel;
        return false;
    }
    if (panelObserver)
        panel->Attach(panelObserver);
    // Ids must be distinct across stages and instrument modules, since a repeated id would replace
    // the earlier panel's entry.
    panels[id] = panel;
    return true;
}

bool CorvPlayer::EnsureRows(int index)
{
    // Works downwards until it meets an existing row: with rows 0 and 1 present, index 3 makes row
    // 3, then row 2, and stops at 1.
    for (int n = index; n >= 0 && !FindRow(n); --n) {
        auto* row = new (std::nothrow) CorvRow;
        if (!row) {
            KytReportError(GetWindow(), kSource, __LINE__, kNoMemory);
            return false;
        }
        if (!row->Create(this, n)) {
            KytReportError(GetWindow(), kSource, __LINE__, kInitFailed);
            row->Detach();
            delete row;
            return false;
        }
        rows[n] = row;
    }
    return true;
}

CorvRow* CorvPlayer::FindRow(int index) const
{
    const auto it = rows.find(index);
    return it != rows.end() ? it->second : nullptr;
}

CorvModule* CorvPlayer::FindPanel(int id) const
{
    const auto it = panels.find(id);
    return it != panels.end() ? it->second : nullptr;
}

void CorvPlayer::RefreshEffectPresets()
{
    if (effectRow)
        effectRow->Refresh();
}

void CorvPlayer::DeletePanelsAndRows()
{
    // Panels sit inside the rows, so they go while their parents still exist. The effect stages
    // are in this map and go too; BuildEffectRow makes them anew.
    for (auto& [id, panel] : panels) {
        panel->Detach();
        delete panel;
    }
    panels.clear();
    for (auto& [index, row] : rows) {
        row->Detach();
        delete row;
    }
    rows.clear();
}

void CorvPlayer::Clear()
{
    // Focus and mouse are taken back before the delete, so that neither stays with a panel that is
    // gone.
    BecomeTarget();
    ReleaseMouse();
    DeletePanelsAndRows();
    Invalidate(nullptr);
}

size_t CorvPlayer::GetPanelCount() const
{
    return size_t(std::count_if(panels.begin(), panels.end(),
                                [](const auto& entry) { return !entry.second->IsEffectStage(); }));
}

std::vector<std::string> CorvPlayer::GetPanelNames() const
{
    std::vector<std::string> names;
    for (const auto& [id, panel] : panels) {
        if (panel->IsEffectStage())
            continue;
        // A null name or type is written as empty text, because building a std::string from a null
        // pointer is undefined.
        names.push_back(std::string(panel->GetName() ? panel->GetName() : "") + " (" + (panel->GetTypeName() ? panel->GetTypeName() : "") + ")");
    }
    return names;
}

void CorvPlayer::DeleteEffectRow()
{
    if (!effectRow)
        return;
    // Without a Clear before (a rebuild after a failed one), the stage panels
    // of the old row are still in the map: they go with their row, or they
    // would be lost and the map would keep pointers into the deleted row.
    for (auto it = panels.begin(); it != panels.end();) {
        if (it->second->GetParent() == effectRow) {
            it->second->Detach();
            delete it->second;
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = panels.erase(it);
        } else {
            ++it;
        }
    }
    effectRow->Detach();
    delete effectRow;
    effectRow = nullptr;
}

void CorvPlayer::Detach()
{
    // Empties the panel map first, so DeleteEffectRow then has only the row itself to remove. The
    // base view goes last, after the children it contains.
    DeletePanelsAndRows();
    DeleteEffectRow();
    KytActiveRect::Detach();
}
