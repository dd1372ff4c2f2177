// Read snapshots: one read transaction across a series of look-ups. What
// another process (the sqlite3 shell) can do while one is open, in rollback
// and in WAL mode, and that writes, failures and nesting inside one work.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/kyt_db.h"
#include "tests/database/library_fixture.h"

namespace {

class Count : public KytDbCallback {
public:
    bool OnRow(int32_t, char** values, char**) override
    {
        value = std::atoi(values[0]);
        return true;
    }
    int value = -1;
};

// The journal mode the file was left in by another program.
class ReadSnapshot : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        file = folder.File("r.db");
        ASSERT_EQ(Sqlite3Shell(file, std::string("PRAGMA journal_mode=") + GetParam() +
                                         "; CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                                         " INSERT INTO t (name) VALUES ('first');")
                      .status,
                  0);
        db.emplace(file.c_str());
    }
    bool Wal() const { return std::string(GetParam()) == "WAL"; }

    int Rows()
    {
        Count count;
        db->Query(&count, "SELECT count(*) FROM t;");
        return count.value;
    }
    // Another process's script, waiting up to busyMs for a lock.
    ShellResult Shell(int busyMs, const std::string& script)
    {
        return RunShell("sqlite3 -cmd " + ShellQuote(".timeout " + std::to_string(busyMs)) + " " + ShellQuote(file) +
                        " " + ShellQuote(script) + " 2>&1");
    }
    ShellResult ShellInsert(int busyMs) { return Shell(busyMs, "INSERT INTO t (name) VALUES ('shell');"); }

    TempDir folder{"corvane-snapshot"};
    std::string file;
    std::optional<KytDb> db;
};

// Inside a snapshot the file's state does not move: in rollback mode another
// process cannot commit (its write waits, here 100 ms, and gives up), in WAL
// mode it commits and the snapshot does not see it.
TEST_P(ReadSnapshot, ReadsOneStateWhileAnotherProcessWrites)
{
    {
        KytDbReadSnapshot snapshot(&*db);
        EXPECT_EQ(Rows(), 1);
        const ShellResult write = ShellInsert(100);
        if (Wal()) {
            EXPECT_EQ(write.status, 0) << write.out;
        } else {
            EXPECT_NE(write.status, 0);
            EXPECT_NE(write.out.find("database is locked"), std::string::npos) << write.out;
        }
        EXPECT_EQ(Rows(), 1);
        EXPECT_FALSE(db->InTransaction());  // no write transaction is open
    }
    if (!Wal()) {
        EXPECT_EQ(ShellInsert(100).status, 0);
    }
    EXPECT_EQ(Rows(), 2);
}

// A writer that waits longer than the snapshot is held lands once it ends.
TEST_P(ReadSnapshot, AnotherProcessWritingWaitsForTheSnapshot)
{
    std::future<ShellResult> write;
    {
        KytDbReadSnapshot snapshot(&*db);
        EXPECT_EQ(Rows(), 1);
        write = std::async(std::launch::async, [this] { return ShellInsert(5000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(Rows(), 1);
    }
    const ShellResult done = write.get();
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(Rows(), 2);
}

// A write inside a snapshot while another process holds the write lock: the
// snapshot's lock is given up first and the write waits its turn. Escalating
// the snapshot's lock instead would fail at once ("database is locked": SQLite
// does not wait where two connections could deadlock) or, in WAL mode, on the
// snapshot being older than the other's commit.
TEST_P(ReadSnapshot, AWriteInsideWaitsForAnotherWriter)
{
    const std::string marker = folder.File("holding");
    const std::string script = folder.File("writer.sql");
    WriteFile(script, "BEGIN IMMEDIATE;\nINSERT INTO t (name) VALUES ('shell');\n.system touch " +
                          ShellQuote(marker) + "\n.system sleep 0.3\nCOMMIT;\n");
    const std::function<void(KytDb&)> writes[] = {
        [](KytDb& db) {
            KytDbTransaction transaction(db);
            db.Execute("INSERT INTO t (name) VALUES ('ours');");
            transaction.Commit();
        },
        [](KytDb& db) { db.Execute("INSERT INTO t (name) VALUES ('ours');"); },
    };
    int expected = 1;
    for (const auto& write : writes) {
        SCOPED_TRACE(expected);
        std::filesystem::remove(marker);
        KytDbReadSnapshot snapshot(&*db);
        EXPECT_EQ(Rows(), expected);
        auto other = std::async(std::launch::async, [&] {
            return RunShell("sqlite3 -cmd '.timeout 5000' " + ShellQuote(file) + " < " + ShellQuote(script) + " 2>&1");
        });
        for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(marker));
        EXPECT_NO_THROW(write(*db));
        const ShellResult done = other.get();
        EXPECT_EQ(done.status, 0) << done.out;
        expected += 2;
        EXPECT_EQ(Rows(), expected);  // reads go on after the write
    }
    EXPECT_EQ(Shell(100, "SELECT count(*) FROM t;").out, std::to_string(expected) + "\n");
}

// A look-up that fails inside a snapshot ends it with the scope: no lock is left.
TEST_P(ReadSnapshot, AFailureInsideEndsTheReadTransaction)
{
    class Throws : public KytDbCallback {
    public:
        bool OnRow(int32_t, char**, char**) override { throw std::runtime_error("stopped"); }
    } throws;
    const std::function<void(KytDb&)> failures[] = {
        [](KytDb& db) { db.Query(nullptr, "SELECT * FROM nowhere;"); },
        [&throws](KytDb& db) { db.Query(&throws, "SELECT * FROM t;"); },
    };
    for (const auto& failure : failures) {
        try {
            KytDbReadSnapshot snapshot(&*db);
            Rows();
            failure(*db);
            ADD_FAILURE() << "no exception";
        } catch (const KytDbException&) {
        }
        EXPECT_NE(sqlite3_get_autocommit(db->Handle()), 0);
        const ShellResult write = ShellInsert(100);
        EXPECT_EQ(write.status, 0) << write.out;
    }
    EXPECT_EQ(Rows(), 3);
}

// Nested snapshots share the outermost one's transaction: one BEGIN, and the
// lock is held until the outermost ends.
TEST_P(ReadSnapshot, NestedSnapshotsOpenOneTransaction)
{
    StatementCounter counter(db->Handle());
    {
        KytDbReadSnapshot outer(&*db);
        {
            KytDbReadSnapshot inner(&*db);
            EXPECT_EQ(Rows(), 1);
        }
        EXPECT_EQ(sqlite3_get_autocommit(db->Handle()), 0);
        EXPECT_EQ(Rows(), 1);
    }
    EXPECT_NE(sqlite3_get_autocommit(db->Handle()), 0);
    EXPECT_EQ(counter.transactions, (std::vector<std::string>{"BEGIN;", "COMMIT;"}));
    EXPECT_EQ(counter.count, 2);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, ReadSnapshot, testing::Values("DELETE", "WAL"));

}  // namespace
