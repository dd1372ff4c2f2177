/*
 * Checks how file paths are stored relative to named standard folders and turned back into real
 * paths. KytAbbreviatePath replaces a leading folder with a %name% variable, and KytExpandPath
 * reverses this, optionally searching the standard folders by file name when the file is no longer
 * where it was. The fixture redirects HOME and the data folders into a temporary home, so the
 * expected values can be written in terms of root. Expansion reports failure as an empty string,
 * both for a file that cannot be found and for a path it refuses.
 */
#include "framework/kyt_path_variables.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A throw-away home whose standard folders the path variables point into.
class PathVariables : public testing::Test {
protected:
    void SetUp() override
    {
        // The expected paths are compared as plain strings, so symbolic links in the temporary
        // location are resolved first.
        root = fs::canonical(home.root).string();
        home.Set("HOME", root);
        home.Set("XDG_DATA_DIRS", root + "/share:/usr/share");
        fs::create_directories(root + "/Documents");
        fs::create_directories(root + "/Desktop");
    }
    // Creates a small file below the home and returns its absolute path.
    std::string File(const std::string& relative)
    {
        const std::string path = root + "/" + relative;
        TempHome::Write(path, "data");
        return path;
    }

    TempHome home;
    std::string root;
};

}  // namespace

TEST_F(PathVariables, StandardFoldersComeFromTheFolderTable)
{
    EXPECT_EQ(KytGetPathVariable("user_home"), root);
    EXPECT_EQ(KytGetPathVariable("USER_HOME"), root);
    EXPECT_EQ(KytGetPathVariable("User_Documents"), root + "/Documents");
    EXPECT_EQ(KytGetPathVariable("user_desktop"), root + "/Desktop");
    EXPECT_EQ(KytGetPathVariable("user_library"), root + "/state/Kytmark Systems");
    EXPECT_EQ(KytGetPathVariable("common_library"), root + "/share");
    EXPECT_EQ(KytGetPathVariable("common_application"), "/opt");
    EXPECT_EQ(KytGetPathVariable("user home"), "");  // normalises to "userhome"
    EXPECT_EQ(KytGetPathVariable("nothing"), "");

    // The user's own documents folder, as xdg-user-dirs records it.
    TempHome::Write(root + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // The same variable was looked up above before this file was written, so the lookup has to
    // notice the new setting within one process.
    EXPECT_EQ(KytGetPathVariable("user_documents"), root + "/Papers");
}

TEST_F(PathVariables, NamesAreNormalised)
{
    EXPECT_EQ(KytNormalizePathVariableName("User_Home"), "user_home");
    // Letters are lowered, digits and underscores stay, and anything else is dropped, including
    // both bytes of é.
    EXPECT_EQ(KytNormalizePathVariableName("a b-C9_\xC3\xA9!"), "abc9_");
}

TEST_F(PathVariables, TheFirstRegistrationWins)
{
    KytRegisterPathVariable("Test_Kit", KytStringDataProxyRef(new KytStdStringDataProxy("/kit/one/")));
    KytStringDataProxy* second = new KytStdStringDataProxy("/kit/two");
    // Holds the only reference to the second proxy, which also keeps the raw pointer valid for the
    // count check below.
    KytStringDataProxyRef held(second);
    KytRegisterPathVariable("test_kit", held);
    EXPECT_EQ(KytGetPathVariable("test_kit"), "/kit/one");  // one trailing '/' dropped
    EXPECT_EQ(second->GetRefCount(), 1);                     // the registry kept no reference
}

TEST_F(PathVariables, AbbreviationPicksTheShortestRelativePath)
{
    // Documents lies inside the home, so both variables fit its files; user_documents wins because
    // "a.wav" is shorter than "Documents/a.wav". Relative paths and paths containing ".." come
    // back unchanged.
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {root + "/Documents/a.wav", "%user_documents%/a.wav"},
        {root + "/Documents/Kits/b c.wav", "%user_documents%/Kits/b c.wav"},
        {root + "/x.wav", "%user_home%/x.wav"},
        {root + "/Documents", "%user_home%/Documents"},  // a folder is not inside itself
        {"/elsewhere/a.wav", "/elsewhere/a.wav"},
        {root + "/Documents/../x.wav", root + "/Documents/../x.wav"},
        {"relative/a.wav", "relative/a.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KytAbbreviatePath(c.path), c.expected);
    }
}

TEST_F(PathVariables, AbbreviatedPathsExpandBack)
{
    const std::string file = File("Documents/Kits/kick 1.wav");
    const std::string stored = KytAbbreviatePath(file);
    ASSERT_EQ(stored, "%user_documents%/Kits/kick 1.wav");
    EXPECT_EQ(KytExpandPath(stored, false, 0), file);
    EXPECT_EQ(KytExpandPath("%USER_DOCUMENTS%/Kits/kick 1.wav", false, 0), file);
    // Backslashes after the variable are accepted as separators and come out as slashes.
    EXPECT_EQ(KytExpandPath("%user_documents%\\Kits\\kick 1.wav", false, 0), file);
    EXPECT_EQ(KytExpandPath(file, false, 0), file);
    // An existing folder is not a file.
    EXPECT_EQ(KytExpandPath(root + "/Documents", false, 100), "");
}

TEST_F(PathVariables, AMovedFileIsFoundOnlyWithSearch)
{
    const std::string stored = KytAbbreviatePath(File("Documents/a.wav"));
    fs::create_directories(root + "/Documents/Moved/Deeper");
    fs::rename(root + "/Documents/a.wav", root + "/Documents/Moved/Deeper/a.wav");

    EXPECT_EQ(KytExpandPath(stored, false, 100), "");
    // The file now lies two folders below Documents, in Moved/Deeper, so a depth of 1 ends at
    // Moved.
    EXPECT_EQ(KytExpandPath(stored, true, 100), root + "/Documents/Moved/Deeper/a.wav");
    // A search one level too shallow does not reach it.
    EXPECT_EQ(KytExpandPath(stored, true, 1), "");
}

TEST_F(PathVariables, AFileDirectlyInAStandardFolderIsFoundFirst)
{
    // The home folder comes before the desktop in the order, but a file lying
    // directly in any standard folder wins over one found deeper down.
    File("Documents/Old/loop.wav");
    // The original folder does not exist; only the file name is used for the search.
    EXPECT_EQ(KytExpandPath("/gone/loop.wav", true, 100), root + "/Documents/Old/loop.wav");
    File("Desktop/loop.wav");
    EXPECT_EQ(KytExpandPath("/gone/loop.wav", true, 100), root + "/Desktop/loop.wav");
}

TEST_F(PathVariables, AbbreviatedPathsCannotLeaveTheirFolder)
{
    File("secret.txt");
    File("Documents/Sub/secret2.txt");
    // Searching is switched on here although secret.txt lies directly in the home, where a search
    // by name would find it. The empty result therefore shows that such a path is refused before
    // any search starts.
    for (const std::string stored :
         {"%user_documents%/../secret.txt", "%user_documents%/Sub/../../secret.txt", "%user_documents%/./x/../../secret.txt",
          "%user_documents%../secret.txt", "%user_documents%/Sub/..", "%user_documents%/.."}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(KytExpandPath(stored, true, 100), "");
    }
    // The name must be a single component: ".." is refused, and so is "Sub/secret2.txt" even
    // though that file exists.
    EXPECT_EQ(KytFindFileInTree(root + "/Documents/Sub", "..", 0), "");
    EXPECT_EQ(KytFindFileInTree(root + "/Documents", "Sub/secret2.txt", 0), "");
}

TEST_F(PathVariables, TheSearchSkipsSymbolicLinkLoops)
{
    fs::create_directories(root + "/Documents/A/B");
    // Both links lead back to a folder above them. Followed blindly, they would multiply the
    // folders to visit at each level up to the depth of 100, which the time limit below would
    // expose.
    fs::create_directory_symlink(root + "/Documents", root + "/Documents/A/B/up");
    fs::create_directory_symlink(root + "/Documents/A", root + "/Documents/A/again");
    const std::string found = File("Documents/A/B/deep/target.wav");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KytFindFileInTree(root + "/Documents", "absent.wav", 100), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(KytFindFileInTree(root + "/Documents", "target.wav", 100), found);
}

TEST_F(PathVariables, RemoveLastPathComponent)
{
    // The result keeps its closing slash, and a trailing slash in the input belongs to the
    // component removed: "/a/b/" gives "/a/". For "/" nothing is left.
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/b/c.wav", "/a/b/"}, {"/a/b/", "/a/"}, {"c.wav", ""}, {"/", ""}, {"", ""}, {"/c.wav", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KytRemoveLastPathComponent(c.path), c.folder);
    }
}
