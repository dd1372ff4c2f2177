// The application object every deliverable builds on (the standalone program
// and the plug-ins derive from it): it owns the open documents, the module-type
// repository, the audio and MIDI port managers, the library and the shared
// output bus; starts and stops them in a fixed order; and holds the gate
// through which the UI thread stops and restarts audio processing.
//
// Threads: the UI thread's, except Render, the MIDI and port callbacks and
// GetCurrentGuiQueueWriter (audio thread).
#pragma once
#include "database/kyt_db_table.h"
#include "database/plx_db_performance.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_atomic.h"
#include "framework/kyt_interrupt_safe_queue.h"
#include "framework/kyt_subject.h"
#include "framework/kyt_time.h"
#include "platform/mac_types.h"
#include "app/plx_midi_bank.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "synth/kyt_output_bus.h"
#include "synth/type_repository.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

class CompressedBlob;
class CorvOutputBus;
class CPortFactory;
class CSyncInputPort;
class PlxDb;
class PlxParameterSet;
class PlxXmlStateParser;
class SynthDocument;
class XmlDocument;

// One record of the port notification queue: five 32-bit words.
struct AudioPortNotify {
    int32_t words[5];
};

// A realtime MIDI event as the MIDI manager reports it: {kind, a, b, 0} with
// the kinds kMidiRealtime… (midi_input_port_manager.h), and a spare word.
struct MidiPortNotify {
    int32_t kind;
    int32_t a;
    int32_t b;
    int32_t reserved;   // 0
    int32_t spare;      // 0
};

// A request of the port or the host to the application: types 1-4 come from
// the output port (CAudioPortEvent kinds 1-4, through PlxAudioPortEventCallback),
// 8-10 from the plug-in builds (save and restore of the state chunk). Words
// are pointer-sized: types 9 and 10 carry addresses.
struct PlxPortRequest {
    int32_t type;
    intptr_t data;    // by type: the event's address (1, 3), a rate (2), the chunk's address (10)
    intptr_t size;    // type 10: the byte length of the buffer at data
    intptr_t spare;
    intptr_t result;  // types 5-9: the answer
};

// The modifier bits that rebuild the module folder when all are held at
// start: Command, Option and Control.
constexpr UInt32 kPlxRebuildModifiers = 0x1900;

class Plx : public KytObserver, public KytSubject, public KytOutputBusOwner {
public:
    using TreeRef = TKytRowRef<PlxDbTree>;
    using PerformanceRef = TKytRowRef<PlxDbPerformance>;
    using DocumentList = std::list<SynthDocument*>;

    // Stores the flag and the initial values; opens no port, touches no file.
    explicit Plx(bool pluginFlag);
    // Runs Exit when Init ran and Exit did not, so a dying plug-in instance
    // leaves no callback bound to freed memory; then the members.
    ~Plx() override;

    // Toolbar messages: the polyphony and the receive channel.
    void Update(KytMsg* msg) override;
    // Steps 1-16 with audio suspended. On failure everything made so far is
    // undone (ports closed, callbacks unbound) and false answered.
    virtual bool Init();
    // Shuts everything down in order with audio suspended; once.
    virtual void Exit();
    // Audio thread. One block of the current document through the gate and
    // the fades.
    virtual bool Render(int context, int frames, float** buffers);
    // Audio thread. The build's handler of clock, transport, reset and
    // program-change events.
    virtual bool HandleMidiPortNotify(const MidiPortNotify& notify) = 0;
    // UI thread, never from inside Render (the suspension would wait for
    // itself). Channel 0-15 as received, program 0-127: on the application's
    // channel (or in omni) loads what bank 0 of the library's program map
    // names: a performance in player mode, or a preset with its instrument
    // first. Every message, also an ignored one, restarts the fade-in.
    virtual void HandleProgramChange(int channel, int program);
    // Audio thread (a build's HandleMidiPortNotify). Keeps a program change
    // (channel 0-15, program 0-127) for the UI thread; false when the queue
    // is full and the change is dropped.
    bool QueueProgramChange(int channel, int program);
    // UI thread (the window's tick). Runs the queued changes through
    // HandleProgramChange in their order; how many ran.
    int HandleQueuedProgramChanges();
    virtual bool CanRun();
    // Has no effect here: null.
    virtual TreeRef AssignPresetToCurrentProgram(const TreeRef& item, bool flag);
    virtual CPortFactory* CreatePortFactory() = 0;
    virtual SynthDocument* CreateDocument() = 0;
    virtual PlxParameterSet* CreateParameterSet() = 0;

    // Audio gate. UI thread. Nested: the first suspension closes the gate
    // (waits for a running block to leave), the last resume opens it; with
    // restartFade the output fades in over a sixteenth of a second.
    void SuspendAudio();
    void ResumeAudio(bool restartFade);
    int32_t GetSuspendCount() const { return suspendCount; }
    // Closes the gate for its own change, not through the count.
    void ChangeSampleRate(int rate);
    void SetCurrentMode(int mode);
    void SetPerformanceDirty(bool dirty);
    // The name of a performance not yet saved.
    static constexpr const char* kUntitledPerformance = "untitled performance";
    // Any thread. The next block sends All Notes Off on all 16 channels.
    void RequestAllNotesOff() { allNotesOffRequest.store(true, std::memory_order_release); }

    // Module folder.
    bool IsModuleFolderFilled();
    void RebuildModuleFolder();
    // Where the module folder reads the held modifier keys; null restores
    // GetCurrentKeyModifiers.
    using KeyModifierSource = UInt32 (*)();
    void SetKeyModifierSource(KeyModifierSource source);

    // Documents and performances.
    SynthDocument* AddDocument();
    bool NewDocument();
    // The caller holds a suspension.
    void CloseCurrentDocument(bool keepNone);
    void SelectNextDocument();
    void SelectPreviousDocument();
    bool IsCurrentDocumentReplaceable();
    bool HasNoCurrentDocument() const;
    bool OpenInstrument(const TreeRef& node, bool loadDefaultPreset, bool loadDefaultMidiLinks);
    bool OpenInstrumentOfItem(const TreeRef& node);
    void LoadPreset(const TreeRef& node, bool openInstrumentFirst, int mode);
    void LoadMidiLinks(const TreeRef& node, bool openInstrumentFirst);
    bool LoadPerformance(const TreeRef& node);
    void SetCurrentPerformance(const TreeRef& node, const PerformanceRef& row, const std::string& name,
                               bool clearDirty);
    bool IsCurrentPerformanceStored();
    void LeavePerformanceOfOtherInstrument(int instrumentId);
    bool OpenStartupDocument(bool skipDefault);

    // Application state. Writes the plx-state text (version 2) of the current
    // document; nothing without one. A plx-midi-bank element stands last when
    // a program slot was filled, or with currentProgramOnly the current slot.
    void WriteState(std::ostream& out, bool currentProgramOnly = false);
    // Applies a state the parser read (versions 1 and 2; others change nothing).
    // wholeBank: the text is a whole saved state, read to its end, so the
    // program bank becomes exactly the saved one (the writer leaves empty
    // slots out); otherwise only the slots read are set. The performance's
    // stage and link texts are taken from the parser as they are read.
    void ApplyState(PlxXmlStateParser& parser, bool wholeBank = false);
    // Recreates one document from its entity; null does nothing.
    void RestoreDocumentState(const XmlDocument* entity);
    // The state chunk for a host: 4-byte big-endian size, "Chunk Data", the
    // state text. Kept in the state chunk member; its size, 0 for no text.
    intptr_t BuildStateChunk();
    // Restores from a chunk of length bytes; anything malformed (a short
    // buffer, another tag, a size below 14 or past length, text that does
    // not parse) changes nothing.
    void RestoreStateChunk(const uint8_t* chunk, size_t length);
    // Names from just below the top root down, compared case-insensitively.
    TreeRef FindTreeItemByPath(const std::vector<std::string>& path);

    // Plug-in state (the plug-in builds link plugin_common, which defines
    // these). UI thread. Save writes the application state XML with its NUL
    // into blob (empty when packing fails); with currentProgramOnly the
    // program bank holds the current program alone. Load unpacks a host's
    // block and puts its state into effect; a block that does not unpack
    // changes nothing, and an XML error halfway applies what came before it.
    // Neither reports anything.
    void SaveCompressedState(CompressedBlob& blob, bool currentProgramOnly);
    // wholeBank false: a host's program (preset) block, which sets the slots
    // it holds and leaves the others.
    void LoadCompressedState(const void* data, int32_t size, bool wholeBank = true);
    // UI thread. Reads a state XML text (length bytes, no NUL needed) and puts
    // it into effect as LoadCompressedState does with an unpacked block.
    void ApplyStateText(const char* text, size_t length, bool wholeBank = true);
    // The reading halves of the two above, which touch nothing of the
    // application: a caller reads a host's block first and gates the audio
    // only while ApplyState puts what was read into effect, so the time a
    // long or hostile text takes to read is never silence. ReadCompressedState
    // is false when the block does not unpack (the parser then holds nothing);
    // both set *parsed to whether the text was read to its end without an
    // XML error (a whole bank is put back only then).
    static bool ReadCompressedState(const void* data, int32_t size, PlxXmlStateParser& parser,
                                    bool* parsed = nullptr);
    static bool ReadStateText(const char* text, size_t length, PlxXmlStateParser& parser);

    // Audio thread. The current parameter set's writer, or null.
    KytGuiQueueWriter* GetCurrentGuiQueueWriter() override;
    // UI thread: the set whose writer the bus reports through (the main
    // window sets it when it shows a document).
    void SetCurrentParameterSet(PlxParameterSet* set);

    // Accessors.
    PlxDb* GetLibrary() const { return library; }
    CMidiInputPortManager* GetMidiManager() { return &midiManager; }
    CAudioPortManager* GetAudioPortManager() { return &audioPortManager; }
    CTypeRepository* GetTypeRepository() { return &typeRepository; }
    CSyncInputPort* GetSyncPort() const { return syncPort; }
    SynthDocument* GetCurrentDocument() const;
    const DocumentList& GetDocuments() const { return documents; }
    bool IsPlaceholder() const { return placeholder; }
    int32_t GetMode() const { return mode; }
    int32_t GetMidiChannel() const { return midiChannel; }
    bool IsOmni() const { return omni; }
    bool IsPlugin() const { return pluginFlag; }
    CorvOutputBus* GetOutputBus() const { return outputBus; }
    // The first document to initialise makes the bus and hands it over; the
    // application deletes it in Exit.
    void SetOutputBus(CorvOutputBus* bus) { outputBus = bus; }
    void* GetCurrentSynthLink() const { return currentSynthLink; }
    void SetCurrentSynthLink(void* link) { currentSynthLink = link; }
    KytSubject& GetMidiActivitySubject() { return midiActivitySubject; }
    // UI thread (the window's tick). When a block took MIDI events since the
    // last call, sends PlxMidiReceivedMsg to the activity subject and answers
    // true. Render only sets a flag: notifying there would allocate and race
    // with an observer attaching while the host renders.
    bool TakeMidiActivity();
    const TreeRef& GetCurrentPerformanceItem() const { return currentPerformanceItem; }
    const PerformanceRef& GetCurrentPerformanceRow() const { return currentPerformanceRow; }
    bool IsPerformanceDirty() const { return performanceDirty; }
    const std::string& GetPerformanceName() const { return performanceName; }
    const std::string& GetEffectPresetName() const { return effectPresetName; }
    void SetEffectPresetName(const std::string& name) { effectPresetName = name; }
    // Whether the master stages were changed since the effect-stage preset
    // was last loaded or saved.
    bool IsEffectPresetModified() const { return effectPresetModified; }
    void SetEffectPresetModified(bool modified) { effectPresetModified = modified; }
    float GetProcessorLoad() const { return processorLoad; }
    int32_t* GetBrowserPosition() { return browserPosition; }
    PlxMidiBank& GetProgramBank() { return programBank; }
    const std::string& GetStateChunk() const { return stateChunk; }
    KytAtomicGate& GetAudioGate() { return audioGate; }
    bool IsFadeActive() const { return fadeActive; }
    float GetFadeGain() const { return fadeGain; }
    float GetFadeStep() const { return fadeStep; }
    int32_t GetFadeRemaining() const { return fadeRemaining; }
    // The sample rate of the open output port; 0 without one.
    int GetOutputSampleRate();

protected:
    // Any thread (from the audio side while the gate is closed, or the UI
    // thread in tests): the fade-in of ResumeAudio for a rate.
    void StartFade(int rate);

    DocumentList::iterator currentDocument;   // documents.end(): none
    bool placeholder = true;                  // the current document is the blank one made by the system
    DocumentList documents;                   // owned, in creation order
    CTypeRepository typeRepository;
    KYTTypeRepositoryUse* repositoryInterface = nullptr;
    CPortFactory* portFactory = nullptr;      // owned
    CAudioPortManager audioPortManager;
    CMidiInputPortManager midiManager;
    CSyncInputPort* syncPort = nullptr;       // owned
    PlxDb* library = nullptr;                 // owned
    KytInterruptSafeQueue<AudioPortNotify> portNotifyQueue{128};
    // Program changes from the audio thread to the UI thread; 32 outlast any
    // burst a tick (50 ms) can see.
    KytInterruptSafeQueue<MidiPortNotify> programChangeQueue{32};
    std::string stateChunk;                   // the last state chunk built for the host
    int32_t suspendCount = 0;                 // UI thread only
    std::atomic<bool> allNotesOffRequest{false};
    float lastLeft = 0.0f;                    // last output sample of the previous block
    float lastRight = 0.0f;
    bool fadeActive = false;                  // a fade-in is running
    float fadeGain = 1.0f;                    // current output gain, 0..1
    float fadeTarget = 1.0f;                  // gain at the end of the fade
    float fadeStep = 0.0f;                    // gain added per sample
    int32_t fadeRemaining = 0;                // samples left in the fade
    KytAtomicGate audioGate;
    int32_t browserPosition[3] = {0, 0, 280};  // the main window's scroll position and browser width
    KytSubject midiActivitySubject;           // only PlxMidiReceivedMsg, UI thread
    std::atomic<bool> midiActivity{false};    // set by Render, taken by TakeMidiActivity
    bool pluginFlag;
    int32_t mode = 1;                         // 1 player, 0 builder
    TreeRef currentPerformanceItem;
    PerformanceRef currentPerformanceRow;
    bool performanceDirty = false;
    std::string performanceName = kUntitledPerformance;
    std::string effectPresetName;             // the output bus preset of the current performance
    bool effectPresetModified = false;
    bool blockTimed = false;                  // the block timer runs: made by Init, gone at Exit
    UInt64 blockStart = 0;                    // start of the last block, span-clock ticks
    int32_t overloadCountdown = 0;            // blocks still muted after an overload
    float processorLoad = 0.0f;               // percent of the last block's real time, 0..100
    int32_t midiChannel = 1;                  // 1..16
    bool omni = true;
    CorvOutputBus* outputBus = nullptr;       // owned once a document made it
    void* currentSynthLink = nullptr;         // kept in step with the current document for the bus

    // Beside the members above.
    PlxMidiBank programBank;                  // the plug-ins' program slots
    std::atomic<PlxParameterSet*> currentParameterSet{nullptr};
    // The current document as Render reads it: set with the current position,
    // so the audio thread never walks the list the UI thread changes.
    std::atomic<SynthDocument*> renderDocument{nullptr};
    KeyModifierSource keyModifiers = nullptr;
    bool initRan = false;                     // Init was called (successfully)
    bool exitRan = false;

private:
    void AddModuleCategory(int32_t parentId, KYTCategoryUse* category);
    void SetCurrent(DocumentList::iterator position);
    void DeleteDocument(SynthDocument* document);
    void UndoInit();
};

// RAII suspension: resumes on every way out, without fade unless asked.
class PlxAudioSuspension {
public:
    explicit PlxAudioSuspension(Plx& app, bool fadeIn = false) : app(app), fadeIn(fadeIn) { app.SuspendAudio(); }
    ~PlxAudioSuspension() { app.ResumeAudio(fadeIn); }
    PlxAudioSuspension(const PlxAudioSuspension&) = delete;
    PlxAudioSuspension& operator=(const PlxAudioSuspension&) = delete;

private:
    Plx& app;
    const bool fadeIn;
};

// The name the old library gets when the factory library is restored: path,
// " - " and the asctime text (its newline dropped) in which the last ':'
// becomes 'm' and the one three characters before it 'h' (15:30:12 becomes
// 15h30m12); unchanged when the last ':' is missing or at index 2 or lower.
std::string PlxBackupLibraryName(const std::string& path, std::string stamp);

// The entries bound in Init. Render: -1 without an application, else its
// Render as 1 or 0. MIDI: false without an application, else
// HandleMidiPortNotify. Port requests: -1 without an application.
int PlxRenderCallback(int context, int frames, float** buffers, void* app);
int PlxMidiCallback(const int record[4], void* app);
// Port requests: -1 without an application, with the data word -1, or with a
// type outside 1..10; else 0, the answer in result.
int PlxPortRequestCallback(PlxPortRequest* request, void* app);
// The output port's event callback bound by CAudioPortManager::Open: its
// kinds 1-4 as requests of the same types.
int PlxAudioPortEventCallback(CAudioPortEvent* event, void* app);
