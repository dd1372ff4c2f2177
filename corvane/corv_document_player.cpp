// The document's player view: placeholder module panels in rows.
#include "corvane/corv_document_player.h"

#include "modular/module_tree.h"
#include "toolkit/kyt_text_controls.h"

#include <algorithm>

namespace {

// Shows one caption panel per committed module in a grid under a single effect caption. Create
// sets up the base Player over the parent's size, then builds the effect row and shows the view.
// Panels arrive later through AddModulePanel, which turns its user-data pointer back into the view
// and calls AddPanel. A panel's cell follows from the number of panels already held, so ClearRows
// has to run before a refill for it to start at the first cell.
constexpr int kEffectRowHeight = 24;
constexpr int kPanelWidth = 150;
constexpr int kPanelHeight = 40;
constexpr int kGap = 8;
// The view's scrolled extent, as the edition's rows use it.
constexpr int kScrollExtent = 2685;

}  // namespace

CorvDocumentPlayer::CorvDocumentPlayer() = default;

// Defined here because the header only forward-declares KytStaticText, and destroying the
// unique_ptr members needs the complete type.
CorvDocumentPlayer::~CorvDocumentPlayer() = default;

bool CorvDocumentPlayer::Create(Plx* app, KytActiveRect* parent, KytCommandHandler* handler, CTypeRepository* types,
                                KytSubject* toolbar, SynthDocument* doc, PlxParameterSetUI* ui)
{
    if (!parent)
        return false;
    toolbarSubject = toolbar;
    const KytSize size = parent->GetSize();
    const KytScrollBarInfo horizontal{kScrollExtent, size.width};
    const KytScrollBarInfo vertical{kScrollExtent, size.height};
    if (!Player::Create(app, parent, handler, types, doc, ui, size, &horizontal, &vertical, -1, "CorvPlayer", nullptr))
        return false;
    BuildEffectRow();
    Show(true);
    return true;
}

void CorvDocumentPlayer::Show(bool visible)
{
    SetVisible(visible);
    if (visible)
        BecomeTarget();
}

void CorvDocumentPlayer::Refresh() { Invalidate(nullptr); }

void CorvDocumentPlayer::ClearRows()
{
    for (auto& panel : panels)
        panel->Detach();
    panels.clear();
    Invalidate(nullptr);
}

bool CorvDocumentPlayer::BuildEffectRow()
{
    if (effectRow)
        effectRow->Detach();
    effectRow = std::make_unique<KytStaticText>();
    const KytPoint at(kGap, kGap);
    const KytSize size(GetSize().width - 2 * kGap, kEffectRowHeight);
    // Counts attempts: it goes up before the row's Create reports success or failure.
    ++effectRowBuilds;
    return effectRow->Create(this, &at, &size, -1, "Sync  Delay  Reverb  Output  Left  Right  Recorder");
}

void CorvDocumentPlayer::AddModulePanel(t_module_info* info, void* view)
{
    auto* player = static_cast<CorvDocumentPlayer*>(view);
    // The top module is the instrument itself; a module outside a row has no panel.
    if (!player || !info || info->parent_index == 0 || !info->commit)
        return;
    player->AddPanel(info->name ? info->name : "", info->type_name ? info->type_name : "");
}

void CorvDocumentPlayer::AddPanel(const std::string& instance, const std::string& type)
{
    const int width = GetSize().width > 0 ? GetSize().width : kPanelWidth + 2 * kGap;
    // At width 500 this gives (500 - 8) / 158 = 3 columns, so index 4 lands in column 1, row 1, at
    // x 166 and y 88. The minimum of one keeps a narrow view from dividing by zero below.
    const int columns = std::max(1, (width - kGap) / (kPanelWidth + kGap));
    const int index = int(panels.size());
    const KytPoint at(kGap + (index % columns) * (kPanelWidth + kGap),
                      2 * kGap + kEffectRowHeight + (index / columns) * (kPanelHeight + kGap));
    const KytSize size(kPanelWidth, kPanelHeight);
    auto panel = std::make_unique<KytStaticText>();
    const std::string caption = instance + " (" + type + ")";
    panel->Create(this, &at, &size, -1, caption.c_str());
    panels.push_back(std::move(panel));
}

std::vector<std::string> CorvDocumentPlayer::GetPanelNames() const
{
    std::vector<std::string> names;
    for (const auto& panel : panels)
        names.push_back(panel->GetName());
    return names;
}

// The child controls are detached and released before the base view detaches. Both members end up
// empty, so a repeated call finds no panel or row to detach.
void CorvDocumentPlayer::Detach()
{
    ClearRows();
    if (effectRow)
        effectRow->Detach();
    effectRow.reset();
    Player::Detach();
}
