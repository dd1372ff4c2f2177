// The synth facade: the engine object one instrument document owns. It holds
// the module tree with its wire pool and lookup tables, renders port buffers
// in sub-blocks over the flat module list, drains the interface's value
// messages into the modules, drives parameters from MIDI controllers through
// the link table, implements MIDI learn and link editing, and reads and
// writes the module state text. Building the tree is the subclass's
// (BuildInstrument); the instrument synth builds it from MOM text.
//
// Threads: Render, DispatchMidi, the render hooks and the value messages run
// on the audio thread; everything else on the UI thread while the owner keeps
// rendering out of the way (link editing and state text take no lock).
// Learn and unlearn are armed from the UI thread through flags the audio
// thread takes.
#pragma once
#include "framework/kyt_queue.h"
#include "modular/denormal_guard.h"
#include "modular/engine_limits.h"
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modular/parameter.h"
#include "synth/render_schedule.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CSyncInputPort;
class Parameter;
class SynthGuiQueueWriter;
struct t_indirection_tables;
struct t_midi_link;
struct t_midi_state;
struct t_wires;

class Synth {
public:
    Synth();
    // Releases what Release has not.
    virtual ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Slot 2. UI thread. Seeds the denormal guard, creates the tables and the
    // wire pool (kEngineBlockSize), calls BuildInstrument, then sorts the
    // modules into the resource lists: wants(3) data, wants(2) audio input,
    // wants(0) = c in 1..17 MIDI (channel c - 1 acquired and the state
    // attached when there is one), wants(8) gets the sync port. False when the
    // build or a list fails; the owner then destroys the synth. writer is the
    // owner's interface writer (not owned); the modules report through
    // GetInterfaceWriter(), which forwards to it. build_source,
    // build_companion, unused and last are the facade's, for a subclass's
    // BuildInstrument to take; the base keeps none of them.
    virtual bool Init(void* build_source, void* build_companion, KytGuiQueueWriter* writer, KytSynthQueue* queue,
                      int sample_rate, t_midi_state* midi, CSyncInputPort* sync, void* unused, int last);
    // Slot 3. UI thread. Frees the resource lists, the module tree and list,
    // the tables, the wire pool and the reusable text; voids the deferred
    // calls the modules posted and that have not run.
    virtual void Release();
    // Slot 4. Audio thread. One port buffer of n samples in sub-blocks of at
    // most the block size; allocates nothing itself. Returns true.
    virtual bool Render(t_midi_state* midi, void* data, int n, void* value);
    // Slots 5 to 8. Audio thread. Hooks around the whole buffer and each
    // sub-block; the defaults do nothing.
    virtual void BeforeRender(t_midi_state* midi, void* data, int n);
    virtual void AfterRender(t_midi_state* midi, void* data, int n);
    virtual void BeforeSubBlock(t_midi_state* midi, void* data, int count);
    virtual void AfterSubBlock(t_midi_state* midi, void* data, int count);
    // Slot 9. UI thread. Every committed module reads an empty state block,
    // so each reports all its values to the interface; guarded parameters
    // are read too (the guard is lifted meanwhile).
    virtual void Start();
    // Slot 10. The module registered under the index, or null.
    virtual t_module* FindModule(int index);
    // Slots 11 to 14. UI thread. -1 when no module has the index; otherwise
    // the state (or extra) text of that module's tree. ReadState of index 1
    // with reset set resets every module afterwards.
    virtual int ReadState(int index, std::istream& in, bool reset);
    virtual int WriteState(int index, std::ostream& out);
    virtual int ReadExtraState(int index, std::istream& in, int flag);
    virtual int WriteExtraState(int index, std::ostream& out, int flag);
    // Slot 15. Clears the wire pool and resets every module in list order.
    virtual void ResetModules();
    virtual void Reserved16();
    // Slot 17. Audio thread. Unlearn, the controller pass through the links,
    // and learn; see synth.cpp.
    virtual void DispatchMidi(t_midi_state* midi);
    // Slots 18, 19. UI thread. The selected control's value / 127 becomes the
    // minimum (maximum) of the selected parameter's links.
    virtual void SetLinkMinimumFromControl();
    virtual void SetLinkMaximumFromControl();
    // Slot 20. True when the selected parameter has a link.
    virtual bool SelectionHasLink();
    // Slots 21, 22.
    virtual t_module* GetSelectedModule();
    virtual int GetSelectedParameter();
    // Slot 23. The module's get_parameter_message: kind 2 its float, kind 1
    // its integer; 0 for a missing module, a refused index or another kind.
    virtual float GetParameterValue(int module_index, int parameter);
    // Slots 24 to 27. Audio or UI thread. Kind 2, 1, 7 and 4 messages to the
    // module and its clones. A module index with the top bit set is delivered
    // without it while IsEchoing() is true. SendText copies the text into
    // the synth's reusable text object (ownership 0).
    virtual void SendPositionFloat(int module_index, int parameter, float position);
    virtual void SendPosition(int module_index, int parameter, int position);
    virtual void SendValue(int module_index, int parameter, float value);
    virtual void SendText(int module_index, int parameter, const char* text);
    virtual void Reserved28();
    // Slot 29. UI thread. Builds the module tree, binds it to Wires() and
    // stores the module list (SetModuleList(BuildModuleList(top))).
    virtual bool BuildInstrument() = 0;
    // Slot 30. Audio thread. True skips the module pass of a sub-block.
    virtual bool SkipProcessing(int count);

    // UI thread. Lookups from the top container.
    t_module* FindModuleByPath(const std::vector<std::string>& path);
    std::vector<std::string> GetModulePath(t_module* module);
    // What the interface shows of a parameter: a display copy, owned by the
    // caller, of its value with its display kind (module_display_parameter,
    // modular/type_record.h); null when the module has none for the index.
    std::unique_ptr<Parameter> FindParameter(int module_index, int parameter);
    void ForEachModule(t_module_callback callback, void* user_data);
    // UI thread, audio suspended. Writes the whole instrument's state and
    // reads it back into module 1, so every module reports its current
    // values to the interface again (new panels show them).
    void RefreshState();

    // UI thread. MIDI-link text and link editing. The MIDI state may be null
    // (then no channel reference changes).
    void WriteMidiLinks(std::ostream& out);
    void ListMidiLinks(std::vector<std::string>& type_names, std::vector<std::vector<std::string>>& paths,
                       std::vector<int>& parameters, std::vector<int>& columns, std::vector<int>& rows,
                       std::vector<float>& minima, std::vector<float>& maxima);
    // Replaces the links; acquires channel k for each mask bit k of 0..16
    // (bit 16, row 17, is the shared slot that removing such a link gives
    // back). False for malformed text and instead of any exception.
    bool ReadMidiLinks(t_midi_state* midi, std::istream& in);
    void AddMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int column, int row,
                     float minimum, float maximum);
    void RemoveMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int row,
                        int column);
    void ReplaceMidiLink(const std::vector<std::string>& path, int old_row, int old_column, int old_parameter,
                         int new_parameter, int new_column, int new_row, float minimum, float maximum);
    // Learn takes references on channels 0..15 while armed; learning, the
    // other arm or a cancel gives them back. A cancel of what is not armed
    // changes nothing.
    void ArmMidiLearn(t_midi_state* midi);
    void ArmMidiUnlearn(t_midi_state* midi);
    void CancelMidiLearn(t_midi_state* midi);
    void CancelMidiUnlearn(t_midi_state* midi);
    bool IsMidiLearnArmed() const { return learn.load(std::memory_order_acquire); }
    bool IsMidiUnlearnArmed() const { return unlearn.load(std::memory_order_acquire); }
    // UI thread. Frees the link records that unlearn retired on the audio
    // thread (the arm and cancel operations and Release do it too).
    void CollectRetiredLinks();

    // Every module of the tree from top in pre-order (a module, its children,
    // then its next sibling): the processing order.
    static std::vector<t_module*> BuildModuleList(t_module* top);

    // The control the user last touched (0 = none); set by the owner.
    void SetSelection(int module_index, int parameter);
    int GetSelectedModuleIndex() const { return selectedModule.load(std::memory_order_relaxed); }
    // While false, changed controllers drive no links.
    void SetLinksEnabled(bool enabled) { linksEnabled.store(enabled, std::memory_order_relaxed); }
    // While set, modules of silent voices run process_idle.
    void SetIdleSkip(bool skip) { idleSkip.store(skip, std::memory_order_relaxed); }
    // UI thread, while the synth does not render. Whether sets of voice
    // clones run stage by stage (the default; see render_schedule.h) or in
    // the module list's order. The samples are the same either way. False
    // when the schedule cannot be rebuilt (memory); the old one stays.
    bool SetCloneLockstep(bool lockstep);
    // UI thread, before Init. Whether the module index and the link table
    // are written through when Init makes them (the default): see
    // indirection_tables_new. An offline render turns it off.
    void SetTouchTablesAhead(bool touch) { touchTables = touch; }
    // Sets of voice clones the render loop runs stage by stage.
    int LockstepGroups() const { return schedule.lockstep_groups; }
    // Outputs of voices past the first chunk that share a twin's buffer.
    int SharedBuffers() const { return schedule.shared_buffers; }
    // True while a value message addressed with the top bit is delivered.
    bool IsEchoing() const { return echo.load(std::memory_order_relaxed); }

    // What the modules report through: the owner's writer behind the synth's
    // deferred-call guard. Null before Init.
    KytGuiQueueWriter* GetInterfaceWriter() const;
    t_indirection_tables* Tables() const { return tables; }
    t_wires* Wires() const { return wires; }
    const std::vector<t_module*>& ModuleList() const { return moduleList; }
    t_module* TopContainer() const { return moduleList.empty() ? nullptr : moduleList.front(); }
    int SampleRate() const { return sampleRate; }
    int BlockSize() const { return blockSize; }

protected:
    void SetModuleList(std::vector<t_module*> list) { moduleList = std::move(list); }

    // For a subclass's own controller pass (audio thread).
    // True, once, when unlearn (learn) was armed; the arm is then taken.
    bool TakeMidiUnlearn() { return unlearn.exchange(false, std::memory_order_acq_rel); }
    bool TakeMidiLearn() { return learn.exchange(false, std::memory_order_acq_rel); }
    bool LinksEnabled() const { return linksEnabled.load(std::memory_order_relaxed); }
    // Adds a learned link (range 0..1) to tables with the record prepared
    // when learn was armed; 1 when added.
    int AddLearnedLink(t_indirection_tables* into, t_module* module, int parameter, int row, int column);
    // Hands link records removed on the audio thread to the UI thread.
    void RetireLinks(t_midi_link* chain);
    // Gives back the references learn and unlearn hold on channels 0..15.
    static void ReleaseLearnChannels(t_midi_state* midi);
    // Audio thread. Every changed controller of the block: with links
    // enabled, dispatch_row(row, controller, value) for its rows (omni: rows
    // 1..17; otherwise the channel's row and, for the current channel, row
    // 17 too); then, on a real channel (not the shared slot 16),
    // learn(channel, controller). Defined in synth/synth_controllers.h.
    template <class RowFn, class LearnFn>
    void RouteChangedControllers(t_midi_state* midi, RowFn dispatch_row, LearnFn learn);

private:
    // ReadState, taking the listed headers of a text this synth wrote from
    // the list instead of parsing them (module_read_state_tree_with_headers).
    int ReadStateFrom(int index, std::istream& in, bool reset, std::span<const t_state_header> headers);
    void Deliver(int kind, int module_index, int parameter, t_message_word value);
    void DispatchRow(int row, int column, int value);
    void Learn(t_midi_state* midi, int channel, int controller);
    void ReleaseEngine();

    std::atomic<bool> echo{false};
    std::atomic<bool> learn{false};
    std::atomic<bool> unlearn{false};
    std::atomic<int> selectedModule{0};
    std::atomic<int> selectedParameter{0};
    int sampleRate = 44100;
    int blockSize = kEngineBlockSize;
    std::atomic<bool> linksEnabled{true};
    std::vector<t_module*> moduleList;
    std::unique_ptr<SynthGuiQueueWriter> guiWriter;
    KytSynthQueue* queue = nullptr;
    t_indirection_tables* tables = nullptr;
    // Resource lists, in reverse processing order.
    std::vector<t_module*> midiModules;    // wants kind 0
    std::vector<t_module*> dataModules;    // wants kind 3
    std::vector<t_module*> valueModules;   // wants kind 2
    t_wires* wires = nullptr;
    t_render_schedule schedule;            // the leaves in render order; built by Init
    float guardCopy[kDenormalGuardRunViewSize];   // the denormal guard table twice, copied when it changed
    uint32_t guardGeneration = ~0u;               // the table's generation guardCopy holds
    bool cloneLockstep = true;
    bool touchTables = true;               // see SetTouchTablesAhead
    bool refresh = true;                   // false while Start runs
    t_message textMessage{};               // kind 4, value.p a std::string with 16384 reserved
    std::atomic<bool> idleSkip{false};
    // A link record ready for learn, so the audio thread need not allocate.
    std::atomic<t_midi_link*> learnLink{nullptr};
    // Links unlearn removed on the audio thread, freed on the UI thread.
    std::atomic<t_midi_link*> retiredLinks{nullptr};
};
