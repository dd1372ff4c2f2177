// The application object: start-up and shut-down, the audio gate and the
// fade-in, the module folder, the toolbar's messages.
#include "app/plx.h"

#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"
#include "framework/kyt_file_utils.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "framework/kyt_temp_file.h"
#include "framework/kyt_utf8_converter.h"
#include "platform/folder_manager.h"
#include "platform/span_clock.h"
#include "platform/ui/carbon_events.h"
#include "output_bus/corv_output_bus.h"
#include "app/plx_messages.h"
#include "app/plx_parameter_set.h"
#include "preferences/plx_registry.h"
#include "app/synth_document.h"
#include "port_manager/port_factory.h"
#include "port_manager/sync_input_port.h"
#include "synth/module_type.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>

namespace {

}  // namespace

std::string PlxBackupLibraryName(const std::string& path, std::string stamp)
{
    if (!stamp.empty() && stamp.back() == '\n')
        stamp.pop_back();
    const size_t last = stamp.rfind(':');
    // The guard keeps last - 3 from wrapping below zero, since size_t is unsigned. In asctime text
    // such as "Tue Mar  5 15:30:12 2024" the last ':' is at index 16 and the one before it at 13,
    // so both colons of the time are replaced.
    if (last != std::string::npos && last > 2) {
        stamp[last] = 'm';
        stamp[last - 3] = 'h';
    }
    return path + " - " + stamp;
}

// The iterator is set in the body because currentDocument is declared before documents: the list
// does not exist yet when the iterator is initialised. The end iterator of a std::list stays valid
// while documents come and go.
Plx::Plx(bool plugin) : pluginFlag(plugin) { currentDocument = documents.end(); }

Plx::~Plx()
{
    // A virtual call from a destructor reaches this class's Exit, not an override, because the
    // derived part is already gone by now. A derived class with its own shut-down must run it in
    // its own destructor.
    if (initRan && !exitRan)
        Exit();
    // Documents added without Init (tests, a build that never started).
    for (SynthDocument* d : documents) {
        d->Close();
        delete d;
    }
    documents.clear();
    currentDocument = documents.end();
    renderDocument.store(nullptr, std::memory_order_relaxed);
    // After Exit these four pointers are null and the deletes do nothing. They matter for an
    // object that was given them without a completed Init.
    delete library;
    delete outputBus;
    delete syncPort;
    delete portFactory;
}

bool Plx::CanRun() { return true; }

// ---- The audio gate

void Plx::SuspendAudio()
{
    if (suspendCount == 0)
        audioGate.Enter(false);
    ++suspendCount;
}

void Plx::ResumeAudio(bool restartFade)
{
    // A surplus resume is ignored, so the count stays at zero or above and the gate is not left
    // without having been entered.
    if (suspendCount <= 0)
        return;
    --suspendCount;
    // The fade is set up before the gate opens, so the next block finds all of its fields
    // complete. An inner resume may start the fade too; the gate then stays closed until the
    // outermost one.
    if (restartFade)
        StartFade(GetOutputSampleRate());
    if (suspendCount == 0)
        audioGate.Leave(false);
}

void Plx::StartFade(int rate)
{
    // At 48000 Hz this gives 3000 samples and a step of 1/3000; at 44100 Hz the division rounds
    // down to 2756 samples.
    const int32_t samples = rate / 16;
    if (samples < 1) {
        // No port, or a rate below 16: a step of 1/0 would keep the output
        // muted for good. No fade then; the gain stays where a fade ends.
        fadeActive = false;
        fadeGain = 1.0f;
        fadeTarget = 1.0f;
        fadeRemaining = 0;
        return;
    }
    fadeRemaining = samples;
    fadeStep = 1.0f / static_cast<float>(samples);
    fadeGain = 0.0f;
    fadeTarget = 1.0f;
    fadeActive = true;
}

int Plx::GetOutputSampleRate()
{
    CAudioPortProperties* p = audioPortManager.GetPortProperties();
    return p ? p->GetSampleRate() : 0;
}

void Plx::ChangeSampleRate(int rate)
{
    CAudioPortProperties* p = audioPortManager.GetPortProperties();
    if (!p || p->GetSampleRate() == rate)
        return;
    audioGate.Enter(false);
    // Every open document gets the new rate, and the second argument tells each whether it is the
    // current one. The documents and the bus have changed before the port's pending event is
    // acknowledged, all between two blocks.
    for (auto it = documents.begin(); it != documents.end(); ++it)
        (*it)->SetSampleRate(rate, it == currentDocument);
    if (outputBus)
        outputBus->SetSampleRate(rate);
    const CAudioPortEvent event{kAudioPortEventPending, rate, 0, 0};
    audioPortManager.AckPendingEvent(&event);
    audioGate.Leave(false);
}

// ---- Start and end

bool Plx::Init()
{
    KytUTF8Converter::Instance();
    // The block timer: the load of every block is measured with the span
    // clock, two reads a block, cheaper than the microsecond clock. Its rate
    // is measured across the work up to the audio port's opening.
    SpanClockCalibrateBegin();
    blockTimed = true;
    // The suspension lasts until Init returns, so UndoInit on the failure paths also runs with the
    // gate closed.
    PlxAudioSuspension suspension(*this);

    // UndoInit leaves the module types registered, so an Init repeated after a failure must not
    // add them a second time.
    if (typeRepository.GetCategoryCount() == 0)
        register_builtin_module_types(typeRepository);
    repositoryInterface = &typeRepository;

    portFactory = CreatePortFactory();
    if (portFactory && !portFactory->Initialize()) {
        delete portFactory;
        portFactory = nullptr;
    }
    if (!portFactory) {
        KytReportError(nullptr, __FILE__, __LINE__, "Object initialization error.");
        UndoInit();
        return false;
    }
    if (!midiManager.Init(portFactory, PlxMidiCallback, this)) {
        KytReportError(nullptr, __FILE__, __LINE__, "Object initialization error.");
        UndoInit();
        return false;
    }
    if (!pluginFlag)
        midiManager.RestoreConfiguration();
    KytRegistry::GetMidiChannel(midiChannel);
    midiManager.SetChannel(midiChannel);
    omni = true;
    // A plug-in reads the stored channel but starts in omni whatever the registry says. Exit
    // likewise stores the channel and the omni mode for the standalone program alone.
    if (!pluginFlag)
        KytRegistry::GetOmniMode(omni);
    midiManager.SetOmni(omni);
    syncPort = portFactory->CreateSyncInputPort();
    SpanClockCalibrate();   // before the first block is timed
    // A factory that lists no device opens no port: nothing would ever play,
    // so that fails as a port that cannot open does.
    if (!audioPortManager.Open(portFactory, PlxAudioPortEventCallback, this, PlxRenderCallback, this) ||
        !audioPortManager.GetOutputPort()) {
        KytReportError(nullptr, __FILE__, __LINE__, "Object initialization error.");
        UndoInit();
        return false;
    }

    try {
        std::string path;
        if (!PlxRegistry::GetLibraryDatabasePath(path) || path.empty())
            throw std::runtime_error("runtime error");
        if (bool restore = false; PlxRegistry::GetRestoreFactory(restore) && restore) {
            const time_t now = time(nullptr);
            struct tm local {};
            localtime_r(&now, &local);
            char text[64];
            const std::string backup = PlxBackupLibraryName(path, asctime_r(&local, text) ? text : "");
            // The request is cleared and written out before the rename is tried, so a rename that
            // fails is not repeated at every start.
            PlxRegistry::SetRestoreFactory(false);
            KytRegistry::Synchronize();
            // Moving the old library away is what triggers the restore: the file is then missing
            // at the path and the check below copies the original there. When the rename fails,
            // the old library stays in place and is opened as it is.
            if (std::rename(path.c_str(), backup.c_str()) == 0)
                KytReportWarning(nullptr, __FILE__, __LINE__,
                                 "The factory library was restored.\n\nA backup of your old library was saved in "
                                 "%s.\n\nRefer to the manual if you want to use this backup.",
                                 backup.c_str());
            else
                KytReportWarning(nullptr, __FILE__, __LINE__,
                                 "The factory library was not restored.\n\nMake sure that there is only one "
                                 "instance of %s running and try again.",
                                 "Corvane");
        }
        std::string why;
        // The copy is tried just when no file is there, so an existing library is not overwritten.
        if (!KytFileExists(path.c_str()) && !copy_original_database(path.c_str(), why))
            throw std::runtime_error("cannot create database: " + why);
        library = new PlxDb(path);
        // IsModuleFolderFilled reads the tree table through library, so the pointer has to be
        // assigned first. It also answers false when the rebuild keys are held, which forces a
        // rebuild of a filled folder.
        if (!IsModuleFolderFilled())
            RebuildModuleFolder();
        library->UpgradeSchema();
    } catch (const std::exception& e) {
        // If the PlxDb constructor threw, library is still null and the delete does nothing; if a
        // later step threw, the opened library is released here.
        delete library;
        library = nullptr;
        KytReportError(nullptr, __FILE__, __LINE__, "Can't open database:  %s", e.what());
        UndoInit();
        return false;
    }
    // Set on success alone, so the destructor does not run Exit after a failed Init. Clearing
    // exitRan lets Exit work again after a renewed Init.
    initRan = true;
    exitRan = false;
    return true;
}

// Takes back what a failed Init made, in the reverse order, so no port
// callback stays bound to this object.
void Plx::UndoInit()
{
    audioPortManager.CloseAll();
    delete syncPort;
    syncPort = nullptr;
    midiManager.Shutdown();
    delete portFactory;
    portFactory = nullptr;
    blockTimed = false;
}

void Plx::Exit()
{
    if (exitRan)
        return;
    PlxAudioSuspension suspension(*this);
    // The row references are let go while the library they come from still exists; it is deleted
    // further down.
    currentPerformanceItem = TreeRef();
    currentPerformanceRow = PerformanceRef();
    if (!pluginFlag)
        midiManager.SaveConfiguration();
    // The ports close before the bus, the factory and the documents are deleted, because their
    // callbacks were bound to this object.
    audioPortManager.CloseAll();
    if (outputBus) {
        outputBus->Clear();
        delete outputBus;
        outputBus = nullptr;
    }
    delete syncPort;
    syncPort = nullptr;
    midiManager.Shutdown();
    delete portFactory;
    portFactory = nullptr;
    blockTimed = false;
    // Both pointers are cleared before the documents are deleted, so a later load on another
    // thread gets null instead of a deleted object.
    currentParameterSet.store(nullptr, std::memory_order_release);
    renderDocument.store(nullptr, std::memory_order_release);
    for (SynthDocument* d : documents) {
        d->Close();
        delete d;
    }
    documents.clear();
    currentDocument = documents.end();
    delete library;
    library = nullptr;
    if (!pluginFlag) {
        KytRegistry::SetMidiChannel(midiChannel);
        KytRegistry::SetOmniMode(omni);
    }
    KytRegistry::Synchronize();
    exitRan = true;
}

// ---- Messages, mode, dirty flag

void Plx::Update(KytMsg* msg)
{
    if (auto* p = dynamic_cast<KytPolyphonyChangedMsg*>(msg)) {
        if (SynthDocument* d = GetCurrentDocument())
            d->SetPolyphony(p->GetPolyphony());
    } else if (auto* c = dynamic_cast<KytMidiChannelChangedMsg*>(msg)) {
        // Channel 0 in the message means omni. The stored channel then becomes 1, because the
        // member keeps to 1..16; a message with channel 5 stores 5 and turns omni off.
        if (c->GetMidiChannel() == 0) {
            midiChannel = 1;
            omni = true;
        } else {
            midiChannel = c->GetMidiChannel();
            omni = false;
        }
        midiManager.SetChannel(midiChannel);
        midiManager.SetOmni(omni);
    }
}

void Plx::SetCurrentMode(int m)
{
    if (m == mode)
        return;
    // The member changes before the observers are told, so one that asks GetMode gets the new
    // value. An observer that sets the same mode again ends at the check above instead of
    // notifying in a circle.
    mode = m;
    PlxCurrentModeNotifyMsg msg(m);
    Notify(&msg);
}

void Plx::SetPerformanceDirty(bool dirty)
{
    if (dirty == performanceDirty)
        return;
    performanceDirty = dirty;
    PlxPerformanceDirtyMsg msg(dirty);
    Notify(&msg);
}

KytGuiQueueWriter* Plx::GetCurrentGuiQueueWriter()
{
    // The acquire pairs with the release in SetCurrentParameterSet: a thread that sees the new
    // pointer also sees the set as it was when the pointer was stored.
    PlxParameterSet* set = currentParameterSet.load(std::memory_order_acquire);
    return set ? set->GetGuiQueueWriter() : nullptr;
}

void Plx::SetCurrentParameterSet(PlxParameterSet* set)
{
    currentParameterSet.store(set, std::memory_order_release);
}

// ---- Module folder

void Plx::SetKeyModifierSource(KeyModifierSource source) { keyModifiers = source; }

bool Plx::IsModuleFolderFilled()
{
    const UInt32 held = keyModifiers ? keyModifiers() : GetCurrentKeyModifiers();
    // All the bits of the mask must be held, and further keys do no harm: 0x1B00 counts, 0x0900
    // does not because 0x1000 is missing.
    if ((held & kPlxRebuildModifiers) == kPlxRebuildModifiers)
        return false;
    PlxDbTreeTable::NodeRef root = library->treeTable->GetModuleRoot();
    // A missing module root counts as not filled, the same as a root without children.
    return root && library->treeTable->CountChildren(root->id) > 0;
}
