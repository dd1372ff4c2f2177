// The player framework's VST 2 effect: the host's view of the application.
// PlxAudioEffect fixes the identity the host sees (ids, pins, names, flags),
// opens the application object (PlxVst) on the first call that needs it, and
// routes each host call to it; CorvAudioEffect is the product's subclass.
//
// Threads: the host calls open, close, suspend, resume, programs, chunks and
// the editor from its UI thread; process, processReplacing and processEvents
// from its audio thread; parameter calls from either. A parameter call on a
// thread that has run a process call never opens the core (that loads the
// library) and answers 0.
#pragma once
#include "toolkit/kyt_rectangle.h"
#include "platform/vst2_audio_effect.h"
#include "framework/kyt_thread.h"
#include "plugins/common/compressed_blob.h"
#include "plugins/vst/plx_parameter_set_vst.h"
#include "plugins/vst/vst_program_list.h"

#include <memory>
#include <string>
#include <string_view>

class PlxMidiBank;
class PluginRuntimeUse;
class PlxVst;
class PlxEditorVst;
class PlxParameterSetVst;
class SynthDocument;

class PlxAudioEffect : public AudioEffectX, public PlxVstParameterHost {
public:
    static constexpr const char* kVendor = "Kytmark Systems";
    static constexpr const char* kProductName = "Corvane";
    static constexpr int kMajorVersion = 4;
    static constexpr int kMinorVersion = 1;

    PlxAudioEffect(audioMasterCallback host, int32_t numPrograms, int32_t numParams, int32_t uniqueId,
                   int32_t vendorVersion, bool programsChunks, int32_t inputs, int32_t outputs, bool instrument);
    ~PlxAudioEffect() override;

    // The effect's own operations.
    virtual void GetDefaultEditorSize(KytSize& size) = 0;
    virtual void* CreateWindow(PlxVst* core) = 0;
    virtual SynthDocument* CreateDocument() = 0;
    virtual bool ReportsProgramChanges() { return true; }
    // setParameterAutomated unless a program or a chunk is being loaded.
    void NotifyParameterChanged(int32_t index, float value) override;
    bool HasEditor() override { return getEditor() != nullptr; }
    void BeginHostEdit(int32_t index) override { beginEdit(index); }
    void EndHostEdit(int32_t index) override { endEdit(index); }

    // Host calls other than the audio thread's hold the plug-ins' UI lock;
    // effClose lets go of it before the object (and the runtime with it) goes.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    // Once, from the entry: the effect keeps the plug-in runtime (its UI
    // thread) running until it is deleted. False when the thread cannot start.
    bool UseRuntime();

    // SDK operations.
    void open() override { OpenCore(); }
    void close() override { CloseCore(); }
    void suspend() override { SuspendCore(); }
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void process(float** inputs, float** outputs, int32_t frames) override;
    int32_t processEvents(VstEvents* events) override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterLabel(int32_t, char*) override {}
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool canParameterBeAutomated(int32_t index) override;
    bool getParameterProperties(int32_t index, VstParameterProperties* properties) override;
    bool string2parameter(int32_t, char*) override { return false; }

    // Chunks: the application state in the compressed blob. getChunk's bytes
    // stay valid until the next getChunk or the effect's end.
    int32_t getChunk(void** data, bool isPreset) override;
    // A blob ("KYTZ"), a legacy text bank ("PLX"), or else state XML; opens
    // the core first when the host restores before opening. Answers 0.
    int32_t setChunk(void* data, int32_t size, bool isPreset) override;

    // Programs: the slots of the core's MIDI program bank.
    int32_t getProgram() override;
    void setProgram(int32_t index) override;
    // Renames the first document's preset (a host's program rename); the
    // next chunk carries the name.
    void setProgramName(char* name) override;
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool copyProgram(int32_t destination) override { return programList.Copy(destination); }
    int32_t getMidiProgramName(int32_t channel, void* record) override;
    int32_t getCurrentMidiProgram(int32_t, void*) override { return -1; }
    int32_t getMidiProgramCategory(int32_t, void*) override { return 0; }
    bool hasMidiProgramsChanged(int32_t) override { return false; }
    bool getMidiKeyName(int32_t, void*) override { return false; }

    float getVu() override { return 0.0f; }
    bool getInputProperties(int32_t index, VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override { return vendorVersion; }
    int32_t canDo(char* text) override;
    int32_t getNumCategories() override { return 1; }
    // Synth for the instrument build, Effect for the effect build: hosts sort
    // and tell the two apart by it.
    int32_t getPlugCategory() override { return instrumentBuild ? kPlugCategSynth : kPlugCategEffect; }
    void inputConnected(int32_t, bool) override {}
    void outputConnected(int32_t, bool) override {}

    // Core management, on the thread of the host call that needs it.
    void OpenCore();
    void CloseCore();
    void SuspendCore();
    void ResumeCore();

    PlxVst* GetCore() const { return core; }
    bool IsCoreOpen() const { return coreOpen; }
    bool IsAudioRunning() const { return audioRunning; }
    bool IsProgramChangeInProgress() const { return programChangeInProgress; }
    bool IsChunkLoadInProgress() const { return chunkLoadInProgress; }
    const std::string& GetProductText() const { return productString; }
    const VstProgramList& GetProgramList() const { return programList; }

protected:
    // The parameter set the host's parameter calls use: the core's first
    // document's, opening the core first when asked and allowed.
    PlxParameterSetVst* HostSet(bool open);

    PlxVst* core = nullptr;             // owned
    PlxEditorVst* editorVst = nullptr;  // owned
    PlxMidiBank* programBank = nullptr; // the core's, while it is open
    bool coreOpen = false;
    bool audioRunning = false;
    std::string vendorString = kVendor;
    std::string productString;
    std::string effectName;
    int32_t vendorVersion;
    int32_t inputCount;
    int32_t outputCount;
    bool instrumentBuild;
    KytMutex programLock;               // held while a program change is carried out
    bool opening = false;
    bool programChangeInProgress = false;
    bool chunkLoadInProgress = false;
    CompressedBlob chunkBlob;           // the last chunk handed to the host
    VstProgramList programList;
    std::unique_ptr<PluginRuntimeUse> runtime;   // while the entry's effect lives

private:
    // The legacy text: a bank into the program bank, or (isPreset) one
    // program into the current slot.
    void LoadLegacyPrograms(std::string_view text, bool isPreset);
};

// The product: the two builds differ in the unique id and the instrument flag.
class CorvAudioEffect : public PlxAudioEffect {
public:
    static constexpr int32_t kEffectId = ('C' << 24) | ('r' << 16) | ('4' << 8) | 'E';
    static constexpr int32_t kSynthId = ('C' << 24) | ('r' << 16) | ('v' << 8) | '4';

    CorvAudioEffect(audioMasterCallback host, int32_t vendorVersion, bool instrument);

    // The plug-in window size preference; 770 by 517 without one.
    void GetDefaultEditorSize(KytSize& size) override;
    // A new CorvWindowVst over the core (not yet made).
    void* CreateWindow(PlxVst* core) override;
    SynthDocument* CreateDocument() override;
    bool ReportsProgramChanges() override { return false; }
};

// The process-wide product registry, made once by the entry; true once it exists.
bool CorvVstEnsureRegistry();
// Whether this process made the registry (for tests).
bool CorvVstRegistryMade();
// The entry behind VSTPluginMain: instrument chooses the build.
AEffect* CorvVstPluginMain(audioMasterCallback host, bool instrument);
