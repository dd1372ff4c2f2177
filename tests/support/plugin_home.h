// Homes for the tests that open a plug-in build: PluginHome is a throw-away
// home with the built factory library among its resources; PluginCoreHome
// adds the product's registry, as the plug-ins register it, and runs the
// main loop on its virtual clock.
#pragma once
#include "framework/kyt_registry.h"
#include "platform/event_loop.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class PluginHome : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home.root + "/resources");
        std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/OriginalDatabase.cvl",
                                   home.root + "/resources/OriginalDatabase.cvl");
    }
    TempHome home;
};

class PluginCoreHome : public PluginHome {
protected:
    void SetUp() override
    {
        PluginHome::SetUp();
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        MainLoopUseVirtualClock(true);
    }
    void TearDown() override { MainLoopUseVirtualClock(false); }

    struct Registry : KytRegistry {
        bool DoesUsePerformances() const override { return true; }
    };
    Registry registry;
};
