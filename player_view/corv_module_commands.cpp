// The commands of a module panel: its presets menu over the library's module
// presets, its context menu of MIDI-link commands, and drags of a preset or
// a sound file onto it.
#include "player_view/corv_module.h"

#include "database/plx_db.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "player_view/corv_eject_button.h"
#include "app/player.h"
#include "exchange/plx_exchange_format.h"
#include "exchange/plx_import.h"
#include "app/plx_parameter_set.h"
#include "app/plx_window_commands.h"
#include "exchange/plx_xml_parser.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"
#include "toolkit/kyt_menu.h"

#include <cctype>
#include <sstream>

namespace {

// Appended whole and in this order by GetContextMenuCommands when a control qualifies. The codes
// are passed up as they are and are not handled in this panel's ProcessCommand.
constexpr UInt32 kContextCommands[] = {FourCC("LeMC"), FourCC("ANMC"), FourCC("FoMC"), FourCC("SMMn"),
                                       FourCC("SMMx")};

// Tells parameter-bound controls from the panel's own buttons and from unbound views, which share
// the same id space. An id added for another panel button has to be excluded here too, or that
// button would gain the MIDI-link context menu.
bool IsParameterId(int id)
{
    return id != CorvModule::kRevealTypeId && id != CorvModule::kPresetMenuId && id != CorvModule::kOpenCloseId &&
           id != CorvModule::kUnboundId;
}

// The exchange text of a drag of exactly one item, parsed into root; false
// when there is none or it cannot be read.
bool ParseExchangeDrag(KytDataObject* data, PlxXmlParser& root)
{
    std::string text;
    if (!data->GetStringLimited(0, kKytFormatXml, kPlxExchangeMaxBytes, text))
        return false;
    // One past a bound (plx_xml_bounds.h) is no drag of ours.
    if (!root.Parse(text) && root.refused) {
        root.DeleteChildren();
        return false;
    }
    // Also reached when Parse fails without setting refused. The callers then rely on
    // HoldsOnePreset to judge whatever root holds.
    return true;
}

// Exactly one preset and nothing else.
bool HoldsOnePreset(const PlxXmlParser& root)
{
    // Counts each kind the parser collects, so a preset that travels with a folder or a patch is
    // turned down. Both callers read presets.front() right after this check and depend on it for a
    // non-empty list.
    return root.presets.size() == 1 && root.folders.empty() && root.patches.empty() && root.midiLinks.empty() &&
           root.performances.empty() && root.modules.empty();
}

}  // namespace

// Walks outward from the panel through its parents and returns the id of the first one whose type
// matches the label, so a drop on a nested panel can address an enclosing one. The walk ends at
// the first parent that is not a CorvModule. "Instrument" maps to the fixed id 1 whatever the
// panel, and no match, or a null panel, gives -1.
int CorvModule::FindPresetTarget(CorvModule* panel, const std::string& label)
{
    for (CorvModule* p = panel; p; p = dynamic_cast<CorvModule*>(p->GetParent())) {
        if (label == "Instrument")
            return 1;
        const std::string type = p->GetTypeName();
        if (label == type)
            return p->GetId();
        // Labels may be display names while type names use lower case and underscores: "Space
        // Echo" folds to "space_echo" before the second comparison. The cast to unsigned char
        // keeps tolower defined for bytes above 127.
        std::string folded = label;
        for (char& c : folded)
            c = c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
        if (folded == type)
            return p->GetId();
    }
    return -1;
}

// Looks for a module with this internal name first and falls back to a library entry whose name is
// the type name with spaces for underscores. subPatch becomes true just for that fallback, and the
// first match wins. The result is empty when a table is missing or nothing matches. Database
// exceptions pass through to the caller.
CorvModule::TreeRef CorvModule::FindLibraryItem(bool& subPatch) const
{
    subPatch = false;
    if (!database || !database->treeTable || !database->moduleTable)
        return TreeRef();
    if (auto module = database->moduleTable->GetByInternalName(typeName))
        return database->treeTable->GetByTypeAndItem(PlxDbTree::Module, module->id);
    std::string name = typeName;
    KytUnderscoresToSpaces(name);
    PlxDbTreeTable::NodeList found;
    database->treeTable->GetByTypeAndName(PlxDbTree::Library, name, found);
    if (found.empty())
        return TreeRef();
    subPatch = true;
    return found.front();
}

void CorvModule::ShowPresetsMenu()
{
    bool subPatch = false;
    TreeRef item;
    try {
        item = FindLibraryItem(subPatch);
    } catch (const std::exception&) {
        return;  // a library that cannot be read offers no menu
    }
    if (!item)
        return;
    KytMenu menu;
    if (!menu.Create())
        return;
    menu.InsertItem(subPatch ? "Save Sub-Patch Preset As..." : "Save Module Preset As...", kSavePresetCode, 0, 0);
    menu.InsertItem(subPatch ? "Locate Sub-Patch in Browser" : "Locate Module in Browser", kLocateCode, 0, 1);
    PlxDbTreeTable::NodeList presets;
    database->treeTable->GetChildrenByType(item->id, PlxDbTree::Preset, presets);
    // Cleared even when there are no presets, so a code left from an earlier menu finds no entry
    // in ProcessCommand.
    menuPresetIds.clear();
    if (!presets.empty()) {
        menu.InsertItem("-", 0, 0, 2);
        int i = 0;
        for (const TreeRef& preset : presets) {
            // Codes from 6997 on are the fixed items': the list stops short of them.
            if (i == kMaxMenuPresets) {
                KytLog(__FILE__, __LINE__, "presets menu of %s: %zu presets, the first %d listed\n", typeName,
                       presets.size(), kMaxMenuPresets);
                break;
            }
            // The code's offset and the index in menuPresetIds must stay equal, because
            // ProcessCommand turns the one into the other. Menu positions start at 3: two fixed
            // items and the separator take 0 to 2.
            menu.InsertItem(preset->GetName().c_str(), UInt32(kFirstPresetCode + i), 0, 3 + i);
            menuPresetIds.push_back(preset->item);
            ++i;
        }
    }
    presetMenuButton.SetValue(0);
    // Just under the button, at its left edge.
    const KytPoint corner(0, presetMenuButton.GetSize().height);
    KytPoint at = corner;
    presetMenuButton.ConvertPointTo(&corner, this, &at);
    // The chosen item's command goes to the keyboard focus: the panel takes
    // the focus for it, so no other panel runs this menu's codes.
    const bool wasFocusable = IsFocusable();
    SetNoFocus(false);
    SetFocus();
    SetNoFocus(!wasFocusable);
    PopUpMenu(&at, &menu, 0);
    menu.Dispose();
    ReleaseMouse();
    Invalidate(nullptr);
}

void CorvModule::OnPresetMenuRelease()
{
    ShowPresetsMenu();
}

void CorvModule::OnRevealTypeRelease()
{
    // SubmitCommand returning false leaves the command with the caller, hence the delete. After
    // true it must not be touched. ProcessCommand and OnDragReceive follow the same rule.
    auto* reveal = new PlxRevealTypeName(typeName);
    if (!SubmitCommand(reveal))
        delete reveal;
}

bool CorvModule::GetCommandStatus(unsigned code, std::string& text, bool& usesMark, bool& checked)
{
    // Enables the full preset range, not just the listed entries. ProcessCommand does the check
    // against the menu that was really shown.
    if (code == kSavePresetCode || code == kLocateCode ||
        (code >= kFirstPresetCode && code < unsigned(kFirstPresetCode + kMaxMenuPresets)))
        return true;
    return KytActiveRect::GetCommandStatus(code, text, usesMark, checked);
}

bool CorvModule::ProcessCommand(unsigned code)
{
    KytCustomCommand* command = nullptr;
    if (code == kLocateCode) {
        command = new PlxRevealTypeName(typeName);
    } else if (code == kSavePresetCode) {
        command = new PlxSaveModulePresetCmd(GetId(), typeName);
    } else if (code >= kFirstPresetCode && code < unsigned(kFirstPresetCode + kMaxMenuPresets)) {
        // With three presets listed, kFirstPresetCode + 2 gives entry 2, the last one, and
        // kFirstPresetCode + 3 is rejected. The preset is looked up anew by its item id, so a
        // database error at this point leaves the command unhandled.
        const size_t entry = code - kFirstPresetCode;
        if (!database || !database->treeTable || entry >= menuPresetIds.size())
            return false;
        TreeRef preset;
        try {
            preset = database->treeTable->GetByTypeAndItem(PlxDbTree::Preset, menuPresetIds[entry]);
        } catch (const std::exception&) {
            return false;
        }
        command = new PlxLoadModulePresetCmd(preset, GetId());
    } else {
        return KytActiveRect::ProcessCommand(code);
    }
    if (!SubmitCommand(command))
        delete command;
    // A refused submission still counts as handled, so the code does not travel on to another
    // receiver.
    return true;
}

bool CorvModule::HasContextMenu(const KytPoint& point)
{
    KytActiveRect* hit = HitTest(point, nullptr, false);
    if (!hit || hit == this || !IsParameterId(hit->GetId()))
        return false;
    for (int i = 0; i < controls.Count(); ++i)
        if (controls.Get(i)->GetId() == hit->GetId())
            return true;
    return false;
}

bool CorvModule::GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands)
{
    KytActiveRect* hit = HitTest(point, nullptr, false);
    if (!hit || hit == this)
        return false;
    // The focus makes the control's parameter the synth's selected one.
    hit->SetFocus();
    // Matches by id, not by pointer, so a hit on another view with the same id still finds the
    // panel's control. Eject buttons and controls that are disabled, hidden or unfocusable are
    // passed over, and the search goes on to the next control with that id.
    for (int i = 0; i < controls.Count(); ++i) {
        KytActiveRect* view = controls.Get(i);
        if (dynamic_cast<CorvEjectButton*>(view) || view->GetId() != hit->GetId() || !IsParameterId(view->GetId()) ||
            !view->IsEnabledInTree() || !view->IsShown() || !view->IsFocusable())
            continue;
        commands.insert(commands.end(), std::begin(kContextCommands), std::end(kContextCommands));
        return true;
    }
    return false;
}

int CorvModule::OnDragEnter(const KytPoint& point, KytDataObject* data)
{
    return OnDragWithin(point, data) ? 2 : 1;
}

// Besides answering, this stores the receiving module's id in dropTarget for a preset drag.
// OnDragReceive uses that value and does not work it out again, so a preset drop depends on an
// accepted hover before it.
bool CorvModule::OnDragWithin(const KytPoint&, KytDataObject* data)
{
    if (!data || data->GetItemCount() != 1)
        return false;
    if (data->HasFormat(0, kKytFormatXml)) {
        PlxXmlParser root;  // frees what it parsed on every way out
        if (!ParseExchangeDrag(data, root) || !HoldsOnePreset(root) || !database)
            return false;
        PlxImport importer(false);
        if (!importer.BeginImport(database))
            return false;
        dropTarget = FindPresetTarget(this, importer.GetItemKindName(root.presets.front()->id));
        return dropTarget != -1;
    }
    return data->HasFormat(0, kKytFormatFileUrl) && acceptsFileDrop;
}

bool CorvModule::OnDragReceive(const KytPoint& point, KytDataObject* data)
{
    if (!data || data->GetItemCount() != 1)
        return KytActiveRect::OnDragReceive(point, data);
    if (data->HasFormat(0, kKytFormatXml)) {
        PlxXmlParser root;
        if (dropTarget == -1 || !ParseExchangeDrag(data, root) || !HoldsOnePreset(root) || !database)
            return KytActiveRect::OnDragReceive(point, data);
        PlxImport importer(false);
        TreeRef preset;
        if (importer.BeginImport(database))
            preset = importer.ResolveItemRef(root.presets.front()->id);
        auto* load = new PlxLoadModulePresetCmd(preset, dropTarget);
        if (!SubmitCommand(load))
            delete load;
        // Spent with the drop, so the next preset drop needs its own accepted hover.
        dropTarget = -1;
        return true;
    }
    if (data->HasFormat(0, kKytFormatFileUrl) && acceptsFileDrop) {
        std::string path;
        if (!data->GetStringLimited(0, kKytFormatFileUrl, kPlxExchangeMaxBytes, path))
            return KytActiveRect::OnDragReceive(point, data);
        SetModified(true);
        PostText(fileDropParameter, path.c_str());
        return true;
    }
    return KytActiveRect::OnDragReceive(point, data);
}
