// A VST 2 plug-in for the bridge's and the AAX wrapper's tests: it copies its
// two inputs to its two outputs (silence without inputs), keeps a chunk of
// whatever bytes it is given, has a 300 x 200 editor and eight parameters
// ("Param 0".., value i/8 at first), and, when $CORV_FIXTURE_LOG names a file,
// appends a line there for every call a host makes and every answer the host
// callback gives:
//   main version V product RC TEXT time-before-open P
//   op OPCODE INDEX VALUE OPT          dispatcher calls (effEditOpen: VALUE is the parent)
//   event DELTA STATUS DATA1 DATA2 ... each event of effProcessEvents
//   time P FLAGS PPQ TEMPO FRAMES      audioMasterGetTime at each render
//   setparam INDEX VALUE               setParameter
// effVendorSpecific with index 0x7E57, 0x7E58 or 0x7E59 makes it call the
// host's audioMasterAutomate (parameter VALUE, OPT), audioMasterBeginEdit or
// audioMasterEndEdit. With $CORV_FIXTURE_SYNTH set it calls itself an instrument.
// Without the variable it logs nothing and its render allocates nothing; with
// $CORV_FIXTURE_ALLOCATE set its render allocates and frees (operator new and
// malloc) and takes a lock, which a real-time guard must catch.
#include "platform/vst2_abi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kFixtureId = ('C' << 24) | ('v' << 16) | ('F' << 8) | 'x';

constexpr int kParameters = 8;
enum : int32_t { kAskAutomate = 0x7E57, kAskBeginEdit = 0x7E58, kAskEndEdit = 0x7E59 };

struct Fixture {
    AEffect effect{};
    audioMasterCallback host = nullptr;
    float parameters[kParameters] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
    std::vector<char> chunk{'f', 'i', 'x', 't', 'u', 'r', 'e'};
    ERect rect{0, 0, 200, 300};
    int log = -1;
    bool allocates = false;
    std::vector<float>* held = nullptr;
    void* block = nullptr;
    std::mutex mutex;
};

void Log(const Fixture* fixture, const char* format, ...)
{
    if (fixture->log < 0)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n > 0) {
        const size_t size = std::min<size_t>(size_t(n), sizeof line - 2);
        line[size] = '\n';
        (void)!write(fixture->log, line, size + 1);
    }
}

Fixture* Of(AEffect* effect) { return static_cast<Fixture*>(effect->object); }

intptr_t Dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    Fixture* fixture = Of(effect);
    const intptr_t shown = opcode == effEditOpen ? reinterpret_cast<intptr_t>(ptr) : value;
    Log(fixture, "op %d %d %ld %g", opcode, index, long(shown), double(opt));
    switch (opcode) {
    case effClose:
        if (fixture->log >= 0)
            close(fixture->log);
        delete fixture;
        return 1;
    case effEditGetRect:
        if (ptr)
            *static_cast<ERect**>(ptr) = &fixture->rect;
        return 1;
    case effEditOpen:
    case effEditClose:
        return 1;
    case effGetChunk:
        if (ptr)
            *static_cast<void**>(ptr) = fixture->chunk.data();
        return intptr_t(fixture->chunk.size());
    case effSetChunk:
        if (ptr && value >= 0)
            fixture->chunk.assign(static_cast<char*>(ptr), static_cast<char*>(ptr) + value);
        return 1;
    case effProcessEvents: {
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        for (int i = 0; events && i < events->numEvents; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(VstEventSlots(events)[i]);
            Log(fixture, "event %d %d %d %d type %d size %d offvel %d flags %d", e->deltaFrames,
                e->midiData[0] & 0xFF, e->midiData[1] & 0xFF, e->midiData[2] & 0xFF, e->type, e->byteSize,
                e->noteOffVelocity, e->flags);
        }
        return 1;
    }
    case effCanDo:
        return ptr && (std::strcmp(static_cast<char*>(ptr), "receiveVstMidiEvent") == 0 ||
                       std::strcmp(static_cast<char*>(ptr), "receiveVstEvents") == 0)
                   ? 1
                   : -1;
    case effGetEffectName:
    case effGetProductString:
        if (ptr)
            std::snprintf(static_cast<char*>(ptr), kVstMaxEffectNameLen, "%s", "Bridge Fixture");
        return 1;
    case effGetVstVersion:
        return kVstVersion;
    case effGetVendorString:
        if (ptr)
            std::snprintf(static_cast<char*>(ptr), kVstMaxVendorStrLen, "%s", "Kytmark Test");
        return 1;
    case effGetParamName:
        if (ptr && index >= 0 && index < kParameters)
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "Param %d", index);
        return 0;
    case effVendorSpecific: {
        const int32_t asked = index == kAskAutomate ? audioMasterAutomate
                              : index == kAskBeginEdit ? audioMasterBeginEdit
                              : index == kAskEndEdit ? audioMasterEndEdit
                                                       : -1;
        if (asked < 0)
            return 0;
        fixture->host(effect, asked, int32_t(value), 0, nullptr, opt);
        return 1;
    }
    default:
        return 0;
    }
}

void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    Fixture* fixture = Of(effect);
    if (fixture->log >= 0) {
        auto* time = reinterpret_cast<VstTimeInfo*>(fixture->host(effect, audioMasterGetTime, 0, 0x602, nullptr, 0));
        if (time)
            Log(fixture, "time %p %d %g %g %d", static_cast<void*>(time), time->flags, time->ppqPos, time->tempo,
                frames);
        else
            Log(fixture, "time 0 0 0 0 %d", frames);
    }
    if (fixture->allocates) {
        // Kept until the next block, so no compiler can drop the pair.
        delete fixture->held;
        fixture->held = new std::vector<float>(size_t(frames > 0 ? frames : 1));
        std::free(fixture->block);
        fixture->block = std::malloc(64);
        const std::lock_guard<std::mutex> lock(fixture->mutex);
    }
    for (int c = 0; c < 2; ++c) {
        if (inputs)
            std::memcpy(outputs[c], inputs[c], sizeof(float) * size_t(frames > 0 ? frames : 0));
        else
            std::memset(outputs[c], 0, sizeof(float) * size_t(frames > 0 ? frames : 0));
    }
}

void SetParameter(AEffect* effect, int32_t index, float value)
{
    Fixture* fixture = Of(effect);
    Log(fixture, "setparam %d %g", index, double(value));
    if (index >= 0 && index < kParameters)
        fixture->parameters[index] = value;
}

float GetParameter(AEffect* effect, int32_t index)
{
    return index >= 0 && index < kParameters ? Of(effect)->parameters[index] : 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    auto* fixture = new Fixture;
    fixture->host = host;
    if (const char* path = std::getenv("CORV_FIXTURE_LOG"))
        fixture->log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    char product[128] = {};
    std::memset(product, 'x', sizeof product - 1);
    const intptr_t version = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0);
    const intptr_t named = host(nullptr, audioMasterGetProductString, 0, 0, product, 0);
    const intptr_t time = host(nullptr, audioMasterGetTime, 0, 0, nullptr, 0);
    // The product text with its NUL and what follows, to show no more was written.
    Log(fixture, "main version %ld product %ld %s|%c time-before-open %ld", long(version), long(named), product,
        product[std::strlen(product) + 1], long(time));
    AEffect& e = fixture->effect;
    e.magic = kEffectMagic;
    e.dispatcher = Dispatcher;
    e.setParameter = SetParameter;
    e.getParameter = GetParameter;
    e.processReplacing = ProcessReplacing;
    e.numPrograms = 1;
    e.numParams = kParameters;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks;
    if (std::getenv("CORV_FIXTURE_SYNTH"))
        e.flags |= effFlagsIsSynth;
    fixture->allocates = std::getenv("CORV_FIXTURE_ALLOCATE") != nullptr;
    e.object = fixture;
    e.uniqueID = kFixtureId;
    e.version = 1;
    return &e;
}
