/*
 * Checks the conversions between path strings, FSRef and FSSpec values and HFS names against real
 * files in a temporary folder. Each fixture test starts from the same small tree, turns a path
 * into a ref, and then asks for the path of that ref, of a child or of a spec. Results are
 * compared as exact strings, so the trailing slash that marks a folder is part of what is tested.
 * The error code and the state of the output string after a failure matter as much as the
 * successful results. The last test needs no files and covers the length limit and the text
 * encodings of names.
 */
#include "framework/kyt_fs_refs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The length counts UTF-16 units, not bytes or letters. Nothing here checks the size, so a caller
// must pass no more units than the unicode array holds.
HFSUniStr255 Name(const std::u16string& s)
{
    HFSUniStr255 name{};
    name.length = UInt16(s.size());
    std::copy(s.begin(), s.end(), name.unicode);
    return name;
}

// A fresh folder with "Sounds/kick.wav" and "Grüße/" (a non-ASCII name).
class FsRefs : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // folder that was not created.
        ASSERT_TRUE(folder);
        fs::create_directory(root + "/Sounds");
        std::ofstream(root + "/Sounds/kick.wav") << "RIFF";
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows it; unsplit, \x9F and the "e" would be read as one oversized escape.
        fs::create_directory(root + "/Gr\xC3\xBC\xC3\x9F" "e");
    }

    // Must stay declared before root: members are initialised in declaration order, and root
    // copies its path.
    testsupport::TempDir folder{"corv_refs"};
    const std::string root = folder.path;
};

}  // namespace

TEST_F(FsRefs, PathToRefAndBack)
{
    struct Case {
        std::string in, out;
    };
    // Files come back without a trailing slash and folders with exactly one, whether or not the
    // input had it. Dot components are resolved on the way, and "/" does not become "//".
    for (const Case& c : {Case{root + "/Sounds/kick.wav", root + "/Sounds/kick.wav"},
                          Case{root + "/Sounds", root + "/Sounds/"},
                          Case{root + "/Sounds/", root + "/Sounds/"},
                          Case{root + "/Sounds/../Sounds/./kick.wav", root + "/Sounds/kick.wav"},
                          Case{root + "/Gr\xC3\xBC\xC3\x9F" "e", root + "/Gr\xC3\xBC\xC3\x9F" "e/"},
                          Case{"/", "/"}}) {
        SCOPED_TRACE(c.in);
        FSRef ref;
        ASSERT_EQ(KytPathToFSRef(c.in, &ref), noErr);
        // Filled beforehand to show that a successful call replaces the old text instead of
        // appending to it.
        std::string path = "stale";
        ASSERT_EQ(KytFSRefToPath(ref, path), noErr);
        EXPECT_EQ(path, c.out);
    }
    FSRef ref;
    // An item that is already missing gives paramErr here, whereas a ref whose item disappears
    // later gives fnfErr when it is turned back into a path.
    EXPECT_EQ(KytPathToFSRef(root + "/missing", &ref), paramErr);
    EXPECT_EQ(KytPathToFSRef("", &ref), paramErr);
    EXPECT_EQ(KytPathToFSRef("/tmp/\xC3", &ref), paramErr);  // not UTF-8
}

TEST_F(FsRefs, RelativePathsAreTakenFromTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    FSRef ref;
    const OSStatus status = KytPathToFSRef("Sounds/kick.wav", &ref);
    // The current folder belongs to the whole process, so it is restored before the ASSERT, which
    // would leave the test early and let later tests run in the wrong place.
    fs::current_path(previous);
    ASSERT_EQ(status, noErr);
    EXPECT_EQ(ref.path, root + "/Sounds/kick.wav");
}

TEST_F(FsRefs, RefOfAVanishedItemGivesTheCatalogError)
{
    FSRef ref;
    ASSERT_EQ(KytPathToFSRef(root + "/Sounds/kick.wav", &ref), noErr);
    fs::remove(root + "/Sounds/kick.wav");
    std::string path = "kept";
    EXPECT_EQ(KytFSRefToPath(ref, path), fnfErr);
    EXPECT_EQ(path, "kept");
}

TEST_F(FsRefs, ChildPathWhetherOrNotTheChildExists)
{
    FSRef folder;
    ASSERT_EQ(KytPathToFSRef(root + "/Sounds", &folder), noErr);
    std::string path;
    EXPECT_EQ(KytGetChildPath(folder, Name(u"kick.wav"), path), noErr);
    EXPECT_EQ(path, root + "/Sounds/kick.wav");
    // The child does not exist, yet the call succeeds. The single unit 00E9 becomes the two UTF-8
    // bytes C3 A9 in the path.
    EXPECT_EQ(KytGetChildPath(folder, Name(u"new \u00E9.log"), path), noErr);
    EXPECT_EQ(path, root + "/Sounds/new \xC3\xA9.log");
    FSRef top;
    ASSERT_EQ(KytPathToFSRef(root, &top), noErr);
    EXPECT_EQ(KytGetChildPath(top, Name(u"Sounds"), path), noErr);
    EXPECT_EQ(path, root + "/Sounds/");
}

TEST_F(FsRefs, ChildPathRefusesNamesThatLeaveTheFolder)
{
    // Regression: ".." or a name with '/' made a path outside the folder.
    FSRef folder;
    ASSERT_EQ(KytPathToFSRef(root + "/Sounds", &folder), noErr);
    for (const std::u16string& bad : {std::u16string(u".."), std::u16string(u"."), std::u16string(u""),
                                      std::u16string(u"../../etc/passwd"), std::u16string(u"a/b")}) {
        std::string path = "kept";
        EXPECT_EQ(KytGetChildPath(folder, Name(bad), path), paramErr);
        EXPECT_EQ(path, "kept");
    }
}

TEST_F(FsRefs, SpecToPathGivesThePathOfAMissingItemWithFnfErr)
{
    FSSpec spec;
    ASSERT_EQ(KytPathToFSRef(root + "/Sounds", &spec.parent), noErr);
    spec.name = "kick.wav";
    std::string path;
    EXPECT_EQ(KytFSSpecToPath(spec, path), noErr);
    EXPECT_EQ(path, root + "/Sounds/kick.wav");
    // With an existing parent the path is written even though fnfErr is returned, so a caller can
    // use it to create the item. A missing parent gives dirNFErr instead.
    spec.name = "snare.wav";
    EXPECT_EQ(KytFSSpecToPath(spec, path), fnfErr);
    EXPECT_EQ(path, root + "/Sounds/snare.wav");
    spec.parent.path = root + "/None";
    EXPECT_EQ(KytFSSpecToPath(spec, path), dirNFErr);
}

TEST(HFSNames, AtMost255Units)
{
    HFSUniStr255 name;
    // 255 two-byte letters are 255 units: accepted; one more fails instead of overrunning.
    std::string text;
    // Makes 510 bytes but only 255 units, so a limit applied to bytes would wrongly refuse this
    // text.
    for (int i = 0; i < 255; ++i)
        text += "\xC3\xA9";
    ASSERT_EQ(KytStringToHFSName(text, kKytTextEncodingUTF8, &name), noErr);
    EXPECT_EQ(name.length, 255);
    EXPECT_EQ(name.unicode[254], 0xE9);
    EXPECT_EQ(KytStringToHFSName(text + "x", kKytTextEncodingUTF8, &name), paramErr);
    // A G clef is two units.
    ASSERT_EQ(KytStringToHFSName("a\xF0\x9D\x84\x9E", kKytTextEncodingUTF8, &name), noErr);
    // One unit for "a" plus a surrogate pair for the clef makes 3.
    EXPECT_EQ(name.length, 3);
    EXPECT_EQ(KytStringToHFSName("caf\xE9", kKytTextEncodingUTF8, &name), kTextMalformedInputErr);
    // The same bytes are valid here because E9 is a complete letter in Latin-1, while in UTF-8 it
    // opens a sequence that never continues.
    ASSERT_EQ(KytStringToHFSName("caf\xE9", kTextEncodingISOLatin1, &name), noErr);
    EXPECT_EQ(name.unicode[3], 0xE9);
    EXPECT_EQ(KytStringToHFSName("x", kTextEncodingMacRoman, &name), kTextUnsupportedEncodingErr);

    CFStringRef s = CFStringCreateWithCString(nullptr, std::string(255, 'a').c_str(), kCFStringEncodingUTF8);
    // EXPECT rather than ASSERT, so that a failure still reaches the CFRelease below.
    EXPECT_EQ(KytCFStringToHFSName(s, &name), noErr);
    EXPECT_EQ(name.length, 255);
    CFRelease(s);
    s = CFStringCreateWithCString(nullptr, std::string(256, 'a').c_str(), kCFStringEncodingUTF8);
    EXPECT_EQ(KytCFStringToHFSName(s, &name), paramErr);
    CFRelease(s);
    EXPECT_EQ(KytCFStringToHFSName(nullptr, &name), paramErr);
}
