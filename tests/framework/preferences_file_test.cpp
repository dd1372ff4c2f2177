// The preferences file as other tools see it: Python's plistlib and xmllint.
#include "framework/kyt_registry.h"

#include "platform/cf_number.h"
#include "platform/cf_preferences.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>

// Writes one value of each kind, saves, and then lets two independent programs read the file. This
// catches a file that only the program's own reader would accept.
TEST(PreferencesFile, PlistlibAndXmllintReadWhatTheRegistryWrites)
{
    TempHome home;
    const std::string app = "com.kytmark.corvane4.test";
    const std::string file = home.root + "/config/" + app + ".plist";
    const std::string folder = home.root + "/Samples";
    std::filesystem::create_directories(folder);
    {
        KytRegistry registry;
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", app.c_str(), "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        // Mixes non-ASCII letters, markup characters, both kinds of quotes and a carriage return,
        // each of which must come through unchanged.
        ASSERT_TRUE(registry.SetString(false, "Text", "Grüße & <xml> \"q\" 'a'\ttab\nline\rcr"));
        ASSERT_TRUE(registry.SetInt(false, "Count", -7));
        ASSERT_TRUE(registry.SetBool(false, "Flag", false));
        ASSERT_TRUE(KytRegistry::SetSoundFolder(folder));
        ASSERT_TRUE(KytRegistry::SetMidiChannel(12));
        const double quarter = 0.25;
        CFNumberRef real = CFNumberCreate(nullptr, kCFNumberDoubleType, &quarter);
        CFStringRef key = CFStringCreateWithCString(nullptr, "Ratio", kCFStringEncodingUTF8);
        CFStringRef id = CFStringCreateWithCString(nullptr, app.c_str(), kCFStringEncodingUTF8);
        // Stored directly under the same application identifier, so it has to end up in the same
        // file as the values set through the registry.
        CFPreferencesSetAppValue(key, real, id);
        CFRelease(real);
        CFRelease(key);
        CFRelease(id);
        ASSERT_TRUE(KytRegistry::Synchronize());
    }
    CFPreferencesDiscardDomains();

    int status = -1;
    // Prints one line per key in sorted order with the Python type, so an integer saved as text
    // would show up.
    const std::string dump = TempHome::Run(
        "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
        "[print(k, type(v).__name__, v.hex() if isinstance(v, bytes) else repr(v)) for k, v in sorted(d.items())]' '" +
            file + "'",
        &status);
    EXPECT_EQ(status, 0);
    // The alias is 'alis' (616c6973) followed by the folder's path.
    std::string aliasHex = "616c6973";
    // The unsigned type keeps the shift from yielding a negative index for bytes above 7F; "/" is
    // 2F and adds "2f".
    for (unsigned char c : folder) {
        static const char* hex = "0123456789abcdef";
        aliasHex += hex[c >> 4];
        aliasHex += hex[c & 15];
    }
    // Python's repr escapes the single quotes because the text contains both kinds.
    EXPECT_EQ(dump, "Count int -7\n"
                    "Flag bool False\n"
                    "Midi_Channel int 12\n"
                    "Ratio float 0.25\n"
                    "Sound_Folder bytes " + aliasHex + "\n"
                    "Text str 'Grüße & <xml> \"q\" \\'a\\'\\ttab\\nline\\rcr'\n");
    TempHome::Run("xmllint --noout '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
}
