// The open library: a connection that owns the ten table objects.
// UI thread only.
#pragma once
#include <string>

#include "database/kyt_db.h"
#include "database/plx_db_midi_bank.h"
#include "database/plx_db_midi_link.h"
#include "database/plx_db_module.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_patch_link.h"
#include "database/plx_db_performance.h"
#include "database/plx_db_preset.h"
#include "database/plx_db_tree.h"
#include "database/plx_db_user_config.h"

// The library version that UpgradeSchema produces, stamped in the file's
// PRAGMA user_version. A file without a stamp (0) counts as this version; a
// file of a higher version is opened read-only.
constexpr int32_t kPlxDbLibraryVersion = 1;

class PlxDb : public KytDb {
public:
    // Opens the library file; constructing the tables runs no SQL and
    // opening writes nothing. A missing file, a file that is no SQLite 3
    // database, or a database without the folder tree "Arbre" and its seven
    // columns is no library: refused with a KytDbException and left
    // unchanged. A library made by a newer version opens read-only
    // (IsReadOnly, ReadOnlyReason): every write throws that reason.
    explicit PlxDb(const std::string& path);
    // A new library in memory, made from the schema (tests, fuzzers, tools).
    struct InMemory {};
    explicit PlxDb(InMemory);
    // Deletes the tables in reverse dependency order; every row reference
    // must have been released.
    ~PlxDb() override;

    // Brings an older library up to date: the MIDI bank, MIDI program,
    // performance and user configuration tables and the "Performances" and
    // "HiddenPresets" roots, each made when missing, each step in one
    // transaction; keys that are never given twice to the tables it made;
    // then the version stamp, when every step succeeded. Never throws: a
    // failing step is reported as a numbered data-error warning and the next
    // runs. On an up-to-date library it writes nothing; on a read-only one it
    // reports why and writes nothing.
    void UpgradeSchema();

    PlxDbTreeTable* treeTable = nullptr;
    PlxDbMidiBankTable* midiBankTable = nullptr;
    PlxDbMidiLinkTable* midiLinkTable = nullptr;
    PlxDbMidiProgramTable* midiProgramTable = nullptr;
    PlxDbPresetTable* presetTable = nullptr;
    PlxDbPatchLinkTable* patchLinkTable = nullptr;
    PlxDbPatchTable* patchTable = nullptr;
    PlxDbModuleTable* moduleTable = nullptr;
    PlxDbPerformanceTable* performanceTable = nullptr;
    PlxDbUserConfigTable* userConfigTable = nullptr;

    // The file's PRAGMA user_version.
    int32_t StoredVersion();

private:
    void AddRoot(const char* name, PlxDbTree::EType type);
    void MakeTables();
    void DeleteTables();
};
