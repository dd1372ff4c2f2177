/*
 * Checks the registry by what reaches the disk: each test works in a throw-away home, sets or
 * plants values, and compares what the getters answer and what the files hold. The fixture makes
 * an instance and then calls the static Init, and most of the getters and setters tested here are
 * static calls that work through that instance. Preference values are also held in memory by the
 * CFPreferences layer, shared by the whole process, so a test that changes the file behind the
 * registry drops the instance, writes, and calls Start to have it read again. Values checked after
 * Start have therefore come from the file and not from memory.
 */
#include "framework/kyt_registry.h"

#include "platform/cf_data.h"
#include "platform/cf_number.h"
#include "platform/cf_preferences.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

// Names both the preferences domain and the files behind it: config/<id>.plist for the user and
// etc-xdg/<id>.plist for the system defaults.
constexpr const char* kAppId = "com.kytmark.corvane4.test";

// A string the test owns (constant strings live until exit, which the leak checker counts).
struct Text {
    // The Create call hands over one reference, which the destructor gives back. Used as a
    // temporary argument, a Text lives until the end of the full expression, so the string is
    // valid throughout the call it is passed to.
    explicit Text(const char* s) : ref(CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8)) {}
    ~Text() { CFRelease(ref); }
    operator CFStringRef() const { return ref; }
    CFStringRef ref;
};

// Overrides the product hook so that UsesPerformances can be seen to answer through the instance;
// ProductFoldersFollowTheFolderTable expects true from it.
class ProductRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

// A registry as the program's start-up makes it, over a throw-away home.
class Registry : public testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override
    {
        // The instance goes first and the cached domains after it, so the next test in this
        // process starts without this home's values.
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    // Creates the registry anew, as a new run of the program would.
    void Start()
    {
        // Without this reset the assignment below would build the new registry while the old one
        // still exists, since make_unique runs before the old pointer is released.
        registry.reset();
        CFPreferencesDiscardDomains();
        registry = std::make_unique<ProductRegistry>();
        // Init is static and answers false when there is no instance, so it has to follow
        // make_unique. A failed ASSERT leaves just Start: after SetUp the test body is skipped,
        // but a test that calls Start itself goes on.
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", kAppId, "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
    }
    std::string PrefsFile() const { return home.root + "/config/" + kAppId + ".plist"; }
    // Replaces the preferences file with a hand-written dictionary body.
    void HandEdit(const std::string& entries)
    {
        // The old instance is gone before the file changes, and Start discards the cached domains,
        // so the new contents are what the next getter sees.
        registry.reset();
        // The entries go in unescaped, so the caller passes finished XML, a key element followed
        // by its value element.
        TempHome::Write(PrefsFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                                         entries + "</dict>\n</plist>\n");
        Start();
    }

    // Declared before the registry and so destroyed after it: the folder outlives the object that
    // works in it.
    TempHome home;
    std::unique_ptr<KytRegistry> registry;
};

}  // namespace

TEST_F(Registry, TypedValuesPersistAcrossARestart)
{
    // Holds what a plist writer can get wrong: two-byte UTF-8 letters, the characters XML
    // reserves, and a carriage return, which a conforming XML reader turns into a line feed unless
    // it was written as a character reference.
    const std::string text = "Grüße & <xml> \"q\" 'a'\ttab\nline\rcr";
    const std::string folder = home.root + "/Samples";
    std::filesystem::create_directories(folder);
    // The false here picks the user's own values; true picks the any-user ones, see
    // AnyUserValuesAreReadAndNeverWritten.
    ASSERT_TRUE(registry->SetString(false, "Text", text));
    ASSERT_TRUE(registry->SetInt(false, "Count", -7));
    ASSERT_TRUE(registry->SetBool(false, "Flag", false));
    ASSERT_TRUE(KytRegistry::SetSoundFolder(folder));
    ASSERT_TRUE(KytRegistry::SetMidiChannel(12));
    // A quarter is a power of two, so it is exact as a double and in short decimal text, and the
    // plain equality after the restart is fair.
    const double quarter = 0.25;
    CFNumberRef real = CFNumberCreate(nullptr, kCFNumberDoubleType, &quarter);
    CFPreferencesSetAppValue(Text("Ratio"), real, Text(kAppId));
    CFRelease(real);
    ASSERT_TRUE(KytRegistry::Synchronize());

    Start();
    std::string s, path;
    int i = 0;
    // Starts as the opposite of the stored false, so a getter that answers true without writing
    // the value would be caught.
    bool b = true;
    EXPECT_TRUE(registry->GetString(false, "Text", s));
    EXPECT_EQ(s, text);
    EXPECT_TRUE(registry->GetInt(false, "Count", i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(registry->GetBool(false, "Flag", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(KytRegistry::GetSoundFolderPath(path));
    // The folder was set without a slash at its end and comes back with one, so callers can append
    // a file name directly.
    EXPECT_EQ(path, folder + "/");
    EXPECT_TRUE(KytRegistry::GetMidiChannel(i));
    EXPECT_EQ(i, 12);
    // A Copy call gives the caller a reference of its own, hence the release after the comparison.
    CFNumberRef back = static_cast<CFNumberRef>(CFPreferencesCopyAppValue(Text("Ratio"), Text(kAppId)));
    double d = 0;
    EXPECT_TRUE(CFNumberGetValue(back, kCFNumberDoubleType, &d));
    EXPECT_EQ(d, 0.25);
    CFRelease(back);

    struct stat st;
    ASSERT_EQ(stat(PrefsFile().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Written through a temporary file and a rename: nothing else is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.root + "/config"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Registry, HandEditedValuesGiveTheFallbacks)
{
    // The fallback is true, as the rows with "maybe" and the integer show, so the rows that expect
    // false are the ones that prove the text was read. "0ff" with a zero counts as false.
    const struct {
        const char* xml;
        bool omni;
    } omni[] = {
        {"<string>YES</string>", true},   {"<string>Yes please</string>", true}, {"<string>0ff</string>", false},
        {"<string>maybe</string>", true}, {"<string>No</string>", false},        {"<false/>", false},
        {"<integer>0</integer>", true},  // a number is not a boolean: the fallback
    };
    for (const auto& c : omni) {
        SCOPED_TRACE(c.xml);
        HandEdit(std::string("<key>Omni_Mode</key>") + c.xml + "\n");
        // Preset to the wrong answer, so an output left untouched fails the row.
        bool out = !c.omni;
        EXPECT_TRUE(KytRegistry::GetOmniMode(out));
        EXPECT_EQ(out, c.omni);
    }
    // The fallback is channel 1 and the range is 1 to 16. " +7xyz" gives 7: the blank and the sign
    // are accepted and reading stops at the first letter. A real counts when it is whole, so 3.0
    // is 3 but 3.5 falls back, and 99999999999 does not fit a 32-bit int.
    const struct {
        const char* xml;
        int channel;
    } channels[] = {
        {"<string>12</string>", 12}, {"<string> +7xyz</string>", 7}, {"<string>17</string>", 1},
        {"<string>0</string>", 1},   {"<string>abc</string>", 1},    {"<integer>16</integer>", 16},
        {"<real>3.0</real>", 3},     {"<real>3.5</real>", 1},        {"<true/>", 1},
        {"<integer>99999999999</integer>", 1},
    };
    for (const auto& c : channels) {
        SCOPED_TRACE(c.xml);
        HandEdit(std::string("<key>Midi_Channel</key>") + c.xml + "\n");
        int out = -1;
        EXPECT_TRUE(KytRegistry::GetMidiChannel(out));
        EXPECT_EQ(out, c.channel);
    }
    // The integer getter itself reads "abc" as 0 and answers true.
    HandEdit("<key>Midi_Channel</key><string>abc</string>\n<key>Tooltip_Enable</key><string>false</string>\n");
    // The range check belongs to GetMidiChannel: the same "abc" that gives 0 here gave channel 1
    // in the table above.
    int n = -1;
    EXPECT_TRUE(registry->GetInt(false, "Midi_Channel", n));
    EXPECT_EQ(n, 0);
    bool tips = true;
    EXPECT_TRUE(KytRegistry::GetTooltipEnable(tips));
    EXPECT_FALSE(tips);
}

TEST_F(Registry, MidiChannelOutOfRangeIsStoredAsOne)
{
    // The stored value is read with the plain GetInt, because GetMidiChannel would turn a stored
    // 17 into 1 by itself and hide what was written. The setter corrects the value and still
    // answers true.
    for (int n : {0, 17, -3}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(KytRegistry::SetMidiChannel(n));
        int stored = -1;
        EXPECT_TRUE(registry->GetInt(false, "Midi_Channel", stored));
        EXPECT_EQ(stored, 1);
    }
}

TEST_F(Registry, DeletedSoundFolderFallsBackToMusic)
{
    const std::string folder = home.root + "/Gone";
    // The folder has to exist at this point, since SetSoundFolder refuses one that does not, as
    // the last line of this test shows. Removing it afterwards leaves a stored folder that leads
    // nowhere.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(KytRegistry::SetSoundFolder(folder));
    std::filesystem::remove(folder);
    std::string path;
    ASSERT_TRUE(KytRegistry::GetSoundFolderPath(path));
    EXPECT_EQ(path, home.root + "/Music/");
    EXPECT_TRUE(std::filesystem::is_directory(home.root + "/Music"));

    // The user's own Music folder, as xdg-user-dir names it.
    TempHome::Write(home.root + "/config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    // No restart comes between the two calls, so the fallback has to be looked up anew each time;
    // $HOME in the file stands for the test's home.
    ASSERT_TRUE(KytRegistry::GetSoundFolderPath(path));
    EXPECT_EQ(path, home.root + "/Tunes/");
    EXPECT_FALSE(KytRegistry::SetSoundFolder(home.root + "/nowhere"));
}

TEST_F(Registry, AnyUserValuesAreReadAndNeverWritten)
{
    const std::string system = home.root + "/etc-xdg/" + kAppId + ".plist";
    const std::string text = "<plist version=\"1.0\"><dict><key>Midi_Channel</key><integer>9</integer>"
                             "<key>Site</key><string>lab</string></dict></plist>";
    // Written after SetUp has started the registry; the getters below must find it without another
    // Start.
    TempHome::Write(system, text);
    int n = 0;
    EXPECT_TRUE(registry->GetInt(true, "Midi_Channel", n));
    EXPECT_EQ(n, 9);
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));  // the user has none: the system default shows
    EXPECT_EQ(n, 9);
    // Setters for any-user values answer true although nothing is stored. The unchanged file and
    // the "lab" read at the end, not "home", show that the values were dropped on disk and in
    // memory alike.
    EXPECT_TRUE(registry->SetInt(true, "Midi_Channel", 3));
    EXPECT_TRUE(registry->SetString(true, "Site", "home"));
    EXPECT_TRUE(registry->SetAlias(true, "Folder", home.root));
    ASSERT_TRUE(KytRegistry::SetMidiChannel(4));  // the user's own value wins from now on
    ASSERT_TRUE(KytRegistry::Synchronize());
    EXPECT_EQ(TempHome::Read(system), text);
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));
    EXPECT_EQ(n, 4);
    std::string site;
    EXPECT_TRUE(registry->GetString(true, "Site", site));
    EXPECT_EQ(site, "lab");
}

TEST_F(Registry, UnreadableFileIsKeptAsideNotOverwritten)
{
    // Cut off after a key, so the document never closes and cannot be parsed.
    const std::string broken = "<plist><dict><key>Midi_Channel</key>";
    registry.reset();
    TempHome::Write(PrefsFile(), broken);
    Start();
    int n = 0;
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));
    EXPECT_EQ(n, 1);
    // Setting a value gives Synchronize something to save, and that save is what would otherwise
    // replace the broken file.
    ASSERT_TRUE(KytRegistry::SetMidiChannel(5));
    ASSERT_TRUE(KytRegistry::Synchronize());
    EXPECT_EQ(TempHome::Read(PrefsFile() + ".unreadable"), broken);
    // Reading anew proves that the 5 reached a readable file in the old place.
    Start();
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));
    EXPECT_EQ(n, 5);

    // A second unreadable file gets a name of its own: the first copy stays.
    const std::string edited = "<plist><dict><key>Omni_Mode</key><tru";
    registry.reset();
    TempHome::Write(PrefsFile(), edited);
    Start();
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));
    // Back to the fallback and not 5, because the broken text has replaced the whole file saved
    // before.
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(KytRegistry::SetMidiChannel(6));
    ASSERT_TRUE(KytRegistry::Synchronize());
    EXPECT_EQ(TempHome::Read(PrefsFile() + ".unreadable"), broken);
    // The first copy has the plain ".unreadable" name and the next one gets ".1" after it, so
    // neither content is lost.
    EXPECT_EQ(TempHome::Read(PrefsFile() + ".unreadable.1"), edited);
}

// A FIFO in the preferences file's place blocked the start for ever in
// open(): it is refused unopened, the defaults answer, and a save keeps it
// aside as it keeps any unreadable file.
TEST_F(Registry, AFifoInThePreferencesPlaceIsRefusedUnopened)
{
    registry.reset();
    // Nothing has been saved yet, so the folder may be missing. The remove below accepts a missing
    // file, whereas mkfifo fails when the name is taken.
    std::filesystem::create_directories(home.root + "/config");
    std::filesystem::remove(PrefsFile());
    ASSERT_EQ(mkfifo(PrefsFile().c_str(), 0600), 0);
    Start();  // would block here
    int n = 0;
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(KytRegistry::SetMidiChannel(7));
    ASSERT_TRUE(KytRegistry::Synchronize());
    // Still a FIFO under its new name, so it was moved and not read and copied.
    EXPECT_TRUE(std::filesystem::is_fifo(PrefsFile() + ".unreadable"));
    EXPECT_TRUE(std::filesystem::is_regular_file(PrefsFile()));
    Start();
    EXPECT_TRUE(KytRegistry::GetMidiChannel(n));
    EXPECT_EQ(n, 7);
}

TEST_F(Registry, FailedWriteLeavesTheOldFileWhole)
{
    ASSERT_TRUE(KytRegistry::SetMidiChannel(6));
    ASSERT_TRUE(KytRegistry::Synchronize());
    // The good contents, byte for byte, that the failed save below must leave in place.
    const std::string before = TempHome::Read(PrefsFile());
    // A control character cannot be carried by XML: the registry refuses it...
    EXPECT_FALSE(registry->SetString(false, "Bad", std::string("a\x01" "b")));
    // ...and a value set around it makes the whole write fail, not half of it.
    CFStringRef bad = CFStringCreateWithCString(nullptr, "a\x01" "b", kCFStringEncodingUTF8);
    // Goes past the registry's own check, so the writer has to notice the character. The literals
    // above are split because the hex escape would take the b as another digit and give the one
    // character 0x1b.
    CFPreferencesSetAppValue(Text("Bad"), bad, Text(kAppId));
    CFRelease(bad);
    EXPECT_FALSE(KytRegistry::Synchronize());
    EXPECT_EQ(TempHome::Read(PrefsFile()), before);
    EXPECT_FALSE(registry->SetInt(false, "Ünicode", 1));  // keys are ASCII
}

TEST_F(Registry, ProductFoldersFollowTheFolderTable)
{
    FSRef support;
    ASSERT_EQ(KytRegistry::GetSupportFolder(&support), noErr);
    EXPECT_EQ(support.path, home.root + "/data/Kytmark Systems/Corvane 4");
    std::string log;
    ASSERT_TRUE(KytRegistry::GetLogFilePath(log));
    EXPECT_EQ(log, home.root + "/state/Kytmark Systems/Logs/Corvane.txt");

    const std::string res = home.root + "/resources";
    // "knob" exists in four forms, so each lookup has to choose by folder and extension, and a
    // wrong choice still finds a file but fails the path comparison.
    TempHome::Write(res + "/Bitmaps/knob.png", "png");
    TempHome::Write(res + "/Bitmaps/knob.spritedef", "def");
    TempHome::Write(res + "/knob.xml", "xml");
    TempHome::Write(res + "/knob", "plain");
    TempHome::Write(res + "/Sounds/piano.wav", "wav");
    std::string path;
    EXPECT_TRUE(KytRegistry::GetBitmapPath("knob", path));
    EXPECT_EQ(path, res + "/Bitmaps/knob.png");
    EXPECT_TRUE(KytRegistry::GetSpriteDefPath("knob", path));
    EXPECT_EQ(path, res + "/Bitmaps/knob.spritedef");
    EXPECT_TRUE(KytRegistry::GetResourceFilePath("knob", "xml", path));
    EXPECT_EQ(path, res + "/knob.xml");
    FSRef ref;
    // A null extension means the bare name: the file "knob" is found, not knob.xml beside it.
    EXPECT_TRUE(KytRegistry::FindResourceFile("knob", nullptr, &ref));
    EXPECT_EQ(ref.path, res + "/knob");
    EXPECT_FALSE(KytRegistry::FindResourceFile("missing", "png", &ref));
    // The path would lead to the existing knob.xml, so the refusal is due to the name and not to a
    // missing file.
    EXPECT_FALSE(KytRegistry::FindResourceFile("../resources/knob", "xml", &ref));  // one name, never a path
    EXPECT_TRUE(KytRegistry::GetInstalledSoundsPath(path));
    EXPECT_EQ(path, res + "/Sounds/");
    EXPECT_FALSE(std::filesystem::exists(res + "/Kytmark Systems"));  // resources are never made

    EXPECT_STREQ(KytRegistry::GetApplicationName(), "Corvane");
    EXPECT_STREQ(KytRegistry::GetExchangeFileExtension(), ".cxf");
    EXPECT_STREQ(KytRegistry::GetExchangeFileType(), "corvane-exchange-file");
    EXPECT_TRUE(KytRegistry::UsesPerformances());
}

TEST_F(Registry, WithoutAnInstanceOnlyTheBooleanFallbacksAnswer)
{
    // From here the static calls have no instance to work through.
    registry.reset();
    bool b = false;
    int n = -1;
    std::string s;
    FSRef ref;
    EXPECT_TRUE(KytRegistry::GetOmniMode(b));
    EXPECT_TRUE(b);
    // Set back to false, since the call before left true, which is also the answer expected next.
    b = false;
    EXPECT_TRUE(KytRegistry::GetTooltipEnable(b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(KytRegistry::GetMidiChannel(n));
    // A failed getter leaves the caller's variable as it was.
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(KytRegistry::SetMidiChannel(3));
    EXPECT_FALSE(KytRegistry::GetSoundFolderPath(s));
    EXPECT_FALSE(KytRegistry::GetLogFilePath(s));
    EXPECT_FALSE(KytRegistry::GetBitmapPath("knob", s));
    EXPECT_FALSE(KytRegistry::FindResourceFile("knob", "png", &ref));
    EXPECT_FALSE(KytRegistry::Synchronize());
    EXPECT_FALSE(KytRegistry::Init("a", "b", "c", kAppId, "d", "e", "f"));
    // An empty string and not a null pointer, so callers may print it unchecked.
    EXPECT_STREQ(KytRegistry::GetApplicationName(), "");
}

TEST_F(Registry, StringDataProxyReadsThroughItsFunction)
{
    const std::string folder = home.root + "/Audio";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(KytRegistry::SetSoundFolder(folder));
    // The proxy holds the getter and calls it for GetValue. With nullptr as the second argument
    // SetString is refused.
    KytStringDataProxyRef proxy(new KytRegistry::StringDataProxy(&KytRegistry::GetSoundFolderPath, nullptr));
    EXPECT_EQ(proxy->GetValue(), folder + "/");
    EXPECT_FALSE(proxy->SetString("/elsewhere"));
    KytStringDataProxyRef copy(static_cast<KytRegistry::StringDataProxy*>(proxy.Get())->Clone());
    // The handle accounts for the only count on the clone; a higher one would keep the object
    // alive after its last handle is gone.
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetValue(), folder + "/");
}
