/*
 * Covers two things on real files: where KytTempFile puts its file and when it removes it, and
 * whether copy_original_database replaces a library wholly or not at all. The temp file tests
 * steer the folder through environment variables and then look at the path and file members. The
 * copy tests need a registry over the same home and a source library in its resource folder. They
 * provoke write errors in a child process with a file-size limit, and check good copies from
 * outside with stat, cmp and sqlite3.
 */
#include "framework/kyt_registry.h"
#include "framework/kyt_temp_file.h"

#include "platform/cf_preferences.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Folder names such as "Kytmark Systems" hold a space, which the shell would split on; s itself
// must hold no single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

}  // namespace

TEST(TempFile, PrivateFileRemovedOnDestructionAndSharedLinksUntouched)
{
    TempHome home;
    const std::string shared = home.root + "/shared-tmp";
    fs::create_directories(shared);
    // The shared folder is offered through TMPDIR, yet the path must begin below the cache folder.
    home.Set("TMPDIR", shared);
    const std::string target = home.root + "/victim";
    TempHome::Write(target, "precious");

    std::string firstPath;
    unsigned long next = 0;
    {
        KytTempFile first(true);
        ASSERT_NE(first.file, nullptr);
        firstPath = first.path;
        ASSERT_EQ(firstPath.rfind(home.root + "/cache/", 0), 0u) << firstPath;
        EXPECT_EQ(Trim(TempHome::Run("stat -c %a " + Quote(firstPath))), "600");
        ASSERT_GE(fputs("abc", first.file), 0);
        // An update stream needs a repositioning call between writing and reading.
        rewind(first.file);
        char back[4] = {};
        ASSERT_EQ(fread(back, 1, 3, first.file), 3u);
        EXPECT_STREQ(back, "abc");
        // The last 8 characters of the name are read as a decimal counter: a name ending in
        // 00000041 makes next 42.
        next = std::stoul(firstPath.substr(firstPath.size() - 8)) + 1;
    }
    EXPECT_FALSE(fs::exists(firstPath));

    // Links planted in the shared folder under the names the coming files take.
    std::vector<std::string> links;
    // Four numbers in a row are covered, so the counter may move on by more than one.
    for (unsigned long n = next; n < next + 4; ++n) {
        char name[32];
        snprintf(name, sizeof name, "kyt_temp_%.8lu", n);
        links.push_back(shared + "/" + name);
        ASSERT_EQ(symlink(target.c_str(), links.back().c_str()), 0);
    }
    {
        KytTempFile text(false);
        ASSERT_NE(text.file, nullptr);
        EXPECT_EQ(text.path.rfind(home.root + "/cache/", 0), 0u) << text.path;
        EXPECT_GT(fputs("overwritten?", text.file), 0);
        fflush(text.file);
    }
    // Had the file been opened through one of the links, the flushed text would now stand here.
    EXPECT_EQ(TempHome::Read(target), "precious");
    for (const std::string& link : links) {
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), target);
    }
}

// Where the files go, by the environment: a private runtime folder first,
// then the cache folder, then the home folder's cache; paths written with
// doubled and trailing slashes come out clean.
TEST(TempFile, TheFolderFollowsTheEnvironment)
{
    TempHome home;
    const std::string r = home.root;
    fs::create_directories(r + "/run");
    fs::permissions(r + "/run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(r + "/open-run");
    // Open to everyone, so this folder is passed over as a runtime folder and the cache folder is
    // used.
    fs::permissions(r + "/open-run", fs::perms::all, fs::perm_options::replace);
    struct Case {
        const char* runtime;  // null: unset
        const char* cache;    // null: unset
        std::string folder;   // where the file is made
    };
    const Case cases[] = {
        {"/run", "/cache", r + "/run/corvane"},
        {"//run//", "/cache", r + "/run/corvane"},
        {"/open-run", "/cache", r + "/cache/Kytmark Systems/tmp"},
        {nullptr, "/other-cache//", r + "/other-cache/Kytmark Systems/tmp"},
        {"relative", nullptr, r + "/.cache/Kytmark Systems/tmp"},
    };
    for (const Case& c : cases) {
        // "/run" is put below r; "//run//" becomes "/" + r + "//run//", so slashes are doubled at
        // the front, in the middle and at the end; "relative" is set as it is.
        const auto put = [&](const char* name, const char* value) {
            if (!value)
                home.Unset(name);
            else if (value[0] == '/')
                home.Set(name, (value[1] == '/' ? "/" + r : r) + value);
            else
                home.Set(name, value);
        };
        put("XDG_RUNTIME_DIR", c.runtime);
        put("XDG_CACHE_HOME", c.cache);
        KytTempFile temp(false);
        ASSERT_NE(temp.file, nullptr) << c.folder;
        const std::string name = temp.path.substr(temp.path.rfind('/') + 1);
        EXPECT_EQ(temp.path, c.folder + "/" + name);
        EXPECT_EQ(name.rfind("kyt_temp_", 0), 0u) << temp.path;
    }
}

TEST(TempFile, NoFileWhenThePrivateFolderCannotBeHad)
{
    TempHome home;
    fs::create_directories(home.root + "/cache/Kytmark Systems");
    fs::create_directories(home.root + "/elsewhere");
    // A link stands where the private folder should be; following it would put the file in
    // elsewhere.
    ASSERT_EQ(symlink((home.root + "/elsewhere").c_str(), (home.root + "/cache/Kytmark Systems/tmp").c_str()), 0);
    {
        KytTempFile none(true);
        EXPECT_EQ(none.file, nullptr);
        EXPECT_TRUE(none.path.empty());
    }
    EXPECT_TRUE(fs::is_empty(home.root + "/elsewhere"));
    EXPECT_TRUE(fs::is_symlink(home.root + "/cache/Kytmark Systems/tmp"));
}

namespace {

class ProductRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

// A registry over a throw-away home whose resource folder holds a small
// library file made with the sqlite3 tool.
class OriginalDatabase : public testing::Test {
protected:
    void SetUp() override
    {
        registry = std::make_unique<ProductRegistry>();
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        fs::create_directories(home.root + "/resources");
        source = home.root + "/resources/OriginalDatabase.cvl";
        int status = -1;
        TempHome::Run("sqlite3 " + Quote(source) +
                          " 'CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
                          " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200)"
                          " INSERT INTO t(b) SELECT printf(\"row %d of the library\", i) FROM n;'",
                      &status);
        ASSERT_EQ(status, 0);
        // More than 4096 bytes ensures that the 2048-byte limit used below cuts the copy short.
        ASSERT_GT(fs::file_size(source), 4096u);
    }
    void TearDown() override
    {
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    // copy_original_database in a child process whose files may grow to limit bytes.
    static bool CopyUnderLimit(const std::string& destination, rlim_t limit)
    {
        // The limit holds for a whole process and, with the hard limit lowered too, an ordinary
        // process cannot raise it again, so only a child gets it.
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
            // _exit skips exit handlers and the flushing of stdio buffers inherited from the
            // parent, so nothing is run or printed twice.
            _exit(copy_original_database(destination.c_str()) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Death by a signal fails the test outright, so it cannot pass for a copy that answered
        // false.
        EXPECT_TRUE(WIFEXITED(status));
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    std::string source;
};

}  // namespace

TEST_F(OriginalDatabase, CopyReplacesALongerFileWholly)
{
    const std::string copy = home.root + "/lib/Library.cvl";
    // Three times the source's length: if the copy only wrote over the start, old bytes would
    // remain and cmp would report a difference.
    TempHome::Write(copy, std::string(fs::file_size(source) * 3, 'x'));
    chmod(copy.c_str(), 0600);
    ASSERT_TRUE(copy_original_database(copy.c_str()));
    int status = -1;
    TempHome::Run("cmp -s " + Quote(source) + " " + Quote(copy), &status);
    EXPECT_EQ(status, 0);
    // The old file was 600, so 644 shows that the mode does not carry over from the file replaced.
    EXPECT_EQ(Trim(TempHome::Run("stat -c %a " + Quote(copy))), "644");
    EXPECT_EQ(Trim(TempHome::Run("sqlite3 " + Quote(copy) + " 'PRAGMA integrity_check;'")), "ok");
    EXPECT_EQ(Trim(TempHome::Run("sqlite3 " + Quote(copy) + " 'SELECT count(*) FROM t;'")), "200");
    // One entry means that no working file stays beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root + "/lib"), fs::directory_iterator()), 1);
}

TEST_F(OriginalDatabase, FailuresAnswerFalseAndLeaveNoFile)
{
    // A write error (the file-size limit) is no success and leaves nothing behind.
    fs::create_directories(home.root + "/fresh");
    EXPECT_FALSE(CopyUnderLimit(home.root + "/fresh/Library.cvl", 2048));
    EXPECT_TRUE(fs::is_empty(home.root + "/fresh"));
    // An existing library stays as it was.
    const std::string kept = home.root + "/kept/Library.cvl";
    TempHome::Write(kept, "old library");
    EXPECT_FALSE(CopyUnderLimit(kept, 2048));
    EXPECT_EQ(TempHome::Read(kept), "old library");
    EXPECT_EQ(std::distance(fs::directory_iterator(home.root + "/kept"), fs::directory_iterator()), 1);
    // Without the limit the same child succeeds: the limit was the cause.
    EXPECT_TRUE(CopyUnderLimit(home.root + "/fresh/Library.cvl", RLIM_INFINITY));

    // The destination's folder is not made on demand.
    EXPECT_FALSE(copy_original_database((home.root + "/missing/Library.cvl").c_str()));
    EXPECT_FALSE(fs::exists(home.root + "/missing"));
    // With the source gone the call must not leave an empty destination file behind either.
    fs::remove(source);
    EXPECT_FALSE(copy_original_database((home.root + "/fresh/Other.cvl").c_str()));
    EXPECT_FALSE(fs::exists(home.root + "/fresh/Other.cvl"));
}
