// The schema of a new library file.
#pragma once
#include <string>

// The SQL script that makes a new library: the six tables, their indexes and
// the roots of the folder tree (top root id 1, then the instrument, module,
// sub-patch and import roots). From database/library_schema.sql.
extern const char kPlxDbLibrarySchema[];

// UI thread. Creates a library file at path from the schema, in one
// transaction. Refuses (KytDbException) a path where something exists
// already; a failure removes the file it created.
void PlxDbCreateLibraryFile(const std::string& path);
