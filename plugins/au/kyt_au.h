// The Audio Unit adapters: KytAu sits on one of our unit bases (the music
// device for the instrument, the MIDI-controlled effect for the effect) and
// turns the host's calls into calls on the plug-in core (PlxAu), which it
// makes on first use, owns, and publishes to the view through private
// property 100000. CorvaneAu binds the product's core.
//
// Threads: Render, ProcessBufferLists and HandleMidiEvent come on the host's
// render thread and take no lock; GetParameter and SetParameter on any
// thread, lock-free; everything else on the host's main thread, which holds
// the plug-ins' UI lock for the call (CorvaneAuDispatch).
#pragma once
#include "framework/kyt_report.h"
#include "framework/kyt_thread.h"
#include "platform/au_base.h"
#include "platform/cf_data.h"
#include "plugins/common/compressed_blob.h"
#include "plugins/common/plugin_runtime.h"
#include "plugins/au/plx_au.h"
#include "plugins/au/plx_parameter_set_au.h"
#include "app/plx_xml_state_parser.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

// Private properties: the core's address, and the plug-in's mark.
enum : AudioUnitPropertyID { kKytAuPropertyCore = 100000, kKytAuPropertyMark = 1000 };
// Statuses of our own.
enum : OSStatus { kKytAuErrNoCore = 5002, kKytAuErrMidiNoCore = 5003 };
// The state keys of the class information.
#define KYT_AU_Z_STATE_KEY "KYT _z_xml_state"
#define KYT_AU_XML_STATE_KEY "KYT _xml_state"

// The view component the units name: 'auvw' / 'CRV4' / 'KYT '.
constexpr AuComponentDescription kKytAuViewDescription{AuFourCC("auvw"), AuFourCC("CRV4"), AuFourCC("KYT "), 0, 0};

class KytAUMIDIEffectWrapper : public AUMIDIEffectBase {
public:
    explicit KytAUMIDIEffectWrapper(AudioComponentInstance instance) : AUMIDIEffectBase(instance) {}
    ~KytAUMIDIEffectWrapper() override;
};

// The runtime (the plug-ins' UI thread) an opened component keeps; made by
// the exported entries, not by components that tests make directly.
struct KytAuRuntimeHolder {
    KytAuRuntimeHolder();
    ~KytAuRuntimeHolder();
    bool Use();
    std::unique_ptr<PluginRuntimeUse> runtime;
};

template <class Base>
class KytAu : public Base {
public:
    static constexpr bool kInstrument = std::is_same_v<Base, MusicDeviceBase>;

    // The instrument: no input bus, one output bus; the effect: its base's one and one.
    explicit KytAu(AudioComponentInstance instance)
        requires kInstrument
        : Base(instance, 0, 1), hasInputs(false)
    {
    }
    explicit KytAu(AudioComponentInstance instance)
        requires(!kInstrument)
        : Base(instance), hasInputs(true)
    {
    }
    ~KytAu() override
    {
        try {
            ReleaseCore();
        } catch (...) {
        }
    }

    OSStatus Version() override { return 0x10005; }

    OSStatus Initialize() override
    {
        const OSStatus status = Base::Initialize();
        if (status != kAuNoErr)
            return status;
        PlxAu* c = GetOrCreateCore();
        if (!c) {
            KytReportWarning(nullptr, __FILE__, __LINE__, "Error %d.\n %s", int(kKytAuErrNoCore),
                             "Object initialization error.");
            return kKytAuErrNoCore;
        }
        sampleRate = this->GetStreamFormat(kAuScopeGlobal, 0).sampleRate;
        c->GetAudioPortManager()->RaisePendingEvent(int(sampleRate));
        c->SetHostCallbacks(&this->GetHostCallbackInfo());
        return kAuNoErr;
    }

    void Cleanup() override { ReleaseCore(); }

    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                             Boolean& writable) override
    {
        if (id == kKytAuPropertyCore || id == kKytAuPropertyMark) {
            // The core's address needs a pointer's width.
            size = id == kKytAuPropertyCore ? UInt32(sizeof(PlxAu*)) : UInt32(sizeof(UInt32));
            writable = false;
            return kAuNoErr;
        }
        return Base::GetPropertyInfo(id, scope, element, size, writable);
    }

    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override
    {
        if (id == kKytAuPropertyCore) {
            PlxAu* c = GetOrCreateCore();
            std::memcpy(data, &c, sizeof c);
            return kAuNoErr;
        }
        if (id == kKytAuPropertyMark) {
            const UInt32 one = 1;
            std::memcpy(data, &one, sizeof one);
            return kAuNoErr;
        }
        return Base::GetProperty(id, scope, element, data);
    }

    OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, UInt32& count) override
    {
        PlxParameterSetAu* set = scope == kAuScopeGlobal ? ServedSet(true) : nullptr;
        if (!set)
            return Base::GetParameterList(scope, list, count);
        count = set->GetHostCount();
        if (list)
            for (UInt32 i = 0; i < count; ++i)
                list[i] = i;
        return kAuNoErr;
    }

    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AuParameterInfo& info) override
    {
        PlxParameterSetAu* set = ServedSet(true);
        if (scope != kAuScopeGlobal || !set)
            return kAuErrInvalidParameter;
        return set->GetInfo(id, info);
    }

    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& value) override
    {
        PlxParameterSetAu* set = scope == kAuScopeGlobal && element == 0 ? ServedSet(false) : nullptr;
        if (!set)
            return Base::GetParameter(id, scope, element, value);
        value = set->GetHostValue(id);
        return kAuNoErr;
    }

    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 offset) override
    {
        PlxParameterSetAu* set = scope == kAuScopeGlobal && element == 0 ? ServedSet(false) : nullptr;
        if (!set)
            return Base::SetParameter(id, scope, element, value, offset);
        set->SetHostValue(id, value);
        return kAuNoErr;
    }

    // The host's two output buffers: kAuErrFormatNotSupported unless the list
    // holds exactly two, kAuErrUnspecified for a missing one.
    static OSStatus StereoOutputs(const AuBufferList& list, float* out[2])
    {
        if (list.count != 2)
            return kAuErrFormatNotSupported;
        out[0] = static_cast<float*>(list.buffers[0].data);
        out[1] = static_cast<float*>(list.buffers[1].data);
        return out[0] && out[1] ? kAuNoErr : kAuErrUnspecified;
    }
    // Without a core: the host's buffers hold whatever it left there, so silence, not that.
    static void Silence(float* const out[2], UInt32 frames)
    {
        std::memset(out[0], 0, frames * sizeof(float));
        std::memset(out[1], 0, frames * sizeof(float));
    }

    // The instrument's render: the core renders straight into the host's two buffers.
    OSStatus Render(AudioUnitRenderActionFlags&, const AuTimeStamp&, UInt32 frames) override
    {
        AUElement* out = this->GetOutput(0);
        if (!out)
            throw OSStatus(kAuErrInvalidElement);
        if (!out->IsBufferListPrepared())
            throw OSStatus(kAuErrUnspecified);
        float* buffers[2] = {nullptr, nullptr};
        if (const OSStatus status = StereoOutputs(*out->GetBufferList(), buffers); status != kAuNoErr)
            return status;
        PlxAu* c = core.load(std::memory_order_acquire);
        if (!c) {
            Silence(buffers, frames);
            return kAuNoErr;
        }
        c->Render(0, int(frames), buffers);
        return kAuNoErr;
    }

    // The effect's processing: the host's two inputs (when its list holds
    // exactly two) and its two outputs through the core's output port.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AuBufferList& input, AuBufferList& output,
                                UInt32 frames) override
    {
        float* outs[2] = {nullptr, nullptr};
        if (const OSStatus status = StereoOutputs(output, outs); status != kAuNoErr)
            return status;
        PlxAu* c = core.load(std::memory_order_acquire);
        if (!c) {
            Silence(outs, frames);
            return kAuNoErr;
        }
        float* ins[2] = {nullptr, nullptr};
        if (input.count == 2) {
            ins[0] = static_cast<float*>(input.buffers[0].data);
            ins[1] = static_cast<float*>(input.buffers[1].data);
        }
        return c->RenderWithInput(ins[0] && ins[1] ? ins : nullptr, outs, frames);
    }

    OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset) override
    {
        PlxAu* c = core.load(std::memory_order_acquire);
        if (!c)
            return kKytAuErrMidiNoCore;
        return c->ReceiveMidiEvent(UInt8(status & 0xFF), UInt8(channel & 0xFF), UInt8(data1 & 0xFF),
                                      UInt8(data2 & 0xFF), offset);
    }

    OSStatus SaveState(CFPropertyListRef* out) override
    {
        PlxAu* c = GetOrCreateCore();
        const OSStatus status = Base::SaveState(out);
        if (status != kAuNoErr)
            return status;
        if (c) {
            CompressedBlob blob;
            c->SaveCompressedState(blob, false);
            const bool packed = blob.packedData && blob.packedSize > 0;
            CFDataRef data = CFDataCreate(nullptr, packed ? blob.packedData : nullptr, packed ? blob.packedSize : 0);
            CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(*out)),
                                 CFSTR(KYT_AU_Z_STATE_KEY), data);
            CFRelease(data);
        }
        return status;
    }

    OSStatus RestoreState(CFPropertyListRef state) override
    {
        PlxAu* c = GetOrCreateCore();
        const OSStatus status = Base::RestoreState(state);
        if (status != kAuNoErr || !c)
            return status;
        const auto dict = static_cast<CFDictionaryRef>(state);
        const void* z = CFDictionaryGetValue(dict, CFSTR(KYT_AU_Z_STATE_KEY));
        if (z && CFGetTypeID(z) == kCFTypeIDData) {
            const auto data = static_cast<CFDataRef>(z);
            c->LoadCompressedState(CFDataGetBytePtr(data), int32_t(CFDataGetLength(data)));
            return status;
        }
        const void* text = CFDictionaryGetValue(dict, CFSTR(KYT_AU_XML_STATE_KEY));
        if (text && CFGetTypeID(text) == kCFTypeIDString) {
            const auto string = static_cast<CFStringRef>(text);
            std::vector<char> utf8(size_t(CFStringGetLength(string)) * 6 + 1);
            if (CFStringGetCString(string, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8)) {
                PlxXmlStateParser parser;
                const bool parsed = parser.Parse(std::string_view(utf8.data()));
                c->ApplyState(parser, parsed);
                parser.Clear();
            }
        }
        return status;
    }

    UInt32 GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(AuComponentDescription* out) override { *out = kKytAuViewDescription; }
    double GetLatency() override { return 0.0; }
    double GetTailTime() override { return 20.0; }
    bool SupportsTail() override { return true; }
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return true; }

    UInt32 SupportedNumChannels(const AuChannelInfo** info) override
    {
        static const AuChannelInfo kInstrumentChannels[] = {{0, 2}};
        static const AuChannelInfo kInstrumentWithInputs[] = {{2, 2}};
        static const AuChannelInfo kEffectChannels[] = {{0, 2}, {2, 2}};
        if constexpr (kInstrument) {
            if (info)
                *info = hasInputs ? kInstrumentWithInputs : kInstrumentChannels;
            return 1;
        } else {
            if (info)
                *info = kEffectChannels;
            return 2;
        }
    }

    bool ValidFormat(AudioUnitScope scope, AudioUnitElement, const AuStreamFormat& f) override
    {
        const bool layout = f.formatId == kAuFormatLinearPcm && (f.formatFlags & kAuFormatFlagIsPacked) &&
                            (f.formatFlags & kAuFormatFlagIsNonInterleaved) && f.bytesPerPacket == 4 &&
                            f.framesPerPacket == 1 && f.bytesPerFrame == 4 && f.bitsPerChannel == 32;
        const UInt32 channels = kInstrument && scope == kAuScopeInput ? 0 : 2;
        return layout && f.channelsPerFrame == channels;
    }

    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AuStreamFormat& old,
                                const AuStreamFormat& format) override
    {
        sampleRate = format.sampleRate;
        if (PlxAu* c = core.load(); c && format.sampleRate != old.sampleRate)
            c->GetAudioPortManager()->RaisePendingEvent(int(format.sampleRate));
        return Base::ChangeStreamFormat(scope, element, old, format);
    }

    // The product's core, not yet initialised.
    virtual PlxAu* CreateCore() = 0;

    // Main thread: makes and initialises the core once (it is kept whatever
    // Init answered); may answer null.
    PlxAu* GetOrCreateCore()
    {
        const bool locked = coreMutex.Lock(-1);
        PlxAu* c = core.load();
        if (!c) {
            // Published once initialised: the render thread never meets a core in Init.
            c = CreateCore();
            if (c)
                c->Init();
            core.store(c, std::memory_order_release);
        }
        if (locked)
            coreMutex.Unlock();
        return c;
    }

    // Main thread. Without open views the core is shut down and deleted;
    // with one it is left to the last view, marked destroy-pending.
    void ReleaseCore()
    {
        PlxAu* c = core.exchange(nullptr);
        if (!c)
            return;
        if (c->OpenViewCount() != 0) {
            c->SetDestroyPending(true);
            return;
        }
        c->Shutdown();
        c->Exit();
        delete c;
    }

    PlxAu* GetCore() const { return core.load(); }
    double GetSampleRate() const { return sampleRate; }
    bool HasInputs() const { return hasInputs; }

protected:
    // The parameter set of the served gate: a core (made when create) whose
    // current document's set is the build's.
    PlxParameterSetAu* ServedSet(bool create)
    {
        PlxAu* c = create ? GetOrCreateCore() : core.load(std::memory_order_acquire);
        return c ? c->GetHostParameterSet() : nullptr;
    }

    // Owned; written on the main thread, read by the render thread's calls.
    std::atomic<PlxAu*> core{nullptr};
    KytAutoInitMutex coreMutex;
    double sampleRate = 44100.0;
    bool hasInputs;
};

// Host calls on the main thread hold the plug-ins' UI lock; render, MIDI and
// the parameter value calls never wait for it.
OSStatus KytAuLockedDispatch(ComponentBase* unit, AuCallParams& params, OSStatus (*dispatch)(ComponentBase*, AuCallParams&));

// Once per process: the plug-in's own shared object found and made the main
// bundle's home. False (and a warning) when it cannot be found.
bool CorvaneAuFindOwnBundle();

template <class Base>
class CorvaneAu : public KytAu<Base> {
public:
    // The instrument 'aumu' / 'Crv4', the effect 'aumf' / 'Cr4E', both by 'KYT '.
    explicit CorvaneAu(AudioComponentInstance instance) : KytAu<Base>(instance)
    {
        this->SetComponentDescription(KytAu<Base>::kInstrument
                                          ? AuComponentDescription{AuFourCC("aumu"), AuFourCC("Crv4"), AuFourCC("KYT "), 0, 0}
                                          : AuComponentDescription{AuFourCC("aumf"), AuFourCC("Cr4E"), AuFourCC("KYT "), 0, 0});
    }
    // The core goes under the UI lock, before the runtime (the UI thread)
    // is let go without it.
    ~CorvaneAu() override
    {
        try {
            PluginUiLockScope lock;
            this->ReleaseCore();
        } catch (...) {
        }
    }

    OSStatus ComponentEntryDispatch(AuCallParams& params) override
    {
        return KytAuLockedDispatch(this, params, [](ComponentBase* self, AuCallParams& p) {
            return static_cast<CorvaneAu*>(self)->KytAu<Base>::ComponentEntryDispatch(p);
        });
    }

    OSStatus Initialize() override
    {
        if (!CorvaneAuFindOwnBundle())
            return kKytAuErrNoCore;
        return KytAu<Base>::Initialize();
    }
    // Uninitialising keeps the core: it lives until the component closes.
    void Cleanup() override {}
    PlxAu* CreateCore() override { return new CorvanePlxAu(this->GetComponentInstance()); }

    // The exported entry's open keeps the plug-ins' UI thread for the instance.
    bool UseRuntime() { return runtime.Use(); }

private:
    KytAuRuntimeHolder runtime;
};
