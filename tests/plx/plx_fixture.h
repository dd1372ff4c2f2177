// An application object over a port the test drives and recording documents,
// in a throw-away home with the factory library installed beside the
// binaries: each document call and each application message becomes one
// line of a log the tests compare with sequences written by hand.
#pragma once
#include "database/plx_db.h"
#include "framework/kyt_registry.h"
#include "platform/standard_alert.h"
#include "plx/plx.h"
#include "plx/plx_messages.h"
#include "plx/plx_parameter_set.h"
#include "plx/synth_document.h"
#include "port_manager/port_factory.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace plxtest {

using Log = std::vector<std::string>;

// Alerts as "Title: message", answered with the default button.
struct AlertRecorder : AlertService {
    // In the order they were run, so a test can check both which alerts appeared and their
    // sequence.
    std::vector<std::string> alerts;
    // Constructing the recorder installs it as the alert service and keeps the one it replaced.
    AlertRecorder() { previous = SetAlertService(this); }
    // Puts the earlier service back. Recorders that overlap must be destroyed in reverse order of
    // creation, or a service that has already been replaced returns.
    ~AlertRecorder() override { SetAlertService(previous); }
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        // Only title and message are kept; the request's other settings leave no trace in the log.
        alerts.push_back(alert.title + ": " + alert.message);
        *itemHit = 1;
        return noErr;
    }
    AlertService* previous = nullptr;
};

// Minimum equals maximum and the steps are 0, so callers see one block size of 64 frames and one
// sample rate, whichever is set at the moment.
struct TestPortProperties : CAudioPortProperties {
    int rate = 44100;
    int GetBufferFrameSize() override { return 64; }
    int GetMinBufferFrameSize() override { return 64; }
    int GetMaxBufferFrameSize() override { return 64; }
    int GetBufferFrameSizeStep() override { return 0; }
    void BufferHook1() override {}
    void BufferHook2() override {}
    void BufferHook3() override {}
    void BufferHook4() override {}
    int GetBufferOptions() override { return 0; }
    int GetSampleRate() override { return rate; }
    int GetMinSampleRate() override { return rate; }
    int GetMaxSampleRate() override { return rate; }
    int GetSampleRateStep() override { return 0; }
    void SetSampleRate(int r) override { rate = r; }
    void RateHook1() override {}
    void RateHook2() override {}
    void RateHook3() override {}
    int GetRateOptions() override { return 0; }
    int GetMinFrameLimit() override { return 0; }
    int GetMaxFrameLimit() override { return 4096; }
    void LimitHook1() override {}
    void LimitHook2() override {}
};

// A port whose blocks the test renders; acknowledged rates reach its properties.
struct TestPort : CAudioPort {
    explicit TestPort(int rate) { properties.rate = rate; }
    CAudioPortProperties* GetProperties() override { return &properties; }
    int GetDeviceCount() override { return 1; }
    bool AckPendingEvent(const CAudioPortEvent* event) override
    {
        // The event's kind is not looked at: its value becomes the rate. Acknowledging an event
        // with value 48000 makes GetSampleRate, and the minimum and maximum with it, answer 48000.
        properties.rate = event->value;
        return true;
    }
    // Runs the render callback on the calling thread, so the test decides when a block happens and
    // how many frames it has.
    void RenderBlock(int frames, float** channels) { Render(frames, channels); }
    TestPortProperties properties;
};

// Its fields are read when the manager calls in. The rate is copied into a port at creation, so a
// later change here does not touch ports already made.
struct TestFactory : CPortFactory {
    bool initializes = true;
    int devices = 1;
    int rate = 44100;
    bool Initialize() override { return initializes; }
    int GetOutputDeviceCount() override { return devices; }
    int GetOutputDeviceSystemIndex(int) override { return 0; }
    // The index is ignored: with several devices, each one yields an equal port. The port is a new
    // heap object handed to the caller.
    CAudioPort* CreateAudioPort(int) override { return new TestPort(rate); }
};

struct TestSet : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

// Writes every call the application makes into the log as "docN.Call(...)".
class RecordingDocument : public SynthDocument {
public:
    // The log is held by reference and must outlive the document, whose destructor still writes to
    // it.
    RecordingDocument(Log& log, int number) : log(log), name("doc" + std::to_string(number)) {}
    // Lets a test see when the application deletes the document, for example "doc1.~" after
    // "doc1.Close".
    ~RecordingDocument() override { log.push_back(name + ".~"); }

    bool Initialize(Plx* app, CMidiInputPortManager* midi, CTypeRepository* types, int rate, PlxDb* db,
                    PlxParameterSet* set, CSyncInputPort* sync) override
    {
        // The base set-up runs first and its answer is dropped; the result is the initializes
        // flag. A document told to fail has therefore still been set up and has its log line.
        SynthDocument::Initialize(app, midi, types, rate, db, set, sync);
        log.push_back(name + ".Initialize(" + std::to_string(rate) + ")");
        return initializes;
    }
    void Close() override
    {
        // Logged before the base class closes, so lines caused by the base Close come after this
        // one.
        log.push_back(name + ".Close");
        SynthDocument::Close();
    }
    bool Render(int frames, float** outputs) override
    {
        // Both channels carry a constant 1.0, so any gain applied later, such as a fade, can be
        // read straight from the output samples.
        std::fill(outputs[0], outputs[0] + frames, 1.0f);
        std::fill(outputs[1], outputs[1] + frames, 1.0f);
        return true;
    }
    void BuildPatchFromBench() override {}
    int32_t GetVoiceCount() override { return voices; }
    bool SetVoiceSettings(int v) override
    {
        // The log says SetPolyphony although the method is SetVoiceSettings; expected sequences
        // must use the logged word.
        log.push_back(name + ".SetPolyphony(" + std::to_string(v) + ")");
        voices = v;
        return true;
    }
    void SetSampleRate(int rate, bool isCurrent) override
    {
        // Gives "doc1.SetSampleRate(48000, current)" or, for a document that is not current,
        // "doc1.SetSampleRate(48000)". Repeated calls with the same rate are logged too.
        log.push_back(name + ".SetSampleRate(" + std::to_string(rate) + (isCurrent ? ", current)" : ")"));
        SynthDocument::SetSampleRate(rate, isCurrent);
    }
    void WriteStateXml(std::ostream&) override {}
    int32_t GetInstrumentId() override { return instrument; }
    bool LoadInstrument(const TreeRef& item) override
    {
        // The item must not be null here, while the two loaders below accept null and log it as
        // "null".
        log.push_back(name + ".LoadInstrument(" + item->GetName() + ")");
        // A refused load keeps the earlier instrument, so IsEmpty still answers as it did before
        // the call.
        if (loads)
            instrument = item->item;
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
    void OnSynthLoaded() override {}
    void SetInstrumentDirty(bool d) override { dirty = d; }
    void SetPresetDirty(bool) override {}
    void SetMidiLinksDirty(bool) override {}
    bool IsInstrumentDirty() override { return dirty; }
    // Follows from the loads above: 0 stands for no instrument, so an item whose own number is 0
    // would leave the document empty.
    bool IsEmpty() override { return instrument == 0; }
    int GetDefaultMode() override { return 0; }
    InstrumentRef GetInstrumentData() override { return {}; }
    TreeRef GetInstrumentSource() override { return {}; }
    PresetRef GetPresetData() override { return {}; }
    TreeRef GetPresetSource() override { return {}; }
    MidiLinksRef GetMidiLinksData() override { return {}; }
    TreeRef GetMidiLinksSource() override { return {}; }
    void ReloadSynth() override {}

    const std::string& Name() const { return name; }

    Log& log;
    std::string name;
    bool initializes = true;
    bool loads = true;
    bool dirty = false;
    int32_t instrument = 0;
    int voices = 4;
};

// Answers "null" for a null pointer and also for a document that is not a RecordingDocument, since
// the cast fails in both cases.
inline std::string DocName(SynthDocument* d)
{
    auto* r = dynamic_cast<RecordingDocument*>(d);
    return r ? r->Name() : "null";
}

// The switches at the end are consulted when the application asks for a factory or a document, so
// set them before the call that triggers the creation. The log must outlive the application and
// its documents.
class TestPlx : public Plx {
public:
    explicit TestPlx(Log& log, bool plugin = false) : Plx(plugin), log(log) {}
    ~TestPlx() override = default;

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
        // Numbers start at 1 and count creations, so a document that later fails to initialize has
        // used up its number: the next one is still doc2.
        auto* d = new RecordingDocument(log, ++made);
        d->initializes = documentsInitialize;
        d->loads = documentsLoad;
        return d;
    }
    PlxParameterSet* CreateParameterSet() override { return new TestSet; }

    // The cast holds because the factory above makes nothing but TestPort. Without an open port
    // the answer is null.
    TestPort* Port() { return static_cast<TestPort*>(GetAudioPortManager()->GetOutputPort()); }
    RecordingDocument* Doc(const std::string& n)
    {
        // Searches only the documents the application lists now; a document already taken off the
        // list gives null even if its name is in the log.
        for (SynthDocument* d : GetDocuments())
            if (DocName(d) == n)
                return static_cast<RecordingDocument*>(d);
        return nullptr;
    }
    using Plx::StartFade;

    Log& log;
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
    // The first matching type decides, and a message of another type leaves no line. The suffixes
    // appear only when the application's state differs from what a listener would expect, so plain
    // lines also confirm the state.
    void Update(KytMsg* msg) override
    {
        const auto listed = [this](SynthDocument* d) {
            const auto& docs = app.GetDocuments();
            return std::find(docs.begin(), docs.end(), d) != docs.end();
        };
        if (auto* m = dynamic_cast<PlxNewDocumentMsg*>(msg)) {
            log.push_back("New " + DocName(m->GetDocument()) + (listed(m->GetDocument()) ? "" : " (not listed)"));
        } else if (auto* m = dynamic_cast<PlxCurrentDocChangedMsg*>(msg)) {
            // Previous comes first, then current: a first document gives "CurrentDocChanged null
            // doc1". The suffix shows a message sent before the application switched.
            log.push_back("CurrentDocChanged " + DocName(m->GetPrevious()) + " " + DocName(m->GetCurrent()) +
                          (app.GetCurrentDocument() == m->GetCurrent() ? "" : " (not current)"));
        } else if (auto* m = dynamic_cast<PlxForceCloseDocumentMsg*>(msg)) {
            // Here the suffix has the opposite sense: it marks a document that is being closed
            // while it is still the current one.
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

// A home of its own, the product's registry, the factory library beside
// the binaries and the alerts recorded.
class Home : public ::testing::Test {
protected:
    // The members exist before this body runs, so alerts raised during Init are already recorded.
    Home()
    {
        home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
        registry = std::make_unique<ProductRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
    }
    std::string LibraryPath() const { return home.root + "/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"; }

    // Members are destroyed in reverse order, so the registry goes before the home it was set up
    // in. As base members, they all outlive an application held by a derived fixture.
    TempHome home;
    std::unique_ptr<KytRegistry> registry;
    AlertRecorder alerts;
    Log log;
};

}  // namespace plxtest
