// Table "UserConfig": small per-installation configuration texts, one row
// per type (the key), each with a subtype. UI thread only.
#pragma once
#include <string>

#include "database/kyt_db_table.h"

class PlxDb;
class PlxDbUserConfigTable;

class PlxDbUserConfig : public KytDbRow {
public:
    PlxDbUserConfig(KytDbTable* table, int32_t id);
    PlxDbUserConfig(KytDbTable* table, int32_t type, int32_t subtype, const std::string& text, bool isUtf8);
    void GetData(std::string& out) const;
    // Converts, stores and writes "data" (one update message).
    void SetData(const std::string& text);

    PlxDbUserConfigTable* configTable;
    int32_t id_type = 0;
    int32_t id_subtype = 0;
    std::string data;  // UTF-8
};

class PlxDbUserConfigTable : public TKytDbTable<PlxDbUserConfig> {
public:
    explicit PlxDbUserConfigTable(PlxDb* db);
    // The INSERT names id_type itself: a second subtype of one type fails
    // with the primary-key error.
    RowRef AddEntry(int32_t type, int32_t subtype, const std::string& text);
    RowRef GetEntry(int32_t type, int32_t subtype);
};
