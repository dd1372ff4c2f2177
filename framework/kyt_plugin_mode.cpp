// The standalone program's plug-in mode: off. A weak definition, so that a
// plug-in build's corv_plugin_mode object (framework/kyt_plugin_build.cpp) wins.
extern const bool kKytPluginMode;
__attribute__((weak)) extern const bool kKytPluginMode = false;
