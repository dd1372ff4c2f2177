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
    treeTable = new PlxDbTreeTable(this);
}

PlxDb::~PlxDb()
{
    delete treeTable;
}
