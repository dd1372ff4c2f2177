// The instrument synth: a Synth whose module tree is built by compiling the
// instrument's MOM text and running it once on the MOM machine, and which
// ties the instrument to the document's output bus (the master chain).
// Module ids from kOutputBusIdBase up to the bus's module count name the
// bus's modules; parameter calls, MIDI links, learn and per-block processing
// reach the bus or the instrument by that id.
//
// Threads: Initialize on the thread that loads the instrument (never the
// audio thread); it takes the process-wide MOM build lock for the compile
// and the run, so instruments may be built on several threads at once.
// The render hooks, DispatchMidi and the value messages run on the audio
// thread, as the base's.
#pragma once
#include "mom/mom_compiler.h"
#include "synth/synth.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class KYTTypeRepositoryUse;
class KytOutputBus;

// How a build reports. The defaults are the product's: trace and listing to
// the log file when the user asked for traces (KytLogTracesWanted), the
// first compile or run error shown as a warning alert.
struct CorvSynthBuildOptions {
    MomLogSink log;              // trace, listing and run log lines here instead of the log file
    bool log_to_file = true;     // without a sink: write them to the log file (when one is open and traces are wanted)
    bool alert_first_error = true;
};

class CorvSynth : public Synth {
public:
    CorvSynth() = default;
    // The base's destruction; the output bus is the document's and stays.
    ~CorvSynth() override = default;

    // Slot 31. Load thread. Builds the instrument from MOM text read from
    // stream (includes expanded, positioned at its start; closed here in
    // every case) against the repository's module types, then attaches the
    // bus's transport buffers (kind 9) to every module that wants them (null
    // buffers when there is no bus or no transport). bus may be null. The
    // remaining arguments are the base Init's. False when compiling or
    // running failed (BuildErrors() says why); the owner then destroys the
    // synth. The repository must outlive the call only.
    bool Initialize(FILE* stream, KYTTypeRepositoryUse& repository, KytGuiQueueWriter* writer, KytSynthQueue* queue,
                    int sample_rate, t_midi_state* midi, CSyncInputPort* sync, KytOutputBus* bus);
    // The same with the text in memory (tools and tests).
    bool Initialize(std::string_view text, KYTTypeRepositoryUse& repository, KytGuiQueueWriter* writer,
                    KytSynthQueue* queue, int sample_rate, t_midi_state* midi, CSyncInputPort* sync,
                    KytOutputBus* bus);

    // Load thread, before Initialize.
    void SetBuildOptions(const CorvSynthBuildOptions& options) { buildOptions = options; }
    // After a failed Initialize: the compiler's error lines, or one line
    // "run error : MESSAGE" for a failed run.
    const std::vector<std::string>& BuildErrors() const { return buildErrors; }
    KytOutputBus* OutputBus() const { return bus; }

    // Slot 5. Audio thread. Hands the MIDI state and the audio target (the
    // port's buffers) to the bus.
    void BeforeRender(t_midi_state* midi, void* data, int n) override;
    // Slots 7, 8. Audio thread. The bus's block start (send buffers cleared,
    // transport run) and the rest of its chain, around each sub-block.
    void BeforeSubBlock(t_midi_state* midi, void* data, int count) override;
    void AfterSubBlock(t_midi_state* midi, void* data, int count) override;
    // Slot 9. UI thread. The base's start, then the bus's modules report.
    void Start() override;
    // Slot 15. The base's reset, then the bus's.
    void ResetModules() override;
    // Slot 17. Audio thread. Unlearn (with a selection), every changed
    // controller through the instrument's and the bus's link tables, and
    // learn into the tables of the selected id.
    void DispatchMidi(t_midi_state* midi) override;
    // Slots 18 to 20. UI thread. As the base's, on the tables of the
    // selected id.
    void SetLinkMinimumFromControl() override;
    void SetLinkMaximumFromControl() override;
    bool SelectionHasLink() override;
    // Slots 24, 25. A bus-owned id reaches the bus module; others the base.
    void SendPositionFloat(int module_index, int parameter, float position) override;
    void SendPosition(int module_index, int parameter, int position) override;
    // Slot 29. Load thread. Compile, run, bind wires, module list, kinds 4 and 5.
    bool BuildInstrument() override;
    // Slot 32. The bus's module at id - kOutputBusIdBase for a bus-owned id,
    // else the instrument's module at id; null when there is none.
    virtual t_module* FindModuleById(int id);
    // Slot 33. The bus module's parameter value for a bus-owned id (0 when
    // missing), else the base's GetParameterValue.
    virtual float GetParameterValueById(int id, int parameter);

    // The link tables an id's module lives in: the bus's or the instrument's
    // (null when the bus has none).
    t_indirection_tables* TablesForId(int id) const;

private:
    bool InitializeFrom(FILE* stream, std::string_view text, KYTTypeRepositoryUse& repository,
                        KytGuiQueueWriter* writer, KytSynthQueue* queue, int sample_rate, t_midi_state* midi,
                        CSyncInputPort* sync, KytOutputBus* bus);
    void DispatchRows(int row, int column, int value);
    void Learn(t_midi_state* midi, int channel, int controller);

    KytOutputBus* bus = nullptr;              // the document's; may be null
    FILE* sourceStream = nullptr;             // closed once parsed
    std::string_view sourceText;              // used when there is no stream
    KYTTypeRepositoryUse* repository = nullptr;
    CorvSynthBuildOptions buildOptions;
    std::vector<std::string> buildErrors;
};
