// The standalone program's registry and main window without a display: the
// product identity the registry gives every preference key, and the place
// and size the window asks for from what is stored (each kept in its range).
#include "standalone/corv_window_standalone.h"
#include "preferences/corvane_registry.h"
#include "standalone/corvane_standalone.h"
#include "platform/cf_bundle.h"
#include "platform/ui/core_graphics.h"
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
    // No display here: a first start keeps the stored size's defaults.
    CGDisplayInjectMainSize(0, 0);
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
        EXPECT_FALSE(window.OpensCentred());
    }
    CGDisplayInjectMainSize(-1, -1);
}

// A first start used to open a 640 by 480 window in the screen's corner,
// whatever the screen: now it takes four fifths of the screen, kept in the
// stored size's ranges, centred; a stored size alone keeps the stored place.
TEST(StandaloneWindowOpen, AFirstStartTakesMostOfTheScreenCentred)
{
    struct Case {
        int screenWidth, screenHeight;
        std::optional<int> width;
        KytSize size;
        bool centred;
    };
    const Case cases[] = {
        {1600, 1000, {}, {1280, 800}, true},
        {3840, 2160, {}, {2000, 1500}, true},  // 3072 by 1728 kept in range
        {120, 60, {}, {128, 64}, true},        // 96 by 48 kept in range
        {1600, 1000, 700, {700, 480}, false},  // a size was stored: not a first start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        TempHome home;
        CorvaneStandaloneRegistry registry;
        if (c.width)
            KytRegistry::Instance()->SetInt(false, "WindowWidth", *c.width);
        CGDisplayInjectMainSize(c.screenWidth, c.screenHeight);
        CorvaneStandalone application;
        RecordingWindow window(&application);
        ASSERT_TRUE(window.Open());
        EXPECT_EQ(window.asked.width, c.size.width);
        EXPECT_EQ(window.asked.height, c.size.height);
        EXPECT_EQ(window.OpensCentred(), c.centred);
    }
    CGDisplayInjectMainSize(-1, -1);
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

// The standalone program's audio path, driven as the output port drives it:
// ten seconds of blocks with notes, program changes and MIDI clock queued
// between them allocate nothing once the first blocks have run.
#include "document/corv_document.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"
#include "tests/support/alloc_guard.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class SilentStandalone : public CorvaneStandalone {
public:
    CPortFactory* CreatePortFactory() override { return new CSilentPortFactory; }
    using PlxStandalone::TakeClockPort;
    // The test renders the blocks itself: the silent port's own render loop
    // would render beside it, into the buffers the bus last took from the test.
    void StopThePortsRenderLoop() { GetAudioPortManager()->ClosePort(); }
};

TEST(StandaloneAudio, TenSecondsOfNotesProgramChangesAndClockAllocateNothingAfterTheWarmUp)
{
    TempHome home;
    home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
    CorvaneStandaloneRegistry registry;
    SilentStandalone application;
    ASSERT_TRUE(application.Plx::Init());
    ASSERT_TRUE(application.OpenStartupDocument(false));
    application.TakeClockPort();
    application.StopThePortsRenderLoop();
    constexpr int kFrames = 256;
    constexpr int kBlocks = 48000 * 10 / kFrames;
    std::vector<float> left(kFrames), right(kFrames);
    float* buffers[2] = {left.data(), right.data()};
    CMidiInputPortManager& midi = *application.GetMidiManager();
    int64_t allocations = -1, frees = -1, cAllocations = -1;
    float peak = 0;  // the blocks are heard, not skipped
    std::thread audio([&] {
        const auto block = [&](int n) {
            if (n % 50 == 0)
                midi.QueueEvent(midi_event_make(0, 0x90, UInt8(60 + n / 50 % 12), 100));
            if (n % 50 == 25)
                midi.QueueEvent(midi_event_make(0, 0x80, UInt8(60 + n / 50 % 12), 0));
            if (n % 400 == 7)
                midi.QueueEvent(midi_event_make(0, 0xC0, UInt8(n / 400 % 8), 0));
            midi.QueueEvent(midi_event_make(0, 0xF8, 0, 0));
            application.Render(0, kFrames, buffers);
            for (int i = 0; i < kFrames; ++i)
                peak = std::max(peak, std::fabs(left[size_t(i)]));
        };
        for (int n = 0; n < 64; ++n)  // the warm-up
            block(n);
        AllocGuard guard;
        for (int n = 64; n < kBlocks; ++n)
            block(n);
        allocations = guard.allocations();
        frees = guard.deallocations();
        cAllocations = guard.c_allocations();
    });
    audio.join();
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(cAllocations, 0);
    application.OnTimer();  // the queued program changes, on this (the UI) thread
    application.Plx::Exit();
}

}  // namespace
