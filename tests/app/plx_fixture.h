// An application object over a port the test drives and recording documents,
// in a throw-away home with the factory library installed beside the
// binaries: each document call and each application message becomes one
// line of a log the tests compare with sequences written by hand.
#pragma once
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "platform/mp_atomic.h"
#include "platform/span_clock.h"
#include "platform/standard_alert.h"
#include "app/plx.h"
#include "app/plx_messages.h"
#include "app/plx_parameter_set.h"
#include "app/plx_xml_state_parser.h"
#include "app/synth_document.h"
#include "port_manager/port_factory.h"
#include "tests/framework/temp_home.h"
#include "tests/app/plx_doubles.h"
#include "tests/app/test_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace plxtest {

using Log = std::vector<std::string>;

// Alerts as "Title: message", answered with the default button.
struct AlertRecorder : AlertService {
    std::vector<std::string> alerts;
    AlertRecorder() { previous = SetAlertService(this); }
    ~AlertRecorder() override { SetAlertService(previous); }
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        alerts.push_back(alert.title + ": " + alert.message);
        *itemHit = 1;
        return noErr;
    }
    AlertService* previous = nullptr;
};

struct TestSet : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

// Writes every call the application makes into the log as "docN.Call(...)".
class RecordingDocument : public TestDocument {
public:
    RecordingDocument(Log& log, int number) : log(log), name("doc" + std::to_string(number)) {}
    ~RecordingDocument() override { log.push_back(name + ".~"); }

    bool Initialize(Plx* app, CMidiInputPortManager* midi, CTypeRepository* types, int rate, PlxDb* db,
                    PlxParameterSet* set, CSyncInputPort* sync) override
    {
        SynthDocument::Initialize(app, midi, types, rate, db, set, sync);
        log.push_back(name + ".Initialize(" + std::to_string(rate) + ")");
        return initializes;
    }
    void Close() override
    {
        log.push_back(name + ".Close");
        SynthDocument::Close();
    }
    bool Render(int frames, float** outputs) override
    {
        ++renders;
        std::fill(outputs[0], outputs[0] + frames, leftLevel);
        std::fill(outputs[1], outputs[1] + frames, rightLevel);
        if (onRender)
            onRender(frames);
        return renderSucceeds;
    }
    int32_t GetVoiceCount() override { return voices; }
    bool SetVoiceSettings(int v) override
    {
        log.push_back(name + ".SetPolyphony(" + std::to_string(v) + ")");
        voices = v;
        return true;
    }
    void SetSampleRate(int rate, bool isCurrent) override
    {
        log.push_back(name + ".SetSampleRate(" + std::to_string(rate) + (isCurrent ? ", current)" : ")"));
        SynthDocument::SetSampleRate(rate, isCurrent);
    }
    int32_t GetInstrumentId() override { return instrumentId; }
    bool LoadInstrument(const TreeRef& item) override
    {
        log.push_back(name + ".LoadInstrument(" + item->GetName() + ")");
        if (loads)
            instrumentId = item->item;
        return loads;
    }
    bool LoadMidiLinks(const TreeRef& item) override
    {
        log.push_back(name + ".LoadMidiLinks(" + (item ? item->GetName() : "null") + ")");
        return true;
    }
    bool LoadPreset(const TreeRef& item) override
    {
        log.push_back(name + ".LoadPreset(" + (item ? item->GetName() : "null") + ")");
        return true;
    }
    void SetInstrumentDirty(bool d) override { dirty = d; }
    void SetMode(int m) override { log.push_back(name + ".SetMode(" + std::to_string(m) + ")"); }
    void WriteStateXml(std::ostream& out) override { out << "<document state=\"player\"  type=\"corvane\">\n</document>\n"; }
    void RestoreState(const TreeRef& preset, const TreeRef& links, const XmlDocument& entity) override
    {
        log.push_back(name + ".RestoreState(" + (preset ? preset->GetName() : "null") + ", " +
                      (links ? links->GetName() : "null") + ", " + entity.patchSource + ", " +
                      (entity.player ? "player" : "builder") + ")");
    }
    bool IsInstrumentDirty() override { return dirty; }
    bool IsEmpty() override { return instrumentId == 0; }
    int GetDefaultMode() override { return 0; }

    const std::string& Name() const { return name; }

    Log& log;
    std::string name;
    bool initializes = true;
    bool loads = true;
    bool dirty = false;
    int32_t instrumentId = 0;
    int voices = 4;
    // What Render writes and answers; onRender runs after it (audio thread).
    float leftLevel = 1.0f;
    float rightLevel = 1.0f;
    bool renderSucceeds = true;
    std::function<void(int)> onRender;
    int renders = 0;
};

inline std::string DocName(SynthDocument* d)
{
    auto* r = dynamic_cast<RecordingDocument*>(d);
    return r ? r->Name() : "null";
}

class TestPlx : public Plx {
public:
    explicit TestPlx(Log& log, bool plugin = false) : Plx(plugin), log(log) {}

    bool HandleMidiPortNotify(const MidiPortNotify&) override { return true; }
    CPortFactory* CreatePortFactory() override
    {
        if (!makesFactory)
            return nullptr;
        auto* f = new TestFactory;
        f->initializes = factoryInitializes;
        f->devices = devices;
        f->rate = rate;
        return f;
    }
    SynthDocument* CreateDocument() override
    {
        if (!makesDocuments)
            return nullptr;
        auto* d = new RecordingDocument(log, ++made);
        d->initializes = documentsInitialize;
        d->loads = documentsLoad;
        return d;
    }
    PlxParameterSet* CreateParameterSet() override { return new TestSet; }

    TestPort* Port() { return static_cast<TestPort*>(GetAudioPortManager()->GetOutputPort()); }
    RecordingDocument* Doc(const std::string& n)
    {
        for (SynthDocument* d : GetDocuments())
            if (DocName(d) == n)
                return static_cast<RecordingDocument*>(d);
        return nullptr;
    }
    using Plx::StartFade;
    // The injected clock: the block being rendered started `micros` ago, as
    // if the document had taken that long (call it from the document's render).
    void ChargeBlock(double micros)
    {
        if (!blockTimed && heldTimer) {
            blockTimed = true;
            heldTimer = false;
        }
        blockStart = SpanClockNow() - SpanClockTicks(micros);
    }
    // Blocks until the next ChargeBlock cost nothing: the real time a block
    // takes under a sanitizer on a busy machine would trip the overload guard.
    void HoldClock()
    {
        if (blockTimed) {
            heldTimer = true;
            blockTimed = false;
        }
    }
    int32_t GetOverloadCountdown() const { return overloadCountdown; }
    float GetLastLeft() const { return lastLeft; }
    float GetLastRight() const { return lastRight; }

    Log& log;
    bool heldTimer = false;
    int made = 0;
    bool makesFactory = true;
    bool factoryInitializes = true;
    int devices = 1;
    int rate = 44100;
    bool makesDocuments = true;
    bool documentsInitialize = true;
    bool documentsLoad = true;
};

// Application messages as log lines; checks that the list is consistent
// when each is sent.
class MessageLog : public KytObserver {
public:
    MessageLog(Plx& app, Log& log) : app(app), log(log) { app.Attach(this); }
    void Update(KytMsg* msg) override
    {
        const auto listed = [this](SynthDocument* d) {
            const auto& docs = app.GetDocuments();
            return std::find(docs.begin(), docs.end(), d) != docs.end();
        };
        if (auto* m = dynamic_cast<PlxNewDocumentMsg*>(msg)) {
            log.push_back("New " + DocName(m->GetDocument()) + (listed(m->GetDocument()) ? "" : " (not listed)"));
        } else if (auto* m = dynamic_cast<PlxCurrentDocChangedMsg*>(msg)) {
            log.push_back("CurrentDocChanged " + DocName(m->GetPrevious()) + " " + DocName(m->GetCurrent()) +
                          (app.GetCurrentDocument() == m->GetCurrent() ? "" : " (not current)"));
        } else if (auto* m = dynamic_cast<PlxForceCloseDocumentMsg*>(msg)) {
            log.push_back("ForceClose " + DocName(m->GetDocument()) +
                          (app.GetCurrentDocument() == m->GetDocument() ? " (still current)" : ""));
        } else if (auto* m = dynamic_cast<PlxCurrentModeNotifyMsg*>(msg)) {
            log.push_back("Mode " + std::to_string(m->GetMode()));
        } else if (auto* m = dynamic_cast<PlxPerformanceDirtyMsg*>(msg)) {
            log.push_back(std::string("Dirty ") + (m->IsDirty() ? "true" : "false"));
        } else if (auto* m = dynamic_cast<PlxPerformanceModifyMsg*>(msg)) {
            log.push_back("Performance " + m->GetName() + (m->IsDirty() ? " dirty" : ""));
        }
    }
    Plx& app;
    Log& log;
};

class ProductRegistry : public KytRegistry {
protected:
    bool DoesUsePerformances() const override { return true; }
};

// A shipped factory library as the tests need it: two instruments, each with
// a "Default" preset and a "Default MIDI" map (their defaults), and a
// performance of each (items 1153 and 1154, polyphony 8); the module folder
// empty, as the product ships it.
inline void MakeFactoryLibrary(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    PlxDb db{PlxDb::InMemory{}};
    db.UpgradeSchema();
    db.Execute("INSERT INTO Patch (id_patch, source, nombre_entrees, nombre_sorties, id_preset_defaut, "
               "id_midi_link_defaut) VALUES (1, '', 0, 0, 1, 1), (2, '', 0, 0, 2, 2);"
               "INSERT INTO Preset (id_preset, source, id_patch) VALUES (1, '', 1), (2, '', 2);"
               "INSERT INTO MidiLink (id_midilink, source, id_patch) VALUES (1, '', 1), (2, '', 2);"
               "INSERT INTO Performance (id_performance, id_patch, id_preset, id_midilink, polyphony, "
               "pitch_wheel_range) VALUES (1153, 1, 1, 1, 8, 200), (1154, 2, 2, 2, 8, 200);");
    PlxDbTreeTable& tree = *db.treeTable;
    const int32_t instruments = tree.GetPatchRoot()->id, performances = tree.GetPerformanceRoot()->id;
    for (int32_t id : {1, 2}) {
        const std::string name = id == 1 ? "Simple Lead" : "Pluck Chord";
        const int32_t node = tree.AddItem(name, PlxDbTree::Instrument, id, instruments, false, false)->id;
        tree.AddItem("Default", PlxDbTree::Preset, id, node, false, false);
        tree.AddItem("Default MIDI", PlxDbTree::MidiLink, id, node, false, false);
        tree.AddItem(name, PlxDbTree::Performance, 1152 + id, performances, false, false);
    }
    db.ExecuteFormat("VACUUM INTO '%s';", path.c_str());
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string LibraryPathIn(const std::string& root)
{
    return root + "/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl";
}

// The factory library as shipped (module folder empty), and as a first start
// leaves it (module folder filled), made once per test program: most tests
// start from the second, so only the tests of the first start pay for the
// module-folder rebuild.
struct FactoryLibraries {
    std::string shipped, started;
    FactoryLibraries()
    {
        TempHome scratch;
        MakeFactoryLibrary(scratch.root + "/resources/OriginalDatabase.cvl");
        shipped = ReadFile(scratch.root + "/resources/OriginalDatabase.cvl");
        ProductRegistry registry;
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        Log log;
        TestPlx app(log);
        if (app.Init()) {
            app.Exit();
            started = ReadFile(LibraryPathIn(scratch.root));
        }
    }
    static const FactoryLibraries& Get()
    {
        static const FactoryLibraries made;
        return made;
    }
};

// A home of its own, the product's registry, the factory library among the
// resources (as a first start leaves it, unless a test ships the empty one)
// and the alerts recorded.
class Home : public ::testing::Test {
protected:
    Home()
    {
        const FactoryLibraries& factory = FactoryLibraries::Get();
        EXPECT_FALSE(factory.started.empty());
        WriteFile(home.root + "/resources/OriginalDatabase.cvl", factory.started);
        registry = std::make_unique<ProductRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
    }
    std::string LibraryPath() const { return LibraryPathIn(home.root); }
    // The factory library as the product ships it, its module folder empty.
    void ShipEmptyModuleFolder()
    {
        WriteFile(home.root + "/resources/OriginalDatabase.cvl", FactoryLibraries::Get().shipped);
    }

    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    AlertRecorder alerts;
    Log log;
};

}  // namespace plxtest
