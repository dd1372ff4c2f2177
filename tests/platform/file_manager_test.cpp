/*
 * Checks file references, file specs, file URLs and UUIDs. The fixture builds a real folder for
 * each test, and the tests compare the results with paths under it, deleting or inventing items to
 * provoke each error code. The URL test starts from a path string, derives a child and turns both
 * back into paths, releasing at the end what it created. The UUID tests use first the normal
 * random source and then a replaceable one, which has to be put back because it outlasts the test
 * that sets it.
 */
#include "platform/cf_url.h"
#include "platform/cf_uuid.h"
#include "platform/file_manager.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// A fresh folder holding a file "f.txt" and a folder "sub", removed afterwards.
class FileManager : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the folder the writes below would land elsewhere, so the set-up stops here.
        ASSERT_TRUE(folder);
        std::ofstream(root + "/f.txt") << "x";
        fs::create_directory(root + "/sub");
    }

    // Expects the item to exist; a failure is reported with the path, but the caller still gets
    // the unfilled reference.
    FSRef Ref(const std::string& path)
    {
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
        return ref;
    }

    testsupport::TempDir folder{"corv_fm"};
    // Declared after the folder because members are initialised in order and this one reads the
    // folder's path.
    const std::string root = folder.path;
};

// Passes the length in UTF-16 units rather than relying on a terminator, so a name with a NUL
// inside arrives whole.
OSErr Lookup(const FSRef& folder, const std::u16string& name, FSRef* out)
{
    return FSMakeFSRefUnicode(&folder, name.size(), reinterpret_cast<const UniChar*>(name.data()),
                              GetApplicationTextEncoding(), out);
}

}  // namespace

TEST_F(FileManager, ReferencesAreCanonicalPathsOfExistingItems)
{
    FSRef ref;
    Boolean isDirectory = false;
    // The ".." step, the doubled slash and the trailing slash must all vanish: "/sub/../sub//"
    // becomes "/sub".
    const std::string winding = root + "/sub/../sub//";
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(winding.c_str()), &ref, &isDirectory), noErr);
    EXPECT_EQ(ref.path, root + "/sub");
    EXPECT_TRUE(isDirectory);
    const std::string missing = root + "/nothing";
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(missing.c_str()), &ref, nullptr), fnfErr);

    FSCatalogInfo info;
    HFSUniStr255 name;
    FSRef parent;
    const FSRef file = Ref(root + "/f.txt");
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags, &info, &name, nullptr, &parent), noErr);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name.unicode), name.length), u"f.txt");
    EXPECT_EQ(parent.path, root);

    // The reference holds a path and not an open file, so a lookup after the deletion reports the
    // item as missing. An empty reference is a parameter error instead.
    fs::remove(root + "/f.txt");
    EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), fnfErr);
    const FSRef empty;
    EXPECT_EQ(FSGetCatalogInfo(&empty, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(FileManager, ChildLookupRefusesNamesThatLeaveTheFolder)
{
    const FSRef sub = Ref(root + "/sub");
    FSRef out;
    const FSRef top = Ref(root);
    ASSERT_EQ(Lookup(top, u"f.txt", &out), noErr);
    EXPECT_EQ(out.path, root + "/f.txt");
    EXPECT_EQ(Lookup(top, u"absent", &out), fnfErr);
    // The length 3 is given because a plain literal would end at the NUL and become the acceptable
    // name "a".
    for (const std::u16string& bad : {std::u16string(u".."), std::u16string(u"."), std::u16string(u""),
                                      std::u16string(u"../f.txt"), std::u16string(u"sub/x"),
                                      std::u16string(u"a\0b", 3)}) {
        // A refused name must leave the caller's reference as it was, which this marker shows.
        out.path = "untouched";
        EXPECT_EQ(Lookup(sub, bad, &out), paramErr);
        EXPECT_EQ(out.path, "untouched");
    }
    // One unit more than the 255 that an HFSUniStr255 can hold.
    EXPECT_EQ(Lookup(top, std::u16string(256, u'a'), &out), paramErr);
}

TEST_F(FileManager, SpecOfAMissingItemInAnExistingFolder)
{
    FSSpec spec{Ref(root), "f.txt"};
    FSRef out;
    EXPECT_EQ(FSpMakeFSRef(&spec, &out), noErr);
    // The two errors tell what is missing: the item alone here, the parent folder in the next
    // step.
    spec.name = "new.wav";
    EXPECT_EQ(FSpMakeFSRef(&spec, &out), fnfErr);
    spec.parent.path = root + "/gone";
    EXPECT_EQ(FSpMakeFSRef(&spec, &out), dirNFErr);
}

TEST_F(FileManager, UrlsRoundTripPathsAndAppendComponents)
{
    CFStringRef path = CFStringCreateWithCString(nullptr, (root + "/sub/").c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    ASSERT_NE(url, nullptr);
    CFStringRef back = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    std::string text;
    ASSERT_TRUE(CFStringCopyUtf8(back, text));
    EXPECT_EQ(text, root + "/sub");  // no trailing '/'
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    FSRef ref;
    EXPECT_TRUE(CFURLGetFSRef(url, &ref));

    CFURLRef child = CFURLCreateCopyAppendingPathComponent(nullptr, url, CFSTR("x.wav"), false);
    CFStringRef childPath = CFURLCopyFileSystemPath(child, kCFURLPOSIXPathStyle);
    ASSERT_TRUE(CFStringCopyUtf8(childPath, text));
    EXPECT_EQ(text, root + "/sub/x.wav");
    // A URL may name something that does not exist, but a reference may not: x.wav was never
    // created.
    EXPECT_FALSE(CFURLGetFSRef(child, &ref));
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLHFSPathStyle, false), nullptr);

    // The root already ends in a slash, so appending must give "/tmp" and not "//tmp".
    CFURLRef root_url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/"), kCFURLPOSIXPathStyle, true);
    CFURLRef under_root = CFURLCreateCopyAppendingPathComponent(nullptr, root_url, CFSTR("tmp"), true);
    UInt8 buffer[16];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(under_root, true, buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/tmp");
    for (CFTypeRef r : {CFTypeRef(path), CFTypeRef(url), CFTypeRef(back), CFTypeRef(child), CFTypeRef(childPath),
                        CFTypeRef(root_url), CFTypeRef(under_root)})
        CFRelease(r);
}

TEST(CFUUID, RandomVersion4AndStringForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        CFUUIDRef uuid = CFUUIDCreate(nullptr);
        ASSERT_NE(uuid, nullptr);
        const CFUUIDBytes b = CFUUIDGetUUIDBytes(uuid);
        // A random UUID carries version 4 in the high half of byte 6 and the bits 10 at the top of
        // byte 8, hence 4 and 2 after the shifts.
        EXPECT_EQ(b.byte6 >> 4, 4);
        EXPECT_EQ(b.byte8 >> 6, 2);
        CFStringRef s = CFUUIDCreateString(nullptr, uuid);
        std::string text;
        ASSERT_TRUE(CFStringCopyUtf8(s, text));
        seen.insert(text);
        CFRelease(s);
        CFRelease(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(CFUUID, FakeSourceGivesKnownBytesOrFails)
{
    // Byte i becomes 0x10 * i + 0x0A, so the bytes run 0A, 1A, up to FA. Byte 6 is expected as 6A,
    // which shows that the version bits are not stamped over what the source delivers.
    CFUUIDSetTestSource([](UInt8 bytes[16]) {
        for (int i = 0; i < 16; ++i)
            bytes[i] = UInt8(0x10 * i + 0x0A);
        return true;
    });
    CFUUIDRef uuid = CFUUIDCreate(nullptr);
    CFStringRef s = CFUUIDCreateString(nullptr, uuid);
    std::string text;
    ASSERT_TRUE(CFStringCopyUtf8(s, text));
    EXPECT_EQ(text, "0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAFA");
    CFRelease(s);
    CFRelease(uuid);
    // A source that returns false makes the creation fail with null rather than yield a UUID from
    // unfilled bytes.
    CFUUIDSetTestSource([](UInt8*) { return false; });
    EXPECT_EQ(CFUUIDCreate(nullptr), nullptr);
    // Null brings back the normal source; without this, later creations in the process would keep
    // failing.
    CFUUIDSetTestSource(nullptr);
    uuid = CFUUIDCreate(nullptr);
    EXPECT_NE(uuid, nullptr);
    CFRelease(uuid);
}
