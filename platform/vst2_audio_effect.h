// The plug-in side of the VST 2 binary interface as classes: AudioEffect owns
// the effect record and turns each dispatcher opcode into a virtual call,
// AudioEffectX adds the later opcodes and the host requests a plug-in makes,
// AEffEditor is the editor a plug-in registers. Written here over our own
// numbers (platform/vst2_abi.h).
//
// No exception leaves an entry of the record: the trampolines answer 0 (or
// leave the host's buffers) when one is thrown. The process trampolines mark
// their thread, so a plug-in can tell the host's audio thread from its others
// (IsProcessThread).
#pragma once
#include "platform/vst2_abi.h"

#include <cstdint>

class AudioEffect;

// The MIDI program records of effGetMidiProgramName and its neighbours are
// passed through as untyped pointers: only the program list reads them.

class AEffEditor {
public:
    // Registers nothing: the effect's setEditor does.
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // UI thread. *rect points at the editor's rectangle; 1 when given.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // UI thread. window is the host's parent window (an X11 Window id on Linux).
    virtual bool open(void* window)
    {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual void idle() {}
    bool isOpen() const { return systemWindow != nullptr; }
    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

class AudioEffect {
public:
    // The record: magic, the five trampolines, the counts, no inputs or
    // outputs, no flags; rate 44100, block 1024, program 0.
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }
    // The effect that owns a record our constructor filled.
    static AudioEffect* FromAeffect(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

    // The opcode switch: effClose deletes this object after close().
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t frames) { blockSize = frames; }
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
    // The accumulating form: adds to what outputs hold.
    virtual void process(float**, float**, int32_t) {}

    virtual void setParameter(int32_t, float) {}
    virtual float getParameter(int32_t) { return 0.0f; }
    // setParameter, then audioMasterAutomate with the value.
    virtual void setParameterAutomated(int32_t index, float value);
    virtual void getParameterLabel(int32_t, char* label) { *label = 0; }
    virtual void getParameterDisplay(int32_t, char* text) { *text = 0; }
    virtual void getParameterName(int32_t, char* text) { *text = 0; }

    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { *name = 0; }
    // *data points at the chunk, which stays the plug-in's; answers its bytes.
    virtual int32_t getChunk(void** data, bool isPreset)
    {
        (void)isPreset;
        *data = nullptr;
        return 0;
    }
    virtual int32_t setChunk(void*, int32_t, bool) { return 0; }
    virtual float getVu() { return 0.0f; }

    // Record set-up.
    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setNumInputs(int32_t n) { cEffect.numInputs = n; }
    void setNumOutputs(int32_t n) { cEffect.numOutputs = n; }
    void canProcessReplacing(bool state) { SetFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state) { SetFlag(effFlagsProgramChunks, state); }
    void hasVu(bool state) { SetFlag(effFlagsHasVu, state); }
    void hasClip(bool state) { SetFlag(effFlagsHasClip, state); }
    void setInitialDelay(int32_t frames) { cEffect.initialDelay = frames; }
    // Sets or clears the has-editor flag with the editor.
    void setEditor(AEffEditor* e)
    {
        editor = e;
        SetFlag(effFlagsHasEditor, e != nullptr);
    }
    AEffEditor* getEditor() const { return editor; }

    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }
    // audioMasterVersion: the host's VST version, 1 for a host that answers 0
    // once the effect exists (as VST 1 hosts did).
    intptr_t getMasterVersion();
    audioMasterCallback getMasterCallback() const { return audioMaster; }
    // The host callback with every argument; 0 without a host.
    intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
    }

    // True on a thread that has run a process call of any effect (the host's
    // audio thread): what runs there must not open files or wait.
    static bool IsProcessThread();
    static void MarkProcessThread();

protected:
    void SetFlag(int32_t flag, bool state)
    {
        cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
    }

    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    AEffEditor* editor = nullptr;   // not owned
    audioMasterCallback audioMaster;
    AEffect cEffect{};

private:
    static intptr_t DispatchEntry(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    static void ProcessEntry(AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void ProcessReplacingEntry(AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void SetParameterEntry(AEffect* e, int32_t index, float value);
    static float GetParameterEntry(AEffect* e, int32_t index);
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
        : AudioEffect(audioMaster, numPrograms, numParams)
    {
    }

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    virtual int32_t processEvents(VstEvents*) { return 0; }
    virtual bool canParameterBeAutomated(int32_t) { return true; }
    virtual bool string2parameter(int32_t, char*) { return false; }
    virtual int32_t getNumCategories() { return 1; }
    virtual bool getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
    virtual bool copyProgram(int32_t) { return false; }
    virtual bool getInputProperties(int32_t, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(int32_t, VstPinProperties*) { return false; }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual int32_t canDo(char*) { return 0; }
    virtual bool getParameterProperties(int32_t, VstParameterProperties*) { return false; }
    // 2400: hosts tell a VST 2 plug-in from a VST 1 one by it.
    virtual int32_t getVstVersion() { return int32_t(kVstVersion); }
    virtual int32_t getMidiProgramName(int32_t, void*) { return 0; }
    virtual int32_t getCurrentMidiProgram(int32_t, void*) { return -1; }
    virtual int32_t getMidiProgramCategory(int32_t, void*) { return 0; }
    virtual bool hasMidiProgramsChanged(int32_t) { return false; }
    virtual bool getMidiKeyName(int32_t, void*) { return false; }
    virtual void inputConnected(int32_t, bool) {}
    virtual void outputConnected(int32_t, bool) {}
    virtual int32_t getPlugCategory() { return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : 0; }

    void isSynth(bool state) { SetFlag(effFlagsIsSynth, state); }
    // Host requests.
    bool wantEvents(int32_t filter = 1) { return CallHost(audioMasterWantMidi, 0, filter) != 0; }
    VstTimeInfo* getTimeInfo(int32_t filter)
    {
        return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, filter));
    }
    bool beginEdit(int32_t index) { return CallHost(audioMasterBeginEdit, index) != 0; }
    bool endEdit(int32_t index) { return CallHost(audioMasterEndEdit, index) != 0; }
    bool updateDisplay() { return CallHost(audioMasterUpdateDisplay) != 0; }
    bool sizeWindow(int32_t width, int32_t height) { return CallHost(audioMasterSizeWindow, width, height) != 0; }
    // The host's answer to a capability text: 1 yes, -1 no, 0 unknown.
    intptr_t canHostDo(char* text) { return CallHost(audioMasterCanDo, 0, 0, text); }
};
