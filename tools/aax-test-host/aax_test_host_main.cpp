// aax-test-host: loads an AAX build of ours, calls its registration entry with
// a recording collection and prints what it described ("result=" and the
// collection's key=value lines), or renders notes through the instance its
// first factory makes into a 32-bit float WAV file, the transport playing.
// Exit status: 0 done (whatever the description's result), 1 the plug-in or
// the output failed, 2 bad arguments.
#include "framework/kyt_sound_file_writer.h"
#include "platform/aax_facade.h"
#include "tools/tool_help.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: aax-test-host PLUGIN.so\n"
    "       aax-test-host PLUGIN.so --render OUT.wav [--rate HZ] [--block FRAMES] [--note N] [--secs S] [--bypass]\n";

struct Controller : AAX_IController {
    double rate = 48000.0;
    AAX_Result GetSampleRate(double* out) const override
    {
        *out = rate;
        return AAX_SUCCESS;
    }
    void ParameterTouched(const std::string&, bool) override {}
    void ParameterReported(const std::string&, double) override {}
};

struct Transport : AAX_ITransport {
    AAX_Result IsTransportPlaying(bool* playing) const override
    {
        *playing = true;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTempo(double* tempo) const override
    {
        *tempo = 120.0;
        return AAX_SUCCESS;
    }
};

int Usage(const std::string& why)
{
    std::cerr << "aax-test-host: " << why << "\n" << kUsage;
    return 2;
}

int Fail(const std::string& why)
{
    std::cerr << "aax-test-host: " << why << "\n";
    return 1;
}

int Render(AAX_CRecordingCollection::Descriptor& effect, const std::string& out, int rate, int block, int note,
           double seconds, bool bypass)
{
    auto create = reinterpret_cast<AAX_CreateEffectParametersProc>(effect.Proc(kAAX_ProcPtrID_Create_EffectParameters));
    if (!create)
        return Fail("the effect has no parameters factory");
    std::unique_ptr<AAX_CEffectParameters> parameters(create());
    auto* instrument = dynamic_cast<AAX_CInstrumentParameters*>(parameters.get());
    if (!instrument)
        return Fail("the factory made no instrument parameters");
    Controller controller;
    controller.rate = rate;
    if (parameters->Initialize(&controller) != AAX_SUCCESS)
        return Fail("EffectInit failed");
    if (bypass)
        parameters->SetParameterNormalizedValue("MasterBypassID", 1.0);
    Transport transport;
    const size_t frameCount = size_t(block);
    std::vector<float> left(frameCount), right(frameCount), inLeft(frameCount), inRight(frameCount);
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {inLeft.data(), inRight.data()};
    const long total = std::lround(seconds * rate), offFrame = total * 3 / 4;
    std::vector<float> rendered;
    rendered.reserve(size_t(total) * 2);
    for (long start = 0; start < total; start += block) {
        int32_t frames = int32_t(std::min<long>(block, total - start));
        AAX_CMidiPacket packets[2] = {};
        uint32_t count = 0;
        for (auto [frame, status, velocity] : {std::tuple{0L, 0x90, 100}, {offFrame, 0x80, 0}}) {
            if (frame >= start && frame < start + frames) {
                packets[count].mTimestamp = uint32_t(frame - start);
                packets[count].mLength = 3;
                packets[count].mData[0] = uint8_t(status);
                packets[count].mData[1] = uint8_t(note);
                packets[count].mData[2] = uint8_t(velocity);
                ++count;
            }
        }
        AAX_CMidiStream midi{count, packets};
        AAX_SInstrumentRenderInfo info{inputs, outputs, &frames, &midi, &transport};
        instrument->RenderAudio(&info);
        for (int i = 0; i < frames; ++i) {
            rendered.push_back(left[size_t(i)]);
            rendered.push_back(right[size_t(i)]);
        }
    }
    return KytWriteFloatWav(out.c_str(), rate, rendered.data(), rendered.size() / 2) ? 0 : Fail(out + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv)) {
        std::cout << kUsage;
        return std::cout.flush() ? 0 : 1;
    }
    if (argc < 2)
        return Usage("no plug-in named");
    std::string out;
    int rate = 48000, block = 512, note = 69;
    double seconds = 2.0;
    bool bypass = false;
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--bypass") {
            bypass = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage(flag + " wants a value");
        const char* value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value, &end);
        const bool numeric = end != value && !*end;
        if (flag == "--render")
            out = value;
        else if (flag == "--rate" && numeric && number >= 8000 && number <= 384000)
            rate = int(number);
        else if (flag == "--block" && numeric && number >= 1 && number <= 65536)
            block = int(number);
        else if (flag == "--note" && numeric && number >= 0 && number <= 127)
            note = int(number);
        else if (flag == "--secs" && numeric && number > 0 && number <= 600)
            seconds = number;
        else
            return Usage("bad option " + flag + " " + value);
    }
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return Fail(std::string(argv[1]) + ": " + (why ? why : "cannot be loaded"));
    }
    auto entry = reinterpret_cast<AAX_RegisterPluginProc>(dlsym(handle, kAAX_RegisterEntryName));
    if (!entry)
        return Fail(std::string(argv[1]) + ": no " + kAAX_RegisterEntryName + " entry");
    AAX_CRecordingCollection collection;
    const AAX_Result result = entry(&collection);
    if (out.empty()) {
        std::cout << "result=" << result << "\n" << collection.Describe();
        return 0;
    }
    for (auto& effect : collection.descriptors)
        if (!effect->effectID.empty())
            return Render(*effect, out, rate, block, note, seconds, bypass);
    return Fail("the plug-in described no effect (result " + std::to_string(result) + ")");
}
