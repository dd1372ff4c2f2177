// Creating a new library file.
#include "database/plx_db_schema.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database/kyt_db.h"

// Builds a library by running the schema script on a new file. lstat counts even a dangling link
// as existing. On failure, unwinding destroys db before unlink removes the file.
void PlxDbCreateLibraryFile(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        throw KytDbException::Format(SQLITE_CANTOPEN, "%s exists already: a new library is never written over it.",
                                     path.c_str());
    try {
        KytDb db(path.c_str());
        db.Execute(kPlxDbLibrarySchema);
    } catch (...) {
        unlink(path.c_str());
        throw;
    }
}
