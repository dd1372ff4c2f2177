// The open library: a connection that owns the library's table objects.
// UI thread only.
#pragma once
#include <string>

#include "database/kyt_db.h"
#include "database/plx_db_tree.h"

class PlxDb : public KytDb {
public:
    // Opens the library file. A file that is no SQLite 3 database, or a
    // database without the folder tree "Arbre", is no library: refused with a
    // KytDbException and left unchanged.
    explicit PlxDb(const std::string& path);
    // A new library in memory, made from the schema (tests, fuzzers, tools).
    struct InMemory {};
    explicit PlxDb(InMemory);
    ~PlxDb() override;

    PlxDbTreeTable* treeTable = nullptr;

private:
    void MakeTables();
};
