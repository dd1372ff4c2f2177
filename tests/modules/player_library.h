// The fixture of the sample player tests: a registry over a throw-away home,
// the "audio_library" path variable, and the warnings the player shows,
// caught.
#pragma once
#include "framework/kyt_path_variables.h"
#include "framework/kyt_registry.h"
#include "modules/analog/player.h"
#include "platform/cf_preferences.h"
#include "platform/standard_alert.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PlayerLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::canonical(home.root).string();
        home.Set("HOME", root);
        home.Set("XDG_DATA_DIRS", root + "/share");
        registry = std::make_unique<KytRegistry>();
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        KytRegisterAudioLibraryPathVariable();
        SetAlertService(&alerts);
        player_reset_warning_times();
    }
    void TearDown() override
    {
        SetAlertService(nullptr);
        registry.reset();
        CFPreferencesDiscardDomains();
    }
    // The messages of the warnings shown so far.
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> out;
        for (const auto& a : alerts.Shown())
            out.push_back(a.message);
        return out;
    }

    TempHome home;
    std::string root;
    std::unique_ptr<KytRegistry> registry;
    ScriptedAlertService alerts;
};
