// CoreAudio HAL output stand-in: the hardware device list, the device
// properties the output port reads, the Component Manager calls that find the
// HAL output unit, and that unit (float stereo, a render callback, a sample-rate
// listener). The devices and streams come from a backend (RtAudio, or the fake
// of core_audio_backend.h in tests).
#pragma once
#include "platform/cf_string.h"
#include "platform/mac_types.h"

typedef double Float64;
typedef UInt32 AudioObjectID;
typedef AudioObjectID AudioDeviceID;
typedef UInt32 AudioHardwarePropertyID;
typedef UInt32 AudioDevicePropertyID;
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitRenderActionFlags;

constexpr AudioDeviceID kAudioDeviceUnknown = 0;

// Hardware and device properties (four-character codes).
enum : UInt32 {
    kAudioHardwarePropertyDevices = FourCC("dev#"),           // AudioDeviceID[]
    kAudioHardwarePropertyDefaultOutputDevice = FourCC("dOut"),  // AudioDeviceID, kAudioDeviceUnknown: none
    kAudioDevicePropertyDeviceNameCFString = FourCC("lnam"),  // CFStringRef, caller releases
    kAudioDevicePropertyDeviceUID = FourCC("uid "),           // CFStringRef, caller releases
    kAudioDevicePropertyBufferFrameSize = FourCC("fsiz"),     // UInt32 frames
    kAudioDevicePropertyNominalSampleRate = FourCC("nsrt"),   // Float64 Hz
};

// Audio unit properties, scopes and stream format codes.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_SampleRate = 2,            // Float64
    kAudioUnitProperty_StreamFormat = 8,          // AudioStreamBasicDescription
    kAudioUnitProperty_SetRenderCallback = 23,    // AURenderCallbackStruct
    kAudioOutputUnitProperty_CurrentDevice = 2000,  // AudioDeviceID
    kAudioOutputUnitProperty_EnableIO = 2003,     // UInt32 0 or 1
};
enum : AudioUnitScope { kAudioUnitScope_Global = 0, kAudioUnitScope_Input = 1, kAudioUnitScope_Output = 2 };

enum : UInt32 {
    kAudioFormatLinearPCM = FourCC("lpcm"),
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

// Component Manager codes of the HAL output unit.
enum : OSType {
    kAudioUnitType_Output = FourCC("auou"),
    kAudioUnitSubType_HALOutput = FourCC("ahal"),
    kAudioUnitManufacturer_Apple = FourCC("appl"),
};

// Status codes.
enum : OSStatus {
    kAudioHardwareUnspecifiedError = OSStatus(FourCC("what")),
    kAudioHardwareUnknownPropertyError = OSStatus(FourCC("who?")),
    kAudioHardwareBadPropertySizeError = OSStatus(FourCC("!siz")),
    kAudioHardwareBadDeviceError = OSStatus(FourCC("!dev")),
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    badComponentInstance = OSStatus(0x80008001u),
    invalidComponentID = -3000,
};

struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// The unit renders stereo, non-interleaved: two buffers, left then right.
constexpr UInt32 kAudioBufferListMaxBuffers = 2;
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[kAudioBufferListMaxBuffers];
};

struct AudioTimeStamp {
    Float64 mSampleTime;   // frames rendered by the unit before this call
    UInt64 mHostTime;      // microseconds of the monotonic clock
    UInt32 mFlags;         // 1: the sample time is valid
};

// Called on the backend's I/O thread for every buffer; writes ioData.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};
typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef ComponentInstance AudioUnit;

// Called on a notification thread (the thread that saw the change).
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

// UI thread. 'dev#': the size in bytes of the device id list; 'dOut': the
// size of one device id.
OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property, UInt32* outSize, Boolean* outWritable);
// UI thread. 'dev#': fills at most *ioSize bytes with device ids, in system
// order, and sets *ioSize to the bytes written. 'dOut': the first listed
// device the system calls its default output, else the first with outputs,
// else kAudioDeviceUnknown.
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData);
// UI thread. 'lnam' and 'uid ' (a new CFStringRef the caller releases),
// 'fsiz' (UInt32: the open stream's frames per buffer, else the device's) and
// 'nsrt' (Float64: the device's rate).
// kAudioHardwareBadDeviceError for a device that is not present.
OSStatus AudioDeviceGetProperty(AudioDeviceID device, UInt32 channel, Boolean isInput, AudioDevicePropertyID property,
                                UInt32* ioSize, void* outData);

// UI thread. Only the HAL output unit {auou, ahal, appl} is found; null otherwise.
Component FindNextComponent(Component previous, ComponentDescription* description);
OSErr OpenAComponent(Component component, ComponentInstance* outInstance);
// Stops and frees the unit; its listeners are gone when this returns.
OSErr CloseComponent(ComponentInstance instance);

// UI thread. A unit runs once it is initialised, enabled for output, bound to
// a present device with at least one output channel, and started.
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
// CurrentDevice refuses (kAudioUnitErr_InvalidPropertyValue) a device that is
// not present or has no output. StreamFormat accepts 32-bit float, packed,
// non-interleaved linear PCM of two channels only.
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, UInt32 size);
// SampleRate: the current device's rate (Float64).
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioSize);
// Only kAudioUnitProperty_SampleRate is reported: a change of the current
// device's rate calls the listener with the global scope, element 0.
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID property,
                                      AudioUnitPropertyListenerProc proc, void* refCon);
// UI thread. Start opens the backend stream on the current device at the
// stream format's rate; Stop returns after the last render call has finished.
OSStatus AudioOutputUnitStart(AudioUnit unit);
OSStatus AudioOutputUnitStop(AudioUnit unit);
