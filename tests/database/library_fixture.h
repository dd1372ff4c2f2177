// Shared pieces of the library tests: a temporary folder, a time zone for
// one scope, an observer that records row messages, a statement counter,
// and running the sqlite3 shell.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "database/plx_db.h"
#include "database/plx_db_schema.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = getenv("TZ"))
            saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved;
};

using testsupport::TempDir;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Quotes one argument for /bin/sh.
inline std::string ShellQuote(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

struct ShellResult {
    int status = -1;  // exit code
    std::string out;
};

// Runs a command line (already quoted) and collects its standard output.
inline ShellResult RunShell(const std::string& command)
{
    ShellResult r;
    int status = -1;
    r.out = testsupport::RunCommand(command, &status);
    r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The sqlite3 shell, another process, on the library file.
inline ShellResult Sqlite3Shell(const std::string& lib, const std::string& sql)
{
    return RunShell("sqlite3 " + ShellQuote(lib) + " " + ShellQuote(sql) + " 2>&1");
}

// A fresh library file made from the schema, opened.
class LibraryFixture : public testing::Test {
protected:
    void SetUp() override
    {
        lib = folder.File("test.cvl");
        PlxDbCreateLibraryFile(lib);
        db.emplace(lib);
    }
    void TearDown() override { db.reset(); }
    PlxDbTreeTable& Tree() { return *db->treeTable; }

    TempDir folder{"corvane-library"};
    std::string lib;
    std::optional<PlxDb> db;
};

// Counts the statements SQLite starts on a connection (with their values), the transaction
// brackets (BEGIN, COMMIT, SAVEPOINT, RELEASE, ROLLBACK) apart: those are in
// transactions, the rest here.
class StatementCounter {
public:
    explicit StatementCounter(sqlite3* db) : db(db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Trace, this); }
    ~StatementCounter() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
    int count = 0;
    std::vector<std::string> statements;
    std::vector<std::string> transactions;

private:
    static int Trace(unsigned, void* self, void* statement, void* x)
    {
        auto* me = static_cast<StatementCounter*>(self);
        // The statement as it runs: a reused statement's text holds its
        // values as parameters, the expanded text the values bound to them.
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        const std::string text = expanded ? expanded : static_cast<const char*>(x);
        sqlite3_free(expanded);
        for (const char* bracket : {"BEGIN", "COMMIT", "SAVEPOINT", "RELEASE", "ROLLBACK"})
            if (text.rfind(bracket, 0) == 0) {
                me->transactions.push_back(text);
                return 0;
            }
        ++me->count;
        me->statements.push_back(text);
        return 0;
    }
    sqlite3* db;
};
