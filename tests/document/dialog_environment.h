// What a test needs to run the shipped NIB dialogs headless: a throw-away
// home whose resources are the build's, a product registry, and the virtual
// clock (a modal loop ends when its input runs out). Start before the
// dialogs run; Stop afterwards, once the test's documents are gone.
#pragma once
#include "framework/kyt_registry.h"
#include "platform/cf_preferences.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class DialogEnvironment {
public:
    void Start()
    {
        home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
        CFPreferencesDiscardDomains();
        registry = std::make_unique<KytRegistry>();
        ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                      "corvane-exchange-file"));
        MainLoopUseVirtualClock(true);
    }
    void Stop()
    {
        HIToolboxReset();
        while (UIQueueCount())
            UIQueuePumpOnce();
        MainLoopUseVirtualClock(false);
        registry.reset();
        CFPreferencesDiscardDomains();
    }

    TempHome home;

private:
    std::unique_ptr<KytRegistry> registry;
};
