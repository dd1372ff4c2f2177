// A plug-in shaped shared object for the runtime tests: each instance holds
// the runtime and an instrument synth built from MOM text; the test loads
// and unloads the object, opens instances and renders on threads of its own.
#include "catalogue/module_catalogue.h"
#include "plugins/common/plugin_runtime.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"

#include <memory>
#include <mutex>

namespace {
const char kInstrument[] = R"(module main(0 in, 0 out)(runtime_fixture)
{
    constant c(0)(44100, 1024, 0.0);
    vco osc(1)(44100, 1024);
    lowpass2 tone(1)(44100, 1024, 1400.0, 4.0);
    wire(c, 1, osc, 1);
    wire(osc, 1, tone, 1);
}
)";

// The module types, made once per loaded object as a build's registry is.
// Destroyed when the object is unloaded.
std::unique_ptr<CTypeRepository> gTypes;
void MakeTypes()
{
    gTypes = std::make_unique<CTypeRepository>();
    register_builtin_module_types(*gTypes);
}

struct Instance {
    PluginRuntimeUse runtime{MakeTypes};
    KytSimpleGuiQueueWriter gui;
    CorvSynth synth;
    bool built = false;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void* corv_fixture_open()
{
    auto instance = std::make_unique<Instance>();
    if (!instance->runtime.IsRunning())
        return nullptr;
    {
        PluginUiLockScope lock;  // a host entry that builds
        CorvSynthBuildOptions options;
        options.log_to_file = false;
        options.alert_first_error = false;
        instance->synth.SetBuildOptions(options);
        instance->built = instance->synth.Initialize(std::string_view(kInstrument), *gTypes, &instance->gui, nullptr,
                                                     44100, nullptr, nullptr, nullptr);
        if (instance->built)
            instance->synth.Start();
    }
    return instance->built ? instance.release() : nullptr;
}

// Audio thread: one buffer of frames.
extern "C" __attribute__((visibility("default"))) int corv_fixture_render(void* instance, int frames)
{
    return static_cast<Instance*>(instance)->synth.Render(nullptr, nullptr, frames, nullptr) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void corv_fixture_close(void* instance)
{
    auto* i = static_cast<Instance*>(instance);
    {
        PluginUiLockScope lock;
        i->synth.Release();
    }
    delete i;
}
