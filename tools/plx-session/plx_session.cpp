// plx-session: starts the application object as the standalone program does
// (the product's registry, the library in the user's data folder, the
// standalone port factory) over the silent "None" port, opens the startup
// document, then runs a script of document commands, printing one line per
// application message, document call and alert. Used by the end-to-end tests
// and by hand.
//
//   plx-session [OPTIONS] SCRIPT|-
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   open-instrument PATH     PATH: tree names from below the top root, '/'-separated
//   open-performance PATH
//   new | next | prev | close | exit
//   note-on KEY VELOCITY | note-off KEY    MIDI channel 1, into the MIDI queue
//   program CHANNEL NUMBER   a program change (channel 1..16) into the MIDI queue:
//                            the render's realtime entry queues it, a tick runs
//                            it; the notes held are struck again before the
//                            audio resumes (reopening a document ends them)
//   wait MS                  the user-interface thread ticks every 10 ms for MS
//   save-state FILE          the application state text (Plx::WriteState)
//   load-state FILE          a state text read and applied (Plx::ApplyState)
// Options:
//   --keys            Command, Option and Control count as held at start
//   --ports=none      the silent port only (default); --ports=nothing: no device
//   --fail-factory    the port factory's Initialize fails
//   --skip-default    the startup document skips the default performance
//   --presenter       start the X11 presenter first (keys held at launch count)
//   --busy-ms=N       how long the library waits for another program's lock
//   --capture FILE    the output is a capture port: a thread of its own calls
//                     the render callback with 256-frame blocks at 44100 Hz,
//                     in real time, into a preallocated buffer (60 s; later
//                     blocks are rendered and dropped), written at the end as
//                     a 32-bit float stereo WAV file
//
// Exit 0 when the script ran; 1 when Init failed, the capture cannot be
// written (after "tasks-left N", the
// threads the failed start left behind) or a script line is bad (its line
// number and text on standard error); 2 for a usage error.
#include "document/corv_document.h"
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "framework/kyt_sound_file_writer.h"
#include "platform/standard_alert.h"
#include "platform/ui/x11_presenter.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/plx_parameter_set.h"
#include "app/plx_xml_state_parser.h"
#include "app/synth_document.h"
#include "port_manager/audio_port_manager/dummy_audio_output_port.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"
#include "framework/kyt_command_line_help.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    bool keys = false;
    bool noDevice = false;
    bool failFactory = false;
    bool skipDefault = false;
    bool presenter = false;
    std::string capture;   // empty: the silent port
};

void Line(const std::string& text) { std::cout << text << '\n' << std::flush; }

// Alerts go to the output instead of a window, answered with the default button.
struct PrintingAlerts : AlertService {
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        std::string text = alert.message;
        for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;)
            text.replace(i, 1, "\\n");
        Line("alert " + alert.title + ": " + text);
        *itemHit = 1;
        return noErr;
    }
};

class SessionRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

// The standalone factory with the audio and MIDI systems other than the
// silent one switched off (or every audio system, for "no device").
class SessionFactory : public CStandalonePortFactory {
public:
    SessionFactory(bool noDevice, bool fails) : fails(fails)
    {
        if (AudioPortSystemList* audio = GetAudioPortSystemList())
            for (AudioPortSystem* s : *audio)
                s->SetEnabled(!noDevice && s->GetName() == "None");
        if (MidiPortSystemVector* midi = GetMidiPortSystems())
            for (MidiPortSystem* s : *midi)
                s->SetEnabled(false);
    }
    bool Initialize() override { return !fails && CStandalonePortFactory::Initialize(); }

private:
    bool fails;
};

// The capture port's fixed answers: 256-frame blocks at 44100 Hz.
struct CaptureProperties : CDummyAudioPortProperties {
    int GetBufferFrameSize() override { return CapturePortFrames; }
    int GetMinBufferFrameSize() override { return CapturePortFrames; }
    int GetMaxBufferFrameSize() override { return CapturePortFrames; }
    static constexpr int CapturePortFrames = 256;
};

// Where a capture goes: two channels made before the port starts, and the
// count of frames the port's thread has filled.
struct CaptureBuffer {
    static constexpr int kRate = 44100;
    static constexpr size_t kCapacity = size_t(kRate) * 60;
    std::vector<float> left = std::vector<float>(kCapacity), right = std::vector<float>(kCapacity);
    std::atomic<size_t> kept{0};

    // UI thread, with the port closed: the frames kept, interleaved.
    bool Write(const std::string& path) const
    {
        const size_t n = kept.load();
        std::vector<float> frames(2 * n);
        for (size_t i = 0; i < n; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        return KytWriteFloatWav(path.c_str(), kRate, frames.data(), n);
    }
};

// An output port whose thread renders each block in place into the capture
// buffer, at the pace of a device; past its end blocks are rendered and dropped.
class CapturePort : public CAudioPort {
public:
    static constexpr int kFrames = CaptureProperties::CapturePortFrames;

    explicit CapturePort(CaptureBuffer* buffer) : buffer(buffer) {}
    ~CapturePort() override { Stop(); }

    bool Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
              CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager) override
    {
        if (!CAudioPort::Open(deviceIndex, eventCallback, eventData, renderCallback, renderData, manager))
            return false;
        running = true;
        thread = std::thread([this] { Run(); });
        return true;
    }
    void Close() override
    {
        Stop();
        CAudioPort::Close();
    }
    int GetDeviceCount() override { return 1; }
    const char* GetDriverName(int) override { return "Capture"; }
    const char* GetDisplayName(int) override { return "Capture"; }
    const char* GetDeviceKey(int) override { return "Capture"; }
    bool AckPendingEvent(const CAudioPortEvent*) override { return true; }
    bool IsAvailable() override { return true; }
    CAudioPortProperties* GetProperties() override { return &properties; }

private:
    void Stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(int64_t(kFrames) * 1000000000 / CaptureBuffer::kRate);
        auto next = Clock::now();
        float scratchLeft[kFrames], scratchRight[kFrames];
        while (running) {
            const size_t at = buffer->kept.load(std::memory_order_relaxed);
            const bool keep = at + kFrames <= CaptureBuffer::kCapacity;
            float* channels[2] = {keep ? &buffer->left[at] : scratchLeft, keep ? &buffer->right[at] : scratchRight};
            Render(kFrames, channels);
            if (keep)
                buffer->kept.store(at + kFrames, std::memory_order_release);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    CaptureBuffer* buffer;
    CaptureProperties properties;
    std::atomic<bool> running{false};
    std::thread thread;
};

// Only the capture port, and no MIDI system: the script queues the events.
class CaptureFactory : public CPortFactory {
public:
    explicit CaptureFactory(CaptureBuffer* buffer) : buffer(buffer) {}
    bool Initialize() override { return true; }
    int GetOutputDeviceCount() override { return 1; }
    int GetOutputDeviceSystemIndex(int) override { return 0; }
    const char* GetOutputDeviceName(int) override { return "Capture"; }
    const char* GetOutputDeviceDriverName(int) override { return "Capture"; }
    void GetOutputDeviceKey(int, std::string& key) override { key = "Capture"; }
    CAudioPort* CreateAudioPort(int) override { return new CapturePort(buffer); }

private:
    CaptureBuffer* buffer;
};

struct SessionSet : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

// The instrument document, printing each call the application makes before
// the document answers it.
class SessionDocument : public CorvDocument {
public:
    explicit SessionDocument(int number) : name("doc" + std::to_string(number)) {}
    ~SessionDocument() override { Line(name + ".~"); }

    bool Initialize(Plx* app, CMidiInputPortManager* midi, CTypeRepository* types, int rate, PlxDb* db,
                    PlxParameterSet* set, CSyncInputPort* sync) override
    {
        Line(name + ".Initialize(" + std::to_string(rate) + ")");
        return CorvDocument::Initialize(app, midi, types, rate, db, set, sync);
    }
    void Close() override
    {
        Line(name + ".Close");
        CorvDocument::Close();
    }
    bool SetVoiceSettings(int voices) override
    {
        Line(name + ".SetPolyphony(" + std::to_string(voices) + ")");
        return CorvDocument::SetVoiceSettings(voices);
    }
    void SetSampleRate(int rate, bool isCurrent) override
    {
        Line(name + ".SetSampleRate(" + std::to_string(rate) + (isCurrent ? ", current)" : ")"));
        CorvDocument::SetSampleRate(rate, isCurrent);
    }
    bool LoadInstrument(const TreeRef& item) override
    {
        Line(name + ".LoadInstrument(" + (item ? item->GetName() : "null") + ")");
        return CorvDocument::LoadInstrument(item);
    }
    bool LoadMidiLinks(const TreeRef& item) override
    {
        Line(name + ".LoadMidiLinks(" + (item ? item->GetName() : "null") + ")");
        return CorvDocument::LoadMidiLinks(item);
    }
    bool LoadPreset(const TreeRef& item) override
    {
        Line(name + ".LoadPreset(" + (item ? item->GetName() : "null") + ")");
        return CorvDocument::LoadPreset(item);
    }

    const std::string name;
};

std::string Name(SynthDocument* d)
{
    auto* s = dynamic_cast<SessionDocument*>(d);
    return s ? s->name : "null";
}

UInt32 HeldKeys() { return kPlxRebuildModifiers; }

// Prints what the application subject sends.
class MessagePrinter : public KytObserver {
public:
    void Update(KytMsg* msg) override
    {
        if (auto* m = dynamic_cast<PlxNewDocumentMsg*>(msg))
            Line("New " + Name(m->GetDocument()));
        else if (auto* m = dynamic_cast<PlxCurrentDocChangedMsg*>(msg))
            Line("CurrentDocChanged " + Name(m->GetPrevious()) + " " + Name(m->GetCurrent()));
        else if (auto* m = dynamic_cast<PlxForceCloseDocumentMsg*>(msg))
            Line("ForceClose " + Name(m->GetDocument()));
        else if (auto* m = dynamic_cast<PlxCurrentModeNotifyMsg*>(msg))
            Line("Mode " + std::to_string(m->GetMode()));
        else if (auto* m = dynamic_cast<PlxPerformanceDirtyMsg*>(msg))
            Line(std::string("Dirty ") + (m->IsDirty() ? "true" : "false"));
        else if (auto* m = dynamic_cast<PlxPerformanceModifyMsg*>(msg))
            Line("Performance " + m->GetName() + (m->IsDirty() ? " dirty" : ""));
    }
};

class Session : public Plx {
public:
    explicit Session(const Options& o) : Plx(false), options(o)
    {
        Attach(&printer);
        if (o.keys)
            SetKeyModifierSource(HeldKeys);
    }
    // Audio thread: a program change is only queued, as the standalone build does.
    bool HandleMidiPortNotify(const MidiPortNotify& notify) override
    {
        if (notify.kind == kMidiRealtimeProgramChange)
            QueueProgramChange(notify.a, notify.b);
        return true;
    }
    CPortFactory* CreatePortFactory() override
    {
        if (!options.capture.empty()) {
            if (!capture)
                capture = std::make_unique<CaptureBuffer>();
            return new CaptureFactory(capture.get());
        }
        return new SessionFactory(options.noDevice, options.failFactory);
    }
    // UI thread. A program change reopens documents, which ends every note;
    // the keys the script holds are struck again while the audio is still
    // suspended, as a player holding them down would, so the first block
    // after the silence already plays them (under the fade-in).
    // With a capture, the suspension also lasts until the port has rendered
    // two more blocks, so a capture shows silence however fast the load was.
    void HandleProgramChange(int channel, int program) override
    {
        PlxAudioSuspension held(*this, true);
        Plx::HandleProgramChange(channel, program);
        for (const auto& [key, velocity] : heldKeys)
            midiManager.QueueEvent(midi_event_make(0, 0x90, UInt8(key), UInt8(velocity)));
        if (capture) {
            const size_t until = capture->kept.load() + 2 * CaptureProperties::CapturePortFrames;
            for (int i = 0; i < 100 && capture->kept.load() < until; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Press(int key, int velocity)
    {
        Release(key);
        heldKeys.emplace_back(key, velocity);
    }
    void Release(int key)
    {
        std::erase_if(heldKeys, [key](const std::pair<int, int>& k) { return k.first == key; });
    }
    // The user-interface thread's tick: queued program changes and the MIDI light.
    void Tick()
    {
        const int ran = HandleQueuedProgramChanges();
        if (ran > 0)
            Line("program-changes " + std::to_string(ran));
        TakeMidiActivity();
    }
    // After Exit (the port closed): writes the capture; true without one.
    bool WriteCapture() const { return !capture || capture->Write(options.capture); }
    SynthDocument* CreateDocument() override { return new SessionDocument(++made); }
    PlxParameterSet* CreateParameterSet() override { return new SessionSet; }

private:
    const Options& options;
    MessagePrinter printer;
    int made = 0;
    std::unique_ptr<CaptureBuffer> capture;
    std::vector<std::pair<int, int>> heldKeys;   // key, velocity: the script's notes on, UI thread
};

int CountTasks()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

std::vector<std::string> SplitPath(const std::string& text)
{
    std::vector<std::string> names;
    std::string name;
    std::istringstream in(text);
    while (std::getline(in, name, '/'))
        if (!name.empty())
            names.push_back(name);
    return names;
}

// One script line; false (with the message in error) when it is bad.
bool RunLine(Session& app, const std::string& line, bool& exited, std::string& error)
{
    std::string command = line, argument;
    if (const size_t space = line.find(' '); space != std::string::npos) {
        command = line.substr(0, space);
        argument = line.substr(line.find_first_not_of(' ', space) == std::string::npos
                                   ? line.size()
                                   : line.find_first_not_of(' ', space));
    }
    // The MIDI and timing commands: whole numbers within their ranges.
    const struct {
        const char* name;
        int count;
        int low[2], high[2];
    } numeric[] = {{"note-on", 2, {0, 1}, {127, 127}},
                   {"note-off", 1, {0, 0}, {127, 0}},
                   {"program", 2, {1, 0}, {16, 127}},
                   {"wait", 1, {0, 0}, {600000, 0}}};
    for (const auto& n : numeric) {
        if (command != n.name)
            continue;
        std::istringstream words(argument);
        int values[2] = {0, 0};
        std::string rest;
        bool ok = true;
        for (int i = 0; i < n.count; ++i)
            ok = ok && (words >> values[i]) && values[i] >= n.low[i] && values[i] <= n.high[i];
        if (!ok || (words >> rest)) {
            error = command + " needs " + std::to_string(n.count) + " whole number" + (n.count > 1 ? "s" : "") +
                    " in range";
            return false;
        }
        Line("> " + line);
        CMidiInputPortManager* midi = app.GetMidiManager();
        if (command == "note-on") {
            app.Press(values[0], values[1]);
            midi->QueueEvent(midi_event_make(0, 0x90, UInt8(values[0]), UInt8(values[1])));
        } else if (command == "note-off") {
            app.Release(values[0]);
            midi->QueueEvent(midi_event_make(0, 0x80, UInt8(values[0]), 0));
        }
        else if (command == "program")
            midi->QueueEvent(midi_event_make(0, UInt8(0xC0 + values[0] - 1), UInt8(values[1]), 0));
        else
            for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(values[0]);;) {
                app.Tick();
                if (std::chrono::steady_clock::now() >= end)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        return true;
    }
    const bool takesFile = command == "save-state" || command == "load-state";
    if (takesFile) {
        if (argument.empty()) {
            error = command + " needs a file";
            return false;
        }
        Line("> " + line);
        if (command == "save-state") {
            // Written beside the file, then moved over it: a failed write
            // leaves what was there.
            std::ostringstream text;
            app.WriteState(text);
            const std::string temporary = argument + ".part";
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text.str();
            out.close();
            if (!out || std::rename(temporary.c_str(), argument.c_str()) != 0) {
                std::remove(temporary.c_str());
                error = "cannot write " + argument;
                return false;
            }
            Line("state " + std::to_string(text.str().size()) + " bytes");
        } else {
            std::ifstream in(argument, std::ios::binary);
            if (!in) {
                error = "cannot read " + argument;
                return false;
            }
            PlxXmlStateParser parser;
            const bool parsed = parser.Parse(in);
            if (parsed)
                app.ApplyState(parser);
            parser.Clear();
            if (!parsed) {
                error = argument + " is not a state text the reader takes: " + parser.error;
                return false;
            }
            Line("ok");
        }
        return true;
    }
    const bool takesPath = command == "open-instrument" || command == "open-performance";
    if (takesPath != !argument.empty()) {
        error = takesPath ? command + " needs a library path" : command + " takes no argument";
        return false;
    }
    Line("> " + line);
    if (takesPath) {
        Plx::TreeRef node = app.FindTreeItemByPath(SplitPath(argument));
        if (!node) {
            error = "no library item at \"" + argument + "\"";
            return false;
        }
        const bool ok = command == "open-instrument" ? app.OpenInstrument(node, true, true) : app.LoadPerformance(node);
        Line(std::string(ok ? "ok" : "failed"));
    } else if (command == "new") {
        Line(app.NewDocument() ? "ok" : "failed");
    } else if (command == "next") {
        app.SelectNextDocument();
    } else if (command == "prev") {
        app.SelectPreviousDocument();
    } else if (command == "close") {
        PlxAudioSuspension suspended(app);
        app.CloseCurrentDocument(false);
    } else if (command == "exit") {
        app.Exit();
        exited = true;
    } else {
        error = "unknown command \"" + command + "\"";
        return false;
    }
    return true;
}

int Usage(std::ostream& out = std::cerr)
{
    out << "usage: plx-session [--keys] [--ports=none|nothing] [--fail-factory] [--skip-default] "
           "[--presenter] [--busy-ms=N] [--capture FILE] SCRIPT|-\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv)) {
        Usage(std::cout);
        return std::cout.flush() ? 0 : 1;
    }
    Options options;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keys")
            options.keys = true;
        else if (a == "--ports=none")
            options.noDevice = false;
        else if (a == "--ports=nothing")
            options.noDevice = true;
        else if (a == "--fail-factory")
            options.failFactory = true;
        else if (a == "--skip-default")
            options.skipDefault = true;
        else if (a == "--presenter")
            options.presenter = true;
        else if (a == "--capture" && i + 1 < argc && argv[i + 1][0] != '\0')
            options.capture = argv[++i];
        else if (a.rfind("--busy-ms=", 0) == 0 && a.size() > 10)
            KytDb::SetBusyTimeout(std::atoi(a.c_str() + 10));
        else if (scriptPath.empty() && (a == "-" || a[0] != '-'))
            scriptPath = a;
        else
            return Usage();
    }
    if (scriptPath.empty())
        return Usage();
    std::ifstream file;
    if (scriptPath != "-") {
        file.open(scriptPath);
        if (!file) {
            std::cerr << "plx-session: cannot read " << scriptPath << "\n";
            return 1;
        }
    }
    std::istream& script = scriptPath == "-" ? std::cin : file;

    SessionRegistry registry;
    KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4", "Corvane 4", ".cxf",
                      "corvane-exchange-file");
    KytOpenLogFile();
    PrintingAlerts alerts;
    SetAlertService(&alerts);

    if (options.presenter && !X11PresenterStart(nullptr, 0)) {
        std::cerr << "plx-session: cannot open the X display\n";
        return 1;
    }
    int status = 0;
    {
        const int tasks = CountTasks();
        Session app(options);
        const bool started = app.Init();
        Line(std::string("init ") + (started ? "true" : "false"));
        if (!started) {
            Line("tasks-left " + std::to_string(CountTasks() - tasks));
            status = 1;
        } else {
            app.OpenStartupDocument(options.skipDefault);
            bool exited = false;
            std::string line, error;
            for (int number = 1; !exited && std::getline(script, line); ++number) {
                if (line.empty() || line[0] == '#')
                    continue;
                if (!RunLine(app, line, exited, error)) {
                    std::cerr << "plx-session: " << scriptPath << ":" << number << ": " << error << "\n";
                    status = 1;
                    break;
                }
            }
            if (!exited)
                app.Exit();
            // A partial capture of a failed script is not written.
            if (status == 0 && !app.WriteCapture()) {
                std::cerr << "plx-session: cannot write " << options.capture << "\n";
                status = 1;
            }
        }
    }
    SetAlertService(nullptr);
    KytCloseLogFile();
    if (options.presenter)
        X11PresenterStop();
    return status;
}
