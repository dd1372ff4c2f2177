// The application's preference keys on the real preferences file: values
// stored raw (as another tool would) read back through the clamps, and what
// the setters stage is what Python's plistlib finds after a flush.
#include "preferences/plx_registry.h"

#include "framework/kyt_registry.h"
#include "platform/cf_preferences.h"
#include "platform/cf_string.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

// The domain is used in three places that must agree: Init registers it, Raw removes keys under
// it, and Stored builds the plist's file name from it.
const char kApp[] = "com.kytmark.corvane4.registry";

class ProductRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

class PlxRegistryTest : public ::testing::Test {
protected:
    // When the body runs, home is already built and registry is still empty. The domains are
    // discarded before the registry is made, so a test does not start from values an earlier one
    // staged in this process.
    PlxRegistryTest()
    {
        CFPreferencesDiscardDomains();
        registry.emplace();
        EXPECT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", kApp, "Corvane 4", ".cxf", "corvane-exchange-file"));
    }
    // The registry is ended by hand because a member would otherwise be destroyed only after this
    // body, behind the discard. home is declared first and so goes last, which keeps the folder in
    // place while the registry closes.
    ~PlxRegistryTest() override
    {
        registry.reset();
        CFPreferencesDiscardDomains();
    }

    // Flushes, then the stored values of the keys as plistlib reads them,
    // one "key=repr" per line (None when absent).
    std::string Stored(const std::string& keys)
    {
        // Setters only stage their values, so without this flush Python would find an older file
        // or none at all.
        EXPECT_TRUE(KytRegistry::Synchronize());
        const std::string file = home.root + "/config/" + kApp + ".plist";
        int status = -1;
        // The script stands in single quotes for the shell, and the file and the key list follow
        // as its two arguments, so neither may contain a single quote. The list is split on
        // blanks, which makes a trailing space harmless. repr keeps types apart: a boolean prints
        // as False, an integer as 0.
        std::string out = TempHome::Run(
            "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
            "[print(k + \"=\" + repr(d.get(k))) for k in sys.argv[2].split()]' '" +
                file + "' '" + keys + "'",
            &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // Stores a value as another tool would (nullopt: removes the key).
    void Raw(const char* key, std::optional<int> value)
    {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFStringRef id = CFStringCreateWithCString(nullptr, kApp, kCFStringEncodingUTF8);
        if (value) {
            // SetInt on the registry bypasses the PlxRegistry setters, so a number such as -700 is
            // stored as it is and the clamp under test is the getter's.
            ASSERT_TRUE(registry->SetInt(false, key, *value));
        } else {
            // CFPreferences takes a null value as the removal of the key.
            CFPreferencesSetAppValue(k, nullptr, id);
        }
        CFRelease(k);
        CFRelease(id);
    }

    // Declared before registry so that it is built first and destroyed last.
    TempHome home;
    // Optional, so the constructor can choose the moment it begins and the destructor the moment
    // it ends.
    std::optional<ProductRegistry> registry;
};

TEST_F(PlxRegistryTest, IntegerKeysClampWhatIsStored)
{
    // The splitter keeps its sign and its magnitude is held to 80..600: -50 reads -80, -700 reads
    // -600, and 0 counts as positive and reads 80. The window keys clamp to the nearer end.
    // Responsiveness differs: a value outside its range, such as 0 or 11, reads as the default 8,
    // not as the nearest end.
    const struct {
        const char* key;
        std::optional<int> stored;  // nullopt: absent
        int read;
    } cases[] = {
        {"VSplitter", 0, 80},
        {"VSplitter", -50, -80},
        {"VSplitter", -700, -600},
        {"VSplitter", 700, 600},
        {"VSplitter", -300, -300},
        {"VSplitter", -1, -80},
        {"VSplitter", 79, 80},
        {"VSplitter", std::nullopt, 240},
        {"WindowX", -20, 0},
        {"WindowX", 900, 600},
        {"WindowX", std::nullopt, 0},
        {"WindowY", 500, 450},
        {"WindowY", std::nullopt, 0},
        {"WindowWidth", std::nullopt, 640},
        {"WindowWidth", 50, 128},
        {"WindowWidth", 2500, 2000},
        {"WindowHeight", std::nullopt, 480},
        {"WindowHeight", 5000, 1500},
        {"WindowHeight", 10, 64},
        {"Responsiveness", 0, 8},
        {"Responsiveness", 11, 8},
        {"Responsiveness", 3, 3},
        {"Responsiveness", std::nullopt, 8},
        {"Default_Instrument", -4, 0},
        {"Default_Instrument", 0, 0},
        {"Default_Instrument", 17, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.stored ? std::to_string(*c.stored) : "absent"));
        // Rows for one key follow each other on the same store, so an absent row only passes if
        // the removal works: VSplitter holds 79 from the row before when it must read 240.
        Raw(c.key, c.stored);
        const std::string key = c.key;
        // No row expects this number, so a getter that returns true without writing its result
        // fails the comparison.
        int read = -9999;
        if (key == "VSplitter") {
            EXPECT_TRUE(PlxRegistry::GetVSplitter(read));
        } else if (key == "Responsiveness") {
            EXPECT_TRUE(PlxRegistry::GetResponsiveness(read));
        } else if (key == "Default_Instrument") {
            EXPECT_TRUE(PlxRegistry::GetDefaultInstrument(read));
        } else if (key == "WindowX" || key == "WindowY") {
            // The getter reads both coordinates, but only the one the row names is compared; the
            // other holds whatever earlier rows left.
            PlxRegistry::Point p;
            EXPECT_TRUE(PlxRegistry::GetWindowPosition(p));
            read = key == "WindowX" ? p.x : p.y;
        } else {
            PlxRegistry::Size s;
            EXPECT_TRUE(PlxRegistry::GetWindowSize(s));
            read = key == "WindowWidth" ? s.width : s.height;
        }
        EXPECT_EQ(read, c.read);
    }
    // Bounds combine the two readings.
    Raw("WindowX", 10);
    Raw("WindowY", 20);
    Raw("WindowWidth", 300);
    Raw("WindowHeight", 200);
    // All four stored values lie inside their ranges, so the clamps leave them alone and the sums
    // show plainly: right is 10 + 300 = 310 and bottom is 20 + 200 = 220.
    PlxRegistry::Bounds b;
    EXPECT_TRUE(PlxRegistry::GetWindowBounds(b));
    EXPECT_EQ(std::vector<int>({b.left, b.top, b.right, b.bottom}), std::vector<int>({10, 20, 310, 220}));
}

TEST_F(PlxRegistryTest, SettersStageClampedValuesThatTheFileHolds)
{
    // Each number passed here lies outside its range, so the file shows the clamping of the
    // setters: 30 becomes 80, the position (-10, 1000) becomes (0, 450), the size (5000, 3)
    // becomes (2000, 64), and -3 becomes 0.
    EXPECT_TRUE(PlxRegistry::SetVSplitter(30));
    EXPECT_TRUE(PlxRegistry::SetWindowPosition({-10, 1000}));
    EXPECT_TRUE(PlxRegistry::SetWindowSize({5000, 3}));
    EXPECT_TRUE(PlxRegistry::SetDefaultInstrument(-3));
    EXPECT_TRUE(PlxRegistry::SetExitDirty(false));
    EXPECT_EQ(Stored("VSplitter WindowX WindowY WindowWidth WindowHeight Default_Instrument Exit_Dirty"),
              "VSplitter=80\nWindowX=0\nWindowY=450\nWindowWidth=2000\nWindowHeight=64\n"
              "Default_Instrument=0\nExit_Dirty=False\n");
    // The stored value of each write, as the registry reads it raw.
    const struct {
        int written;
        int stored;
    } responsiveness[] = {{0, 1}, {-5, 1}, {15, 10}, {7, 7}};
    for (const auto& c : responsiveness) {
        EXPECT_TRUE(PlxRegistry::SetResponsiveness(c.written));
        int stored = -1;
        // Read with GetInt because GetResponsiveness would hide a bad store by answering 8. The
        // setter clamps to 1..10, unlike the getter: 0 and -5 are stored as 1, and 15 as 10.
        EXPECT_TRUE(registry->GetInt(false, "Responsiveness", stored));
        EXPECT_EQ(stored, c.stored) << c.written;
    }
    EXPECT_TRUE(PlxRegistry::SetVSplitter(-900));
    // Responsiveness is 7 from the last row of the table, and -900 keeps its sign and is cut to
    // -600.
    EXPECT_EQ(Stored("VSplitter Responsiveness"), "VSplitter=-600\nResponsiveness=7\n");
}

TEST_F(PlxRegistryTest, AbsentDefaultInstrumentIsStagedNotFlushed)
{
    const std::string file = home.root + "/config/" + kApp + ".plist";
    int id = 0;
    EXPECT_TRUE(PlxRegistry::GetDefaultInstrument(id));
    EXPECT_EQ(id, 1153);
    // Reading the missing key returned 1153 and also staged it, but a getter must not write the
    // file. The Stored call below flushes, and only then does the value appear on disk.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Stored("Default_Instrument"), "Default_Instrument=1153\n");
}

TEST_F(PlxRegistryTest, BooleanKeysDefaultAndRoundTrip)
{
    using Get = bool (*)(bool&);
    using Set = bool (*)(bool);
    const struct {
        const char* key;
        Get get;
        Set set;
        // What the getter answers when the key is missing or unreadable.
        bool absent;
    } keys[] = {
        {"RestoreFactory", PlxRegistry::GetRestoreFactory, PlxRegistry::SetRestoreFactory, false},
        {"WarnWindowTooLarge", PlxRegistry::GetWarnWindowTooLarge, PlxRegistry::SetWarnWindowTooLarge, true},
        {"WarnWindowTooSmall", PlxRegistry::GetWarnWindowTooSmall, PlxRegistry::SetWarnWindowTooSmall, true},
        {"Exit_Dirty", PlxRegistry::GetExitDirty, PlxRegistry::SetExitDirty, true},
        {"Load_Dirty", PlxRegistry::GetLoadDirty, PlxRegistry::SetLoadDirty, true},
        {"Export_Sub_Items", PlxRegistry::GetExportSubItems, PlxRegistry::SetExportSubItems, true},
    };
    std::string names, expected;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        // Starts as the opposite of the expected answer, so a getter that leaves its argument
        // untouched is caught.
        bool value = !k.absent;
        EXPECT_TRUE(k.get(value));
        EXPECT_EQ(value, k.absent);
        // Text that is no boolean counts as absent.
        ASSERT_TRUE(registry->SetString(false, k.key, "maybe"));
        value = !k.absent;
        EXPECT_TRUE(k.get(value));
        EXPECT_EQ(value, k.absent);
        // The opposite of the default is written, so the file's content cannot be mistaken for a
        // default. It also replaces the text "maybe" with a real boolean, which the repr of False
        // or True confirms.
        EXPECT_TRUE(k.set(!k.absent));
        names += std::string(k.key) + " ";
        expected += std::string(k.key) + "=" + (k.absent ? "False" : "True") + "\n";
    }
    // One flush for all keys, so a setter that disturbed another key would show here too.
    EXPECT_EQ(Stored(names), expected);
}

TEST_F(PlxRegistryTest, LibraryAndManualPaths)
{
    const struct {
        const char* dataHome;
        std::string expected;
    } cases[] = {
        {"/data", home.root + "/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"},
        {"/data/", home.root + "/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"},
    };
    for (const auto& c : cases) {
        home.Set("XDG_DATA_HOME", home.root + c.dataHome);
        std::string path;
        EXPECT_TRUE(PlxRegistry::GetLibraryDatabasePath(path));
        EXPECT_EQ(path, c.expected);
        // The folder must exist once the path is returned. The second case, with its trailing
        // slash, finds the folder the first one left and must accept it.
        EXPECT_TRUE(std::filesystem::is_directory(home.root + "/data/Kytmark Systems/Corvane 4"));
    }
    // A support folder whose path is too long for the path buffer.
    std::string longHome = home.root;
    // Adds 26 components of 201 characters with the slash, 5226 in all. Each name alone is short
    // enough for a usual file system, so it is the total length that is refused.
    for (char c = 'a'; c <= 'z'; ++c)
        longHome += "/" + std::string(200, c);
    home.Set("XDG_DATA_HOME", longHome);
    // Preset to show that a failing call empties the result instead of leaving the old text.
    std::string path = "stale";
    EXPECT_FALSE(PlxRegistry::GetLibraryDatabasePath(path));
    EXPECT_EQ(path, "");

    std::string manual;
    // The path is reported only when the document exists, so this fails until the file is written
    // below.
    EXPECT_FALSE(PlxRegistry::GetManualPath(manual));
    TempHome::Write(home.root + "/resources/Corvane Manual.pdf", "%PDF-1.4\n");
    TempHome::Write(home.root + "/resources/Corvane - Quick Reference.pdf", "%PDF-1.4\n");
    EXPECT_TRUE(PlxRegistry::GetManualPath(manual));
    EXPECT_EQ(manual, home.root + "/resources/Corvane Manual.pdf");
    std::string help;
    // The caller passes the name without its extension; the getter adds the folder and ".pdf".
    EXPECT_TRUE(PlxRegistry::GetHelpDocumentPath("Corvane - Quick Reference", help));
    EXPECT_EQ(help, home.root + "/resources/Corvane - Quick Reference.pdf");
    EXPECT_FALSE(PlxRegistry::GetHelpDocumentPath("Corvane - Missing", help));
}

}  // namespace

// Without a registry the getters answer their defaults and the setters store nothing.
TEST(PlxRegistryWithout, AnswersDefaultsAndStoresNothing)
{
    // A precondition: this test has no fixture, and a registry still alive from an earlier test
    // would make the answers below meaningless.
    ASSERT_EQ(KytRegistry::Instance(), nullptr);
    // Each variable starts at something other than its expected default, so each getter has to
    // write its answer.
    int splitter = 0, id = -1, responsiveness = 0;
    bool restore = true, exitDirty = false;
    EXPECT_TRUE(PlxRegistry::GetVSplitter(splitter));
    EXPECT_TRUE(PlxRegistry::GetDefaultInstrument(id));
    EXPECT_TRUE(PlxRegistry::GetResponsiveness(responsiveness));
    EXPECT_TRUE(PlxRegistry::GetRestoreFactory(restore));
    EXPECT_TRUE(PlxRegistry::GetExitDirty(exitDirty));
    EXPECT_EQ(std::vector<int>({splitter, id, responsiveness, restore, exitDirty}),
              std::vector<int>({240, 1153, 8, false, true}));
    // 100 is within the splitter's range, so the refusal comes from the missing registry and not
    // from the value.
    EXPECT_FALSE(PlxRegistry::SetVSplitter(100));
    EXPECT_FALSE(PlxRegistry::SetWindowPosition({1, 2}));
    std::string path;
    EXPECT_FALSE(PlxRegistry::GetLibraryDatabasePath(path));
}
