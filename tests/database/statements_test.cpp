// The connection's reused statements: which literals of a statement become
// parameters (a table of shapes written by hand from SQLite's grammar), and
// that a reused statement gives what its text says, lets go of the file when
// done, survives failures and queries that run SQL from their rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "database/kyt_db.h"
#include "database/kyt_db_statements.h"
#include "tests/database/library_fixture.h"

namespace {

TEST(LibraryStatements, ShapesTakeOutOnlyTheValues)
{
    struct Case {
        const char* sql;
        const char* shape;  // null: run as it stands
        std::vector<std::string> values;  // texts as 'x', numbers as digits
    };
    const Case cases[] = {
        {"SELECT * FROM Arbre WHERE id = 12 LIMIT 1;", "SELECT * FROM Arbre WHERE id = ? LIMIT ?;", {"12", "1"}},
        {"UPDATE Arbre SET nom = 'it''s', nom_minuscule = 'it''s' WHERE id = -3;",
         "UPDATE Arbre SET nom = ?, nom_minuscule = ? WHERE id = -?;", {"'it's'", "'it's'", "3"}},
        {"INSERT INTO Module (categorie, nom_interne) VALUES ('G\xC3\xA9n', NULL);",
         "INSERT INTO Module (categorie, nom_interne) VALUES (?, NULL);", {"'G\xC3\xA9n'"}},
        {"DELETE FROM Preset WHERE id_preset = 7;", "DELETE FROM Preset WHERE id_preset = ?;", {"7"}},
        // Before FROM a literal names its result column; after BY a number names a column.
        {"SELECT 'a', 2 FROM t WHERE x = 'b' ORDER BY 1, 'c' LIMIT 5;",
         "SELECT 'a', 2 FROM t WHERE x = ? ORDER BY 1, 'c' LIMIT 5;", {"'b'"}},
        {"SELECT count(*) FROM t GROUP BY 2 HAVING count(*) > 3;", "SELECT count(*) FROM t GROUP BY 2 HAVING count(*) > 3;",
         {}},
        // Reals, hexadecimals, 19-digit integers, blobs, names and comments stay as they are.
        {"SELECT * FROM t WHERE a = 1.5 OR b = 0x1F OR c = 1e-3 OR d = 9223372036854775807 OR e = X'00ff';",
         "SELECT * FROM t WHERE a = 1.5 OR b = 0x1F OR c = 1e-3 OR d = 9223372036854775807 OR e = X'00ff';", {}},
        {"SELECT * FROM \"t'1\" WHERE [a 1] = 'x' -- it's\n AND `b` = /* 'y' */ 'z';",
         "SELECT * FROM \"t'1\" WHERE [a 1] = ? -- it's\n AND `b` = /* 'y' */ ?;", {"'x'", "'z'"}},
        {"SELECT * FROM kyt_1 WHERE a2 = 2;", "SELECT * FROM kyt_1 WHERE a2 = ?;", {"2"}},
        {"select * from t where a = 'x'", "select * from t where a = ?", {"'x'"}},
        // Not taken: other statements, scripts, own parameters, broken text.
        {"PRAGMA user_version = 3;", nullptr, {}},
        {"BEGIN IMMEDIATE;", nullptr, {}},
        {"CREATE TABLE t (a TEXT DEFAULT 'x');", nullptr, {}},
        {"DELETE FROM t WHERE a = 1; DELETE FROM u;", nullptr, {}},
        {"SELECT * FROM t WHERE a = ?;", nullptr, {}},
        {"SELECT * FROM t WHERE a = :a;", nullptr, {}},
        {"SELECT * FROM t WHERE a = 'open;", nullptr, {}},
        {"SELECT * FROM t /* open", nullptr, {}},
        {"", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        KytDbSqlShape shape;
        const bool taken = KytDbShapeOf(c.sql, shape);
        ASSERT_EQ(taken, c.shape != nullptr);
        if (!taken)
            continue;
        EXPECT_EQ(shape.text, c.shape);
        std::vector<std::string> values;
        for (const KytDbSqlValue& v : shape.values)
            values.push_back(v.isText ? "'" + v.text + "'" : std::to_string(v.number));
        EXPECT_EQ(values, c.values);
    }
}

TEST(LibraryStatements, AnInListLongerThanSixtyFourRunsAsItStands)
{
    std::string sql = "SELECT * FROM t WHERE id IN (0";
    for (int i = 1; i < 65; ++i)
        sql += ", " + std::to_string(i);
    KytDbSqlShape shape;
    EXPECT_FALSE(KytDbShapeOf((sql + ");").c_str(), shape));
    EXPECT_TRUE(KytDbShapeOf((sql.substr(0, sql.rfind(',')) + ");").c_str(), shape));
}

// Collects the first column of each row.
class Texts : public KytDbCallback {
public:
    explicit Texts(int32_t wanted = INT32_MAX) : wanted(wanted) {}
    bool OnRow(int32_t, char** values, char**) override
    {
        texts.push_back(values[0] ? values[0] : "NULL");
        return int32_t(texts.size()) < wanted;
    }
    std::vector<std::string> texts;
    int32_t wanted;
};

// No statement of the connection is still stepping.
bool NoneBusy(sqlite3* db)
{
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s))
            return false;
    return true;
}

class ReusedStatements : public testing::Test {
protected:
    void SetUp() override
    {
        db.emplace(folder.File("s.db").c_str());
        db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, n INTEGER);");
    }
    std::vector<std::string> Names(const char* where)
    {
        Texts sink;
        db->Query(&sink, "SELECT name FROM t WHERE %s ORDER BY id;", where);
        return sink.texts;
    }
    TempDir folder{"corvane-statements"};
    std::optional<KytDb> db;
};

TEST_F(ReusedStatements, EachUseGetsItsOwnValues)
{
    for (const char* name : {"a", "it's", "", "\xC3\xA9t\xC3\xA9", "x' OR '1'='1"})
    {
        std::ostringstream sql;
        sql << "INSERT INTO t (name, n) VALUES (";
        KytDbStringToSql(name, sql);
        sql << ", " << std::string(name).size() << ");";
        db->Execute(sql.str().c_str());
    }
    EXPECT_EQ(Names("n = 4"), std::vector<std::string>{"it's"});
    EXPECT_EQ(Names("n = 5"), std::vector<std::string>{"\xC3\xA9t\xC3\xA9"});
    EXPECT_EQ(Names("n = 1"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names("name = 'x'' OR ''1''=''1'"), (std::vector<std::string>{"x' OR '1'='1"}));
    EXPECT_EQ(Names("name = ''"), (std::vector<std::string>{""}));
    // Read by the sqlite3 shell, another process: the values as written.
    EXPECT_EQ(Sqlite3Shell(folder.File("s.db"), "SELECT group_concat(name || ':' || n, '|') FROM (SELECT * FROM t ORDER BY id);").out,
              "a:1|it's:4|:0|\xC3\xA9t\xC3\xA9:5|x' OR '1'='1:12\n");
}

// Every value of a row, "NULL" for none.
class Rows : public KytDbCallback {
public:
    bool OnRow(int32_t count, char** values, char**) override
    {
        for (int32_t i = 0; i < count; ++i)
            texts.push_back(values[i] ? values[i] : "NULL");
        return true;
    }
    std::vector<std::string> texts;
};

// A row's values reach the sink as SQLite's own text of each (its CAST to
// TEXT gives the expected ones), integers at their extremes, reals, texts
// and NULLs alike, in rows of few columns and of many.
TEST_F(ReusedStatements, RowValuesAreSqlitesTextOfEach)
{
    db->Execute("INSERT INTO t (name, n) VALUES ('zero', 0), ('minus', -1), ('max', 9223372036854775807), "
                "('min', -9223372036854775808), ('real', 2.5), ('none', NULL), ('text', 'abc'), ('big', 1e300);");
    for (const int repeat : {1, 12}) {
        SCOPED_TRACE(repeat);
        std::string plain = "SELECT ", cast = "SELECT ";
        for (int r = 0; r < repeat; ++r) {
            plain += std::string(r ? ", " : "") + "n, id, name";
            cast += std::string(r ? ", " : "") + "CAST(n AS TEXT), CAST(id AS TEXT), name";
        }
        Rows got, expected;
        db->Query(&got, "%s FROM t ORDER BY id;", plain.c_str());
        db->Query(&expected, "%s FROM t ORDER BY id;", cast.c_str());
        ASSERT_EQ(got.texts.size(), size_t(8 * 3 * repeat));
        EXPECT_EQ(got.texts, expected.texts);
        EXPECT_EQ(got.texts[2 * 3 * repeat], "9223372036854775807");
        EXPECT_EQ(got.texts[3 * 3 * repeat], "-9223372036854775808");
    }
}

TEST_F(ReusedStatements, AFailedOrStoppedStatementLetsGoAndRunsAgain)
{
    db->Execute("INSERT INTO t (name) VALUES ('a');");
    EXPECT_THROW(db->Execute("INSERT INTO t (name) VALUES ('a');"), KytDbException);
    EXPECT_TRUE(NoneBusy(db->Handle()));
    db->Execute("INSERT INTO t (name) VALUES ('b');");
    db->Execute("INSERT INTO t (name) VALUES ('c');");
    Texts first(1);
    db->Query(&first, "SELECT name FROM t WHERE id > 0;");
    EXPECT_EQ(first.texts, std::vector<std::string>{"a"});
    EXPECT_TRUE(NoneBusy(db->Handle()));  // a query stopped early holds no read of the file
    // Another process can write at once.
    EXPECT_EQ(Sqlite3Shell(folder.File("s.db"), "INSERT INTO t (name) VALUES ('shell'); SELECT count(*) FROM t;").out,
              "4\n");
    {
        KytDbTransaction t(*db);
        db->Execute("INSERT INTO t (name) VALUES ('rolled back');");
    }
    EXPECT_EQ(Names("id > 0"), (std::vector<std::string>{"a", "b", "c", "shell"}));
}

// A full disk said only "database or disk is full", and the refusals after
// it "The library's transaction was ended by an earlier error.": both now
// name the library file and the reason (the file may not grow: a full disk as
// SQLite meets it).
TEST_F(ReusedStatements, AFullLibraryNamesItsFileAndTheReason)
{
    db->Execute("INSERT INTO t (name) VALUES ('kept');");
    ASSERT_EQ(sqlite3_exec(db->Handle(), "PRAGMA max_page_count = 3;", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string full = "Cannot write the library file " + folder.File("s.db") + ": database or disk is full";
    db->BeginTransaction();
    std::string first;
    for (int i = 0; i < 100 && first.empty(); ++i) {
        try {
            db->Execute(("INSERT INTO t (name) VALUES ('" + std::string(1000, char('a' + i % 26)) + std::to_string(i) +
                         "');").c_str());
        } catch (const KytDbException& e) {
            first = e.what();
        }
    }
    EXPECT_EQ(first, full);
    // SQLite ends the transaction on a full disk (or the caller does when it
    // cannot go on): what refuses the rest says what ended it.
    if (sqlite3_get_autocommit(db->Handle()) == 0) {
        ASSERT_EQ(sqlite3_exec(db->Handle(), "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    try {
        db->CommitTransaction();
        ADD_FAILURE() << "a commit after the transaction ended";
    } catch (const KytDbException& e) {
        EXPECT_EQ(std::string(e.what()), "The library's transaction was ended by an earlier error: " + full + ".");
    }
    db->AbandonTransactions();
    EXPECT_EQ(Names("id > 0"), std::vector<std::string>{"kept"});
}

// Values bound to a statement's parameters find the rows their literals
// find: quotes, a question mark, non-ASCII text, the empty text, integers
// of either sign. A text holding a NUL is refused as its literal is, and a
// statement SQLite cannot prepare fails with SQLite's own message.
TEST_F(ReusedStatements, BoundValuesFindWhatTheirLiteralsFind)
{
    const std::vector<std::string> names = {"it's", "a?b", "\xC3\xA9t\xC3\xA9", "", "x' OR '1'='1", "''"};
    for (size_t i = 0; i < names.size(); ++i) {
        std::ostringstream sql;
        sql << "INSERT INTO t (name, n) VALUES (";
        KytDbStringToSql(names[i], sql);
        sql << ", " << (int(i) - 2) << ");";
        db->Execute(sql.str().c_str());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        Texts byName;
        db->QueryBound(&byName, "SELECT n FROM t WHERE name = ?;", {names[i]});
        EXPECT_EQ(byName.texts, std::vector<std::string>{std::to_string(int(i) - 2)}) << names[i];
        Texts byNumber;
        db->QueryBound(&byNumber, "SELECT name FROM t WHERE n = ? AND name = ?;", {int64_t(i) - 2, names[i]});
        EXPECT_EQ(byNumber.texts, std::vector<std::string>{names[i]});
    }
    Texts none;
    db->QueryBound(&none, "SELECT name FROM t WHERE name = ?;", {std::string("x")});
    EXPECT_TRUE(none.texts.empty());

    const std::string withNul("a\0b", 3);
    for (const bool bound : {false, true}) {
        try {
            Texts sink;
            if (bound) {
                db->QueryBound(&sink, "SELECT name FROM t WHERE name = ?;", {withNul});
            } else {
                std::ostringstream literal;
                KytDbStringToSql(withNul, literal);
            }
            ADD_FAILURE() << "a NUL was taken";
        } catch (const KytDbException& e) {
            EXPECT_EQ(e.PrimaryCode(), SQLITE_MISUSE);
            EXPECT_STREQ(e.what(), "A text holding a NUL character cannot be stored in the library.");
        }
    }
    try {
        Texts sink;
        db->QueryBound(&sink, "SELECT name FROM missing WHERE name = ?;", {names[0]});
        ADD_FAILURE() << "a missing table was read";
    } catch (const KytDbException& e) {
        EXPECT_STREQ(e.what(), "no such table: missing");
    }
    EXPECT_TRUE(NoneBusy(db->Handle()));
}

// Runs the same statement shape again from each row it reads: the next row's name.
class Nested : public KytDbCallback {
public:
    explicit Nested(KytDb& db) : db(db) {}
    bool OnRow(int32_t, char** values, char**) override
    {
        Texts inner;
        db.Query(&inner, "SELECT name, id FROM t WHERE id >= %d LIMIT %d;", std::atoi(values[1]) + 1, 1);
        seen.push_back(std::string(values[0]) + ">" + (inner.texts.empty() ? "none" : inner.texts[0]));
        return true;
    }
    KytDb& db;
    std::vector<std::string> seen;
};

TEST_F(ReusedStatements, AQueryRunningItsOwnShapeFromItsRows)
{
    db->Execute("INSERT INTO t (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c');");
    Nested sink(*db);
    db->Query(&sink, "SELECT name, id FROM t WHERE id >= %d LIMIT %d;", 1, 3);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"a>b", "b>c", "c>none"}));
    EXPECT_TRUE(NoneBusy(db->Handle()));
}

}  // namespace
