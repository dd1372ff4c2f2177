// The open library and its tables.
#include "database/plx_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "database/plx_db_schema.h"

namespace {

// A library is opened, never made, here: a missing file stays missing.
const char* ExistingFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // dangling link is refused. The check runs while the KytDb base is being initialised, so a
    // refused path is not handed to KytDb.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw KytDbException::Format(SQLITE_CANTOPEN, "There is no library file at %s.", path.c_str());
    // The pointer borrows the caller's string and is valid only as long as that string lives
    // unchanged.
    return path.c_str();
}


// Collects the column names of PRAGMA table_info.
class ColumnNames : public KytDbCallback {
public:
    bool OnRow(int32_t count, char** values, char** names) override
    {
        // The value is found by its header rather than by position. A NULL is skipped because a
        // std::string cannot be built from a null pointer.
        for (int32_t i = 0; i < count; ++i)
            if (std::strcmp(names[i], "name") == 0 && values[i])
                columns.insert(values[i]);
        return true;
    }
    std::set<std::string> columns;
};

// Takes the first column of a row as an integer; value stays 0 when no row arrives.
class FirstInteger : public KytDbCallback {
public:
    bool OnRow(int32_t count, char** values, char**) override
    {
        if (count > 0)
            KytDbIntFromSql(values[0], value);
        return false;
    }
    int32_t value = 0;
};

}  // namespace

PlxDb::PlxDb(const std::string& path) : KytDb(ExistingFile(path))
{
    // Everything here only reads: a refused file is left byte for byte.
    if (!TableExists("Arbre"))
        throw KytDbException::Format(SQLITE_NOTADB,
                                     "%s is not a library: it has no folder tree (table Arbre). The file was left "
                                     "unchanged.",
                                     path.c_str());
    ColumnNames tree;
    Query(&tree, "PRAGMA table_info(Arbre);");
    // The test goes one way: extra columns are accepted. The set compares bytes, so a column
    // spelled "Nom" does not count as "nom".
    for (const char* column : {"id", "parent", "item", "type", "ouvert", "nom", "nom_minuscule"})
        if (!tree.columns.count(column))
            throw KytDbException::Format(SQLITE_NOTADB,
                                         "%s is not a library: its folder tree (table Arbre) has no column %s. The "
                                         "file was left unchanged.",
                                         path.c_str(), column);
    const int32_t version = StoredVersion();
    // With the known version at 1, stamps 0 and 1 open normally and 2 opens read-only.
    if (version > kPlxDbLibraryVersion)
        MakeReadOnly(std::string(path) + " was made by a newer version of this program (library version " +
                     std::to_string(version) + "; this version knows " + std::to_string(kPlxDbLibraryVersion) +
                     "). It is open read-only: nothing can be changed in it.");
    MakeTables();
}

int32_t PlxDb::StoredVersion()
{
    FirstInteger version;
    Query(&version, "PRAGMA user_version;");
    return version.value;
}

PlxDb::PlxDb(InMemory) : KytDb(":memory:")
{
    // The schema must exist before anything queries the tables. The folder tree checks of the file
    // constructor do not run here.
    Execute(kPlxDbLibrarySchema);
    MakeTables();
}

// The order of construction is fixed by the arguments: a table moved above one it is given would
// receive that member while it is still null.
void PlxDb::MakeTables()
{
    // A constructor that throws does not get its destructor run, so the tables made so far are
    // deleted here. Those not yet reached are still null, and deleting null does nothing: if
    // presetTable fails, just midiLinkTable and treeTable are freed.
    try {
        treeTable = new PlxDbTreeTable(this);
        midiLinkTable = new PlxDbMidiLinkTable(this, treeTable);
        presetTable = new PlxDbPresetTable(this, treeTable);
        patchLinkTable = new PlxDbPatchLinkTable(this);
        patchTable = new PlxDbPatchTable(this, treeTable, midiLinkTable, presetTable, patchLinkTable);
        moduleTable = new PlxDbModuleTable(this, treeTable, midiLinkTable, presetTable);
        midiBankTable = new PlxDbMidiBankTable(this);
        midiProgramTable = new PlxDbMidiProgramTable(this);
        performanceTable = new PlxDbPerformanceTable(this, treeTable, midiProgramTable);
        userConfigTable = new PlxDbUserConfigTable(this);
    } catch (...) {
        DeleteTables();
        throw;
    }
}

// Dependents go before the tables they point to. The members are not reset to null, so this may
// run once per object: from the failed constructor or from the destructor.
void PlxDb::DeleteTables()
{
    delete userConfigTable;
    delete performanceTable;
    delete midiBankTable;
    delete midiProgramTable;
    delete moduleTable;
    delete patchTable;
    delete patchLinkTable;
    delete presetTable;
    delete midiLinkTable;
    delete treeTable;
}

PlxDb::~PlxDb()
{
    AbandonTransactions();  // its waiting messages name rows of these tables
    // This runs before the KytDb base is destroyed, so the tables go while their connection still
    // exists.
    DeleteTables();
}
