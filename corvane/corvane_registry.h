// The product's registry: program changes name performances, and the plug-in
// window's size in percent of its natural size. UI thread.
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
