// The VST 2 binary interface between a host and a plug-in, as numbers and
// record layouts on x86-64 Linux: the effect record, the dispatcher and host
// callback opcodes, the time record, events, pins, parameter properties and the
// editor rectangle. Written here from what our plug-in, test host and bridge
// need; every layout below is checked by static_assert, and the numbers are
// proven by loading Debian's VST 2 plug-ins in tools/vst-test-host.
//
// Effect record (AEffect), 192 bytes:
//
//   offset size  field
//        0    4  magic              'VstP'
//        8    8  dispatcher         opcode entry (effXxx below)
//       16    8  process            accumulating render (old form)
//       24    8  setParameter
//       32    8  getParameter
//       40    4  numPrograms
//       44    4  numParams
//       48    4  numInputs
//       52    4  numOutputs
//       56    4  flags              effFlagsXxx
//       64    8  resvd1             the host's own word
//       72    8  resvd2             the host's own word
//       80    4  initialDelay       frames of latency
//       84    8  two unused int32
//       92    4  ioRatio            unused float
//       96    8  object             the plug-in's own pointer
//      104    8  user               free for the plug-in's use
//      112    4  uniqueID           four-character code
//      116    4  version            the plug-in's own version
//      120    8  processReplacing   replacing render
//      128    8  processDoubleReplacing
//      136   56  reserved (zero)
#pragma once
#include <cstddef>
#include <cstdint>

struct AEffect;

// Host callback: (effect or null, opcode audioMasterXxx, index, value, ptr, opt).
typedef intptr_t (*audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt);
typedef intptr_t (*AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                          float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, int32_t index);
// The one exported entry of a plug-in .so: "VSTPluginMain".
typedef AEffect* (*VstPluginMainProc)(audioMasterCallback host);

constexpr int32_t kEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';
// What our hosts answer to audioMasterVersion and our plug-ins to effGetVstVersion.
constexpr intptr_t kVstVersion = 2400;

struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// AEffect::flags bits.
enum : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes: host to plug-in. (index, value, ptr, opt) as noted.
enum : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,            // value: program
    effGetProgram = 3,
    effSetProgramName = 4,        // ptr: text of at most 24 bytes
    effGetProgramName = 5,        // ptr: 24-byte buffer (hosts give more)
    effGetParamLabel = 6,         // index; ptr: 8-byte buffer
    effGetParamDisplay = 7,       // index; ptr: 8-byte buffer
    effGetParamName = 8,          // index; ptr: 8-byte buffer (hosts give 64)
    effSetSampleRate = 10,        // opt: rate in Hz
    effSetBlockSize = 11,         // value: frames
    effMainsChanged = 12,         // value: 0 suspend, 1 resume
    effEditGetRect = 13,          // ptr: ERect** to receive the plug-in's rectangle
    effEditOpen = 14,             // ptr: parent window (an X11 Window id here)
    effEditClose = 15,
    effEditIdle = 19,
    effEditTop = 20,              // the host's window came to the top
    effGetChunk = 23,             // index: 0 bank, 1 program; ptr: void** to receive; returns bytes
    effSetChunk = 24,             // index: 0 bank, 1 program; value: bytes; ptr: the chunk
    effProcessEvents = 25,        // ptr: VstEvents*
    effCanBeAutomated = 26,       // index
    effString2Parameter = 27,     // index; ptr: text
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,  // index: program; value: category; ptr: 24-byte buffer
    effCopyProgram = 30,          // index: destination
    effGetInputProperties = 33,   // index: pin; ptr: VstPinProperties*
    effGetOutputProperties = 34,  // index: pin; ptr: VstPinProperties*
    effGetPlugCategory = 35,
    effGetEffectName = 45,        // ptr: 32-byte buffer
    effGetVendorString = 47,      // ptr: 64-byte buffer
    effGetProductString = 48,     // ptr: 64-byte buffer
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,                // ptr: text; returns 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,
    effGetParameterProperties = 56,  // index; ptr: VstParameterProperties*
    effGetVstVersion = 58,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Host callback opcodes: plug-in to host.
enum : int32_t {
    audioMasterAutomate = 0,          // index: parameter; opt: value
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,           // value: the kVstXxxValid bits wanted; returns VstTimeInfo*
    audioMasterProcessEvents = 8,     // ptr: VstEvents* from the plug-in
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,       // index: width; value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,  // ptr: 64-byte buffer
    audioMasterGetProductString = 33, // ptr: 64-byte buffer
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,            // ptr: text
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,        // index: parameter
    audioMasterEndEdit = 44,          // index: parameter
};

// effGetPlugCategory answers.
enum : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Host time record, 88 bytes: eight doubles, then six int32 with the flags last.
struct VstTimeInfo {
    double samplePos;          // frames since the transport's start
    double sampleRate;         // Hz
    double nanoSeconds;        // system time
    double ppqPos;             // quarter notes since the start
    double tempo;              // beats per minute
    double barStartPos;        // quarter notes at the last bar's start
    double cycleStartPos;      // quarter notes
    double cycleEndPos;        // quarter notes
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;             // kVstXxx below
};

// VstTimeInfo::flags bits.
enum : int32_t {
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Event kinds.
enum : int32_t {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of every event record; byteSize is the record's size.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;       // frames from the block's start
    int32_t flags;
    char data[16];
};

// A short MIDI message, 32 bytes.
struct VstMidiEvent {
    int32_t type;              // kVstMidiType
    int32_t byteSize;          // 32
    int32_t deltaFrames;       // frames from the block's start
    int32_t flags;             // 1: played live
    int32_t noteLength;        // frames, 0 when unknown
    int32_t noteOffset;        // frames into the note
    char midiData[4];          // status, two data bytes, 0
    char detune;               // cents, -64..63
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// System-exclusive data, 48 bytes on x86-64.
struct VstMidiSysexEvent {
    int32_t type;              // kVstSysExType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t resvd1;
    char* sysexDump;
    intptr_t resvd2;
};

// A list of events: a 16-byte head, then numEvents pointers. The array is
// declared with two entries; a block for n events is allocated with
// VstEventsBytes(n).
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};
constexpr size_t kVstEventsHeaderBytes = offsetof(VstEvents, events);
constexpr size_t VstEventsBytes(size_t count) { return kVstEventsHeaderBytes + count * sizeof(VstEvent*); }
// The block's pointers as an array of numEvents: indexing events[] itself past
// its two declared entries would be out of the array's bounds.
inline VstEvent** VstEventSlots(VstEvents* events) { return events->events; }
inline VstEvent* const* VstEventSlots(const VstEvents* events) { return events->events; }

// An editor's rectangle in pixels.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// effGetInputProperties / effGetOutputProperties record, 128 bytes.
struct VstPinProperties {
    char label[64];
    int32_t flags;             // kVstPinXxx
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
enum : int32_t {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// effGetParameterProperties record, 152 bytes.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;             // kVstParameterXxx
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
enum : int32_t {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// effGetMidiProgramName record, 80 bytes: the host sets thisProgramIndex and
// the plug-in fills the rest. -1 in the bank bytes and the parent: none.
struct MidiProgramName {
    int32_t thisProgramIndex;
    char name[64];
    char midiProgram;
    char midiBankMsb;
    char midiBankLsb;
    char reserved;
    int32_t parentCategoryIndex;
    int32_t flags;
};

// Text buffer sizes the opcodes above promise.
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;

static_assert(sizeof(void*) == 8, "this layout is the x86-64 one");
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(kVstEventsHeaderBytes == 16);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(sizeof(MidiProgramName) == 80);
static_assert(offsetof(MidiProgramName, parentCategoryIndex) == 72);
