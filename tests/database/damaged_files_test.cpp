// Files that are no library, and libraries whose tree was damaged by hand:
// a clear error, the file unchanged, and no walk that never ends.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "tests/database/library_fixture.h"

namespace {

using NodeRef = PlxDbTreeTable::NodeRef;
using NodeList = PlxDbTreeTable::NodeList;

// The signature text is 47 characters long, so after the resize byte 47 is a zero that ends it,
// and the two bytes set below lie behind that terminator.
std::string Sqlite2File()
{
    std::string bytes = "** This file contains an SQLite 2.1 database **";
    bytes.resize(1024, '\0');
    bytes[48] = '\x28';  // what follows the header in such a file: any bytes
    bytes[52] = '\xe2';
    return bytes;
}

// The seed is fixed, so each run tests the same 4096 bytes and a failure can be repeated; the cast
// keeps the low eight bits of each number.
std::string RandomBytes()
{
    std::mt19937 random(7);
    std::string bytes(4096, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// The three inputs must get the same answer from the constructor: an exception that names the
// older format and says the file was not touched. FAIL returns from the test, so a file that opens
// also ends the loop.
TEST(LibraryFile, NonLibrariesAreRefusedAndLeftUnchanged)
{
    TempDir folder{"corvane-library"};
    const std::pair<const char*, std::string> files[] = {
        {"sqlite2.cvl", Sqlite2File()},
        {"text.cvl", "Instruments\nPresets\n"},
        {"random.cvl", RandomBytes()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = folder.File(name);
        WriteFile(path, bytes);
        try {
            PlxDb db(path);
            FAIL() << "opened";
        } catch (const KytDbException& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("older library format"), std::string::npos) << text;
            EXPECT_NE(text.find("left unchanged"), std::string::npos) << text;
        }
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    }
}

// The first file is a valid SQLite database, so it is refused for its missing tree table, which
// the message must name.
TEST(LibraryFile, DatabaseWithoutTreeOrNoFileIsNoLibrary)
{
    TempDir folder{"corvane-library"};
    const std::string path = folder.File("other.db");
    ASSERT_EQ(Sqlite3Shell(path, "CREATE TABLE Patch (id_patch INTEGER PRIMARY KEY, source TEXT);").status, 0);
    const std::string before = ReadFile(path);
    try {
        PlxDb db(path);
        FAIL() << "opened";
    } catch (const KytDbException& e) {
        EXPECT_NE(std::string(e.what()).find("Arbre"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(path), before);

    const std::string missing = folder.File("missing.cvl");
    // SQLite creates a missing file on a plain open, so the throw alone proves too little; the
    // path must still be absent afterwards.
    EXPECT_THROW(PlxDb db(missing), KytDbException);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A new library is never made over an existing file.
    EXPECT_THROW(PlxDbCreateLibraryFile(path), KytDbException);
    EXPECT_EQ(ReadFile(path), before);
}

class CyclicTree : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // 100 and 101 are each other's parent; 102 is its own parent; 103 hangs below 100.
        ASSERT_EQ(Sqlite3Shell(lib,
                               "INSERT INTO Arbre (id, parent, item, type, nom, nom_minuscule) VALUES "
                               "(100, 101, 0, 13, 'Loop A', 'loop a'), (101, 100, 0, 13, 'Loop B', 'loop b'), "
                               "(102, 102, 0, 13, 'Self', 'self'), (103, 100, 1, 9, 'Inside', 'inside');")
                      .status,
                  0);
    }
    // Runs one operation that must throw the corruption code with a message containing name. The
    // fragment "Loop" fits both Loop A and Loop B, so the check does not depend on which row of
    // the cycle the walk reports.
    void ExpectDamaged(const std::function<void()>& operation, const char* name)
    {
        try {
            operation();
            FAIL() << "no exception";
        } catch (const KytDbException& e) {
            EXPECT_EQ(e.Code(), SQLITE_CORRUPT);
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
};

// The walks go both ways: down from 100 the rows lead to 101 and back to 100, and up from 103 they
// lead to 100, 101 and 100 again. Row 102 is the shortest cycle, back at itself after one step.
TEST_F(CyclicTree, WalksThrowInsteadOfLooping)
{
    NodeList list;
    ExpectDamaged([&] { Tree().DeleteDescendants(100); }, "Loop");
    ExpectDamaged([&] { Tree().GetDescendantsByType(100, PlxDbTree::Preset, list); }, "Loop");
    ExpectDamaged([&] { Tree().DeleteDescendants(102); }, "Self");
    ExpectDamaged([&] {
        std::ostringstream out;
        PlxDbTree::WritePath(Tree().GetRow(103), out);
    }, "Loop");
    ExpectDamaged([&] { Tree().GetOwnerName(Tree().GetRow(103)); }, "Loop");
    ExpectDamaged([&] { Tree().GetRow(102)->IsInModuleFolder(); }, "Self");
    ExpectDamaged([&] { Tree().GetRow(100)->IsEditable(); }, "Loop");
    // Nothing was deleted by the refused walks.
    EXPECT_EQ(Sqlite3Shell(lib, "SELECT count(*) FROM Arbre WHERE id >= 100").out, "4\n");
}

}  // namespace
