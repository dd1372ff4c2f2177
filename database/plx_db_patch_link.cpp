// The patch link table.
#include "database/plx_db_patch_link.h"

#include <sstream>

#include "database/plx_db.h"

namespace {

// Stores which patch includes which sub-patch as pairs of ids, and finds the pairs from either
// side. Deletions build their condition as SQL text, while look-ups hand over column and value
// separately. Adding a pair first deletes that same pair, so adding it twice leaves one row.
TKytDbColumn<PlxDbPatchLink, int32_t> kPatchColumn("id_patch", &PlxDbPatchLink::id_patch);
TKytDbColumn<PlxDbPatchLink, int32_t> kSubPatchColumn("id_subpatch", &PlxDbPatchLink::id_subpatch);

// Gives one comparison as SQL text: Equals("id_patch", 3) is "id_patch = 3". Callers join two of
// them with AND or OR.
std::string Equals(const char* column, int32_t id)
{
    std::ostringstream s;
    s << column << " = ";
    KytDbIntToSql(id, s);
    return s.str();
}

}  // namespace

PlxDbPatchLink::PlxDbPatchLink(KytDbTable* table, int32_t id) : KytDbRow(table, id) {}

PlxDbPatchLink::PlxDbPatchLink(KytDbTable* table, int32_t patchId, int32_t subPatchId)
    : KytDbRow(table), id_patch(patchId), id_subpatch(subPatchId)
{
}

PlxDbPatchLinkTable::PlxDbPatchLinkTable(PlxDb* db) : TKytDbTable<PlxDbPatchLink>(db, "PatchLink", "id_patchlink")
{
    AddColumn(&kPatchColumn);
    AddColumn(&kSubPatchColumn);
}

void PlxDbPatchLinkTable::DeleteByPatch(int32_t patchId)
{
    DeleteRowsWhere(Equals("id_patch", patchId).c_str());
}

// OR matches the id in both roles, as including patch and as included one.
void PlxDbPatchLinkTable::DeleteByPatchOrSubPatch(int32_t id)
{
    DeleteRowsWhere((Equals("id_patch", id) + " OR " + Equals("id_subpatch", id)).c_str());
}

void PlxDbPatchLinkTable::DeleteLink(int32_t patchId, int32_t subPatchId)
{
    DeleteRowsWhere((Equals("id_patch", patchId) + " AND " + Equals("id_subpatch", subPatchId)).c_str());
}

PlxDbPatchLinkTable::RowRef PlxDbPatchLinkTable::AddLink(int32_t patchId, int32_t subPatchId)
{
    // Deletion and insertion share one transaction, so a failed insert does not lose the pair that
    // was there.
    KytDbTransaction transaction(*GetDb());
    DeleteLink(patchId, subPatchId);
    RowRef row = InsertRow(PlxDbPatchLink(this, patchId, subPatchId));
    transaction.Commit();
    return row;
}

void PlxDbPatchLinkTable::GetByPatch(int32_t patchId, RowList& out)
{
    GetRowsWhereEquals("id_patch", std::to_string(patchId).c_str(), out);
}

void PlxDbPatchLinkTable::GetBySubPatch(int32_t subPatchId, RowList& out)
{
    GetRowsWhereEquals("id_subpatch", std::to_string(subPatchId).c_str(), out);
}
