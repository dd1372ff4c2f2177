// The CoreAudio HAL output stand-in over a backend: device list, device
// properties, the HAL output unit and its render and rate-change plumbing.
#include "platform/core_audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core_audio_backend.h"
#include "platform/mp_atomic.h"

// The RtAudio backend, made on first use (core_audio_rtaudio.cpp).
CoreAudioBackend& DefaultCoreAudioBackend();

// Only the address matters: FindNextComponent hands out g_halOutput and OpenAComponent accepts no
// other pointer.
struct ComponentRecord {
    int reserved;
};

// The state of one opened unit, from OpenAComponent until CloseComponent deletes it. A non-null
// stream means the unit is running; device, format and callback can be set only while it is null.
struct ComponentInstanceRecord {
    bool initialized = false;
    UInt32 outputEnabled = 0;
    AudioDeviceID device = kAudioDeviceUnknown;
    CoreAudioDeviceInfo deviceInfo{};           // of the bound device, rate kept current
    bool hasFormat = false;
    AudioStreamBasicDescription format{};
    AURenderCallbackStruct callback{};          // changed only while stopped
    // Entries go only with the unit. The same pair added twice is called twice.
    std::vector<std::pair<AudioUnitPropertyListenerProc, void*>> rateListeners;
    void* stream = nullptr;                     // backend stream while running
    // Remembered because SetCoreAudioBackend may install another backend meanwhile, and the handle
    // means something only to the one that made it.
    CoreAudioBackend* streamBackend = nullptr;  // the backend that started it
    // The buffer size the backend granted. StopUnit leaves the old value, so read it only while
    // stream is set.
    UInt32 streamFrames = 0;
    Float64 sampleTime = 0;                     // I/O thread only
};

namespace {

// Guards the unit list and every unit's fields but the I/O thread's own. It is
// held while listeners run, so CloseComponent returns only once none runs; it
// is recursive so a listener may call back into the stand-in.
std::recursive_mutex g_mutex;
// The handles now open. Entry points look a handle up here before they dereference it.
std::vector<ComponentInstanceRecord*> g_units;
CoreAudioBackend* g_backend = nullptr;
ComponentRecord g_halOutput = {0};

CoreAudioBackend& Backend() { return g_backend ? *g_backend : DefaultCoreAudioBackend(); }

// Each call uses up one step of a fake's countdown, so its place among the checks matters: a call
// turned away before this point is not counted.
bool Fails() { return Backend().FailNextCall(); }

// Reads a fresh list on every call and leaves out untouched on failure. An unreadable list and an
// absent id both give false, so callers report them alike.
bool FindDevice(AudioDeviceID id, CoreAudioDeviceInfo& out)
{
    std::vector<CoreAudioDeviceInfo> devices;
    if (!Backend().ListDevices(devices))
        return false;
    for (const CoreAudioDeviceInfo& device : devices) {
        if (device.id == id) {
            out = device;
            return true;
        }
    }
    return false;
}

// Needs g_mutex held. Compares the pointer without dereferencing it, so a closed handle is turned
// away, unless a newer unit got the same address.
bool Registered(ComponentInstanceRecord* unit)
{
    return unit && std::find(g_units.begin(), g_units.end(), unit) != g_units.end();
}

// I/O thread. Hands the unit's render callback the two channel buffers,
// cleared first so a callback that writes nothing plays silence.
void RenderUnit(void* context, UInt32 frames, float* left, float* right)
{
    // No lock is taken here: AudioOutputUnitStop holds g_mutex while StopStream waits for the last
    // render, so locking would deadlock. For the same reason the render callback must not call the
    // unit functions.
    ComponentInstanceRecord* unit = static_cast<ComponentInstanceRecord*>(context);
    memset(left, 0, frames * sizeof(float));
    memset(right, 0, frames * sizeof(float));
    if (unit->callback.inputProc) {
        AudioBufferList list;
        // One single-channel buffer per side, sized in bytes: 512 frames make 2048 bytes each.
        list.mNumberBuffers = 2;
        list.mBuffers[0] = AudioBuffer{1, UInt32(frames * sizeof(float)), left};
        list.mBuffers[1] = AudioBuffer{1, UInt32(frames * sizeof(float)), right};
        const AudioTimeStamp stamp = {unit->sampleTime, MicrosecondsNow(), 1};
        AudioUnitRenderActionFlags flags = 0;
        // The callback's status is ignored; whatever it left in the buffers is played.
        unit->callback.inputProc(unit->callback.inputProcRefCon, &flags, &stamp, 0, frames, &list);
    }
    // Advances after the call, and without a callback too, so 512-frame buffers are stamped 0,
    // 512, 1024.
    unit->sampleTime += frames;
}

// Needs g_mutex held and does nothing for a stopped unit. The fields are cleared only after
// StopStream returns, when no render call uses the unit any more.
void StopUnit(ComponentInstanceRecord* unit)
{
    if (unit->stream) {
        unit->streamBackend->StopStream(unit->stream);
        unit->stream = nullptr;
        unit->streamBackend = nullptr;
    }
}

bool ValidFormat(const AudioStreamBasicDescription& f)
{
    // Both bits must be set and others are let through, so the packed flag is neither needed nor
    // refused.
    const UInt32 needed = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    // Non-interleaved sizes count one channel: 32 bits are 4 bytes per frame, and with one frame
    // per packet also 4 per packet, though there are two channels.
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & needed) == needed && f.mBitsPerChannel == 32 &&
           f.mChannelsPerFrame == 2 && f.mBytesPerFrame == 4 && f.mBytesPerPacket == 4 && f.mFramesPerPacket == 1 &&
           f.mSampleRate > 0;
}

}  // namespace

CoreAudioBackend::~CoreAudioBackend() = default;

CoreAudioBackend* SetCoreAudioBackend(CoreAudioBackend* backend)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    CoreAudioBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

UInt32 CoreAudioStableId(const std::string& uid)
{
    UInt32 hash = 2166136261u;
    // Unsigned, so UTF-8 bytes above 127 are not sign-extended, which would change the id where
    // char is signed.
    for (unsigned char c : uid) {
        hash ^= c;
        hash *= 16777619u;
    }
    // Folds the top bit into bit 0 before dropping it: 0x80000001 becomes 0x80000000, then 0 after
    // the mask, which the next line turns into 1, as 0 is kAudioDeviceUnknown.
    hash = (hash >> 31 ^ hash) & 0x7FFFFFFFu;
    return hash ? hash : 1;
}

void CoreAudioDeviceRateChanged(AudioDeviceID device, Float64 rate)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A listener may close units: walk a copy and skip those that went away.
    const std::vector<ComponentInstanceRecord*> units = g_units;
    for (ComponentInstanceRecord* unit : units) {
        // Registered must come first: an earlier listener may have deleted this unit, and then its
        // device cannot be read.
        if (!Registered(unit) || unit->device != device)
            continue;
        // Stored before the listeners run, so one that asks for kAudioUnitProperty_SampleRate gets
        // the new rate. A running stream is not reopened.
        unit->deviceInfo.sampleRate = rate;
        // A copy, because a listener may add another, which can move the vector, or close the
        // unit, which destroys it. A listener added now is first called at the next change.
        const auto listeners = unit->rateListeners;
        for (const auto& [proc, refCon] : listeners)
            if (Registered(unit))
                proc(refCon, unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0);
    }
}

OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property, UInt32* outSize, Boolean* outWritable)
{
    // Answered without the backend, since the size is fixed; this path never fails and does not
    // count for Fails.
    if (property == kAudioHardwarePropertyDefaultOutputDevice) {
        if (outSize)
            *outSize = sizeof(AudioDeviceID);
        if (outWritable)
            *outWritable = false;
        return noErr;
    }
    if (property != kAudioHardwarePropertyDevices)
        return kAudioHardwareUnknownPropertyError;
    if (Fails())
        return kAudioHardwareUnspecifiedError;
    std::vector<CoreAudioDeviceInfo> devices;
    if (!Backend().ListDevices(devices))
        return kAudioHardwareUnspecifiedError;
    // Three devices give 12 bytes. The list may change before AudioHardwareGetProperty reads it
    // again, so that call limits itself to the caller's buffer.
    if (outSize)
        *outSize = UInt32(devices.size() * sizeof(AudioDeviceID));
    if (outWritable)
        *outWritable = false;
    return noErr;
}

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData)
{
    if (property != kAudioHardwarePropertyDevices && property != kAudioHardwarePropertyDefaultOutputDevice)
        return kAudioHardwareUnknownPropertyError;
    // A null outData passes only with a size of 0; for the device list that writes nothing and
    // reports 0 bytes.
    if (!ioSize || (!outData && *ioSize))
        return kAudioHardwareBadPropertySizeError;
    if (property == kAudioHardwarePropertyDefaultOutputDevice && *ioSize < sizeof(AudioDeviceID))
        return kAudioHardwareBadPropertySizeError;
    if (Fails())
        return kAudioHardwareUnspecifiedError;
    std::vector<CoreAudioDeviceInfo> devices;
    if (!Backend().ListDevices(devices))
        return kAudioHardwareUnspecifiedError;
    if (property == kAudioHardwarePropertyDefaultOutputDevice) {
        AudioDeviceID found = kAudioDeviceUnknown;
        // The first device with outputs is kept as a fallback until a default one replaces it.
        // With input-only 5, output 7 and default output 9, found goes from unknown to 7 to 9. A
        // default flag on a device without outputs is ignored.
        for (const CoreAudioDeviceInfo& device : devices)
            if (device.outputChannels > 0 && (device.defaultOutput || found == kAudioDeviceUnknown)) {
                found = device.id;
                if (device.defaultOutput)
                    break;
            }
        *static_cast<AudioDeviceID*>(outData) = found;
        *ioSize = sizeof(AudioDeviceID);
        return noErr;
    }
    // Rounds down to whole ids: a 10-byte buffer takes two, and *ioSize comes back as 8.
    const size_t count = std::min<size_t>(devices.size(), *ioSize / sizeof(AudioDeviceID));
    AudioDeviceID* ids = static_cast<AudioDeviceID*>(outData);
    for (size_t i = 0; i < count; ++i)
        ids[i] = devices[i].id;
    *ioSize = UInt32(count * sizeof(AudioDeviceID));
    return noErr;
}

OSStatus AudioDeviceGetProperty(AudioDeviceID device, UInt32, Boolean, AudioDevicePropertyID property, UInt32* ioSize,
                                void* outData)
{
    if (!ioSize || !outData)
        return kAudioHardwareBadPropertySizeError;
    if (Fails())
        return kAudioHardwareUnspecifiedError;
    CoreAudioDeviceInfo info;
    if (!FindDevice(device, info))
        return kAudioHardwareBadDeviceError;
    switch (property) {
    case kAudioDevicePropertyDeviceNameCFString:
    case kAudioDevicePropertyDeviceUID: {
        if (*ioSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        const std::string& text = property == kAudioDevicePropertyDeviceUID ? info.uid : info.name;
        // The new string's reference passes to the caller, who must release it.
        CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                                     CFIndex(text.size()), kCFStringEncodingUTF8, false);
        if (!string)
            return kAudioHardwareUnspecifiedError;
        *static_cast<CFStringRef*>(outData) = string;
        *ioSize = sizeof(CFStringRef);
        return noErr;
    }
    case kAudioDevicePropertyNominalSampleRate:
        if (*ioSize < sizeof(Float64))
            return kAudioHardwareBadPropertySizeError;
        *static_cast<Float64*>(outData) = info.sampleRate;
        *ioSize = sizeof(Float64);
        return noErr;
    case kAudioDevicePropertyBufferFrameSize: {
        if (*ioSize < sizeof(UInt32))
            return kAudioHardwareBadPropertySizeError;
        UInt32 frames = info.bufferFrames;
        // Locked only here, because this is the one property that looks at the units.
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // A running stream's granted size replaces the device's own: 512 listed but 256 granted
        // gives 256. With several streams on the device, the last opened unit's counts.
        for (ComponentInstanceRecord* unit : g_units)
            if (unit->stream && unit->device == device)
                frames = unit->streamFrames;
        *static_cast<UInt32*>(outData) = frames;
        *ioSize = sizeof(UInt32);
        return noErr;
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

Component FindNextComponent(Component previous, ComponentDescription* d)
{
    // There is one component, so passing it back as previous ends the caller's search.
    if (previous || !d || Fails())
        return nullptr;
    // Zero fields match anything, as in the Component Manager.
    const bool match = (!d->componentType || d->componentType == kAudioUnitType_Output) &&
                       (!d->componentSubType || d->componentSubType == kAudioUnitSubType_HALOutput) &&
                       (!d->componentManufacturer || d->componentManufacturer == kAudioUnitManufacturer_Apple);
    return match ? &g_halOutput : nullptr;
}

OSErr OpenAComponent(Component component, ComponentInstance* outInstance)
{
    if (!outInstance)
        return OSErr(paramErr);
    *outInstance = nullptr;
    if (component != &g_halOutput)
        return OSErr(invalidComponentID);
    if (Fails())
        return OSErr(memFullErr);
    // A new unit is uninitialised, has output disabled and no device, so AudioOutputUnitStart
    // refuses it until all three are set.
    ComponentInstanceRecord* unit = new ComponentInstanceRecord;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_units.push_back(unit);
    *outInstance = unit;
    return noErr;
}

OSErr CloseComponent(ComponentInstance instance)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = std::find(g_units.begin(), g_units.end(), instance);
    if (it == g_units.end())
        return OSErr(invalidComponentID);
    // Must come before the delete, as the I/O thread uses the unit until its stream has stopped.
    StopUnit(instance);
    g_units.erase(it);
    delete instance;
    return noErr;
}

OSStatus AudioUnitInitialize(AudioUnit unit)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    if (Fails())
        return kAudioUnitErr_CannotDoInCurrentContext;
    unit->initialized = true;
    return noErr;
}

OSStatus AudioUnitUninitialize(AudioUnit unit)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    // Only the stream and the initialised flag go. Device, format, callback and listeners stay for
    // a later AudioUnitInitialize.
    StopUnit(unit);
    unit->initialized = false;
    return noErr;
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, UInt32 size)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    if (!data)
        return kAudioUnitErr_InvalidParameter;
    if (Fails())
        return kAudioUnitErr_CannotDoInCurrentContext;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    switch (property) {
    case kAudioOutputUnitProperty_EnableIO:
        if (scope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        if (size != sizeof(UInt32))
            return kAudioUnitErr_InvalidParameter;
        // Any non-zero value enables. It is read only at start, so clearing it does not stop a
        // running stream.
        unit->outputEnabled = *static_cast<const UInt32*>(data);
        return noErr;
    case kAudioOutputUnitProperty_CurrentDevice: {
        if (size != sizeof(AudioDeviceID))
            return kAudioUnitErr_InvalidParameter;
        // The open stream belongs to the old device, so the unit must be stopped before it is
        // bound to another.
        if (unit->stream)
            return kAudioUnitErr_CannotDoInCurrentContext;
        CoreAudioDeviceInfo info;
        if (!FindDevice(*static_cast<const AudioDeviceID*>(data), info) || info.outputChannels == 0)
            return kAudioUnitErr_InvalidPropertyValue;
        unit->device = info.id;
        // A snapshot: CoreAudioDeviceRateChanged updates its rate, but other changes show only
        // when the device is set again.
        unit->deviceInfo = info;
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat:
        if (size != sizeof(AudioStreamBasicDescription))
            return kAudioUnitErr_InvalidParameter;
        if (unit->stream)
            return kAudioUnitErr_CannotDoInCurrentContext;
        if (!ValidFormat(*static_cast<const AudioStreamBasicDescription*>(data)))
            return kAudioUnitErr_FormatNotSupported;
        unit->format = *static_cast<const AudioStreamBasicDescription*>(data);
        unit->hasFormat = true;
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (size != sizeof(AURenderCallbackStruct))
            return kAudioUnitErr_InvalidParameter;
        if (unit->stream)
            return kAudioUnitErr_CannotDoInCurrentContext;
        // RenderUnit reads this without a lock, hence the refusal while running. A null inputProc
        // is accepted and plays silence.
        unit->callback = *static_cast<const AURenderCallbackStruct*>(data);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope, AudioUnitElement element,
                              void* outData, UInt32* ioSize)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    if (!outData || !ioSize)
        return kAudioUnitErr_InvalidParameter;
    if (Fails())
        return kAudioUnitErr_CannotDoInCurrentContext;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    switch (property) {
    case kAudioUnitProperty_SampleRate:
        if (*ioSize < sizeof(Float64))
            return kAudioUnitErr_InvalidParameter;
        // The rate comes from the bound device's snapshot, so without a device there is none to
        // give.
        if (unit->device == kAudioDeviceUnknown)
            return kAudioUnitErr_Uninitialized;
        *static_cast<Float64*>(outData) = unit->deviceInfo.sampleRate;
        *ioSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        if (*ioSize < sizeof(AudioStreamBasicDescription))
            return kAudioUnitErr_InvalidParameter;
        if (!unit->hasFormat)
            return kAudioUnitErr_Uninitialized;
        *static_cast<AudioStreamBasicDescription*>(outData) = unit->format;
        *ioSize = sizeof(AudioStreamBasicDescription);
        return noErr;
    // An unbound unit is no error here: it answers kAudioDeviceUnknown.
    case kAudioOutputUnitProperty_CurrentDevice:
        if (*ioSize < sizeof(AudioDeviceID))
            return kAudioUnitErr_InvalidParameter;
        *static_cast<AudioDeviceID*>(outData) = unit->device;
        *ioSize = sizeof(AudioDeviceID);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID property, AudioUnitPropertyListenerProc proc,
                                      void* refCon)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    if (!proc)
        return kAudioUnitErr_InvalidParameter;
    if (Fails())
        return kAudioUnitErr_CannotDoInCurrentContext;
    if (property != kAudioUnitProperty_SampleRate)
        return kAudioUnitErr_InvalidProperty;
    unit->rateListeners.emplace_back(proc, refCon);
    return noErr;
}

OSStatus AudioOutputUnitStart(AudioUnit unit)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    // Starting a running unit succeeds without a second stream, and before Fails, so it is not
    // counted.
    if (unit->stream)
        return noErr;
    if (Fails())
        return kAudioUnitErr_CannotDoInCurrentContext;
    if (!unit->initialized || !unit->outputEnabled || unit->device == kAudioDeviceUnknown)
        return kAudioUnitErr_Uninitialized;
    // The format's rate wins: 44100 set on a 48000 Hz device opens the stream at 44100; without a
    // format it opens at 48000.
    const Float64 rate = unit->hasFormat ? unit->format.mSampleRate : unit->deviceInfo.sampleRate;
    UInt32 frames = unit->deviceInfo.bufferFrames;
    void* stream = nullptr;
    // Reset before StartStream, because the I/O thread may render before that call returns.
    unit->sampleTime = 0;
    const OSStatus status = Backend().StartStream(unit->deviceInfo, rate, &frames, RenderUnit, unit, &stream);
    // stream is still null in the unit, so it counts as stopped and the start can be tried again.
    if (status != noErr)
        return status;
    unit->stream = stream;
    // Still the backend that started the stream, as g_mutex keeps other threads from swapping it
    // in between.
    unit->streamBackend = &Backend();
    unit->streamFrames = frames;
    return noErr;
}

OSStatus AudioOutputUnitStop(AudioUnit unit)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Registered(unit))
        return badComponentInstance;
    // A stopped unit is no error. The unit stays initialised, and the next start counts sample
    // time from 0 again.
    StopUnit(unit);
    return noErr;
}
