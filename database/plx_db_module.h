// Table "Module": the built-in module types shown in the library's module
// folder, one row per type with its internal name and category. UI thread only.
#pragma once
#include <string>

#include "database/kyt_db_table.h"

class PlxDb;
class PlxDbModuleTable;
class PlxDbTreeTable;
class PlxDbMidiLinkTable;
class PlxDbPresetTable;

class PlxDbModule : public KytDbRow {
public:
    PlxDbModule(KytDbTable* table, int32_t id);
    PlxDbModule(KytDbTable* table, const std::string& internalName, const std::string& category, bool categoryIsUtf8);

    PlxDbModuleTable* moduleTable;
    std::string nom_interne;  // the MOM type name, byte for byte
    std::string categorie;    // UTF-8
};

class PlxDbModuleTable : public TKytDbTable<PlxDbModule> {
public:
    PlxDbModuleTable(PlxDb* db, PlxDbTreeTable* tree, PlxDbMidiLinkTable* midiLinks, PlxDbPresetTable* presets);
    // The row (INSERT names "categorie, nom_interne"), then its closed node.
    RowRef CreateModule(int32_t parentFolderId, const std::string& name, const std::string& internalName,
                        const std::string& category, bool categoryIsUtf8);
    // Exact, case-sensitive; the first row SQLite returns, or null.
    RowRef GetByInternalName(const std::string& internalName);

    PlxDbTreeTable* tree;
    PlxDbMidiLinkTable* midiLinks;
    PlxDbPresetTable* presets;
};
