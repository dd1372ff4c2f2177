/*
 * Lets the user edit the texts of one tree item and choose whether it is a default. EditInfoModel
 * copies the item's texts and dates when constructed; Edit then runs a DialogEditInfo, whose Fill
 * shows these copies and which hands the entered texts to Apply after OK. Apply reads the item row
 * again and writes only entries that differ from the copies. An instrument's default is an id in
 * the registry, while that of a preset or MIDI link map is held in the Patch row of the enclosing
 * instrument.
 */
#include "app/dialog_edit_info_mac.h"

#include "database/plx_db.h"
#include "database/plx_db_midi_link.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_preset.h"
#include "framework/kyt_registry.h"
#include "preferences/plx_registry.h"

#include <clocale>
#include <locale.h>
#include <set>

namespace {

// The stored "Default_Instrument".
int DefaultInstrument()
{
    // 0 stands for no default instrument; Apply stores it when the box is cleared.
    int id = 0;
    PlxRegistry::GetDefaultInstrument(id);
    return id;
}

constexpr OSType kSignature = FourCC("KYTc");
constexpr const char* kDialogName = "the edit info dialog";

// The described row of the item (Patch, Preset or MidiLink by the node's
// type), held by the reference the caller keeps; null for other types or a
// missing row.
struct ItemRow {
    TKytRowRef<PlxDbPatch> patch;
    TKytRowRef<PlxDbPreset> preset;
    TKytRowRef<PlxDbMidiLink> map;
    // The pointer is borrowed from one of the references, so the ItemRow must outlive its use.
    PlxDbDescribedRow* get() const
    {
        if (patch)
            return patch.get();
        if (preset)
            return preset.get();
        return map.get();
    }
};

// Sets at most one of the references. Nothing is caught here, so an exception from GetRow goes on
// to the caller, unlike in InstrumentPatch.
ItemRow ReadItemRow(PlxDb* db, const PlxDbTree& node)
{
    ItemRow r;
    switch (node.type) {
    case PlxDbTree::Instrument:
    case PlxDbTree::Library: r.patch = db->patchTable->GetRow(node.item); break;
    case PlxDbTree::Preset: r.preset = db->presetTable->GetRow(node.item); break;
    case PlxDbTree::MidiLink: r.map = db->midiLinkTable->GetRow(node.item); break;
    default: break;
    }
    return r;
}

// The text with its first "%s" replaced; a text without one cannot be completed.
std::string Complete(std::string text, const std::string& with)
{
    // The throw ends Fill, and DialogEditInfo::Run reports it. Edit loads a new dialog each time,
    // so the titles still hold their "%s".
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        throw KytCarbonError(paramErr);
    return text.replace(at, 2, with);
}

// The Patch row of an instrument node; null without the node or when the
// row cannot be read (then the item is no default and none is changed).
TKytRowRef<PlxDbPatch> InstrumentPatch(PlxDb* db, const TKytRowRef<PlxDbTree>& instrument)
{
    if (!instrument)
        return TKytRowRef<PlxDbPatch>();
    try {
        return db->patchTable->GetRow(instrument->item);
    } catch (const KytDbException&) {
        return TKytRowRef<PlxDbPatch>();
    }
}

}  // namespace

EditInfoModel::EditInfoModel(KytWindow* owner, PlxDb* db, const NodeRef& node) : owner(owner), row(node), db(db)
{
    // Without a node the model stays empty, and Apply later writes nothing and answers true.
    if (!row)
        return;
    name = row->GetName();
    const ItemRow item = ReadItemRow(db, *row);
    if (const PlxDbDescribedRow* described = item.get()) {
        described->GetComment(comment);
        described->GetAuthor(author);
        described->GetCopyright(copyright);
        described->GetCreationDate(created);
        described->GetModificationDate(modified);
    }
}

bool EditInfoModel::Edit()
{
    DialogEditInfo dialog(owner, this);
    return dialog.Run();
}

EditInfoModel::NodeRef EditInfoModel::FindInstrument(const NodeRef& node)
{
    std::set<int32_t> seen;  // a damaged tree's cycle ends the walk
    for (NodeRef at = node; at; at = at->GetParent()) {
        if (at->type == PlxDbTree::Instrument)
            return at;
        if (!seen.insert(at->id).second)
            break;
    }
    return NodeRef();
}

bool EditInfoModel::CanBeDefault() const
{
    if (!row)
        return false;
    switch (row->type) {
    case PlxDbTree::Preset:
    case PlxDbTree::MidiLink: return bool(FindInstrument(row->GetParent()));
    case PlxDbTree::Instrument: return !KytRegistry::UsesPerformances();
    default: return false;
    }
}

bool EditInfoModel::IsDefault() const
{
    if (!CanBeDefault())
        return false;
    if (row->type == PlxDbTree::Instrument)
        return row->item == DefaultInstrument();
    const TKytRowRef<PlxDbPatch> patch = InstrumentPatch(db, FindInstrument(row->GetParent()));
    if (!patch)
        return false;
    // item is the key of the row in its own table, while id names the tree node; the defaults are
    // stored as the former.
    return row->item == (row->type == PlxDbTree::Preset ? patch->id_preset_defaut : patch->id_midi_link_defaut);
}

bool EditInfoModel::Apply(const std::string& newAuthor, const std::string& newCopyright,
                          const std::string& newComment, bool makeDefault)
{
    if (!row)
        return true;
    const PlxDbTree::EType type = row->type;
    if (type != PlxDbTree::Instrument && type != PlxDbTree::Library && type != PlxDbTree::Preset &&
        type != PlxDbTree::MidiLink)
        return true;
    // Worked out before anything is written, because IsDefault reads the very settings changed
    // below. The CanBeDefault test makes makeDefault count for nothing when the box was disabled.
    const bool changeDefault = CanBeDefault() && IsDefault() != makeDefault;
    if (type == PlxDbTree::Instrument && changeDefault) {
        PlxRegistry::SetDefaultInstrument(makeDefault ? row->item : 0);
        KytRegistry::Synchronize();
    }
    const ItemRow item = ReadItemRow(db, *row);
    if (PlxDbDescribedRow* described = item.get()) {
        if (newComment != comment)
            described->SetComment(newComment);
        if (newAuthor != author)
            described->SetAuthor(newAuthor);
        if (newCopyright != copyright)
            described->SetCopyright(newCopyright);
    }
    if ((type == PlxDbTree::Preset || type == PlxDbTree::MidiLink) && changeDefault) {
        // An instrument row that cannot be read skips this step. Clearing the box passes an empty
        // reference in place of the item.
        if (const TKytRowRef<PlxDbPatch> patch = InstrumentPatch(db, FindInstrument(row))) {
            if (type == PlxDbTree::Preset)
                patch->SetDefaultPreset(makeDefault ? item.preset : TKytRowRef<PlxDbPreset>());
            else
                patch->SetDefaultMidiLink(makeDefault ? item.map : TKytRowRef<PlxDbMidiLink>());
        }
    }
    return true;
}

std::string EditInfoModel::FormatDate(const struct tm& date)
{
    // tm_year counts from 1900, so 0 serves as the mark of an unset date.
    if (date.tm_year == 0)
        return "";
    // The date is local time already: formatted as it is, never converted.
    locale_t locale = newlocale(LC_TIME_MASK, "", nullptr);
    // newlocale gives null when the user's locale is not available; the C locale is the
    // substitute.
    if (!locale)
        locale = newlocale(LC_TIME_MASK, "C", nullptr);
    char text[256];
    // In the C locale, 5 March 2024 at 14:07:09 gives "5 March 2024 14:07:09". strftime_l returns
    // 0 when the text does not fit, and without a locale the length is 0 too, so the result is
    // then empty and the unfilled buffer is not read.
    const size_t length = locale ? strftime_l(text, sizeof text, "%-d %B %Y %X", &date, locale) : 0;
    if (locale)
        freelocale(locale);
    return std::string(text, length);
}

DialogEditInfo::DialogEditInfo(KytWindow* owner, EditInfoModel* model) : owner(owner), model(model)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    // initialised is set last, so an exception from loading or binding keeps Run from working on
    // unbound controls.
    try {
        dialog.LoadCommonDialog("9000 Edit Info");
        label1 = KytCarbonControl(&dialog, kSignature, 9001);
        label2 = KytCarbonControl(&dialog, kSignature, 9002);
        authorField = KytCarbonControl(&dialog, kSignature, 9010);
        copyrightField = KytCarbonControl(&dialog, kSignature, 9011);
        createdText = KytCarbonControl(&dialog, kSignature, 9012);
        modifiedText = KytCarbonControl(&dialog, kSignature, 9013);
        commentField = KytCarbonControl(&dialog, kSignature, 9020);
        defaultBox = KytCarbonControl(&dialog, kSignature, 9030);
        initialised = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

void DialogEditInfo::Fill()
{
    const bool isDefault = model->IsDefault();
    // Without a node the type is 0, which matches none of the kinds below, so the word put into
    // the check box title is empty.
    const PlxDbTree::EType type = model->row ? model->row->type : PlxDbTree::EType(0);
    dialog.SetTitle(Complete(dialog.GetTitle(), "\"" + model->name + "\""));
    const char* kind = type == PlxDbTree::Preset       ? "preset"
                       : type == PlxDbTree::MidiLink   ? "midi links"
                       : type == PlxDbTree::Instrument ? "instrument"
                                                       : "";
    defaultBox.SetTitle(Complete(defaultBox.GetTitle(), kind), true);
    authorField.SetEditText(model->author, true);
    copyrightField.SetEditText(model->copyright, true);
    createdText.SetStaticText(EditInfoModel::FormatDate(model->created), true);
    modifiedText.SetStaticText(EditInfoModel::FormatDate(model->modified), true);
    commentField.SetEditText(model->comment, true);
    if (model->CanBeDefault())
        defaultBox.SetValue(isDefault ? 1 : 0);
    else
        defaultBox.Disable(true);
    // The author field starts with the focus and its text selected, so typing replaces it.
    dialog.FocusControl(authorField.GetControl());
    authorField.SelectAllText();
}

bool DialogEditInfo::Run()
{
    if (!initialised)
        return false;
    try {
        Fill();
        // Cancel skips Apply but still answers true. An exception from Apply is caught below as
        // well, so false can also mean that saving failed after the box was closed with OK.
        if (dialog.RunModal() == kHICommandOK)
            model->Apply(authorField.GetEditText(), copyrightField.GetEditText(), commentField.GetEditText(),
                         defaultBox.GetValue() == 1);
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
        return false;
    }
    return true;
}
