/*
 * Checks the file helpers: names and extensions, reading text, private temporary files, file
 * references and launching. Tests that touch the disk work below a TempHome, so their paths start
 * at home.root. The temporary-file tests depend on the folder cache/Kytmark Systems/tmp below it,
 * which the helper makes itself unless something else is in its place. The launch test puts in a
 * backend that records targets, so nothing is really opened.
 */
#include "framework/kyt_file_utils.h"

#include "platform/launch_services.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

TEST(FileUtils, SoundFileTypesCompareExactly)
{
    // The match is exact: the dot is required and case counts, so ".WAV" and "wav" give 0, and so
    // does ".wave", which merely starts like a known extension.
    const struct {
        const char* extension;
        OSType type;
    } cases[] = {
        {".aif", FourCC("AIFF")}, {".aiff", FourCC("AIFF")}, {".aifc", FourCC("AIFC")}, {".wav", FourCC("WAVE")},
        {".mp3", FourCC("MPG3")}, {".WAV", 0},               {"wav", 0},                 {"", 0},
        {".wave", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(KytSoundFileTypeFromExtension(c.extension), c.type);
    }
}

TEST(FileUtils, NamesAndExtensions)
{
    char name[] = "archive.tar.gz";
    EXPECT_STREQ(KytFindExtension(name), ".gz");
    // Only the last extension goes. The string is cut in place at the dot, and the result points
    // there: 11 is the length of "archive.tar". Without an extension both functions answer the end
    // of the string.
    EXPECT_EQ(KytStripExtension(name), name + 11);
    EXPECT_STREQ(name, "archive.tar");
    char plain[] = "README";
    EXPECT_EQ(KytFindExtension(plain), plain + 6);
    EXPECT_EQ(KytStripExtension(plain), plain + 6);
    EXPECT_STREQ(plain, "README");
    EXPECT_STREQ(KytFindFileName("/a/b/module.cpp"), "module.cpp");
    EXPECT_STREQ(KytFindFileName("module.cpp"), "module.cpp");
    EXPECT_STREQ(KytFindFileName("/a/b/"), "");

    std::string safe;
    // The slash becomes a dash, tab and line end become spaces, and the other control characters
    // vanish, while UTF-8 letters stay. The literal is split because e and f would otherwise be
    // read as part of the hex escapes.
    KytMakeSafeFileName("a/b\tc\nd\x01" "e\x7f" "f Grüße", safe);
    EXPECT_EQ(safe, "a-b c def Grüße");
}

TEST(FileUtils, ReadsAWholeTextFile)
{
    TempHome home;
    std::string big;
    for (int i = 0; big.size() < 250000; ++i)
        big += "line " + std::to_string(i) + "\n";
    const std::string path = home.root + "/big.txt";
    TempHome::Write(path, big);
    // Old content must be replaced and not added to; further down, a failed read must leave the
    // string as it was.
    std::string out = "old";
    EXPECT_TRUE(KytReadTextFile(path.c_str(), out));
    EXPECT_EQ(out, big);
    out = "kept";
    EXPECT_FALSE(KytReadTextFile((home.root + "/missing.txt").c_str(), out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(KytFileExists(path.c_str()));
    EXPECT_TRUE(KytFileExists(home.root.c_str()));
    EXPECT_EQ(KytRemoveFile(path.c_str()), 0);
    EXPECT_FALSE(KytFileExists(path.c_str()));
}

TEST(FileUtils, TemporaryFilesAreCreatedPrivatelyAndSkipTakenNumbers)
{
    TempHome home;
    std::string first;
    ASSERT_TRUE(KytMakeTempFilePath(first));
    const std::string folder = home.root + "/cache/Kytmark Systems/tmp";
    ASSERT_EQ(first.rfind(folder + "/kyt_temp_", 0), 0u) << first;
    // The 10 is the length of "/kyt_temp_", which leaves the number.
    const std::string digits = first.substr(folder.size() + 10);
    ASSERT_EQ(digits.size(), 8u);
    struct stat st;
    ASSERT_EQ(lstat(first.c_str(), &st), 0);  // made already: nobody can take the name in between
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    // The next two numbers are taken (one of them by a link): both are skipped.
    char name[32];
    // Relies on the numbers counting up by one within the process: with n just used, n+1 and n+2
    // are blocked and n+3 has to come next.
    const unsigned long n = std::stoul(digits);
    snprintf(name, sizeof name, "kyt_temp_%.8lu", n + 1);
    TempHome::Write(folder + "/" + name, "someone's");
    snprintf(name, sizeof name, "kyt_temp_%.8lu", n + 2);
    ASSERT_EQ(symlink((home.root + "/target").c_str(), (folder + "/" + name).c_str()), 0);
    std::string next;
    ASSERT_TRUE(KytMakeTempFilePath(next));
    snprintf(name, sizeof name, "kyt_temp_%.8lu", n + 3);
    EXPECT_EQ(next, folder + "/" + name);
    // The link pointed to a file that does not exist. Following it while creating would have made
    // that file.
    EXPECT_FALSE(std::filesystem::exists(home.root + "/target"));
}

// The descriptor is the file at the path it answers (no second look-up),
// open for writing and reading back.
TEST(FileUtils, ACreatedTemporaryFileIsOpenForUpdateAtItsPath)
{
    TempHome home;
    std::string path;
    const int fd = KytCreateTempFile(path);
    ASSERT_GE(fd, 0);
    struct stat byName, byFd;
    ASSERT_EQ(lstat(path.c_str(), &byName), 0);
    ASSERT_EQ(fstat(fd, &byFd), 0);
    // The same inode shows that the path and the descriptor mean one file.
    EXPECT_EQ(byName.st_ino, byFd.st_ino);
    EXPECT_EQ(byFd.st_mode & 0777, 0600u);
    EXPECT_EQ(byFd.st_size, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    char back[4] = {};
    // Reads from offset 0 without moving the file position, which stands at 3 after the write.
    ASSERT_EQ(pread(fd, back, 3, 0), 3);
    EXPECT_STREQ(back, "abc");
    close(fd);
}

TEST(FileUtils, TemporaryFolderOfAnotherKindIsRefused)
{
    TempHome home;
    // The private folder is a link to somewhere else: no file is made there.
    std::filesystem::create_directories(home.root + "/cache/Kytmark Systems");
    std::filesystem::create_directories(home.root + "/elsewhere");
    ASSERT_EQ(symlink((home.root + "/elsewhere").c_str(), (home.root + "/cache/Kytmark Systems/tmp").c_str()), 0);
    std::string path;
    EXPECT_FALSE(KytMakeTempFilePath(path));
    EXPECT_TRUE(std::filesystem::is_empty(home.root + "/elsewhere"));
}

TEST(FileUtils, FileReferencesFromPathsAndDescriptors)
{
    TempHome home;
    const std::string file = home.root + "/a file.wav";
    TempHome::Write(file, "x");
    FSSpec spec;
    bool folder = true;
    ASSERT_EQ(KytPathToFSSpec(file.c_str(), &spec, &folder), noErr);
    EXPECT_EQ(spec.parent.path, home.root);
    EXPECT_EQ(spec.name, "a file.wav");
    EXPECT_FALSE(folder);
    // The spec is required, while the folder flag may be left out, as the next call does.
    EXPECT_EQ(KytPathToFSSpec(file.c_str(), nullptr, nullptr), paramErr);
    EXPECT_EQ(KytPathToFSSpec((home.root + "/none").c_str(), &spec, nullptr), fnfErr);

    AEDesc byRef, byUrl, bySpec, byText;
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
    AECreateFSRefDesc(ref, &byRef);
    AECreateFileURLDesc(file, &byUrl);
    AECreateFSSpecDesc(spec, &bySpec);
    AECreateDesc(FourCC("TEXT"), "hello", 5, &byText);
    // Three ways to describe one file must lead to the same path; the text descriptor is refused
    // below.
    for (const AEDesc* d : {&byRef, &byUrl, &bySpec}) {
        FSRef out;
        EXPECT_EQ(KytDescToFSRef(&out, d), noErr);
        EXPECT_EQ(out.path, file);
    }
    FSRef out;
    EXPECT_NE(KytDescToFSRef(&out, &byText), noErr);
}

namespace {

// Reports success for any target, so a false from the launch functions must come from their own
// checks.
struct RecordingBackend : LaunchBackend {
    OSStatus Open(const std::string& target) override
    {
        targets.push_back(target);
        return noErr;
    }
    std::vector<std::string> targets;
};

}  // namespace

TEST(Launch, RefusesWhatIsNotAUrlOrAnItem)
{
    TempHome home;
    RecordingBackend backend;
    LSSetLaunchBackend(&backend);
    // A leading dash could be taken for an option by a launcher. The others break the form of a
    // URL: no scheme, an empty one, one that starts with a digit, or a line break inside.
    for (const char* bad : {"-help", "not a url", "", "://x", "1http://x", "http://x\ny"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KytLaunchUrl(bad));
    }
    EXPECT_TRUE(KytLaunchUrl("mailto:support@example.com"));
    EXPECT_FALSE(KytOpenWithDefaultApp((home.root + "/missing.pdf").c_str()));
    // A folder counts as an item that can be opened; existing is what matters.
    EXPECT_TRUE(KytOpenWithDefaultApp(home.root.c_str()));
    // The backend is a local object, so its address must not stay registered after the test.
    LSSetLaunchBackend(nullptr);
    // Exactly the two accepted targets arrived, unchanged and in order, so the refused ones were
    // stopped before the backend.
    EXPECT_EQ(backend.targets, (std::vector<std::string>{"mailto:support@example.com", home.root}));
}
