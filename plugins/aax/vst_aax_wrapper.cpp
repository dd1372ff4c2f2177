// The AAX wrapper around a hosted VST 2 instance.
#include "plugins/aax/vst_aax_wrapper.h"

#include "plugins/aax/aax_vst_loader.h"
#include "plugins/aax/vst_aax_wrapper_gui.h"
#include "platform/vst2_module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kProductString[] = "KYT AAX2 Host";   // 14 bytes with its NUL
// Vendor-specific request for a parameter's name; EffectInit passes the buffer size along as the
// float argument.
constexpr int32_t kParameterNameSelector = 0x6010;
constexpr int kParameterNameBytes = 2048;
constexpr uint32_t kChunkRoom = 0x20000;   // announced beyond twice the VST's size
constexpr char kChunkName[] = "VST data";

}  // namespace

KYT_AAX_CParameter::KYT_AAX_CParameter(VSTAAXWrapper* wrapper, int32_t index, const char* identifier,
                                       const char* name, float defaultValue)
    : AAX_CParameter<float>(identifier, name, defaultValue, AAX_CLinearTaperDelegate<float>(0.0f, 1.0f),
                            AAX_CNumberDisplayDelegate<float, 2>(), true),
      m_wrapper(wrapper),
      m_index(index)
{
}

// The taper runs linearly from 0 to 1, so the normalized value is already the VST's own parameter
// value and needs no conversion. Without a VST only the AAX side is updated.
void KYT_AAX_CParameter::UpdateNormalizedValue(double normalized)
{
    AAX_CParameter<float>::UpdateNormalizedValue(normalized);
    if (AEffect* effect = m_wrapper->Effect())
        effect->setParameter(effect, m_index, float(normalized));
}

// A failed load leaves m_effect null and the object still usable: the other methods test for it,
// and RenderAudio then gives silence.
VSTAAXWrapper::VSTAAXWrapper()
{
    // Defaults for the time before the first render: the VST may ask for the time while it opens,
    // and RenderAudio divides by the tempo.
    m_timeInfo.sampleRate = 44100.0;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.flags = kVstPpqPosValid | kVstTempoValid;
    m_effect = LoadHostedVstBundle(&VSTAAXWrapper::audioMaster);
    if (!m_effect)
        return;
    m_events = static_cast<VstEvents*>(std::calloc(1, VstEventsBytes(kMaxEvents)));
    m_records = static_cast<VstMidiEvent*>(std::calloc(kMaxEvents, sizeof(VstMidiEvent)));
    if (m_events && m_records) {
        // The slots are tied to their records once. RenderAudio then only fills records and sets
        // the count, which keeps allocation off the real-time thread.
        VstEvent** slots = VstEventSlots(m_events);
        for (uint32_t i = 0; i < kMaxEvents; ++i)
            slots[i] = reinterpret_cast<VstEvent*>(&m_records[i]);
    }
    m_isSynth = m_effect->flags & effFlagsIsSynth;
    m_hasEditor = m_effect->flags & effFlagsHasEditor;
    // Must precede effOpen: audioMaster finds the wrapper through this field, and the VST may call
    // back while it opens.
    m_effect->resvd1 = reinterpret_cast<intptr_t>(this);
    Vst2Dispatch(m_effect, effOpen);
}

// The event memory is freed only after the VST has closed, since the VST was handed pointers into
// it.
VSTAAXWrapper::~VSTAAXWrapper()
{
    if (m_effect) {
        if (m_resumed)
            Vst2Dispatch(m_effect, effMainsChanged, 0, 0);
        Vst2Dispatch(m_effect, effClose);
        m_effect = nullptr;
    }
    std::free(m_records);
    std::free(m_events);
}

// The bypass parameter is added before the test for a VST, so it exists even when none loaded. The
// VST's parameters follow in index order, and the VST is switched on last.
AAX_Result VSTAAXWrapper::EffectInit()
{
    auto* bypass = new AAX_CParameter<bool>(kBypassID, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                            AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    mParameterManager.AddParameter(bypass);
    m_bypass = bypass;
    if (!m_effect)
        return AAX_SUCCESS;
    std::vector<char> name(kParameterNameBytes);
    for (int32_t i = 0; i < m_effect->numParams; ++i) {
        // The identifier is the decimal index, "0", "1" and so on. audioMaster looks identifiers
        // up by VST index, so entry i must belong to parameter i.
        m_parameterIDs.push_back(std::to_string(i));
        // Cleared each round, so the rest of a longer earlier name cannot show through.
        std::fill(name.begin(), name.end(), '\0');
        // The long-name request comes first; a zero answer falls back to the standard name call.
        if (Vst2Dispatch(m_effect, effVendorSpecific, kParameterNameSelector, i, name.data(),
                         float(kParameterNameBytes)) == 0)
            Vst2Dispatch(m_effect, effGetParamName, i, 0, name.data());
        name.back() = '\0';
        m_parameterNames.emplace_back(name.data());
        auto* parameter = new KYT_AAX_CParameter(this, i, m_parameterIDs.back().c_str(),
                                                 m_parameterNames.back().c_str(), m_effect->getParameter(m_effect, i));
        m_parameters.push_back(parameter);
        mParameterManager.AddParameter(parameter);
    }
    // Stays at 44100 when there is no controller to ask.
    double rate = 44100.0;
    if (Controller())
        Controller()->GetSampleRate(&rate);
    SwitchOn(rate);
    return AAX_SUCCESS;
}

// The VST is told its rate only while switched off, hence the off, set, on order. On the first
// call, from EffectInit, there is nothing to switch off.
void VSTAAXWrapper::SwitchOn(double rate)
{
    if (m_resumed)
        Vst2Dispatch(m_effect, effMainsChanged, 0, 0);
    m_sampleRate = rate;
    Vst2Dispatch(m_effect, effSetSampleRate, 0, 0, nullptr, float(rate));
    Vst2Dispatch(m_effect, effMainsChanged, 0, 1);
    m_resumed = true;
}

// Ignored before EffectInit has switched the VST on, because that reads the rate itself. An
// unchanged rate is skipped to spare the VST a needless restart.
void VSTAAXWrapper::HostSampleRateChanged(double rate)
{
    if (m_effect && m_resumed && rate > 0.0 && rate != m_sampleRate)
        SwitchOn(rate);
}

// Works in a fixed order: MIDI packets become VST events, the time record is brought up to date,
// the VST gets the events and then renders, and the position moves on. The VST can ask for the
// time during its calls, so the record must be ready before them.
void VSTAAXWrapper::RenderAudio(AAX_SInstrumentRenderInfo* info)
{
    const int32_t frames = info->mNumSamples ? std::max(*info->mNumSamples, 0) : 0;
    const bool bypassed = m_bypass && m_bypass->GetValue();
    int32_t count = 0;
    if (m_effect && m_events && info->mInputNode && info->mInputNode->mBuffer) {
        // Timestamps outside the buffer play at its nearest frame.
        const int32_t last = frames > 0 ? frames - 1 : 0;
        // Packets beyond the 10,000 prepared records are dropped for this block.
        const uint32_t packets = std::min(info->mInputNode->mBufferSize, kMaxEvents);
        for (uint32_t i = 0; i < packets; ++i) {
            const AAX_CMidiPacket& packet = info->mInputNode->mBuffer[i];
            VstMidiEvent& e = m_records[count++];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            // With 512 frames a timestamp of 600 becomes 511. The comparison is unsigned, so a
            // huge timestamp also lands on the last frame instead of turning negative.
            e.deltaFrames = int32_t(std::min<uint32_t>(packet.mTimestamp, uint32_t(last)));
            e.flags = packet.mIsImmediate ? 1 : 0;
            e.midiData[0] = char(packet.mData[0]);
            e.midiData[1] = char(packet.mData[1]);
            e.midiData[2] = char(packet.mData[2]);
            e.noteOffVelocity = 64;
        }
    }
    bool playing = false;
    if (info->mTransport) {
        info->mTransport->IsTransportPlaying(&playing);
        double tempo = m_timeInfo.tempo;
        // A failed query or a tempo of zero keeps the last good tempo, which the division at the
        // end needs.
        if (info->mTransport->GetCurrentTempo(&tempo) == AAX_SUCCESS && tempo > 0.0)
            m_timeInfo.tempo = tempo;
    }
    if (playing) {
        // The flag still holds the previous block's state, so it must be tested before it is
        // overwritten. Position counts quarter notes from the block where play began, not from the
        // host's song position.
        if (!(m_timeInfo.flags & kVstTransportPlaying))
            m_timeInfo.ppqPos = 0.0;
        m_timeInfo.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
    } else {
        m_timeInfo.flags = kVstTempoValid;
        m_timeInfo.ppqPos = 0.0;
    }
    float** outputs = info->mAudioOutputs;
    if (bypassed || !m_effect) {
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c], 0, sizeof(float) * size_t(frames));
    } else {
        if (count > 0) {
            m_events->numEvents = count;
            Vst2Dispatch(m_effect, effProcessEvents, 0, 0, m_events);
        }
        // A synth gets no input buffers, although the AAX description declares a stereo input.
        m_effect->processReplacing(m_effect, m_isSynth ? nullptr : info->mAudioInputs, outputs, frames);
    }
    // Advanced after rendering, so the VST sees the position of the block's first frame. At 44100
    // Hz and 120 BPM a quarter note is 22050 frames, and 512 frames add about 0.0232.
    m_timeInfo.ppqPos += double(frames) / (m_sampleRate * 60.0 / m_timeInfo.tempo);
}

AAX_Result VSTAAXWrapper::GetNumberOfChunks(int32_t* count) const
{
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result VSTAAXWrapper::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const
{
    if (index != 0)
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    *id = kChunkID;
    return AAX_SUCCESS;
}

// Fetches the whole state just to learn its size, and remembers it for GetChunk's limit. The
// announced size leaves room for the state to grow before it is fetched again: 1000 bytes are
// announced as 2 * 1000 + 131072 = 133072.
AAX_Result VSTAAXWrapper::GetChunkSize(AAX_CTypeID id, uint32_t* size) const
{
    if (id != kChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (!m_effect)
        return AAX_ERROR_NULL_OBJECT;
    void* data = nullptr;
    m_chunkSize = int32_t(Vst2Dispatch(m_effect, effGetChunk, 0, 0, &data));
    *size = 2u * uint32_t(m_chunkSize) + kChunkRoom;
    return AAX_SUCCESS;
}

AAX_Result VSTAAXWrapper::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const
{
    if (id != kChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (!m_effect)
        return AAX_ERROR_NULL_OBJECT;
    void* data = nullptr;
    const intptr_t size = Vst2Dispatch(m_effect, effGetChunk, 0, 0, &data);
    // The same sum as in GetChunkSize, from the size remembered there; the two must stay equal, or
    // the copy could exceed what the host allocated.
    const uint32_t room = 2u * uint32_t(m_chunkSize) + kChunkRoom;
    // Checked before anything is written, so a refused chunk leaves the host's record untouched.
    if (size < 0 || uintmax_t(size) > room || (size > 0 && !data))
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fSize = int32_t(size);
    chunk->fVersion = 1;
    chunk->fManID = kAaxManufacturerID;
    chunk->fProdID = AAX_CTypeID(m_effect->uniqueID);
    chunk->fPlugID = kAaxPluginID;
    chunk->fChunkID = kChunkID;
    // The whole name field is written, so no stale memory reaches the host's files.
    std::memset(chunk->fName, 0, sizeof chunk->fName);
    std::memcpy(chunk->fName, kChunkName, sizeof kChunkName);
    if (size > 0)
        std::memcpy(chunk->fData, data, size_t(size));
    return AAX_SUCCESS;
}

// A chunk with another identifier is ignored and reported as success.
AAX_Result VSTAAXWrapper::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    if (id != kChunkID)
        return AAX_SUCCESS;
    if (!m_effect)
        return AAX_ERROR_NULL_OBJECT;
    // Index 0 is used for reading and writing alike, so what GetChunk saved is restored as the
    // same kind of state.
    Vst2Dispatch(m_effect, effSetChunk, 0, chunk->fSize, const_cast<char*>(chunk->fData));
    return AAX_SUCCESS;
}

intptr_t VSTAAXWrapper::audioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float)
{
    VSTAAXWrapper* wrapper = effect ? reinterpret_cast<VSTAAXWrapper*>(effect->resvd1) : nullptr;
    // False for each index until EffectInit has filled the identifiers, so parameter calls made
    // while the VST opens do nothing.
    const bool known = wrapper && index >= 0 && size_t(index) < wrapper->m_parameterIDs.size();
    switch (opcode) {
    case audioMasterAutomate:
        // Carries a change made in the VST's editor to AAX, reading the value back from the VST
        // instead of using the callback's own argument.
        if (known)
            wrapper->SetParameterNormalizedValue(wrapper->m_parameterIDs[size_t(index)].c_str(),
                                                 effect->getParameter(effect, index));
        return 0;
    case audioMasterVersion:
        return 1;
    case audioMasterSizeWindow:
        // The editor sizes itself after it opened: the host's view follows,
        // or it stays cut off at the size asked before.
        return wrapper && wrapper->m_gui && wrapper->m_gui->ResizeView(index, int32_t(value)) ? 1 : 0;
    // The VST gets a pointer to the wrapper's own record, which RenderAudio rewrites for each
    // block.
    case audioMasterGetTime:
        return wrapper ? reinterpret_cast<intptr_t>(&wrapper->m_timeInfo) : 0;
    case audioMasterGetProductString:
        return Vst2AnswerText(ptr, kProductString);
    // Begin and end of an edit become AAX touch and release, so the host knows when the user holds
    // a control.
    case audioMasterBeginEdit:
        if (known)
            wrapper->TouchParameter(wrapper->m_parameterIDs[size_t(index)].c_str());
        return 0;
    case audioMasterEndEdit:
        if (known)
            wrapper->ReleaseParameter(wrapper->m_parameterIDs[size_t(index)].c_str());
        return 0;
    default:
        return 0;
    }
}
