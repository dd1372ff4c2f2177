// The product's registry: program changes name performances, and the plug-in
// window's size in percent of its natural size. The areas' preference keys
// are static accessors over the one process-wide KytRegistry, so the
// standalone program's registry is a single object of this family. UI thread.
#pragma once
#include "framework/kyt_registry.h"
#include "toolkit/kyt_rectangle.h"

class CorvaneRegistry : public KytRegistry {
public:
    // "PluginWindowWidth" and "PluginWindowHeight": 75 each when missing,
    // stored values clamped to 10..90. Always true.
    static bool GetPluginWindowSize(KytSize& out);
    // Stores the width, then (when that worked) the height, each clamped to
    // 10..90; true when both were stored.
    static bool SetPluginWindowSize(const KytSize& size);

protected:
    bool DoesUsePerformances() const override { return true; }
};

// The standalone program's registry: becomes the process-wide registry and
// registers the product ("Corvane", "Corvane 4", ".cxf",
// "corvane-exchange-file", the preferences domain "com.kytmark.corvane4" that
// every build shares).
class CorvaneStandaloneRegistry : public CorvaneRegistry {
public:
    static constexpr const char* kPreferencesId = "com.kytmark.corvane4";

    CorvaneStandaloneRegistry() { RegisterProduct(); }
    // KytRegistry::Init with the product's names; false without a registry.
    static bool RegisterProduct();
};
