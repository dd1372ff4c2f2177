// Table "Preset": the presets of the library, each shown by a tree node of
// type Preset. UI thread only.
#pragma once
#include "database/plx_db_described_row.h"

class PlxDb;
class PlxDbPresetTable;
class PlxDbTreeTable;

class PlxDbPreset : public PlxDbDescribedRow {
public:
    PlxDbPreset(KytDbTable* table, int32_t id);
    PlxDbPreset(KytDbTable* table, const std::string& author, const std::string& copyright, const std::string& comment,
                const std::string& source, const struct tm* created, const struct tm* modified, int32_t patchId,
                bool isUtf8);
    // The display name of the preset's tree node; "" when it has none.
    void GetName(std::string& out) const;

    PlxDbPresetTable* presetTable;
    int32_t id_patch = 0;  // the instrument the preset belongs to
};

class PlxDbPresetTable : public TKytDbTable<PlxDbPreset> {
public:
    PlxDbPresetTable(PlxDb* db, PlxDbTreeTable* tree);
    // The row, then its closed tree node (a same-named node is taken over).
    RowRef CreatePreset(int32_t parentFolderId, const std::string& name, const std::string& author,
                        const std::string& copyright, const std::string& comment, const std::string& source,
                        const struct tm* created, const struct tm* modified, int32_t patchId, bool isUtf8);
    // Texts and dates as stored, the given instrument; the node open.
    RowRef CopyPreset(int32_t parentFolderId, const RowRef& preset, const std::string& name, int32_t patchId);

    PlxDbTreeTable* tree;
};
