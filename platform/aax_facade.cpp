// The AAX stand-in's base classes and the recording collection.
#include "platform/aax_facade.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

template <>
std::string AAX_CNumberDisplayDelegate<float, 2>::ValueToString(float value) const
{
    // Large enough for every finite float: the widest has 39 digits before the point, so sign,
    // point, two decimals and the ending zero bring it to 44.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
}

// Values outside the range are pulled to its nearer end before they are passed on: 1.3 arrives as
// 1.0, -0.2 as 0.0.
void AAX_IParameter::SetNormalizedValue(double normalized)
{
    UpdateNormalizedValue(std::clamp(normalized, 0.0, 1.0));
}

// A linear search, so the first parameter added wins if two share an identifier. The manager keeps
// ownership of what it returns.
AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID identifier) const
{
    if (!identifier)
        return nullptr;
    for (const auto& parameter : m_parameters)
        if (parameter->Identifier() == identifier)
            return parameter.get();
    return nullptr;
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller)
{
    // Stored before EffectInit, so that an override can already reach the controller. It stays
    // stored even when EffectInit reports an error.
    m_controller = controller;
    return EffectInit();
}

// The base class has no chunks of its own: the count is 0, and the chunk calls below refuse every
// index or id and leave their output arguments unwritten.
AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const
{
    *count = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID*) const
{
    return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t*) const
{
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) const
{
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*)
{
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID identifier, double normalized)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
    if (!parameter)
        return AAX_ERROR_NULL_OBJECT;
    parameter->SetNormalizedValue(normalized);
    // Reports the value read back from the parameter, not the argument, so the controller hears
    // what was kept after clamping.
    if (m_controller)
        m_controller->ParameterReported(parameter->Identifier(), parameter->GetNormalizedValue());
    return AAX_SUCCESS;
}

// Touch and release send the same notice with true and false; neither changes the value.
AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID identifier)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
    if (!parameter)
        return AAX_ERROR_NULL_OBJECT;
    if (m_controller)
        m_controller->ParameterTouched(parameter->Identifier(), true);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID identifier)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
    if (!parameter)
        return AAX_ERROR_NULL_OBJECT;
    if (m_controller)
        m_controller->ParameterTouched(parameter->Identifier(), false);
    return AAX_SUCCESS;
}

AAX_Result AAX_CInstrumentParameters::StaticDescribe(AAX_IEffectDescriptor* descriptor,
                                                     const AAX_SInstrumentSetupInfo& setup)
{
    return descriptor ? descriptor->SetInstrumentSetup(setup) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* parameters)
{
    // Must come before CreateViewContents, which may need the parameters.
    m_parameters = parameters;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container)
{
    // The container is set before CreateViewContainer and cleared only after DeleteViewContainer,
    // so both hooks run with it in place. A null with no container set does nothing.
    if (container) {
        m_container = container;
        CreateViewContainer();
    } else if (m_container) {
        DeleteViewContainer();
        m_container = nullptr;
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::Descriptor::AddName(const char* name)
{
    names.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::Descriptor::AddCategory(uint32_t category)
{
    categories.push_back(category);
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::Descriptor::AddProcPtr(void* proc, AAX_CProcPtrID id)
{
    // A null procedure is refused here, so a null from Proc can only mean that the id was not
    // added.
    if (!proc)
        return AAX_ERROR_NULL_OBJECT;
    procs.emplace_back(id, proc);
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::Descriptor::SetInstrumentSetup(const AAX_SInstrumentSetupInfo& info)
{
    setup = info;
    described = true;
    return AAX_SUCCESS;
}

// With the same id added twice, the first procedure is returned.
void* AAX_CRecordingCollection::Descriptor::Proc(AAX_CProcPtrID id) const
{
    for (const auto& [procId, proc] : procs)
        if (procId == id)
            return proc;
    return nullptr;
}

AAX_IEffectDescriptor* AAX_CRecordingCollection::NewDescriptor()
{
    if (refuseDescriptors)
        return nullptr;
    // Each descriptor has its own allocation, so pointers handed out earlier stay valid when the
    // vector grows.
    descriptors.push_back(std::make_unique<Descriptor>());
    return descriptors.back().get();
}

// Accepts only a descriptor this collection made, matched by address; null or a foreign one gives
// the error.
AAX_Result AAX_CRecordingCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor)
{
    for (auto& d : descriptors)
        if (d.get() == descriptor) {
            d->effectID = effectID ? effectID : "";
            return AAX_SUCCESS;
        }
    return AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CRecordingCollection::SetManufacturerName(const char* name)
{
    manufacturer = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::AddPackageName(const char* name)
{
    packageNames.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::SetPackageVersion(uint32_t version)
{
    packageVersion = version;
    return AAX_SUCCESS;
}

std::string AAX_FourCCText(AAX_CTypeID id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((id >> shift) & 0xFF);
        // The highest byte comes first, and bytes outside printable ASCII become '?': 0x41420043
        // gives "AB?C".
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

std::string AAX_CRecordingCollection::Describe() const
{
    std::ostringstream out;
    out << "manufacturer=" << manufacturer << "\n";
    for (const std::string& name : packageNames)
        out << "package=" << name << "\n";
    out << "package_version=" << packageVersion << "\n";
    for (const auto& d : descriptors) {
        // A descriptor that was made but never given an id through AddEffect is left out.
        if (d->effectID.empty())
            continue;
        out << "effect=" << d->effectID << "\n";
        for (const std::string& name : d->names)
            out << "name=" << name << "\n";
        for (uint32_t category : d->categories)
            out << "category=" << category << "\n";
        const AAX_SInstrumentSetupInfo& s = d->setup;
        if (s.mNeedsInputMIDI)
            out << "midi_in=" << s.mInputMIDINodeName << " mask " << s.mInputMIDIChannelMask << "\n";
        if (s.mNeedsGlobalMIDI)
            out << "midi_global=" << s.mGlobalMIDINodeName << "\n";
        if (s.mNeedsTransport)
            out << "transport=" << s.mTransportMIDINodeName << "\n";
        out << "stems=" << s.mInputStemFormat << " " << s.mOutputStemFormat << "\n"
            << "meters=" << s.mNumMeters << "\n"
            << "host_gui=" << s.mUseHostGeneratedGUI << "\n"
            << "can_bypass=" << s.mCanBypass << "\n"
            << "ids=" << AAX_FourCCText(s.mManufacturerID) << " " << AAX_FourCCText(s.mProductID) << " "
            << AAX_FourCCText(s.mPluginID) << "\n"
            << "factories=" << d->procs.size() << "\n";
    }
    return out.str();
}
