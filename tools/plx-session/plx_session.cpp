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
// Options:
//   --keys            Command, Option and Control count as held at start
//   --ports=none      the silent port only (default); --ports=nothing: no device
//   --fail-factory    the port factory's Initialize fails
//   --skip-default    the startup document skips the default performance
//   --presenter       start the X11 presenter first (keys held at launch count)
//   --busy-ms=N       how long the library waits for another program's lock
//
// Exit 0 when the script ran; 1 when Init failed (after "tasks-left N", the
// threads the failed start left behind) or a script line is bad (its line
// number and text on standard error); 2 for a usage error.
#include "corvane/corv_document.h"
#include "database/kyt_db.h"
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "platform/standard_alert.h"
#include "platform/ui/x11_presenter.h"
#include "plx/plx.h"
#include "plx/plx_messages.h"
#include "plx/plx_parameter_set.h"
#include "plx/synth_document.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"
#include "tools/tool_help.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    bool keys = false;
    bool noDevice = false;
    bool failFactory = false;
    bool skipDefault = false;
    bool presenter = false;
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
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return true; }
    CPortFactory* CreatePortFactory() override { return new SessionFactory(options.noDevice, options.failFactory); }
    SynthDocument* CreateDocument() override { return new SessionDocument(++made); }
    PlxParameterSet* CreateParameterSet() override { return new SessionSet; }

private:
    const Options& options;
    MessagePrinter printer;
    int made = 0;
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
           "[--presenter] [--busy-ms=N] SCRIPT|-\n";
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
        }
    }
    SetAlertService(nullptr);
    KytCloseLogFile();
    if (options.presenter)
        X11PresenterStop();
    return status;
}
