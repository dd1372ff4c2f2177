// What the VST fuzzers share: one Synth instance of our VST build opened once
// for the process (private HOME and XDG folders, 48 kHz, mains on, its core
// open), and a check that ends the run with the fuzzer's name on a failure.
#pragma once
#include "plugins/vst/plx_audio_effect.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vst_fuzz {

inline const char*& Name()
{
    static const char* name = "vst_fuzz";
    return name;
}

inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", Name(), what);
        std::abort();
    }
}

inline intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Opens the instance; name is the fuzzer's, for its folder and its checks.
inline AEffect* OpenSynth(const char* name)
{
    Name() = name;
    const std::string home =
        std::filesystem::temp_directory_path() / ("fuzz_" + std::string(name) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    // The runtime folder, where a synth build's instrument text goes through
    // a temporary file, is a tmpfs in a desktop session: so it is here too
    // where the machine has one (on ext4 the file's creation and removal
    // took half as long again), and private to this run either way.
    std::string runtime = home + "/runtime";
    std::error_code shm_error;
    if (std::filesystem::is_directory("/dev/shm", shm_error)) {
        const std::string shm = "/dev/shm/fuzz_" + std::string(name) + "_" + std::to_string(getpid());
        if (std::filesystem::create_directories(shm, shm_error) && chmod(shm.c_str(), 0700) == 0) {
            runtime = shm;
            // Gone at the run's end unless a temporary file was left in it
            // (the program's own folder in it first).
            static std::string made;
            made = shm;
            std::atexit([] {
                rmdir((made + "/corvane").c_str());
                rmdir(made.c_str());
            });
        }
    }
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    AEffect* effect = CorvVstPluginMain(&Host, true);
    Check(effect != nullptr, "no effect");
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    Check(static_cast<PlxAudioEffect*>(AudioEffect::FromAeffect(effect))->GetCore() != nullptr,
          "the core did not open (factory library missing?)");
    return effect;
}

}  // namespace vst_fuzz
