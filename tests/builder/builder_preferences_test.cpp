// The bitmap cache and the builder's preference key, over a throw-away home.
#include "builder/section_reader.h"
#include "tests/support/run_command.h"

#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"
#include "platform/cf_preferences.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Checks that a window's bitmap cache loads a file once and looks again after a miss, and that the
// splitter position reaches the preferences file only through a builder registry. Both parts
// depend on which registry object is alive, since resources and preferences are found through the
// process's current one. Each test therefore makes its temporary home first and its registry after
// it, and drops the held preference domains when it is done with them.
constexpr const char* kAppId = "com.kytmark.corvane4.buildertest";

// Adds nothing to its base; making one gives the process a registry of the builder's kind.
class ProductRegistry : public BuilderRegistry {};
// Derives from the general registry, so the splitter calls find a registry that is not the
// builder's and refuse.
class OtherRegistry : public KytRegistry {};

// Runs a command and answers its standard output.
std::string Output(const std::string& command) { return testsupport::RunCommand(command); }

}  // namespace

TEST(BitmapCache, LoadsOnceSharesAndRetriesAMissingFile)
{
    TempHome home;
    const std::string bitmaps = home.root + "/resources/Bitmaps";
    std::filesystem::create_directories(bitmaps);
    const std::string built = std::string(CORVANE_BIN_DIR) + "/resources/Bitmaps/vco.png";
    ASSERT_TRUE(std::filesystem::exists(built)) << "build corv_module_bitmaps first";
    std::filesystem::copy_file(built, bitmaps + "/vco.png");

    ProductRegistry registry;  // resources are found through the process registry
    KytWindow window(nullptr);
    // The name has neither folder nor extension: "vco" stands for vco.png in the Bitmaps folder.
    KytSurface* vco = GetCachedSurface(&window, "vco");
    ASSERT_NE(vco, nullptr);
    EXPECT_EQ(vco->GetImageSize().width, 48);
    // The same pointer, not an equal image: the surface is shared.
    EXPECT_EQ(GetCachedSurface(&window, "vco"), vco);
    EXPECT_EQ(GetCachedSurface(nullptr, "vco"), nullptr);

    EXPECT_EQ(GetCachedSurface(&window, "later"), nullptr);
    // A miss leaves no entry behind; a stored null would hide the file that is copied in next.
    EXPECT_EQ(window.GetSurfaceCache().count("later"), 0u);
    std::filesystem::copy_file(built, bitmaps + "/later.png");
    KytSurface* later = GetCachedSurface(&window, "later");
    ASSERT_NE(later, nullptr);
    // The two files have the same content, but the cache goes by name.
    EXPECT_NE(later, vco);
    EXPECT_EQ(window.GetSurfaceCache().size(), 2u);
    CFPreferencesDiscardDomains();
}

TEST(BuilderRegistry, HSplitterIsStoredInThePreferencesFile)
{
    TempHome home;
    {
        ProductRegistry registry;
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", kAppId, "Corvane 4", ".cxf", "x"));
        int position = -1;
        // Nothing is stored yet, so the call fails and leaves the caller's -1 as it was.
        EXPECT_FALSE(BuilderRegistry::GetHSplitter(position));
        EXPECT_EQ(position, -1);
        EXPECT_TRUE(BuilderRegistry::SetHSplitter(150));
        // Writes the value out; the file is read by another program below.
        EXPECT_TRUE(KytRegistry::Synchronize());
        EXPECT_TRUE(BuilderRegistry::GetHSplitter(position));
        EXPECT_EQ(position, 150);
    }
    CFPreferencesDiscardDomains();
    const std::string file = home.root + "/config/" + kAppId + ".plist";
    // In a property list a value follows its key as the next sibling element. The expected text
    // also fixes the type, an integer and not a string.
    EXPECT_EQ(Output("xmllint --xpath '//key[.=\"HSplitter\"]/following-sibling::*[1]' '" + file + "'"),
              "<integer>150</integer>\n");

    // A registry that is not the builder's stores nothing under the key.
    {
        // The home and the application id are unchanged, so 150 is still in the file. The read
        // below fails because of the registry's kind, not for want of a value.
        OtherRegistry other;
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", kAppId, "Corvane 4", ".cxf", "x"));
        int position = -1;
        EXPECT_FALSE(BuilderRegistry::SetHSplitter(7));
        EXPECT_FALSE(BuilderRegistry::GetHSplitter(position));
        EXPECT_EQ(position, -1);
    }
    // The registries above ended with their blocks, so none is alive from here on.
    CFPreferencesDiscardDomains();
    // And none at all.
    EXPECT_FALSE(BuilderRegistry::SetHSplitter(7));
}
