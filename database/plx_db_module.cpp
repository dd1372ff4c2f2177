// The module table.
#include "database/plx_db_module.h"

#include <sstream>

#include "database/plx_db.h"
#include "database/plx_db_described_row.h"

namespace {

// Static storage again matters here: the table constructor passes the addresses of these two
// descriptors to AddColumn.
TKytDbColumn<PlxDbModule, std::string> kInternalNameColumn("nom_interne", &PlxDbModule::nom_interne);
TKytDbColumn<PlxDbModule, std::string> kCategoryColumn("categorie", &PlxDbModule::categorie);

}  // namespace

PlxDbModule::PlxDbModule(KytDbTable* table, int32_t id)
    : KytDbRow(table, id), moduleTable(&dynamic_cast<PlxDbModuleTable&>(*table))
{
}

PlxDbModule::PlxDbModule(KytDbTable* table, const std::string& internalName, const std::string& category,
                         bool categoryIsUtf8)
    : KytDbRow(table), moduleTable(&dynamic_cast<PlxDbModuleTable&>(*table)), nom_interne(internalName)
{
    // The flag concerns the category alone. The internal name is stored as given, since
    // GetByInternalName later compares it exactly.
    if (categoryIsUtf8)
        categorie = category;
    else
        PlxDbToUtf8(category, categorie);
}

PlxDbModuleTable::PlxDbModuleTable(PlxDb* db, PlxDbTreeTable* tree, PlxDbMidiLinkTable* midiLinks,
                                   PlxDbPresetTable* presets)
    : TKytDbTable<PlxDbModule>(db, "Module", "id_module"), tree(tree), midiLinks(midiLinks), presets(presets)
{
    // The table pointers stored above are borrowed; PlxDb owns those objects and deletes this
    // table before them.
    AddColumn(&kInternalNameColumn);
    AddColumn(&kCategoryColumn);
}

PlxDbModuleTable::RowRef PlxDbModuleTable::CreateModule(int32_t parentFolderId, const std::string& name,
                                                        const std::string& internalName, const std::string& category,
                                                        bool categoryIsUtf8)
{
    KytDbTransaction transaction(*GetDb());  // the row and its node, or neither
    RowRef row = InsertRow(PlxDbModule(this, internalName, category, categoryIsUtf8));
    // The node needs the key of the inserted row, so it comes second. The display name is passed
    // as application encoding whatever categoryIsUtf8 says.
    tree->AddItem(name, PlxDbTree::Module, row->id, parentFolderId, false, false);
    transaction.Commit();
    return row;
}

PlxDbModuleTable::RowRef PlxDbModuleTable::GetByInternalName(const std::string& internalName)
{
    // The comparison takes SQL text, so the name is first turned into a string literal; the number
    // lookups of other tables pass plain digits instead.
    std::ostringstream literal;
    KytDbStringToSql(internalName, literal);
    // The temporary from str() lives until the call has returned, so the pointer stays valid
    // throughout it.
    return GetRowWhereEquals("nom_interne", literal.str().c_str());
}
