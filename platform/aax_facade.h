// Our own small stand-in for the AAX plug-in interface: the effect
// collection and descriptor a plug-in describes itself into, the
// instrument-parameters base with its parameter manager, float and bool
// parameters with their tapers and displays, the render information of one
// buffer, the state chunk, and the GUI base with its view container. Written
// from what our AAX wrapper needs; the host's side (a recording collection, a
// controller, a transport) is what our test host drives it with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef int32_t AAX_Result;
enum : AAX_Result {
    AAX_SUCCESS = 0,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
    AAX_ERROR_INVALID_CHUNK_ID = -20007,
    AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
};

// Four-character identifiers: the big-endian bytes spell the characters.
typedef uint32_t AAX_CTypeID;
typedef const char* AAX_CParamID;
constexpr AAX_CTypeID AAX_FourCC(const char (&s)[5])
{
    return (AAX_CTypeID(uint8_t(s[0])) << 24) | (AAX_CTypeID(uint8_t(s[1])) << 16) |
           (AAX_CTypeID(uint8_t(s[2])) << 8) | AAX_CTypeID(uint8_t(s[3]));
}

enum : uint32_t {
    AAX_ePlugInCategory_SWGenerators = 0x800,
    AAX_ePlugInCategory_Effect = 0x2000,
};

enum AAX_EStemFormat : int32_t {
    AAX_eStemFormat_None = 0,
    AAX_eStemFormat_Mono = 1,
    AAX_eStemFormat_Stereo = 2,
};

// The factories a descriptor carries.
typedef int32_t AAX_CProcPtrID;
enum : AAX_CProcPtrID {
    kAAX_ProcPtrID_Create_EffectParameters = 0,
    kAAX_ProcPtrID_Create_EffectGUI = 1,
};
class AAX_CEffectParameters;
class AAX_CEffectGUI;
typedef AAX_CEffectParameters* (*AAX_CreateEffectParametersProc)();
typedef AAX_CEffectGUI* (*AAX_CreateEffectGUIProc)();

// What the instrument description routine turns into the descriptor's
// component, nodes, stems and identifiers.
struct AAX_SInstrumentSetupInfo {
    bool mNeedsGlobalMIDI = false;
    std::string mGlobalMIDINodeName;
    uint32_t mGlobalMIDIEventMask = 0;
    bool mNeedsInputMIDI = false;
    std::string mInputMIDINodeName;
    uint32_t mInputMIDIChannelMask = 0;
    bool mNeedsTransport = false;
    std::string mTransportMIDINodeName;
    int32_t mNumMeters = 0;
    int32_t mNumAdditionalInputMIDINodes = 0;
    int32_t mNumAuxOutputStems = 0;
    AAX_EStemFormat mInputStemFormat = AAX_eStemFormat_Stereo;
    AAX_EStemFormat mOutputStemFormat = AAX_eStemFormat_Stereo;
    bool mUseHostGeneratedGUI = false;
    bool mCanBypass = false;
    AAX_CTypeID mManufacturerID = 0;
    AAX_CTypeID mProductID = 0;
    AAX_CTypeID mPluginID = 0;
};

class AAX_IEffectDescriptor {
public:
    virtual ~AAX_IEffectDescriptor() = default;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    virtual AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) = 0;
    // What the description routine applies.
    virtual AAX_Result SetInstrumentSetup(const AAX_SInstrumentSetupInfo& setup) = 0;
};

class AAX_ICollection {
public:
    virtual ~AAX_ICollection() = default;
    // A new descriptor owned by the collection; null when none can be made.
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
};

// The registration entry a plug-in's shared object exports.
typedef AAX_Result (*AAX_RegisterPluginProc)(AAX_ICollection* collection);
constexpr const char kAAX_RegisterEntryName[] = "ACFRegisterPlugin";

// Tapers map a parameter's value to 0..1 and back.
template <typename T>
class AAX_ITaperDelegate {
public:
    virtual ~AAX_ITaperDelegate() = default;
    virtual std::unique_ptr<AAX_ITaperDelegate> Clone() const = 0;
    virtual double RealToNormalized(T value) const = 0;
    virtual T NormalizedToReal(double normalized) const = 0;
};

template <typename T>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    AAX_CLinearTaperDelegate(T minimum, T maximum) : m_min(minimum), m_max(maximum) {}
    std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override
    {
        return std::make_unique<AAX_CLinearTaperDelegate>(*this);
    }
    double RealToNormalized(T value) const override
    {
        return m_max == m_min ? 0.0 : (double(value) - double(m_min)) / (double(m_max) - double(m_min));
    }
    T NormalizedToReal(double normalized) const override
    {
        return T(double(m_min) + normalized * (double(m_max) - double(m_min)));
    }

private:
    T m_min, m_max;
};

template <typename T>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override
    {
        return std::make_unique<AAX_CBinaryTaperDelegate>(*this);
    }
    double RealToNormalized(T value) const override { return value ? 1.0 : 0.0; }
    T NormalizedToReal(double normalized) const override { return normalized >= 0.5; }
};

// Displays turn a value into the host's text.
template <typename T>
class AAX_IDisplayDelegate {
public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual std::unique_ptr<AAX_IDisplayDelegate> Clone() const = 0;
    virtual std::string ValueToString(T value) const = 0;
};

// A number with a fixed count of decimals.
template <typename T, int Decimals = 2>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override
    {
        return std::make_unique<AAX_CNumberDisplayDelegate>(*this);
    }
    std::string ValueToString(T value) const override;
};
template <>
std::string AAX_CNumberDisplayDelegate<float, 2>::ValueToString(float value) const;

// One text for false, one for true.
template <typename T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : m_false(falseText), m_true(trueText) {}
    std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override
    {
        return std::make_unique<AAX_CBinaryDisplayDelegate>(*this);
    }
    std::string ValueToString(T value) const override { return value ? m_true : m_false; }

private:
    std::string m_false, m_true;
};

enum AAX_EParameterType : int32_t {
    AAX_eParameterType_Continuous = 0,
    AAX_eParameterType_Discrete = 1,
};

// A host-visible parameter, known by its identifier text.
class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;
    virtual const std::string& Identifier() const = 0;
    virtual const std::string& Name() const = 0;
    virtual double GetNormalizedValue() const = 0;
    // The host's new value, 0..1 (clamped): through UpdateNormalizedValue.
    void SetNormalizedValue(double normalized);
    // The hook a new value arrives through; the base stores it.
    virtual void UpdateNormalizedValue(double normalized) = 0;
    virtual std::string ValueText() const = 0;
    virtual bool Automatable() const = 0;
};

template <typename T>
class AAX_CParameter : public AAX_IParameter {
public:
    AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                   const AAX_IDisplayDelegate<T>& display, bool automatable)
        : m_identifier(identifier),
          m_name(name),
          m_taper(taper.Clone()),
          m_display(display.Clone()),
          m_normalized(m_taper->RealToNormalized(defaultValue)),
          m_default(m_normalized),
          m_automatable(automatable)
    {
    }
    const std::string& Identifier() const override { return m_identifier; }
    const std::string& Name() const override { return m_name; }
    double GetNormalizedValue() const override { return m_normalized; }
    void UpdateNormalizedValue(double normalized) override { m_normalized = normalized; }
    std::string ValueText() const override { return m_display->ValueToString(GetValue()); }
    bool Automatable() const override { return m_automatable; }
    T GetValue() const { return m_taper->NormalizedToReal(m_normalized); }
    double DefaultNormalizedValue() const { return m_default; }
    void SetNumberOfSteps(uint32_t steps) { m_steps = steps; }
    uint32_t GetNumberOfSteps() const { return m_steps; }
    void SetType(AAX_EParameterType type) { m_type = type; }
    AAX_EParameterType GetType() const { return m_type; }

private:
    std::string m_identifier, m_name;
    std::unique_ptr<AAX_ITaperDelegate<T>> m_taper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> m_display;
    double m_normalized;
    double m_default;
    bool m_automatable;
    uint32_t m_steps = 128;
    AAX_EParameterType m_type = AAX_eParameterType_Continuous;
};

// Owns the parameters of one effect instance.
class AAX_CParameterManager {
public:
    void AddParameter(AAX_IParameter* parameter) { m_parameters.emplace_back(parameter); }
    AAX_IParameter* GetParameterByID(AAX_CParamID identifier) const;
    int32_t NumParameters() const { return int32_t(m_parameters.size()); }
    AAX_IParameter* GetParameter(int32_t index) const { return m_parameters.at(size_t(index)).get(); }

private:
    std::vector<std::unique_ptr<AAX_IParameter>> m_parameters;
};

// The host's side of an instance: its rate, and where automation gestures
// and values a plug-in reports arrive.
class AAX_IController {
public:
    virtual ~AAX_IController() = default;
    virtual AAX_Result GetSampleRate(double* rate) const = 0;
    virtual void ParameterTouched(const std::string& identifier, bool touched) = 0;
    virtual void ParameterReported(const std::string& identifier, double normalized) = 0;
};

class AAX_ITransport {
public:
    virtual ~AAX_ITransport() = default;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentTempo(double* tempo) const = 0;
};

struct AAX_CMidiPacket {
    uint32_t mTimestamp;   // frames from the buffer's start
    uint32_t mLength;      // bytes of mData used
    uint8_t mData[4];
    bool mIsImmediate;
};
struct AAX_CMidiStream {
    uint32_t mBufferSize;       // packets
    AAX_CMidiPacket* mBuffer;
};

// One buffer of an instrument: stereo pointers, its frames, the input MIDI
// node's packets and the transport (either may be null).
struct AAX_SInstrumentRenderInfo {
    float** mAudioInputs;
    float** mAudioOutputs;
    int32_t* mNumSamples;
    AAX_CMidiStream* mInputNode;
    AAX_ITransport* mTransport;
};

// State chunk: a 56-byte header, then fSize bytes of data.
struct AAX_SPlugInChunk {
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManID;
    AAX_CTypeID fProdID;
    AAX_CTypeID fPlugID;
    AAX_CTypeID fChunkID;
    uint8_t fName[32];
    char fData[1];
};
constexpr size_t kAAX_ChunkHeaderBytes = offsetof(AAX_SPlugInChunk, fData);
static_assert(kAAX_ChunkHeaderBytes == 56);

// The effect-parameters base: one per plug-in instance, made by factory 0.
class AAX_CEffectParameters {
public:
    virtual ~AAX_CEffectParameters() = default;
    // Host: binds the controller, then EffectInit.
    AAX_Result Initialize(AAX_IController* controller);
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
    AAX_IController* Controller() const { return m_controller; }

    virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const;
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const;
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const;
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk);

    // A new value for a parameter, as from the host or the plug-in's own
    // automation: the parameter's update hook, then the host is told.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double normalized);
    AAX_Result TouchParameter(AAX_CParamID identifier);
    AAX_Result ReleaseParameter(AAX_CParamID identifier);

    AAX_CParameterManager mParameterManager;

private:
    AAX_IController* m_controller = nullptr;
};

class AAX_CInstrumentParameters : public AAX_CEffectParameters {
public:
    // Real-time thread: one buffer.
    virtual void RenderAudio(AAX_SInstrumentRenderInfo* info) = 0;
    // The instrument description routine.
    static AAX_Result StaticDescribe(AAX_IEffectDescriptor* descriptor, const AAX_SInstrumentSetupInfo& setup);
};

// View containers a host gives a GUI. 1 and 3 are the Mac and Windows
// handles; 4, an X11 Window id, is this platform's.
enum AAX_EViewContainer_Type : int32_t {
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_NSView = 1,
    AAX_eViewContainer_Type_UIView = 2,
    AAX_eViewContainer_Type_HWND = 3,
    AAX_eViewContainer_Type_X11Window = 4,
};
struct AAX_Point {
    float vert;
    float horz;
};
class AAX_IViewContainer {
public:
    virtual ~AAX_IViewContainer() = default;
    virtual int32_t GetType() = 0;
    virtual void* GetPtr() = 0;
    // The GUI asks the host for a view of this size (its editor grew or
    // shrank); a host that cannot resize answers an error.
    virtual AAX_Result SetViewSize(AAX_Point& size) { (void)size; return AAX_ERROR_NULL_OBJECT; }
};

// The GUI base: one per open editor, made by factory 1.
class AAX_CEffectGUI {
public:
    virtual ~AAX_CEffectGUI() = default;
    // Host: binds the instance's effect parameters and creates the contents.
    AAX_Result Initialize(AAX_CEffectParameters* parameters);
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual void CreateViewContents() {}
    virtual void CreateViewContainer() {}
    virtual void DeleteViewContainer() {}
    // Host: a container (CreateViewContainer follows), or null (after
    // DeleteViewContainer).
    AAX_Result SetViewContainer(AAX_IViewContainer* container);
    AAX_IViewContainer* GetViewContainer() const { return m_container; }
    AAX_CEffectParameters* GetEffectParameters() const { return m_parameters; }

private:
    AAX_CEffectParameters* m_parameters = nullptr;
    AAX_IViewContainer* m_container = nullptr;
};

// A collection that records what a plug-in describes, for hosts and tests.
class AAX_CRecordingCollection : public AAX_ICollection {
public:
    struct Descriptor : AAX_IEffectDescriptor {
        std::vector<std::string> names;
        std::vector<uint32_t> categories;
        std::vector<std::pair<AAX_CProcPtrID, void*>> procs;
        AAX_SInstrumentSetupInfo setup;
        bool described = false;
        std::string effectID;   // empty until added
        AAX_Result AddName(const char* name) override;
        AAX_Result AddCategory(uint32_t category) override;
        AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override;
        AAX_Result SetInstrumentSetup(const AAX_SInstrumentSetupInfo& info) override;
        void* Proc(AAX_CProcPtrID id) const;
    };
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    std::vector<std::unique_ptr<Descriptor>> descriptors;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
    bool refuseDescriptors = false;   // NewDescriptor answers null

    // The record as "key=value" lines; four-character codes as text.
    std::string Describe() const;
};

std::string AAX_FourCCText(AAX_CTypeID id);
