// Our Audio Unit interface: the records, codes and calling convention that an
// Audio Unit host and our plug-in share on Linux. Written for this system;
// there is no Audio Unit SDK here. A component is a shared object exporting
// one entry function per component (instrument, effect, view); the host
// makes a component instance record, calls the entry with the open selector
// and then with the selectors below.
//
// The host and the plug-in share no system library that could carry
// parameter events between them, so the host hands its functions over in the
// instance record at open (AuHostFunctions): parameter set, event-listener
// notification, and its identity.
#pragma once
#include "platform/mac_types.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef float AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;

constexpr OSType AuFourCC(const char (&c)[5])
{
    return (OSType(UInt8(c[0])) << 24) | (OSType(UInt8(c[1])) << 16) | (OSType(UInt8(c[2])) << 8) | OSType(UInt8(c[3]));
}

// Scopes.
enum : AudioUnitScope { kAuScopeGlobal = 0, kAuScopeInput = 1, kAuScopeOutput = 2 };

// Status codes.
enum : OSStatus {
    kAuNoErr = 0,
    kAuErrUnspecified = -1,
    kAuErrParam = -50,
    kAuErrMemFull = -108,
    kAuErrBadSelector = -4,
    kAuErrInvalidProperty = -10879,
    kAuErrInvalidParameter = -10878,
    kAuErrInvalidElement = -10877,
    kAuErrNoConnection = -10876,
    kAuErrFailedInitialization = -10875,
    kAuErrTooManyFrames = -10874,
    kAuErrInvalidFile = -10871,
    kAuErrFormatNotSupported = -10868,
    kAuErrUninitialized = -10867,
    kAuErrInvalidScope = -10866,
    kAuErrPropertyNotWritable = -10865,
    kAuErrInvalidPropertyValue = -10851,
};

// Selectors of the entry. Open is -1; the component-manager ones are
// negative, the unit's and the view's positive.
enum : SInt32 {
    kAuSelectOpen = -1,        // args[0]: the AuComponentInstanceRecord*
    kAuSelectClose = -2,       // no args; the instance storage is freed
    kAuSelectVersion = -4,     // answers the component version as the status
    kAuSelectInitialize = 1,
    kAuSelectUninitialize = 2,
    kAuSelectGetPropertyInfo = 3,  // id, scope, element, UInt32* size (may be null), Boolean* writable (may be null)
    kAuSelectGetProperty = 4,      // id, scope, element, void* data, UInt32* size (in: capacity, out: used)
    kAuSelectSetProperty = 5,      // id, scope, element, const void* data, UInt32 size
    kAuSelectGetParameter = 6,     // id, scope, element, AudioUnitParameterValue* out
    kAuSelectSetParameter = 7,     // id, scope, element, AudioUnitParameterValue value, UInt32 offset
    kAuSelectRender = 8,           // flags*, const AuTimeStamp*, output bus, frames, AuBufferList* output,
                                   // const AuBufferList* input (effects; may be null)
    kAuSelectReset = 9,            // scope, element
    kAuSelectMidiEvent = 10,       // status byte, data 1, data 2, sample offset
    // The view component.
    kAuSelectViewCreate = 20,      // AuViewHost* (the view writes the pane's final size back)
    kAuSelectViewEvent = 21,       // const AuViewEvent*; answers 1 when handled, else 0
    kAuSelectViewSetListener = 22, // AuViewListener callback, void* user data
};

// The call record: the selector and up to ten pointer-sized arguments.
struct AuCallParams {
    SInt32 selector = 0;
    SInt32 count = 0;
    intptr_t args[10] = {};
};

struct AuComponentInstanceRecord;
typedef AuComponentInstanceRecord* AudioComponentInstance;

// An exported entry: the call record and the instance storage (the object the
// open call made; null before it).
typedef OSStatus (*AuEntryProc)(AuCallParams* params, void* storage);

// A parameter as Audio Unit events name it.
struct AuParameterRecord {
    AudioComponentInstance unit = nullptr;
    AudioUnitParameterID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
};

// Event types.
enum : UInt32 { kAuEventParameterValueChange = 0, kAuEventBeginGesture = 1, kAuEventEndGesture = 2 };

struct AuEvent {
    UInt32 type = 0;
    AuParameterRecord parameter;
};

// What the host hands over at open (owned by the host; lives as long as the instance).
struct AuHostFunctions {
    // AUParameterSet: the host's listeners hear that a parameter took value.
    OSStatus (*parameterSet)(void* hostData, const void* sendingListener, const void* sendingObject,
                             const AuParameterRecord* parameter, AudioUnitParameterValue value,
                             UInt32 bufferOffset) = nullptr;
    // AUEventListenerNotify: a gesture (or other) event for the host's listeners.
    OSStatus (*eventListenerNotify)(void* hostData, const void* sendingListener, const void* sendingObject,
                                    const AuEvent* event) = nullptr;
    void* hostData = nullptr;
    // The host application's identity (its bundle identifier and short
    // version string), or null.
    const char* bundleIdentifier = nullptr;
    const char* shortVersion = nullptr;
};

// A component instance: made by the host before open, freed after close.
struct AuComponentInstanceRecord {
    AuEntryProc entry = nullptr;
    void* storage = nullptr;                // set by the open call
    const AuHostFunctions* host = nullptr;  // may be null: no listeners
};

// Floats travel in the call record as their 32 bits.
inline intptr_t AuFloatArg(float value)
{
    UInt32 bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    return intptr_t(uintptr_t(bits));
}

// The host's entry calls, for hosts (a null instance or entry answers -50).
OSStatus AuCall(AudioComponentInstance unit, AuCallParams& params);
// The same, the record made of the selector and its arguments (more than the
// record holds answer -50).
OSStatus AuCall(AudioComponentInstance unit, SInt32 selector, std::initializer_list<intptr_t> args);

// Linear PCM, packed, non-interleaved, floats.
constexpr OSType kAuFormatLinearPcm = AuFourCC("lpcm");
enum : UInt32 {
    kAuFormatFlagIsFloat = 1,
    kAuFormatFlagIsPacked = 8,
    kAuFormatFlagIsNonInterleaved = 0x20,
};

struct AuStreamFormat {
    double sampleRate = 0.0;
    OSType formatId = 0;
    UInt32 formatFlags = 0;
    UInt32 bytesPerPacket = 0;
    UInt32 framesPerPacket = 0;
    UInt32 bytesPerFrame = 0;
    UInt32 channelsPerFrame = 0;
    UInt32 bitsPerChannel = 0;
    UInt32 reserved = 0;
};
// The canonical format: 32-bit floats, non-interleaved, at rate with channels.
AuStreamFormat AuCanonicalFormat(double rate, UInt32 channels);

struct AuBuffer {
    UInt32 channels = 1;
    UInt32 byteSize = 0;
    void* data = nullptr;
};
constexpr UInt32 kAuMaxBuffers = 8;
struct AuBufferList {
    UInt32 count = 0;
    AuBuffer buffers[kAuMaxBuffers];
};

struct AuTimeStamp {
    double sampleTime = 0.0;
    UInt32 flags = 1;   // sample time valid
};

// The host's musical context (set through kAuPropertyHostCallbacks). Each
// callback answers 0 when it filled its values; a null callback is absent.
struct AuHostCallbackInfo {
    void* hostUserData = nullptr;
    OSStatus (*beatAndTempo)(void* hostUserData, double* currentBeat, double* currentTempo) = nullptr;
    OSStatus (*musicalTime)(void* hostUserData, UInt32* deltaSampleOffsetToNextBeat, float* timeSigNumerator,
                            UInt32* timeSigDenominator, double* currentMeasureDownBeat) = nullptr;
    OSStatus (*transportState)(void* hostUserData, Boolean* isPlaying, Boolean* transportStateChanged,
                               double* currentSampleInTimeLine, Boolean* isCycling, double* cycleStartBeat,
                               double* cycleEndBeat) = nullptr;
};

// Properties.
enum : AudioUnitPropertyID {
    kAuPropertyClassInfo = 0,            // CFPropertyListRef (a CFDictionaryRef): get saves, set restores
    kAuPropertySampleRate = 2,           // double
    kAuPropertyParameterList = 3,        // AudioUnitParameterID[] for a scope
    kAuPropertyParameterInfo = 4,        // AuParameterInfo for (scope, id): the element is the id
    kAuPropertyStreamFormat = 8,         // AuStreamFormat
    kAuPropertyElementCount = 11,        // UInt32
    kAuPropertyLatency = 12,             // double, seconds
    kAuPropertySupportedNumChannels = 13,  // AuChannelInfo[]
    kAuPropertyMaximumFramesPerSlice = 14, // UInt32
    kAuPropertyUiComponents = 18,        // AuComponentDescription[]
    kAuPropertyTailTime = 20,            // double, seconds
    kAuPropertyHostCallbacks = 27,       // AuHostCallbackInfo (set)
};

struct AuChannelInfo {
    SInt16 inChannels = 0;
    SInt16 outChannels = 0;
};

struct AuComponentDescription {
    OSType type = 0;
    OSType subType = 0;
    OSType manufacturer = 0;
    UInt32 flags = 0;
    UInt32 flagsMask = 0;
};

typedef const struct __CFString* AuCFStringRef;

// Parameter info flags and units.
enum : UInt32 {
    kAuParameterFlagHasCFNameString = 1u << 4,
    kAuParameterFlagCFNameRelease = 1u << 27,
    kAuParameterFlagIsReadable = 1u << 30,
    kAuParameterFlagIsWritable = 1u << 31,
};
enum : UInt32 { kAuParameterUnitGeneric = 0 };

struct AuParameterInfo {
    char name[52] = {};
    AuCFStringRef unitName = nullptr;
    UInt32 clumpId = 0;
    AuCFStringRef cfNameString = nullptr;   // released by the caller when kAuParameterFlagCFNameRelease
    UInt32 unit = 0;
    AudioUnitParameterValue minValue = 0.0f;
    AudioUnitParameterValue maxValue = 0.0f;
    AudioUnitParameterValue defaultValue = 0.0f;
    UInt32 flags = 0;
};

// ---- The view component

// What the view host gives the view: the unit to edit, its X11 window, the
// pane's rectangle in it and whether the window composites. The view makes
// the pane itself (a toolkit window embedded in the host's X11 window).
struct AuViewHost {
    AudioComponentInstance editUnit = nullptr;
    unsigned long hostWindow = 0;   // X11 window id of the host's top-level window
    int x = 0, y = 0, width = 0, height = 0;
    Boolean compositing = true;
};

// Events the view host passes on: its window closed or shown, a click in the
// pane, a redraw of the pane.
enum : UInt32 { kAuViewEventWindowClosed = 1, kAuViewEventWindowShown = 2, kAuViewEventClick = 3, kAuViewEventDraw = 4 };
struct AuViewEvent {
    UInt32 kind = 0;
    int x = 0, y = 0;   // a click's position in the pane
};

// The host's event listener for the view's mouse events in controls.
enum : UInt32 { kAuCarbonViewEventMouseDownInControl = 0, kAuCarbonViewEventMouseUpInControl = 1 };
typedef void (*AuViewListener)(void* userData, void* view, const AuParameterRecord* parameter, UInt32 event,
                               const void* eventData);
