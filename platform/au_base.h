// Our Audio Unit component bases (see au_types.h for the interface): the
// component base with the entry's open and close and its exception rule, the
// unit base with its elements, stream formats, properties, the class
// information of saved state and its own parameter storage; the effect, MIDI,
// music-device and MIDI-effect bases; and the entry template. Subclasses
// override the virtual operations; the dispatch below calls them.
//
// Threads: render and MIDI selectors come on the host's render thread and
// touch only what the subclass's render touches; every other selector comes on
// the host's main thread.
#pragma once
#include "platform/au_types.h"
#include "platform/cf_dictionary.h"

#include <map>
#include <new>
#include <vector>

typedef CFTypeRef CFPropertyListRef;

// Turns an exception leaving an entry into its status: out of memory -108, a
// thrown 32-bit status or 16-bit error its value, anything else -1.
template <class F>
OSStatus AuCatchStatus(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kAuErrMemFull;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr error) {
        return error;
    } catch (...) {
        return kAuErrUnspecified;
    }
}

class ComponentBase {
public:
    explicit ComponentBase(AudioComponentInstance instance) : mComponentInstance(instance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // After construction, before the open call answers.
    virtual void PostConstructor() {}
    virtual OSStatus Version() { return 0x10000; }
    // Every selector but open and close.
    virtual OSStatus ComponentEntryDispatch(AuCallParams& params);

    AudioComponentInstance GetComponentInstance() const { return mComponentInstance; }
    const AuHostFunctions* GetHostFunctions() const { return mComponentInstance ? mComponentInstance->host : nullptr; }

    // The entry of class T: open makes T with the instance (freeing the
    // memory when construction throws), calls PostConstructor and stores the
    // object; close deletes it; the rest go to its dispatch.
    template <class T>
    static OSStatus Entry(AuCallParams* params, void* storage)
    {
        if (!params)
            return kAuErrParam;
        return AuCatchStatus([&]() -> OSStatus {
            if (params->selector == kAuSelectOpen) {
                auto* instance = reinterpret_cast<AudioComponentInstance>(params->args[0]);
                if (!instance)
                    return kAuErrParam;
                void* memory = ::operator new(sizeof(T));
                T* object = nullptr;
                try {
                    object = new (memory) T(instance);
                } catch (...) {
                    ::operator delete(memory);
                    throw;
                }
                instance->storage = static_cast<ComponentBase*>(object);
                try {
                    object->PostConstructor();
                } catch (...) {
                    instance->storage = nullptr;
                    delete object;
                    throw;
                }
                return kAuNoErr;
            }
            auto* self = static_cast<ComponentBase*>(storage);
            if (!self)
                return kAuErrParam;
            if (params->selector == kAuSelectClose) {
                AudioComponentInstance instance = self->GetComponentInstance();
                delete self;
                if (instance)
                    instance->storage = nullptr;
                return kAuNoErr;
            }
            if (params->selector == kAuSelectVersion)
                return self->Version();
            return self->ComponentEntryDispatch(*params);
        });
    }

protected:
    AudioComponentInstance mComponentInstance;
};

// One bus of a scope: its stream format, the host's buffer list of the
// current render (null outside one), and the unit's own parameter values.
class AUElement {
public:
    explicit AUElement(const AuStreamFormat& format) : mStreamFormat(format) {}
    const AuStreamFormat& GetStreamFormat() const { return mStreamFormat; }
    void SetStreamFormat(const AuStreamFormat& format) { mStreamFormat = format; }
    // The host's buffer list for this render; null when none was prepared.
    AuBufferList* GetBufferList() const { return mBufferList; }
    bool IsBufferListPrepared() const { return mBufferList != nullptr; }
    void SetBufferList(AuBufferList* list) { mBufferList = list; }
    std::map<AudioUnitParameterID, AudioUnitParameterValue>& Parameters() { return mParameters; }

private:
    AuStreamFormat mStreamFormat;
    AuBufferList* mBufferList = nullptr;
    std::map<AudioUnitParameterID, AudioUnitParameterValue> mParameters;
};

class AUBase : public ComponentBase {
public:
    static constexpr UInt32 kMaxFramesPerSlice = 4096;

    // One global element; inputs and outputs with the canonical stereo
    // format at 44100 Hz.
    AUBase(AudioComponentInstance instance, UInt32 numInputs, UInt32 numOutputs);
    ~AUBase() override;

    OSStatus ComponentEntryDispatch(AuCallParams& params) override;

    virtual OSStatus Initialize() { return kAuNoErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope, AudioUnitElement) { return kAuNoErr; }

    // The properties this base knows; the rest are -10879.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& outDataSize, Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, UInt32 inDataSize);

    // The unit's own parameter storage, per element.
    virtual OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* outList, UInt32& outCount);
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AuParameterInfo& outInfo);
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffset);

    // Class information: a dictionary of "version" 0, "type", "subtype",
    // "manufacturer" and "name". Restore refuses what is not a dictionary, or
    // names another version or component (-10851).
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef data);

    // The render of a unit without input: output element 0's prepared list.
    virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AuTimeStamp& time, UInt32 frames);
    // The render selector's work once the checks passed: prepares the output
    // element's buffer list from the host's, renders, forgets the list.
    virtual OSStatus DoRender(AudioUnitRenderActionFlags& flags, const AuTimeStamp& time, UInt32 bus,
                              UInt32 frames, AuBufferList* output, const AuBufferList* input);
    // The effect's processing of one render (AUEffectBase); a unit without
    // input never reaches it.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AuBufferList&, AuBufferList&, UInt32)
    {
        return kAuErrInvalidProperty;
    }

    virtual UInt32 GetNumCustomUIComponents() { return 0; }
    virtual void GetUIComponentDescs(AuComponentDescription*) {}
    virtual double GetLatency() { return 0.0; }
    virtual double GetTailTime() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    virtual bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }
    // The channel configurations; none (0): any matching count.
    virtual UInt32 SupportedNumChannels(const AuChannelInfo** outInfo);
    virtual bool ValidFormat(AudioUnitScope scope, AudioUnitElement element, const AuStreamFormat& format);
    // The global scope's format is output element 0's.
    virtual AuStreamFormat GetStreamFormat(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AuStreamFormat& old,
                                        const AuStreamFormat& format);

    bool IsInitialized() const { return mInitialized; }
    AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);
    AUElement* GetOutput(AudioUnitElement element) { return GetElement(kAuScopeOutput, element); }
    AUElement* GetInput(AudioUnitElement element) { return GetElement(kAuScopeInput, element); }
    const AuHostCallbackInfo& GetHostCallbackInfo() const { return mHostCallbackInfo; }
    const AuComponentDescription& GetComponentDescription() const { return mDescription; }

protected:
    void SetComponentDescription(const AuComponentDescription& d) { mDescription = d; }

    AuHostCallbackInfo mHostCallbackInfo;   // the host's, set through kAuPropertyHostCallbacks

private:
    std::vector<AUElement>* Scope(AudioUnitScope scope);

    bool mInitialized = false;
    std::vector<AUElement> mGlobal, mInputs, mOutputs;
    AuComponentDescription mDescription;
};

class AUEffectBase : public AUBase {
public:
    // One input and one output bus.
    explicit AUEffectBase(AudioComponentInstance instance) : AUBase(instance, 1, 1) {}
    // The host's input list (an empty one when it gave none) and output list.
    OSStatus DoRender(AudioUnitRenderActionFlags& flags, const AuTimeStamp& time, UInt32 bus, UInt32 frames,
                      AuBufferList* output, const AuBufferList* input) override;
    // Copies the input through by default.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AuBufferList& input, AuBufferList& output,
                                UInt32 frames) override;
};

// MIDI for a unit: the MIDI selector's status byte becomes a status nibble
// and a channel; HandleMidiEvent's default hands channel messages to the
// per-message handlers.
class AUMIDIBase {
public:
    virtual ~AUMIDIBase() = default;
    OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset);
    virtual OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset);
    virtual OSStatus HandleNoteOn(UInt8, UInt8, UInt8, UInt32) { return kAuNoErr; }
    virtual OSStatus HandleNoteOff(UInt8, UInt8, UInt8, UInt32) { return kAuNoErr; }
    virtual OSStatus HandleControlChange(UInt8, UInt8, UInt8, UInt32) { return kAuNoErr; }
    virtual OSStatus HandlePitchWheel(UInt8, UInt8, UInt8, UInt32) { return kAuNoErr; }
    virtual OSStatus HandleProgramChange(UInt8, UInt8) { return kAuNoErr; }
};

class MusicDeviceBase : public AUBase, public AUMIDIBase {
public:
    MusicDeviceBase(AudioComponentInstance instance, UInt32 numInputs, UInt32 numOutputs)
        : AUBase(instance, numInputs, numOutputs)
    {
    }
    OSStatus ComponentEntryDispatch(AuCallParams& params) override;
    virtual OSStatus PrepareInstrument(UInt32) { return kAuNoErr; }
    virtual OSStatus ReleaseInstrument(UInt32) { return kAuNoErr; }
    virtual OSStatus StartNote(UInt32, UInt32, UInt32*, UInt32, float) { return kAuNoErr; }
    virtual OSStatus StopNote(UInt32, UInt32, UInt32) { return kAuNoErr; }
};

class AUMIDIEffectBase : public AUEffectBase, public AUMIDIBase {
public:
    explicit AUMIDIEffectBase(AudioComponentInstance instance) : AUEffectBase(instance) {}
    OSStatus ComponentEntryDispatch(AuCallParams& params) override;
};
