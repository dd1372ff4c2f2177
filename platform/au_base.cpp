/*
 * Carries selector calls from a host into a unit object and supplies the default behaviour behind
 * each selector. AuCall packs the arguments and calls the instance's entry, which reaches the
 * virtual ComponentEntryDispatch; the dispatch casts the raw slots back to types and calls the
 * virtual operation. AUBase keeps the shared state: one element list per scope, the initialized
 * flag, the host callbacks and the component description. The property operations rely on the
 * dispatch asking GetPropertyInfo first, and a render is refused until Initialize has succeeded.
 * Effects replace the render path with input-to-output processing, and the MIDI bases take the
 * MIDI selector before AUBase sees it.
 */
#include "platform/au_base.h"

#include "platform/cf_number.h"
#include "platform/cf_string.h"

#include <algorithm>
#include <cstring>

// The storage handed over is what the open call left in the instance, so open has to be the first
// selector sent. An instance without an entry is answered here, before anything is called.
OSStatus AuCall(AudioComponentInstance unit, AuCallParams& params)
{
    if (!unit || !unit->entry)
        return kAuErrParam;
    return unit->entry(&params, unit->storage);
}

OSStatus AuCall(AudioComponentInstance unit, SInt32 selector, std::initializer_list<intptr_t> args)
{
    // The count is checked against the fixed slot array before any slot is written, so too long a
    // list fails without calling the unit. The unit can write into p, but those changes end with
    // this call.
    AuCallParams p;
    if (args.size() > sizeof p.args / sizeof p.args[0])
        return kAuErrParam;
    p.selector = selector;
    for (intptr_t a : args)
        p.args[p.count++] = a;
    return AuCall(unit, p);
}

// Channels are non-interleaved, one buffer each, so the byte sizes describe a single channel:
// stereo still has 4 bytes per frame, not 8.
AuStreamFormat AuCanonicalFormat(double rate, UInt32 channels)
{
    AuStreamFormat f;
    f.sampleRate = rate;
    f.formatId = kAuFormatLinearPcm;
    f.formatFlags = kAuFormatFlagIsFloat | kAuFormatFlagIsPacked | kAuFormatFlagIsNonInterleaved;
    f.bytesPerPacket = 4;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 4;
    f.channelsPerFrame = channels;
    f.bitsPerChannel = 32;
    return f;
}

// End of the dispatch chain: a selector that no subclass claimed arrives here. Open, close and
// version are answered in Entry and do not get this far.
OSStatus ComponentBase::ComponentEntryDispatch(AuCallParams&) { return kAuErrBadSelector; }

// ---- Unit base

namespace {

// A float travels as its bit pattern in the low 32 bits of the slot, not as a converted integer:
// 0x3F800000 comes out as 1.0. Copying the bytes avoids the aliasing trouble of a pointer cast.
float FloatArg(intptr_t arg)
{
    const auto bits = UInt32(uintptr_t(arg));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <class T>
T* PointerArg(intptr_t arg)
{
    return reinterpret_cast<T*>(arg);
}

// The caller owns the returned number and must release it.
CFNumberRef MakeNumber(SInt32 value) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &value); }

// A missing key counts as a match, so a dictionary is refused only for what it states wrongly. A
// value that is present must be a number that converts to SInt32 and equals the expected one; a
// string "0" under "version" fails.
bool NumberMatches(CFDictionaryRef dict, const char* key, SInt32 expected)
{
    const void* value = CFDictionaryGetValue(dict, __CFStringMakeConstantString(key));
    if (!value)
        return true;
    SInt32 n = 0;
    return CFGetTypeID(value) == kCFTypeIDNumber &&
           CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &n) && n == expected;
}

// The render's buffer list is the host's only while the render runs.
struct PreparedList {
    // Borrowed. It stays valid through the render because the element vectors get their size in
    // the AUBase constructor and are not resized afterwards.
    AUElement* element;
    PreparedList(AUElement* e, AuBufferList* list) : element(e) { element->SetBufferList(list); }
    // Runs on an exception from Render too, so the element cannot keep a pointer to a list the
    // host may already have freed.
    ~PreparedList() { element->SetBufferList(nullptr); }
};

}  // namespace

AUBase::AUBase(AudioComponentInstance instance, UInt32 numInputs, UInt32 numOutputs) : ComponentBase(instance)
{
    // Every element starts with its own copy of this format. The number of elements is fixed from
    // here on, which keeps pointers returned by GetElement valid for the life of the unit.
    const AuStreamFormat stereo = AuCanonicalFormat(44100.0, 2);
    mGlobal.assign(1, AUElement(stereo));
    mInputs.assign(numInputs, AUElement(stereo));
    mOutputs.assign(numOutputs, AUElement(stereo));
}

// Cleanup is not called from here: the subclass part is already gone, so the virtual call would
// reach only the empty base version. A subclass closed while still initialized has to free its
// resources in its own destructor.
AUBase::~AUBase() = default;

std::vector<AUElement>* AUBase::Scope(AudioUnitScope scope)
{
    switch (scope) {
    case kAuScopeGlobal:
        return &mGlobal;
    case kAuScopeInput:
        return &mInputs;
    case kAuScopeOutput:
        return &mOutputs;
    default:
        return nullptr;
    }
}

// Gives null both for a scope this base does not keep and for an index past its end; with one
// output, element 0 is found and element 1 is not. Callers turn that null into their own status.
AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element)
{
    std::vector<AUElement>* list = Scope(scope);
    return list && element < list->size() ? &(*list)[element] : nullptr;
}

OSStatus AUBase::ComponentEntryDispatch(AuCallParams& p)
{
    const intptr_t* a = p.args;
    switch (p.selector) {
    case kAuSelectInitialize: {
        // A repeated initialize succeeds without running Initialize again, so a subclass does not
        // allocate twice.
        if (mInitialized)
            return kAuNoErr;
        const OSStatus status = Initialize();
        // A failed Initialize leaves the flag false: renders stay refused, formats stay writable
        // by default, and the host may try again.
        mInitialized = status == kAuNoErr;
        return status;
    }
    case kAuSelectUninitialize:
        if (mInitialized) {
            // Cleared before Cleanup, so that the unit counts as uninitialized even if Cleanup
            // throws, and a second uninitialize does not run it again.
            mInitialized = false;
            Cleanup();
        }
        return kAuNoErr;
    case kAuSelectReset:
        return Reset(AudioUnitScope(a[0]), AudioUnitElement(a[1]));
    case kAuSelectGetPropertyInfo: {
        UInt32 size = 0;
        Boolean writable = false;
        const OSStatus status = GetPropertyInfo(AudioUnitPropertyID(a[0]), AudioUnitScope(a[1]),
                                                AudioUnitElement(a[2]), size, writable);
        // Both result pointers are optional, and neither is written on failure.
        if (status == kAuNoErr) {
            if (auto* out = PointerArg<UInt32>(a[3]))
                *out = size;
            if (auto* out = PointerArg<Boolean>(a[4]))
                *out = writable;
        }
        return status;
    }
    case kAuSelectGetProperty: {
        const auto id = AudioUnitPropertyID(a[0]);
        const auto scope = AudioUnitScope(a[1]);
        const auto element = AudioUnitElement(a[2]);
        auto* data = PointerArg<void>(a[3]);
        auto* size = PointerArg<UInt32>(a[4]);
        if (!size)
            return kAuErrParam;
        UInt32 needed = 0;
        Boolean writable = false;
        // This check guards GetProperty, which uses the scope, the element and the buffer without
        // testing them again. An override that adds a property has to extend both methods.
        OSStatus status = GetPropertyInfo(id, scope, element, needed, writable);
        if (status != kAuNoErr)
            return status;
        // A null buffer is a size query: it succeeds and reports the bytes needed.
        if (!data) {
            *size = needed;
            return kAuNoErr;
        }
        // The size is capacity on the way in and bytes written on the way out. For the 8-byte
        // sample rate, a capacity of 4 is refused and one of 16 comes back as 8.
        if (*size < needed)
            return kAuErrParam;
        status = GetProperty(id, scope, element, data);
        if (status == kAuNoErr)
            *size = needed;
        return status;
    }
    case kAuSelectSetProperty:
        return SetProperty(AudioUnitPropertyID(a[0]), AudioUnitScope(a[1]), AudioUnitElement(a[2]),
                           PointerArg<const void>(a[3]), UInt32(a[4]));
    case kAuSelectGetParameter: {
        auto* out = PointerArg<AudioUnitParameterValue>(a[3]);
        if (!out)
            return kAuErrParam;
        return GetParameter(AudioUnitParameterID(a[0]), AudioUnitScope(a[1]), AudioUnitElement(a[2]), *out);
    }
    case kAuSelectSetParameter:
        return SetParameter(AudioUnitParameterID(a[0]), AudioUnitScope(a[1]), AudioUnitElement(a[2]),
                            FloatArg(a[3]), UInt32(a[4]));
    case kAuSelectRender: {
        if (!mInitialized)
            return kAuErrUninitialized;
        const auto frames = UInt32(a[3]);
        // The limit itself is allowed: 4096 frames render and 4097 are refused. Subclasses can
        // size their buffers for kMaxFramesPerSlice in Initialize.
        if (frames > kMaxFramesPerSlice)
            return kAuErrTooManyFrames;
        // Flags and time are optional for the host but references for DoRender, so local defaults
        // stand in. Whatever the render writes to the local flags is dropped.
        AudioUnitRenderActionFlags noFlags = 0;
        auto* flags = PointerArg<AudioUnitRenderActionFlags>(a[0]);
        const AuTimeStamp noTime;
        const auto* time = PointerArg<const AuTimeStamp>(a[1]);
        return DoRender(flags ? *flags : noFlags, time ? *time : noTime, UInt32(a[2]), frames,
                        PointerArg<AuBufferList>(a[4]), PointerArg<const AuBufferList>(a[5]));
    }
    default:
        return ComponentBase::ComponentEntryDispatch(p);
    }
}

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 UInt32& size, Boolean& writable)
{
    writable = false;
    switch (id) {
    case kAuPropertyClassInfo:
        if (scope != kAuScopeGlobal)
            return kAuErrInvalidScope;
        size = sizeof(CFPropertyListRef);
        writable = true;
        return kAuNoErr;
    case kAuPropertySampleRate:
    case kAuPropertyStreamFormat:
        // The element must exist even in the global scope, where only element 0 passes, although
        // the format reported there is that of output 0.
        if (!GetElement(scope, element))
            return kAuErrInvalidElement;
        size = id == kAuPropertySampleRate ? UInt32(sizeof(double)) : UInt32(sizeof(AuStreamFormat));
        // Depends on the unit's state: by default a format can be changed only while the unit is
        // uninitialized.
        writable = StreamFormatWritable(scope, element);
        return kAuNoErr;
    case kAuPropertyParameterList: {
        UInt32 count = 0;
        // With a null list the call only counts, so the size follows the parameters stored at this
        // moment.
        const OSStatus status = GetParameterList(scope, nullptr, count);
        size = count * UInt32(sizeof(AudioUnitParameterID));
        return status;
    }
    case kAuPropertyParameterInfo:
        size = sizeof(AuParameterInfo);
        return kAuNoErr;
    case kAuPropertyElementCount:
        if (!Scope(scope))
            return kAuErrInvalidScope;
        size = sizeof(UInt32);
        return kAuNoErr;
    case kAuPropertyLatency:
        size = sizeof(double);
        return kAuNoErr;
    case kAuPropertyTailTime:
        // A unit without a tail reports the property as unknown instead of giving a tail of zero.
        if (!SupportsTail())
            return kAuErrInvalidProperty;
        size = sizeof(double);
        return kAuNoErr;
    case kAuPropertySupportedNumChannels: {
        const UInt32 count = SupportedNumChannels(nullptr);
        // Zero configurations means no restriction, which is expressed by the property not
        // existing. The custom UI list below follows the same pattern.
        if (count == 0)
            return kAuErrInvalidProperty;
        size = count * UInt32(sizeof(AuChannelInfo));
        return kAuNoErr;
    }
    case kAuPropertyMaximumFramesPerSlice:
        size = sizeof(UInt32);
        return kAuNoErr;
    case kAuPropertyUiComponents: {
        const UInt32 count = GetNumCustomUIComponents();
        if (count == 0)
            return kAuErrInvalidProperty;
        size = count * UInt32(sizeof(AuComponentDescription));
        return kAuNoErr;
    }
    case kAuPropertyHostCallbacks:
        if (scope != kAuScopeGlobal)
            return kAuErrInvalidScope;
        size = sizeof(AuHostCallbackInfo);
        writable = true;
        return kAuNoErr;
    default:
        return kAuErrInvalidProperty;
    }
}

// Expects the checks of GetPropertyInfo to have passed and data to have room for the size it gave.
// A direct caller has to make the same checks, since the element count, for one, dereferences the
// scope's list unchecked.
OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    switch (id) {
    case kAuPropertyClassInfo:
        // The caller receives a new dictionary and owns its reference.
        return SaveState(static_cast<CFPropertyListRef*>(data));
    case kAuPropertySampleRate:
        *static_cast<double*>(data) = GetStreamFormat(scope, element).sampleRate;
        return kAuNoErr;
    case kAuPropertyStreamFormat:
        *static_cast<AuStreamFormat*>(data) = GetStreamFormat(scope, element);
        return kAuNoErr;
    case kAuPropertyParameterList: {
        UInt32 count = 0;
        GetParameterList(scope, nullptr, count);
        return GetParameterList(scope, static_cast<AudioUnitParameterID*>(data), count);
    }
    case kAuPropertyParameterInfo:
        *static_cast<AuParameterInfo*>(data) = AuParameterInfo{};
        // For this property the element slot carries the parameter's id, not a bus number. The
        // record is cleared first, so fields an override leaves alone read as defaults.
        return GetParameterInfo(scope, element, *static_cast<AuParameterInfo*>(data));
    case kAuPropertyElementCount:
        *static_cast<UInt32*>(data) = UInt32(Scope(scope)->size());
        return kAuNoErr;
    case kAuPropertyLatency:
        *static_cast<double*>(data) = GetLatency();
        return kAuNoErr;
    case kAuPropertyTailTime:
        *static_cast<double*>(data) = GetTailTime();
        return kAuNoErr;
    case kAuPropertySupportedNumChannels: {
        const AuChannelInfo* info = nullptr;
        // An override that returns a nonzero count must also point info at that many entries,
        // because they are copied straight from there.
        const UInt32 count = SupportedNumChannels(&info);
        std::memcpy(data, info, count * sizeof(AuChannelInfo));
        return kAuNoErr;
    }
    case kAuPropertyMaximumFramesPerSlice:
        *static_cast<UInt32*>(data) = kMaxFramesPerSlice;
        return kAuNoErr;
    case kAuPropertyUiComponents:
        GetUIComponentDescs(static_cast<AuComponentDescription*>(data));
        return kAuNoErr;
    case kAuPropertyHostCallbacks:
        *static_cast<AuHostCallbackInfo*>(data) = mHostCallbackInfo;
        return kAuNoErr;
    default:
        return kAuErrInvalidProperty;
    }
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt32 size)
{
    if (!data)
        return kAuErrParam;
    switch (id) {
    case kAuPropertyClassInfo:
        if (scope != kAuScopeGlobal)
            return kAuErrInvalidScope;
        if (size < sizeof(CFPropertyListRef))
            return kAuErrParam;
        return RestoreState(*static_cast<const CFPropertyListRef*>(data));
    case kAuPropertySampleRate:
    case kAuPropertyStreamFormat: {
        if (!GetElement(scope, element))
            return kAuErrInvalidElement;
        const AuStreamFormat old = GetStreamFormat(scope, element);
        // Starting from the current format lets a sample-rate change keep everything else: setting
        // 48000 on the default format leaves two 32-bit float channels. Both properties then share
        // the same checks.
        AuStreamFormat format = old;
        if (id == kAuPropertySampleRate) {
            if (size < sizeof(double))
                return kAuErrParam;
            std::memcpy(&format.sampleRate, data, sizeof(double));
        } else {
            if (size < sizeof(AuStreamFormat))
                return kAuErrParam;
            std::memcpy(&format, data, sizeof format);
        }
        // Asked before the format is validated, so an initialized unit answers not writable even
        // for a format it would also reject.
        if (!StreamFormatWritable(scope, element))
            return kAuErrPropertyNotWritable;
        if (!ValidFormat(scope, element, format))
            return kAuErrFormatNotSupported;
        return ChangeStreamFormat(scope, element, old, format);
    }
    case kAuPropertyHostCallbacks:
        if (scope != kAuScopeGlobal)
            return kAuErrInvalidScope;
        // Reset first, so a host passing a shorter structure leaves the remaining callbacks at
        // their defaults instead of keeping old ones. Bytes beyond the structure are ignored.
        mHostCallbackInfo = AuHostCallbackInfo{};
        std::memcpy(&mHostCallbackInfo, data, std::min<size_t>(size, sizeof mHostCallbackInfo));
        return kAuNoErr;
    case kAuPropertyMaximumFramesPerSlice:
        // A smaller limit is accepted but not stored: after setting 512 the property still reads
        // 4096, and the render check stays at 4096.
        return size >= sizeof(UInt32) && *static_cast<const UInt32*>(data) <= kMaxFramesPerSlice
                   ? kAuNoErr
                   : kAuErrInvalidPropertyValue;
    default:
        return kAuErrInvalidProperty;
    }
}

OSStatus AUBase::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, UInt32& count)
{
    // Element 0 speaks for the whole scope. A scope without elements has an empty list, which is a
    // success and not an error.
    AUElement* element = GetElement(scope, 0);
    if (!element) {
        count = 0;
        return kAuNoErr;
    }
    count = UInt32(element->Parameters().size());
    // The list must hold as many ids as the counting call reported; count is an output and does
    // not limit the writing. Ids come out in ascending order, the order of the map.
    if (list)
        for (const auto& [id, value] : element->Parameters())
            *list++ = id;
    return kAuNoErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AuParameterInfo&)
{
    // The base stores values but knows no names or ranges, so a unit that publishes parameters has
    // to override this.
    return kAuErrInvalidParameter;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& value)
{
    AUElement* e = GetElement(scope, element);
    if (!e)
        return kAuErrInvalidElement;
    // Uses find rather than indexing, so that reading an unknown id does not create it.
    const auto at = e->Parameters().find(id);
    if (at == e->Parameters().end())
        return kAuErrInvalidParameter;
    value = at->second;
    return kAuNoErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, UInt32)
{
    AUElement* e = GetElement(scope, element);
    if (!e)
        return kAuErrInvalidElement;
    // Creates the parameter when the id is new, which is how ids enter the list and become
    // readable. The value is stored at once; the buffer offset plays no part here.
    e->Parameters()[id] = value;
    return kAuNoErr;
}

OSStatus AUBase::SaveState(CFPropertyListRef* out)
{
    if (!out)
        return kAuErrParam;
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const std::pair<const char*, SInt32> numbers[] = {{"version", 0},
                                                      {"type", SInt32(mDescription.type)},
                                                      {"subtype", SInt32(mDescription.subType)},
                                                      {"manufacturer", SInt32(mDescription.manufacturer)}};
    for (const auto& [key, value] : numbers) {
        CFNumberRef n = MakeNumber(value);
        CFDictionarySetValue(dict, __CFStringMakeConstantString(key), n);
        // The dictionary retains the number through its value callbacks, so the creating reference
        // is given up here; without this each save would leak four numbers.
        CFRelease(n);
    }
    CFDictionarySetValue(dict, CFSTR("name"), CFSTR("Untitled"));
    *out = dict;
    return kAuNoErr;
}

// Checks the dictionary and changes nothing in the unit. Missing keys pass, so even an empty
// dictionary is accepted, and "name" is not compared.
OSStatus AUBase::RestoreState(CFPropertyListRef data)
{
    if (!data || CFGetTypeID(data) != kCFTypeIDDictionary)
        return kAuErrInvalidPropertyValue;
    const auto dict = static_cast<CFDictionaryRef>(data);
    // The codes take the same cast to SInt32 as in SaveState, so a code with its top bit set still
    // compares equal after a round trip.
    if (!NumberMatches(dict, "version", 0) || !NumberMatches(dict, "type", SInt32(mDescription.type)) ||
        !NumberMatches(dict, "subtype", SInt32(mDescription.subType)) ||
        !NumberMatches(dict, "manufacturer", SInt32(mDescription.manufacturer)))
        return kAuErrInvalidPropertyValue;
    return kAuNoErr;
}

// The default output is silence. A null list from the host counts as not prepared and gives
// kAuErrNoConnection.
OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AuTimeStamp&, UInt32 frames)
{
    AUElement* out = GetOutput(0);
    if (!out || !out->IsBufferListPrepared())
        return kAuErrNoConnection;
    AuBufferList* list = out->GetBufferList();
    // The count comes from the host, so the index is capped at kAuMaxBuffers as well. Each buffer
    // is one channel: 512 frames clear 2048 bytes, and buffers without data are skipped.
    for (UInt32 i = 0; i < list->count && i < kAuMaxBuffers; ++i)
        if (list->buffers[i].data)
            std::memset(list->buffers[i].data, 0, frames * sizeof(float));
    return kAuNoErr;
}

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& flags, const AuTimeStamp& time, UInt32 bus, UInt32 frames,
                          AuBufferList* output, const AuBufferList*)
{
    AUElement* out = GetOutput(bus);
    if (!out)
        return kAuErrInvalidElement;
    // Must stay a named local: a temporary would be destroyed at the end of the statement, and
    // Render would find no list.
    PreparedList prepared(out, output);
    return Render(flags, time, frames);
}

UInt32 AUBase::SupportedNumChannels(const AuChannelInfo**) { return 0; }

// Accepts only non-interleaved 32-bit float PCM with at least one channel, matching the
// one-buffer-per-channel float access in the render code. Interleaved or 16-bit data is refused.
bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AuStreamFormat& f)
{
    return f.formatId == kAuFormatLinearPcm && (f.formatFlags & kAuFormatFlagIsFloat) &&
           (f.formatFlags & kAuFormatFlagIsNonInterleaved) && f.bitsPerChannel == 32 && f.channelsPerFrame > 0;
}

AuStreamFormat AUBase::GetStreamFormat(AudioUnitScope scope, AudioUnitElement element)
{
    // Global requests are redirected to output 0; only a unit without outputs uses the global
    // element's own format.
    if (scope == kAuScopeGlobal && !mOutputs.empty())
        return mOutputs[0].GetStreamFormat();
    AUElement* e = GetElement(scope, element);
    return e ? e->GetStreamFormat() : AuStreamFormat{};
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AuStreamFormat&,
                                    const AuStreamFormat& format)
{
    // Has to redirect in the same way as GetStreamFormat, otherwise a format set in the global
    // scope would not be the one read back.
    AUElement* e = scope == kAuScopeGlobal && !mOutputs.empty() ? &mOutputs[0] : GetElement(scope, element);
    if (!e)
        return kAuErrInvalidElement;
    e->SetStreamFormat(format);
    return kAuNoErr;
}

// ---- Effect, MIDI, music device

OSStatus AUEffectBase::DoRender(AudioUnitRenderActionFlags& flags, const AuTimeStamp&, UInt32 bus, UInt32 frames,
                                AuBufferList* output, const AuBufferList* input)
{
    AUElement* out = GetOutput(bus);
    if (!out)
        return kAuErrInvalidElement;
    // Tested here because the processing takes the list by reference. This path neither prepares
    // the element's list nor calls Render, so an effect's processing belongs in
    // ProcessBufferLists.
    if (!output)
        return kAuErrNoConnection;
    // Shared by all effects and never written, so the processing can always take a reference even
    // when the host gives no input.
    static const AuBufferList kNoInput;
    return ProcessBufferLists(flags, input ? *input : kNoInput, *output, frames);
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AuBufferList& input,
                                          AuBufferList& output, UInt32 frames)
{
    for (UInt32 i = 0; i < output.count && i < kAuMaxBuffers; ++i) {
        if (!output.buffers[i].data)
            continue;
        // Buffers pair up by index, and an output without a matching input becomes silent: mono
        // into stereo fills the first buffer and clears the second.
        if (i < input.count && input.buffers[i].data)
            std::memcpy(output.buffers[i].data, input.buffers[i].data, frames * sizeof(float));
        else
            std::memset(output.buffers[i].data, 0, frames * sizeof(float));
    }
    return kAuNoErr;
}

OSStatus AUMIDIBase::MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset)
{
    // The status byte splits into message and channel: 0x93 becomes message 0x90 on channel 3,
    // counted from 0.
    return HandleMidiEvent(UInt8(status & 0xF0), UInt8(status & 0x0F), UInt8(data1), UInt8(data2), offset);
}

OSStatus AUMIDIBase::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset)
{
    switch (status) {
    case 0x90:
        // By MIDI convention a note-on with velocity 0 is a note-off, so HandleNoteOn does not
        // receive a zero velocity from here.
        return data2 ? HandleNoteOn(channel, data1, data2, offset) : HandleNoteOff(channel, data1, 0, offset);
    case 0x80:
        return HandleNoteOff(channel, data1, data2, offset);
    case 0xB0:
        return HandleControlChange(channel, data1, data2, offset);
    case 0xE0:
        return HandlePitchWheel(channel, data1, data2, offset);
    case 0xC0:
        // A program change has a single data byte, and its handler is not given the offset.
        return HandleProgramChange(channel, data1);
    default:
        // Other messages, such as aftertouch (0xA0, 0xD0) and system messages (0xF0), are ignored
        // and reported as success.
        return kAuNoErr;
    }
}

OSStatus MusicDeviceBase::ComponentEntryDispatch(AuCallParams& p)
{
    // Taken before AUBase, which would answer this selector with kAuErrBadSelector. The
    // initialized flag is not consulted, so note handlers must cope with events that arrive before
    // Initialize.
    if (p.selector == kAuSelectMidiEvent)
        return MIDIEvent(UInt32(p.args[0]), UInt32(p.args[1]), UInt32(p.args[2]), UInt32(p.args[3]));
    return AUBase::ComponentEntryDispatch(p);
}

// Repeats the music device's routing because AUMIDIBase is not part of the AUBase hierarchy and
// each combined class has to connect the two. Other selectors go on to AUBase, whose virtual
// DoRender call leads back to the effect's version.
OSStatus AUMIDIEffectBase::ComponentEntryDispatch(AuCallParams& p)
{
    if (p.selector == kAuSelectMidiEvent)
        return MIDIEvent(UInt32(p.args[0]), UInt32(p.args[1]), UInt32(p.args[2]), UInt32(p.args[3]));
    return AUBase::ComponentEntryDispatch(p);
}
