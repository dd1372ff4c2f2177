// The preset table.
#include "database/plx_db_preset.h"

#include "database/plx_db.h"

namespace {

// Stores presets as described rows with the id of their instrument added; the name lives in a tree
// node. Creating and copying both insert the row first and then add the node with the row's id,
// inside one transaction. Creation takes its texts from the caller, a copy takes the stored fields
// as they are.
TKytDbColumn<PlxDbPreset, int32_t> kPatchColumn("id_patch", &PlxDbPreset::id_patch);

}  // namespace

PlxDbPreset::PlxDbPreset(KytDbTable* table, int32_t id)
    : PlxDbDescribedRow(table, id), presetTable(&dynamic_cast<PlxDbPresetTable&>(*table))
{
}

PlxDbPreset::PlxDbPreset(KytDbTable* table, const std::string& author, const std::string& copyrightText,
                         const std::string& comment, const std::string& sourceText, const struct tm* created,
                         const struct tm* modified, int32_t patchId, bool isUtf8)
    : PlxDbDescribedRow(table), presetTable(&dynamic_cast<PlxDbPresetTable&>(*table)), id_patch(patchId)
{
    Fill(author, copyrightText, comment, sourceText, created, modified, isUtf8);
}

void PlxDbPreset::GetName(std::string& out) const
{
    GetNodeName(presetTable->tree, PlxDbTree::Preset, out);
}

PlxDbPresetTable::PlxDbPresetTable(PlxDb* db, PlxDbTreeTable* tree)
    : TKytDbTable<PlxDbPreset>(db, "Preset", "id_preset"), tree(tree)
{
    // The text and date columns are those shared by described rows; id_patch is the one column
    // added here.
    PlxDbAddDescribedColumns<PlxDbPreset>(*this);
    AddColumn(&kPatchColumn);
}

PlxDbPresetTable::RowRef PlxDbPresetTable::CreatePreset(int32_t parentFolderId, const std::string& name,
                                                        const std::string& author, const std::string& copyright,
                                                        const std::string& comment, const std::string& source,
                                                        const struct tm* created, const struct tm* modified,
                                                        int32_t patchId, bool isUtf8)
{
    KytDbTransaction transaction(*GetDb());  // the row and its node, or neither
    RowRef row = InsertRow(PlxDbPreset(this, author, copyright, comment, source, created, modified, patchId, isUtf8));
    tree->AddItem(name, PlxDbTree::Preset, row->id, parentFolderId, false, false);
    // Reached only when the node was added too: a name held by a live node of another kind makes
    // AddItem throw, and the row is then not kept.
    transaction.Commit();
    return row;
}

PlxDbPresetTable::RowRef PlxDbPresetTable::CopyPreset(int32_t parentFolderId, const RowRef& preset,
                                                      const std::string& name, int32_t patchId)
{
    KytDbTransaction transaction(*GetDb());
    // The stored fields are UTF-8 already, which the final true states. patchId comes from the
    // caller, not from preset->id_patch, so a copy can belong to another instrument.
    RowRef row = InsertRow(PlxDbPreset(this, preset->auteur, preset->copyright, preset->commentaire, preset->source,
                                       &preset->date_creation, &preset->date_modification, patchId, true));
    tree->AddItem(name, PlxDbTree::Preset, row->id, parentFolderId, true, false);
    transaction.Commit();
    return row;
}
