// aax-test-host: loads an AAX build of ours, calls its registration entry with
// a recording collection and prints what it described ("result=" and the
// collection's key=value lines), or renders notes through the instance its
// first factory makes into a 32-bit float WAV file, the transport playing;
// or hands one instance's state chunk to a second one (--chunks PREFIX:
// PREFIX.a.bin and PREFIX.b.bin, each the chunk with its 56-byte header); or
// shows the editor in an X11 window of its own through the GUI factory
// (--editor SECS).
// Exit status: 0 done (whatever the description's result), 1 the plug-in or
// the output failed, 2 bad arguments.
#include "platform/aax_facade.h"
#include "platform/ui/x11_editor_window.h"
#include "framework/kyt_command_line_help.h"
#include "tools/test-host-support/test_host_support.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plays the part of a plug-in host from the command line. main reads the options, loads the
// library and lets its entry fill a recording collection, which is either printed or searched for
// the first effect with an ID. That effect's descriptor goes to Chunks, Editor or Render, which
// get the factories from it, initialise instances against the Controller below and return the exit
// status. Failures are reported through kTool, whose result is that status.
const char kUsage[] =
    "usage: aax-test-host PLUGIN.so\n"
    "       aax-test-host PLUGIN.so --render OUT.wav [--rate HZ] [--block FRAMES] [--note N] [--secs S] [--bypass]\n"
    "       aax-test-host PLUGIN.so --chunks PREFIX\n"
    "       aax-test-host PLUGIN.so --editor SECS\n";

// Chunks and Editor run at the default rate; Render overwrites it with --rate before it
// initialises the instance. Parameter notices are dropped, since nothing here records automation.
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

// A constant answer for every block: playing at 120 beats a minute, so a beat lasts half a second,
// or 24000 frames at 48000 Hz. Only Render hands one out, through the render info.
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

const TestHostTool kTool{"aax-test-host", kUsage};

// Renders one note in blocks and gathers the output in memory, so the file is written only after
// the last block.
int Render(AAX_CRecordingCollection::Descriptor& effect, const std::string& out, int rate, int block, int note,
           double seconds, bool bypass)
{
    auto create = reinterpret_cast<AAX_CreateEffectParametersProc>(effect.Proc(kAAX_ProcPtrID_Create_EffectParameters));
    if (!create)
        return kTool.Fail("the effect has no parameters factory");
    std::unique_ptr<AAX_CEffectParameters> parameters(create());
    // RenderAudio is called on the instrument class, so a plain parameters object is not enough.
    // The cast of a null pointer is null too, so this one test also covers a factory that made
    // nothing.
    auto* instrument = dynamic_cast<AAX_CInstrumentParameters*>(parameters.get());
    if (!instrument)
        return kTool.Fail("the factory made no instrument parameters");
    Controller controller;
    controller.rate = rate;
    if (parameters->Initialize(&controller) != AAX_SUCCESS)
        return kTool.Fail("EffectInit failed");
    // Set after initialisation and before the first block, so the whole render runs bypassed.
    if (bypass)
        parameters->SetParameterNormalizedValue("MasterBypassID", 1.0);
    Transport transport;
    TestHostOptions render;
    render.rate = rate;
    render.seconds = seconds;
    render.notes = {{note, 0}};
    const size_t frameCount = size_t(block);
    // The vectors start zeroed, so the plug-in is fed silence. One set of buffers serves all
    // blocks.
    std::vector<float> left(frameCount), right(frameCount), inLeft(frameCount), inRight(frameCount);
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {inLeft.data(), inRight.data()};
    const long total = render.TotalFrames();
    TestHostOutput rendered;
    rendered.Reserve(total);
    for (long start = 0; start < total; start += block) {
        // The last block may be shorter: with a total of 96000 and blocks of 512, 187 full blocks
        // cover 95744 frames and the last one has 256.
        int32_t frames = int32_t(std::min<long>(block, total - start));
        // Room for two events a block, enough for the on and off of the single note. Adding notes
        // to render.notes means enlarging this array as well.
        AAX_CMidiPacket packets[2] = {};
        uint32_t count = 0;
        TestHostNoteEvents(render, start, frames, [&](long offset, int status, int number, int velocity) {
            packets[count].mTimestamp = uint32_t(offset);
            packets[count].mLength = 3;
            packets[count].mData[0] = uint8_t(status);
            packets[count].mData[1] = uint8_t(number);
            packets[count].mData[2] = uint8_t(velocity);
            ++count;
        });
        AAX_CMidiStream midi{count, packets};
        // The info only points at the buffers, the frame count, the MIDI stream and the transport,
        // so all of them must stay alive until RenderAudio returns.
        AAX_SInstrumentRenderInfo info{inputs, outputs, &frames, &midi, &transport};
        instrument->RenderAudio(&info);
        // Appends frames, not block: after a short last block the rest of the buffers still holds
        // older samples.
        rendered.Append(left.data(), right.data(), frames);
    }
    return rendered.Write(out, rate) ? 0 : kTool.Fail(out + ": cannot be written");
}

// One instance initialised by the effect's parameters factory; null (and
// why on stderr) when the factory is missing or the initialisation fails.
std::unique_ptr<AAX_CEffectParameters> NewInstance(AAX_CRecordingCollection::Descriptor& effect, Controller& controller)
{
    auto create = reinterpret_cast<AAX_CreateEffectParametersProc>(effect.Proc(kAAX_ProcPtrID_Create_EffectParameters));
    if (!create) {
        // Called for its message only; the caller sees the null and returns 1 itself.
        kTool.Fail("the effect has no parameters factory");
        return nullptr;
    }
    std::unique_ptr<AAX_CEffectParameters> parameters(create());
    // No cast to the instrument class as in Render, because chunks and the editor need only the
    // base interface.
    if (!parameters || parameters->Initialize(&controller) != AAX_SUCCESS) {
        kTool.Fail("EffectInit failed");
        return nullptr;
    }
    return parameters;
}

// The instance's one chunk, header and data, or empty (and why on stderr).
std::vector<char> TakeChunk(AAX_CEffectParameters& parameters)
{
    AAX_CTypeID id = 0;
    uint32_t size = 0;
    // The order matters: the first call supplies the ID that the second one asks about. The size
    // includes the header, and refusing anything smaller keeps the subtraction below from wrapping
    // around.
    if (parameters.GetChunkIDFromIndex(0, &id) != AAX_SUCCESS || parameters.GetChunkSize(id, &size) != AAX_SUCCESS ||
        size < kAAX_ChunkHeaderBytes) {
        kTool.Fail("the instance announces no chunk");
        return {};
    }
    std::vector<char> bytes(size);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
    // fSize counts the data without the header. The sign is tested first, since a negative value
    // cast to size_t would become huge.
    if (parameters.GetChunk(id, chunk) != AAX_SUCCESS || chunk->fSize < 0 ||
        size_t(chunk->fSize) > size - kAAX_ChunkHeaderBytes) {
        kTool.Fail("the instance gives no chunk");
        return {};
    }
    // Drops the part the instance announced but did not use: with a 56-byte header, 1000 bytes
    // announced and an fSize of 900, 956 bytes remain.
    bytes.resize(kAAX_ChunkHeaderBytes + size_t(chunk->fSize));
    return bytes;
}

// One test at the end is enough: a failed open or write leaves the stream in a failed state, and
// the flush brings out errors still waiting in the buffer.
bool WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// A's chunk into a new instance B, whose chunk is taken in turn.
int Chunks(AAX_CRecordingCollection::Descriptor& effect, const std::string& prefix)
{
    // Shared by both instances and declared before them, so it is destroyed after them.
    Controller controller;
    auto first = NewInstance(effect, controller);
    if (!first)
        return 1;
    const std::vector<char> a = TakeChunk(*first);
    if (a.empty())
        return 1;
    // The bytes in a are a copy, so the first instance can go before the second is made, and the
    // two never exist side by side.
    first.reset();
    auto second = NewInstance(effect, controller);
    if (!second)
        return 1;
    const auto* chunk = reinterpret_cast<const AAX_SPlugInChunk*>(a.data());
    // The ID is read back from the chunk's own header, where the first instance's state came from.
    if (second->SetChunk(chunk->fChunkID, chunk) != AAX_SUCCESS)
        return kTool.Fail("the second instance refuses the chunk");
    const std::vector<char> b = TakeChunk(*second);
    if (b.empty())
        return 1;
    if (!WriteBytes(prefix + ".a.bin", a) || !WriteBytes(prefix + ".b.bin", b))
        return kTool.Fail(prefix + ": the chunks cannot be written");
    // Sizes include the header. The two chunks are not compared here; that is left to whoever
    // reads the files.
    std::cout << "chunk_a=" << a.size() << "\nchunk_b=" << b.size() << "\n";
    return 0;
}

// The host's window follows the editor's size requests, as a host's view does.
struct WindowContainer : AAX_IViewContainer {
    // A reference, so the window must outlive the container; Editor declares the window first.
    X11EditorWindow& window;
    explicit WindowContainer(X11EditorWindow& w) : window(w) {}
    int32_t GetType() override { return AAX_eViewContainer_Type_X11Window; }
    // The X window ID itself travels in the pointer value; it is not an address to read through.
    void* GetPtr() override { return reinterpret_cast<void*>(uintptr_t(window.Id())); }
    AAX_Result SetViewSize(AAX_Point& size) override
    {
        window.SetContentSize(int(size.horz), int(size.vert));
        // Ends with std::endl so that the line reaches a pipe at once, while the editor is still
        // running.
        std::cout << "view_resized=" << size.horz << " " << size.vert << std::endl;
        return AAX_SUCCESS;
    }
};

// The GUI factory's object over one instance, in an X11 window of the view's
// size for the given seconds; then the container goes and the instance.
int Editor(AAX_CRecordingCollection::Descriptor& effect, double seconds)
{
    auto createGui = reinterpret_cast<AAX_CreateEffectGUIProc>(effect.Proc(kAAX_ProcPtrID_Create_EffectGUI));
    if (!createGui)
        return kTool.Fail("the effect has no GUI factory");
    Controller controller;
    auto parameters = NewInstance(effect, controller);
    if (!parameters)
        return 1;
    std::unique_ptr<AAX_CEffectGUI> gui(createGui());
    // The GUI keeps working over this instance, so parameters must outlive gui. Initialisation
    // comes before the size query, and the window is then created at the size returned.
    gui->Initialize(parameters.get());
    AAX_Point size{};
    if (gui->GetViewSize(&size) != AAX_SUCCESS || size.horz < 1 || size.vert < 1)
        return kTool.Fail("the GUI gives no view size");
    std::cout << "view_size=" << size.horz << " " << size.vert << std::endl;
    X11EditorWindow window;
    if (!window.Create(int(size.horz), int(size.vert), "aax-test-host editor"))
        return kTool.Fail("no X display (is $DISPLAY set?)");
    WindowContainer container(window);
    // Attached before the window is shown, so a size request made during this call is applied
    // before the window is centred.
    gui->SetViewContainer(&container);
    window.ShowCentred();
    std::cout << "editor_window=" << window.Id() << std::endl;
    // The steady clock keeps the running time right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        window.Pump();
        // Limits the loop to about 33 rounds a second, so waiting for events does not keep a
        // processor busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Teardown runs from the user to the used: the GUI lets go of the container while the window
    // still exists, then the GUI is destroyed, and the instance it was initialised with goes last.
    gui->SetViewContainer(nullptr);
    gui.reset();
    window.Hide();
    parameters.reset();
    std::cout << "editor_closed" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv)) {
        std::cout << kUsage;
        return std::cout.flush() ? 0 : 1;
    }
    if (argc < 2)
        return kTool.Usage("no plug-in named");
    std::string out, chunks;
    double editorSeconds = 0.0;
    int rate = 48000, block = 512, note = 69;
    double seconds = 2.0;
    bool bypass = false;
    // The plug-in path is always argv[1], so options start at 2. A repeated option overrides the
    // earlier one.
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--bypass") {
            bypass = true;
            continue;
        }
        // Every option except --bypass takes a value, so even an unknown one in last place gets
        // this message.
        if (i + 1 >= argc)
            return kTool.Usage(flag + " wants a value");
        const char* value = argv[++i];
        char* end = nullptr;
        const double number = std::strtod(value, &end);
        // The whole text must be a number: "12x" stops at the x and is refused, as is an empty
        // value.
        const bool numeric = end != value && !*end;
        // A value that is not numeric or is out of range matches no branch and ends in the last
        // one as a bad option. This also refuses "nan", which fails every comparison. Whole-number
        // options cut off the fraction, so --note 69.9 gives 69.
        if (flag == "--render")
            out = value;
        else if (flag == "--chunks")
            chunks = value;
        else if (flag == "--editor" && numeric && number > 0 && number <= 600)
            editorSeconds = number;
        else if (flag == "--rate" && numeric && number >= 8000 && number <= 384000)
            rate = int(number);
        else if (flag == "--block" && numeric && number >= 1 && number <= 65536)
            block = int(number);
        else if (flag == "--note" && numeric && number >= 0 && number <= 127)
            note = int(number);
        else if (flag == "--secs" && numeric && number > 0 && number <= 600)
            seconds = number;
        else
            return kTool.Usage("bad option " + flag + " " + value);
    }
    // RTLD_NOW makes an unresolved symbol fail here with a message instead of at some later call.
    // The library is never closed, since the factories in the collection point into it.
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a variable, because dlerror clears the message when it returns it.
        const char* why = dlerror();
        return kTool.Fail(std::string(argv[1]) + ": " + (why ? why : "cannot be loaded"));
    }
    auto entry = reinterpret_cast<AAX_RegisterPluginProc>(dlsym(handle, kAAX_RegisterEntryName));
    if (!entry)
        return kTool.Fail(std::string(argv[1]) + ": no " + kAAX_RegisterEntryName + " entry");
    AAX_CRecordingCollection collection;
    const AAX_Result result = entry(&collection);
    if (out.empty() && chunks.empty() && editorSeconds <= 0.0) {
        std::cout << "result=" << result << "\n" << collection.Describe();
        return 0;
    }
    // Each branch returns, so only the first effect with an ID is used. When several modes are
    // asked for, chunks go before the editor and the editor before rendering.
    for (auto& effect : collection.descriptors) {
        if (effect->effectID.empty())
            continue;
        if (!chunks.empty())
            return Chunks(*effect, chunks);
        if (editorSeconds > 0.0)
            return Editor(*effect, editorSeconds);
        // Reached only with an output path, since the test above has already returned when no mode
        // was chosen.
        return Render(*effect, out, rate, block, note, seconds, bypass);
    }
    return kTool.Fail("the plug-in described no effect (result " + std::to_string(result) + ")");
}
