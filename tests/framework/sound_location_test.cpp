/*
 * Drives the resolver that turns a location text into a file path, over real files made in a fresh
 * home for each test. On success KytResolveSoundLocation answers true and replaces the text with
 * the path; after a refusal the tests expect the text unchanged. The two decoding steps are also
 * called directly, KytDecodeLocationPieces with encoded paths and KytDecodeAliasData with records
 * packed by hand. SetUp fills in the environment and the registry before a location is resolved.
 */
#include "framework/kyt_sound_location.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_text_utils.h"
#include "platform/cf_preferences.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A registry over a throw-away home: the user's sound folder is its Music
// folder, the installed sounds are in $CORVANE_RESOURCES/Sounds.
class SoundLocation : public testing::Test {
protected:
    void SetUp() override
    {
        // canonical() takes links out of the path, so the names File() returns can be compared as
        // plain text with resolved locations.
        root = fs::canonical(home.root).string();
        home.Set("HOME", root);
        home.Set("CORVANE_RESOURCES", root + "/resources");
        registry = std::make_unique<KytRegistry>();
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        TempHome::Write(root + "/secret.txt", "secret");
    }
    void TearDown() override
    {
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    std::string File(const std::string& relative)
    {
        const std::string path = root + "/" + relative;
        TempHome::Write(path, "RIFF");
        return path;
    }

    // Members are destroyed in reverse order, so home comes first here to restore the environment
    // last.
    TempHome home;
    std::string root;
    std::unique_ptr<KytRegistry> registry;
};

// PackBits with literal runs only (at most 128 bytes each), plus the length word.
std::string AliasText(const std::vector<UInt8>& record)
{
    std::string data;
    const UInt32 n = UInt32(record.size());
    for (int k = 0; k < 4; ++k)
        data += char((n >> (8 * k)) & 0xFF);
    // A record of 300 bytes becomes runs of 128, 128 and 44, with headers 127, 127 and 43; a
    // header is the count less one, and 128 is the largest count a literal header can hold.
    for (size_t i = 0; i < record.size(); i += 128) {
        const size_t run = std::min<size_t>(128, record.size() - i);
        data += char(run - 1);
        data.append(reinterpret_cast<const char*>(record.data() + i), run);
    }
    std::string text;
    KytBase64EncodeString(data, text);
    return text;
}

std::string Base64(const std::string& bytes)
{
    std::string text;
    KytBase64EncodeString(bytes, text);
    return text;
}

}  // namespace

TEST_F(SoundLocation, UserSoundLocationsResolveBelowTheSoundFolder)
{
    const std::string file = File("Music/My Kit/snare 1.wav");
    for (const std::string scheme : {"usersound://", "USERSOUND://", "UserSound://"}) {
        SCOPED_TRACE(scheme);
        std::string location = scheme + "My%20Kit/snare%201.wav";
        ASSERT_TRUE(KytResolveSoundLocation(location));
        EXPECT_EQ(location, file);
    }
    std::string trailing = "usersound://My%20Kit/snare%201.wav/";  // a final '/' adds no piece
    EXPECT_TRUE(KytResolveSoundLocation(trailing));
}

TEST_F(SoundLocation, InstallationSoundLocationsResolveBelowTheInstalledSounds)
{
    const std::string file = File("resources/Sounds/Drums/kick.wav");
    std::string location = "installationsound://Drums/kick.wav";
    ASSERT_TRUE(KytResolveSoundLocation(location));
    EXPECT_EQ(location, file);

    std::string missing = "installationsound://Drums/none.wav";
    EXPECT_FALSE(KytResolveSoundLocation(missing));
    EXPECT_EQ(missing, "installationsound://Drums/none.wav");
}

TEST_F(SoundLocation, OtherSchemesAreNotResolved)
{
    // The file exists, so "usersound:/a.wav" and the bare name fail for their form and not for a
    // missing file.
    File("Music/a.wav");
    for (const std::string text : {"file:///a.wav", "ftp://a.wav", "usersound:/a.wav", "a.wav", ""}) {
        std::string location = text;
        EXPECT_FALSE(KytResolveSoundLocation(location)) << text;
        EXPECT_EQ(location, text);
    }
}

TEST_F(SoundLocation, TraversalIsRefused)
{
    File("Music/Kit/a.wav");
    // With this link out/secret.txt names a file that exists, so a mere existence test would
    // accept it.
    fs::create_directory_symlink(root, root + "/Music/out");
    // Encoded slashes count as well: "..%2Fsecret.txt" is one piece until it is decoded, and then
    // holds "../secret.txt", so the check has to look at decoded text.
    for (const std::string text : {
             "usersound://../secret.txt",
             "usersound://%2E%2E/secret.txt",
             "usersound://..%2Fsecret.txt",
             "usersound://Kit/..%2F..%2Fsecret.txt",
             "usersound://Kit%2F..%2F..%2Fsecret.txt",
             "usersound://./Kit/a.wav",
             "usersound://Kit/%2E/a.wav",
             "usersound://Kit//a.wav",
             "usersound:///Kit/a.wav",
             "usersound://Kit/a.wav%00.txt",
             "usersound://",
             "usersound://out/secret.txt",  // a link inside the folder that leads out of it
         }) {
        std::string location = text;
        EXPECT_FALSE(KytResolveSoundLocation(location)) << text;
        EXPECT_EQ(location, text);
    }
    std::string fine = "usersound://Kit/a.wav";
    EXPECT_TRUE(KytResolveSoundLocation(fine));
}

TEST_F(SoundLocation, DecodedPiecesAreSingleNames)
{
    std::vector<std::string> pieces;
    ASSERT_TRUE(KytDecodeLocationPieces("My%20Kit/snare%25.wav/", pieces));
    EXPECT_EQ(pieces, (std::vector<std::string>{"My Kit", "snare%.wav"}));
    // "a%2fb" is refused because the decoded piece would be "a/b", two names in one.
    for (const std::string rest : {"", "/a", "a//b", "a/%2e%2e", "a%2fb", "%00", ".", "a/./b"})
        EXPECT_FALSE(KytDecodeLocationPieces(rest, pieces)) << rest;
}

TEST_F(SoundLocation, AliasLocationsResolveOurAliasRecords)
{
    // Samples lies outside both sound folders, so this also shows that an alias location is not
    // confined to them.
    const std::string file = File("Samples/pad #1.wav");
    FSRef target;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &target, nullptr), noErr);
    AliasHandle alias = nullptr;
    ASSERT_EQ(FSNewAlias(nullptr, &target, &alias), noErr);
    const std::string text = AliasText(*alias);
    DisposeAlias(alias);

    std::string encoded;
    KytPercentEncode(text, true, encoded);  // '+', '/' and '=' stay; nothing else needs it here
    std::string location = "alias://" + encoded;
    ASSERT_TRUE(KytResolveSoundLocation(location));
    EXPECT_EQ(location, file);
}

TEST_F(SoundLocation, AliasDataIsDecodedWithinBounds)
{
    // The length argument keeps the zero bytes, which would otherwise end the string after its
    // first byte.
    const std::string header5 = std::string("\x05\x00\x00\x00", 4);
    // Literals such as "\x04" "abc" are split because a hex escape would swallow the letters after
    // it. A header of 4 asks for 5 literal bytes where 3 follow; FB is -5 and so asks for 6
    // copies.
    const struct {
        std::string text;
        OSStatus status;
    } cases[] = {
        {"", paramErr},
        {"not base64!", paramErr},
        {Base64(std::string("\x01\x00\x00\x00", 4)), paramErr},            // 4 bytes: no data
        {Base64(std::string("\x70\x11\x01\x00\x00", 5)), kAliasTooLongErr},  // 70000 > 65535
        {Base64(header5 + "\x04" "abc"), paramErr},                         // literal run cut short
        {Base64(header5 + "\x02" "abc"), paramErr},                         // input ends before 5 bytes
        {Base64(header5 + "\x05" "abcdef"), paramErr},                      // run passes the end
        {Base64(header5 + "\xFB" "z"), paramErr},                           // a repeat of 6 passes the end
        {Base64(header5 + "\xFD"), paramErr},                               // repeat without its byte
        {std::string(kAliasTextMax + 4, 'A'), paramErr},                    // longer than any alias
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // A non-null start value gives the null check below its meaning: the call itself must have
        // cleared the handle.
        AliasHandle alias = reinterpret_cast<AliasHandle>(1);
        const OSStatus status = KytDecodeAliasData(c.text, &alias);
        EXPECT_EQ(status, c.status);
        if (status != noErr) {
            EXPECT_EQ(alias, nullptr);
        }
    }
}

TEST_F(SoundLocation, PackBitsRunsExpand)
{
    // 2 literal bytes, a run of 3 'z' (header -2), a no-op header, 1 literal: "abzzzq".
    using namespace std::string_literals;
    // The counts are 2 from header 1, 3 from FE (1 + 2), none from 80 and 1 from header 0, which
    // makes the 6 of the length word; decoding stops there, so "trailing" is ignored.
    const std::string packed = "\x06\x00\x00\x00"s + "\x01" "ab" "\xFE" "z" "\x80"s + "\x00" "q" "trailing"s;
    AliasHandle alias = nullptr;
    ASSERT_EQ(KytDecodeAliasData(Base64(packed), &alias), noErr);
    EXPECT_EQ(std::string(alias->begin(), alias->end()), "abzzzq");
    DisposeAlias(alias);
}
