// Table "PatchLink": which patch includes which sub-patch, one row per pair,
// rebuilt from the patches' sources. UI thread only.
#pragma once
#include "database/kyt_db_table.h"

class PlxDb;

class PlxDbPatchLink : public KytDbRow {
public:
    PlxDbPatchLink(KytDbTable* table, int32_t id);
    PlxDbPatchLink(KytDbTable* table, int32_t patchId, int32_t subPatchId);
    int32_t id_patch = 0;     // the including patch
    int32_t id_subpatch = 0;  // the included sub-patch
};

class PlxDbPatchLinkTable : public TKytDbTable<PlxDbPatchLink> {
public:
    explicit PlxDbPatchLinkTable(PlxDb* db);
    // The deletions send no delete message; held rows are only marked.
    void DeleteByPatch(int32_t patchId);
    void DeleteByPatchOrSubPatch(int32_t id);
    void DeleteLink(int32_t patchId, int32_t subPatchId);
    // Deletes the pair first, so the pair's row is always a new one.
    RowRef AddLink(int32_t patchId, int32_t subPatchId);
    void GetByPatch(int32_t patchId, RowList& out);
    void GetBySubPatch(int32_t subPatchId, RowList& out);
};
