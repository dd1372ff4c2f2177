// The user configuration table.
#include "database/plx_db_user_config.h"

#include <sstream>

#include "database/plx_db.h"
#include "database/plx_db_described_row.h"

namespace {

// Maps the three columns of UserConfig onto row objects and adds, finds and rewrites rows. The
// table's constructor registers these column objects, which tie a column name to a member of the
// row. Text is held in data as UTF-8: the row's second constructor and SetData convert on the way
// in, GetData on the way out.
TKytDbColumn<PlxDbUserConfig, int32_t> kTypeColumn("id_type", &PlxDbUserConfig::id_type);
TKytDbColumn<PlxDbUserConfig, int32_t> kSubtypeColumn("id_subtype", &PlxDbUserConfig::id_subtype);
TKytDbColumn<PlxDbUserConfig, std::string> kDataColumn("data", &PlxDbUserConfig::data);

}  // namespace

// The key column is a registered column, but query results hand the key to
// the row id only: the field follows the id.
PlxDbUserConfig::PlxDbUserConfig(KytDbTable* table, int32_t id)
    : KytDbRow(table, id), configTable(&dynamic_cast<PlxDbUserConfigTable&>(*table)), id_type(id)
{
}

PlxDbUserConfig::PlxDbUserConfig(KytDbTable* table, int32_t type, int32_t subtype, const std::string& text,
                                 bool isUtf8)
    : KytDbRow(table), configTable(&dynamic_cast<PlxDbUserConfigTable&>(*table)), id_type(type), id_subtype(subtype)
{
    // Text that is UTF-8 already is taken as it is; a second conversion would garble characters
    // outside ASCII.
    if (isUtf8)
        data = text;
    else
        PlxDbToUtf8(text, data);
}

void PlxDbUserConfig::GetData(std::string& out) const
{
    PlxDbFromUtf8(data, out);
}

void PlxDbUserConfig::SetData(const std::string& text)
{
    PlxDbToUtf8(text, data);
    UpdateColumns1("data");
}

PlxDbUserConfigTable::PlxDbUserConfigTable(PlxDb* db) : TKytDbTable<PlxDbUserConfig>(db, "UserConfig", "id_type")
{
    AddColumn(&kTypeColumn);
    AddColumn(&kSubtypeColumn);
    AddColumn(&kDataColumn);
}

PlxDbUserConfigTable::RowRef PlxDbUserConfigTable::AddEntry(int32_t type, int32_t subtype, const std::string& text)
{
    // The false marks the text as not yet UTF-8, so the constructor converts it.
    return InsertRow(PlxDbUserConfig(this, type, subtype, text, false));
}

PlxDbUserConfigTable::RowRef PlxDbUserConfigTable::GetEntry(int32_t type, int32_t subtype)
{
    // Both values must match: a stored type asked for with another subtype matches no row.
    std::ostringstream condition;
    condition << "id_type = ";
    KytDbIntToSql(type, condition);
    condition << " AND id_subtype = ";
    KytDbIntToSql(subtype, condition);
    return GetRowWhere(condition.str().c_str());
}
