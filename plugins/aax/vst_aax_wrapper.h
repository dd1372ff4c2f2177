// The AAX plug-in's effect-parameters object: one hosted VST instance per AAX
// instance, its parameters mapped to AAX parameters, audio and MIDI rendered
// through it, its time record kept from the host's transport, its state in
// one chunk, and its host callbacks answered.
#pragma once
#include "platform/aax_facade.h"
#include "platform/vst2_abi.h"

#include <string>
#include <vector>

class VSTAAXWrapper;

// A float parameter that hands the host's new values to the VST.
class VSTAAXWrapperGUI;

class KYT_AAX_CParameter : public AAX_CParameter<float> {
public:
    KYT_AAX_CParameter(VSTAAXWrapper* wrapper, int32_t index, const char* identifier, const char* name,
                       float defaultValue);
    // Any thread: the base's update, then the VST's setParameter.
    void UpdateNormalizedValue(double normalized) override;

private:
    VSTAAXWrapper* m_wrapper;
    int32_t m_index;
};

class VSTAAXWrapper : public AAX_CInstrumentParameters {
public:
    // Host's thread. Loads the VST, allocates its 10,000 events and opens it.
    VSTAAXWrapper();
    // Switches the VST off if resumed and closes it.
    ~VSTAAXWrapper() override;

    AAX_Result EffectInit() override;
    // Real-time thread. Allocates nothing, takes no lock.
    void RenderAudio(AAX_SInstrumentRenderInfo* info) override;

    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;

    // Host's thread, off the render thread: a new host rate reaches the VST
    // (switched off, told the rate, switched on).
    void HostSampleRateChanged(double rate);

    // The VST's callback; the wrapper is found through the effect's resvd1.
    static intptr_t audioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);

    AEffect* Effect() const { return m_effect; }
    // UI thread. The GUI whose view holds the VST's editor, while it is open:
    // the editor's size requests reach the host through it.
    void SetOpenGui(VSTAAXWrapperGUI* gui) { m_gui = gui; }
    const VstTimeInfo& TimeInfo() const { return m_timeInfo; }

    static constexpr uint32_t kMaxEvents = 10000;
    static constexpr AAX_CTypeID kChunkID = AAX_FourCC("VST ");
    static constexpr const char* kBypassID = "MasterBypassID";

private:
    void SwitchOn(double rate);

    AEffect* m_effect = nullptr;
    bool m_isSynth = false;
    bool m_hasEditor = false;
    bool m_resumed = false;
    VstEvents* m_events = nullptr;
    VstMidiEvent* m_records = nullptr;
    AAX_CParameter<bool>* m_bypass = nullptr;
    std::vector<KYT_AAX_CParameter*> m_parameters;   // owned by the parameter manager
    std::vector<std::string> m_parameterIDs;
    std::vector<std::string> m_parameterNames;
    VstTimeInfo m_timeInfo{};
    double m_sampleRate = 44100.0;
    mutable int32_t m_chunkSize = 0;
    VSTAAXWrapperGUI* m_gui = nullptr;
};
