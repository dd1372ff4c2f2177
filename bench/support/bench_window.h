// What the window benchmarks share: the milliseconds since a time point, the
// application object a window asks for its main window, and the registry
// entries the toolkit reads its names from.
#pragma once
#include "framework/kyt_registry.h"
#include "toolkit/kyt_application.h"
#include "toolkit/kyt_window.h"

#include <chrono>

namespace benchwindow {

using Clock = std::chrono::steady_clock;
inline double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

class App : public KytApplication {
public:
    KytWindow* GetMainWindow() override { return window; }
    KytWindow* window = nullptr;
};

// After a KytRegistry is made.
inline void InitRegistry()
{
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.bench", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
}

}  // namespace benchwindow
