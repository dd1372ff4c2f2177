// vst-test-host: loads a Linux VST 2 plug-in through our own ABI header and
// describes it, or renders notes or a WAV input through it offline into a
// 32-bit float WAV file, saving or loading its program chunk on the way; or
// shows its editor in a window of its own for a while (--editor; SIGUSR1
// then tells the editor its host window came to the top, effEditTop).
// Exit status: 0 done, 1 the plug-in or a file failed, 2 bad arguments.
#include "platform/vst2_abi.h"
#include "platform/ui/x11_editor_window.h"
#include "platform/vst2_module.h"
#include "tools/test-host-support/test_host_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kUsage[] =
    "usage: vst-test-host PLUGIN --describe\n"
    "       vst-test-host PLUGIN --editor [--secs S] [--reopen] [--separate-window] [--host-version N]\n"
    "       vst-test-host PLUGIN [--rate HZ] [--block FRAMES] [--notes N,N,...] [--secs S]\n"
    "                            [--in WAV] [--out WAV] [--load-chunk FILE] [--save-chunk FILE]\n";

// Bounds of the arguments: a render is a test's, seconds long at most minutes.
constexpr int kMaxBlock = 65536;
constexpr int kMaxChannels = 64;
const TestHostTool kTool{"vst-test-host", kUsage};

struct Options : TestHostOptions {
    bool describe = false;
    bool editor = false;
    bool reopen = false;          // the editor closed and opened again once
    bool separateWindow = false;  // the host asks for the separate editor window
    int hostVersion = kVstVersion;
    std::string loadChunk, saveChunk;
};

// The host's side of the plug-in: what the callback answers.
struct HostState {
    VstTimeInfo time{};
    int rate = 48000;
    int block = 512;
    int version = kVstVersion;
    bool separateWindow = false;
    X11EditorWindow* editor = nullptr;   // while the editor is shown
};
HostState gHost;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return gHost.version;
    case audioMasterCanDo:
        // Our own plug-ins' capability: an editor in a window of its own.
        return ptr && gHost.separateWindow && std::strcmp(static_cast<const char*>(ptr), "corvaneSeparateEditor") == 0
                   ? 1
                   : 0;
    case audioMasterSizeWindow:
        std::cout << "size_window=" << index << " " << value << std::endl;
        if (gHost.editor && index > 0 && value > 0)
            gHost.editor->SetContentSize(int(index), int(value));
        return 1;
    case audioMasterGetTime:
        return reinterpret_cast<intptr_t>(&gHost.time);
    case audioMasterGetSampleRate:
        return gHost.rate;
    case audioMasterGetBlockSize:
        return gHost.block;
    case audioMasterGetProductString:
        if (ptr)
            std::snprintf(static_cast<char*>(ptr), kVstMaxProductStrLen, "%s", "Corvane VST Test Host");
        return ptr ? 1 : 0;
    case audioMasterGetVendorString:
        if (ptr)
            std::snprintf(static_cast<char*>(ptr), kVstMaxVendorStrLen, "%s", "Kytmark Systems");
        return ptr ? 1 : 0;
    default:
        return 0;
    }
}

// The host's own flags, beside the render's.
TestHostFlags Flags(Options* options)
{
    TestHostFlags flags;
    flags.maxBlock = kMaxBlock;
    flags.switches = {{"--describe", &options->describe},
                      {"--editor", &options->editor},
                      {"--reopen", &options->reopen},
                      {"--separate-window", &options->separateWindow}};
    flags.numbers = {{"--host-version", 1, 100000, &options->hostVersion, "a VST version such as 2400"}};
    flags.texts = {{"--load-chunk", &options->loadChunk}, {"--save-chunk", &options->saveChunk}};
    return flags;
}

// A text answer of the plug-in, bounded by the buffer it was given.
std::string AskText(AEffect* effect, int32_t opcode, int32_t index = 0)
{
    char text[256] = {};
    Vst2Dispatch(effect, opcode, index, 0, text);
    text[sizeof text - 1] = '\0';
    return text;
}

bool CanDo(AEffect* effect, const char* what)
{
    return Vst2Dispatch(effect, effCanDo, 0, 0, const_cast<char*>(what)) > 0;
}

void Describe(AEffect* effect)
{
    std::string name = AskText(effect, effGetEffectName);
    if (name.empty())
        name = AskText(effect, effGetProductString);
    const int32_t flags = effect->flags;
    std::cout << "id=" << effect->uniqueID << "\n"
              << "name=" << name << "\n"
              << "vendor=" << AskText(effect, effGetVendorString) << "\n"
              << "product=" << AskText(effect, effGetProductString) << "\n"
              << "n_inputs=" << effect->numInputs << "\n"
              << "n_outputs=" << effect->numOutputs << "\n"
              << "n_midi_inputs=" << (CanDo(effect, "receiveVstMidiEvent") || CanDo(effect, "receiveVstEvents")) << "\n"
              << "n_midi_outputs=" << (CanDo(effect, "sendVstMidiEvent") || CanDo(effect, "sendVstEvents")) << "\n"
              << "is_instrument=" << ((flags & effFlagsIsSynth) != 0) << "\n"
              << "can_process_replace=" << ((flags & effFlagsCanReplacing) != 0) << "\n"
              << "has_editor=" << ((flags & effFlagsHasEditor) != 0) << "\n"
              << "program_chunks=" << ((flags & effFlagsProgramChunks) != 0) << "\n"
              << "num_programs=" << effect->numPrograms << "\n"
              << "num_params=" << effect->numParams << "\n"
              << "version=" << effect->version << "\n"
              << "vst_version=" << Vst2Dispatch(effect, effGetVstVersion) << "\n"
              << "category=" << Vst2Dispatch(effect, effGetPlugCategory) << "\n";
}

// The threads of this process now.
int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// SIGUSR1 stands for the user bringing the host's window to the top: the
// editor is told with effEditTop ("edit_top") at its next idle.
std::atomic<bool> gTopRequested{false};
extern "C" void RequestTop(int) { gTopRequested = true; }

// Idles the open editor every 30 ms for the given seconds.
void IdleEditor(AEffect* effect, X11EditorWindow& window, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        window.Pump();
        Vst2Dispatch(effect, effEditIdle);
        if (gTopRequested.exchange(false)) {
            Vst2Dispatch(effect, effEditTop);
            std::cout << "edit_top" << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// The editor in a window of ours for the given seconds, idled every 30 ms:
// prints the rectangle, the window's id and effEditOpen's answer, then closes
// the editor ("editor_closed"); with reopen it opens it again in the same
// window for as long and closes it again. Fails without a display or an
// editor rectangle.
int ShowEditor(AEffect* effect, double seconds, bool reopen)
{
    if (!(effect->flags & effFlagsHasEditor))
        return kTool.Fail("the plug-in has no editor");
    std::signal(SIGUSR1, RequestTop);
    X11EditorWindow window;
    if (!window.Connect())
        return kTool.Fail("no X display (is $DISPLAY set?)");
    ERect* rect = nullptr;
    Vst2Dispatch(effect, effEditGetRect, 0, 0, &rect);
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return kTool.Fail("the plug-in gives no editor rectangle");
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (!window.Create(width, height, "vst-test-host editor"))
        return kTool.Fail("the editor window cannot be made");
    std::cout << "editor_rect=" << width << " " << height << "\n"
              << "editor_window=" << window.Id() << std::endl;
    gHost.editor = &window;
    for (int round = 0; round < (reopen ? 2 : 1); ++round) {
        const intptr_t opened =
            Vst2Dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window.Id())));
        // An editor may ask for another size when it opens.
        rect = nullptr;
        Vst2Dispatch(effect, effEditGetRect, 0, 0, &rect);
        if (rect && rect->right > rect->left && rect->bottom > rect->top)
            window.SetContentSize(rect->right - rect->left, rect->bottom - rect->top);
        if (round == 0)
            window.ShowCentred();
        std::cout << "editor_open=" << opened << std::endl;
        IdleEditor(effect, window, seconds);
        Vst2Dispatch(effect, effEditClose);
        std::cout << "editor_closed" << std::endl;
    }
    gHost.editor = nullptr;
    window.Hide();
    return 0;
}

bool ReadFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    return bool(out);
}

// One block's MIDI: the notes' events that fall in [start, start + frames).
struct BlockEvents {
    std::vector<VstMidiEvent> records;
    std::vector<char> block;   // VstEvents head and pointers

    VstEvents* Fill(const TestHostOptions& render, long start, int frames)
    {
        records.clear();
        TestHostNoteEvents(render, start, frames, [&](long offset, int status, int number, int velocity) {
            VstMidiEvent e{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = int32_t(offset);
            e.midiData[0] = char(status);
            e.midiData[1] = char(number);
            e.midiData[2] = char(velocity);
            records.push_back(e);
        });
        if (records.empty())
            return nullptr;
        block.assign(VstEventsBytes(records.size()), 0);
        auto* events = reinterpret_cast<VstEvents*>(block.data());
        events->numEvents = int32_t(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            VstEventSlots(events)[i] = reinterpret_cast<VstEvent*>(&records[i]);
        return events;
    }
};

int Render(AEffect* effect, const Options& options)
{
    TestHostInput input;
    std::string error;
    if (!options.in.empty() && !input.Read(options.in, &error))
        return kTool.Fail(error);
    if (effect->numInputs < 0 || effect->numInputs > kMaxChannels || effect->numOutputs < 0 ||
        effect->numOutputs > kMaxChannels)
        return kTool.Fail("the plug-in reports " + std::to_string(effect->numInputs) + " inputs and " +
                    std::to_string(effect->numOutputs) + " outputs");
    if (!(effect->flags & effFlagsCanReplacing) && !effect->process)
        return kTool.Fail("the plug-in has no render entry");

    if (!options.loadChunk.empty()) {
        std::vector<char> chunk;
        if (!ReadFile(options.loadChunk, chunk))
            return kTool.Fail(options.loadChunk + ": cannot be read");
        Vst2Dispatch(effect, effSetChunk, 1, intptr_t(chunk.size()), chunk.data());
    }

    const int block = options.block;
    const long total = options.TotalFrames();
    const int inCount = std::max(effect->numInputs, 2);
    const int outCount = std::max(effect->numOutputs, 2);
    std::vector<std::vector<float>> inputs(inCount, std::vector<float>(block)), outputs(outCount, std::vector<float>(block));
    std::vector<float*> inPointers, outPointers;
    for (auto& c : inputs)
        inPointers.push_back(c.data());
    for (auto& c : outputs)
        outPointers.push_back(c.data());
    TestHostOutput rendered;
    rendered.Reserve(total);
    BlockEvents events;

    gHost.time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    for (long start = 0; start < total; start += block) {
        const int frames = int(std::min<long>(block, total - start));
        // The file on the first two inputs, silence on the others.
        input.Copy(start, frames, inputs[0].data(), inputs[1].data());
        for (int c = 2; c < inCount; ++c)
            std::fill(inputs[c].begin(), inputs[c].begin() + frames, 0.0f);
        for (auto& c : outputs)
            std::fill(c.begin(), c.end(), 0.0f);
        gHost.time.samplePos = double(start);
        gHost.time.ppqPos = double(start) / options.rate * gHost.time.tempo / 60.0;
        if (VstEvents* list = events.Fill(options, start, frames))
            Vst2Dispatch(effect, effProcessEvents, 0, 0, list);
        if (effect->flags & effFlagsCanReplacing)
            effect->processReplacing(effect, inPointers.data(), outPointers.data(), frames);
        else
            effect->process(effect, inPointers.data(), outPointers.data(), frames);
        // A mono plug-in is heard on both sides.
        rendered.Append(outputs[0].data(), effect->numOutputs >= 2 ? outputs[1].data() : outputs[0].data(), frames);
    }
    if (!options.out.empty() && !rendered.Write(options.out, options.rate))
        return kTool.Fail(options.out + ": cannot be written");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> status = kTool.Start(argc, argv, Flags(&options), &options))
        return *status;
    gHost.rate = options.rate;
    gHost.version = options.hostVersion;
    gHost.separateWindow = options.separateWindow;
    gHost.block = options.block;
    gHost.time.sampleRate = options.rate;
    gHost.time.tempo = 120.0;
    gHost.time.timeSigNumerator = 4;
    gHost.time.timeSigDenominator = 4;
    gHost.time.flags = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;

    Vst2Module module;
    std::string error;
    if (!Vst2LoadModule(options.plugin.c_str(), &module, &error))
        return kTool.Fail(error);
    AEffect* effect = Vst2CreateEffect(module, HostCallback, &error);
    if (!effect)
        return kTool.Fail(error);
    Vst2Dispatch(effect, effOpen);
    if (options.describe) {
        Describe(effect);
        Vst2Dispatch(effect, effClose);
        return 0;
    }
    if (options.editor) {
        const int status = ShowEditor(effect, options.seconds, options.reopen);
        Vst2Dispatch(effect, effClose);
        // What the plug-in left running once it is closed.
        std::cout << "threads_after_close=" << ThreadCount() << std::endl;
        return status;
    }
    Vst2Dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(options.rate));
    Vst2Dispatch(effect, effSetBlockSize, 0, options.block);
    Vst2Dispatch(effect, effMainsChanged, 0, 1);
    Vst2Dispatch(effect, effStartProcess);
    int status = Render(effect, options);
    Vst2Dispatch(effect, effStopProcess);
    Vst2Dispatch(effect, effMainsChanged, 0, 0);
    if (status == 0 && !options.saveChunk.empty()) {
        void* chunk = nullptr;
        const intptr_t size = Vst2Dispatch(effect, effGetChunk, 1, 0, &chunk);
        if (size <= 0 || !chunk)
            status = kTool.Fail("the plug-in gives no program chunk");
        else if (!WriteFile(options.saveChunk, chunk, size_t(size)))
            status = kTool.Fail(options.saveChunk + ": cannot be written");
    }
    Vst2Dispatch(effect, effClose);
    return status;
}
