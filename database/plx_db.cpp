// The open library and its tables.
#include "database/plx_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "database/plx_db_schema.h"

namespace {

// A library is opened, never made, here: a missing file stays missing.
const char* ExistingFile(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw KytDbException::Format(SQLITE_CANTOPEN, "There is no library file at %s.", path.c_str());
    return path.c_str();
}

}  // namespace

PlxDb::PlxDb(const std::string& path) : KytDb(ExistingFile(path))
{
    if (!TableExists("Arbre"))
        throw KytDbException::Format(SQLITE_NOTADB,
                                     "%s is not a library: it has no folder tree (table Arbre). The file was left "
                                     "unchanged.",
                                     path.c_str());
    MakeTables();
}

PlxDb::PlxDb(InMemory) : KytDb(":memory:")
{
    Execute(kPlxDbLibrarySchema);
    MakeTables();
}

void PlxDb::MakeTables()
{
    try {
        treeTable = new PlxDbTreeTable(this);
        midiLinkTable = new PlxDbMidiLinkTable(this, treeTable);
        presetTable = new PlxDbPresetTable(this, treeTable);
        patchLinkTable = new PlxDbPatchLinkTable(this);
        patchTable = new PlxDbPatchTable(this, treeTable, midiLinkTable, presetTable, patchLinkTable);
        moduleTable = new PlxDbModuleTable(this, treeTable, midiLinkTable, presetTable);
        midiBankTable = new PlxDbMidiBankTable(this);
        midiProgramTable = new PlxDbMidiProgramTable(this);
        performanceTable = new PlxDbPerformanceTable(this, treeTable);
        userConfigTable = new PlxDbUserConfigTable(this);
    } catch (...) {
        DeleteTables();
        throw;
    }
}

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
    DeleteTables();
}
