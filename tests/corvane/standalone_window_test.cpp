// The standalone program's registry and main window without a display: the
// product identity the registry gives every preference key, and the place
// and size the window asks for from what is stored (each kept in its range).
#include "corvane/corv_window_standalone.h"
#include "corvane/corvane_registry.h"
#include "corvane/corvane_standalone.h"
#include "platform/cf_bundle.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Records where Open asks for the window instead of making it.
class RecordingWindow : public CorvWindowStandalone {
public:
    using CorvWindowStandalone::CorvWindowStandalone;
    bool CreateAt(const KytPoint& origin, const KytSize& size) override
    {
        at = origin;
        asked = size;
        return true;
    }
    KytPoint at{-1, -1};
    KytSize asked{-1, -1};
};

class StandaloneWindow : public testing::Test {
protected:
    TempHome home;
    std::optional<CorvaneStandaloneRegistry> registry{std::in_place};
};

TEST_F(StandaloneWindow, TheRegistryRegistersTheProductAndItsPreferencesDomain)
{
    EXPECT_STREQ(KytRegistry::GetApplicationName(), "Corvane");
    EXPECT_STREQ(KytRegistry::GetExchangeFileExtension(), ".cxf");
    EXPECT_STREQ(KytRegistry::GetExchangeFileType(), "corvane-exchange-file");
    EXPECT_TRUE(KytRegistry::UsesPerformances());
    EXPECT_TRUE(KytRegistry::Instance()->SetInt(false, "WindowX", 12));
    registry.reset();  // writes what is pending
    EXPECT_TRUE(std::filesystem::exists(home.root + "/config/com.kytmark.corvane4.plist"));
}

TEST(StandaloneWindowOpen, AsksForTheStoredPlaceAndSizeKeptInTheirRanges)
{
    struct Case {
        std::optional<int> x, y, width, height;
        KytPoint at;
        KytSize size;
    };
    const Case cases[] = {
        {{}, {}, {}, {}, {0, 0}, {640, 480}},                // nothing stored
        {900, 30, 5000, 700, {600, 30}, {2000, 700}},        // past the ends
        {-5, 451, 100, 20, {0, 450}, {128, 64}},             // below them
        {100, 200, 800, 600, {100, 200}, {800, 600}},
    };
    for (const Case& c : cases) {
        TempHome home;
        CorvaneStandaloneRegistry registry;
        const std::pair<const char*, std::optional<int>> stored[] = {
            {"WindowX", c.x}, {"WindowY", c.y}, {"WindowWidth", c.width}, {"WindowHeight", c.height}};
        for (const auto& [key, value] : stored)
            if (value)
                KytRegistry::Instance()->SetInt(false, key, *value);
        CorvaneStandalone application;
        RecordingWindow window(&application);
        ASSERT_TRUE(window.Open());
        EXPECT_EQ(window.at.x, c.at.x);
        EXPECT_EQ(window.at.y, c.at.y);
        EXPECT_EQ(window.asked.width, c.size.width);
        EXPECT_EQ(window.asked.height, c.size.height);
    }
}

TEST(StandaloneBundle, ThePackageCodesComeFromThePkgInfoResource)
{
    TempHome home;
    UInt32 type = 0, creator = 0;
    CFBundleGetPackageInfo(CFBundleGetMainBundle(), &type, &creator);
    EXPECT_EQ(type, FourCC("????"));
    EXPECT_EQ(creator, FourCC("????"));
    TempHome::Write(home.root + "/resources/PkgInfo", "APPLCvn4");
    CFBundleGetPackageInfo(CFBundleGetMainBundle(), &type, &creator);
    EXPECT_EQ(type, FourCC("APPL"));
    EXPECT_EQ(creator, FourCC("Cvn4"));
}

}  // namespace
