/*
 * Carries a host's C calls through the function pointers of an AEffect record into a C++ effect
 * object. The constructor fills the record with static entries; each finds the object with
 * FromAeffect, does nothing when there is none, and stops exceptions before they reach the host.
 * AudioEffectX::dispatcher leaves the opcodes it does not handle to AudioEffect::dispatcher, where
 * an unknown one gets 0. The two render entries also mark their thread for IsProcessThread.
 * effClose deletes the object, so it must be the host's last call.
 */
#include "platform/vst2_audio_effect.h"

#include <cstring>

namespace {

// Initial-exec: a dlopen'ed plug-in's first use of a dynamic TLS block on a
// host thread may allocate and take the loader's lock.
__thread bool tProcessThread __attribute__((tls_model("initial-exec"))) = false;

}  // namespace

// Tells of the calling thread only. A thread is marked by its first render call or by
// MarkProcessThread, and nothing here clears the mark, so a thread that has rendered once still
// counts afterwards.
bool AudioEffect::IsProcessThread() { return tProcessThread; }
void AudioEffect::MarkProcessThread() { tProcessThread = true; }

// The counts are held twice: the host reads them in cEffect, while effSetProgram checks against
// the member, so a change to one must be made to the other.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : numPrograms(numPrograms), numParams(numParams), audioMaster(audioMaster)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = DispatchEntry;
    cEffect.process = ProcessEntry;
    cEffect.setParameter = SetParameterEntry;
    cEffect.getParameter = GetParameterEntry;
    cEffect.processReplacing = ProcessReplacingEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
}

AudioEffect::~AudioEffect() = default;

// A host that answers 0 is taken as version 1, so callers never get 0.
intptr_t AudioEffect::getMasterVersion()
{
    const intptr_t version = CallHost(audioMasterVersion);
    return version ? version : 1;
}

// The value is set before the host is told, so a host that reads the parameter back from within
// the callback finds the new one.
void AudioEffect::setParameterAutomated(int32_t index, float value)
{
    setParameter(index, value);
    CallHost(audioMasterAutomate, index, 0, nullptr, value);
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // Nothing may touch the object after this; the result is a constant, and DispatchEntry
        // only passes it on. If close() throws, the delete is skipped and the host gets 0.
        delete this;
        return 1;
    // The range is tested on the 64-bit value before it is narrowed: 4294967296 would otherwise
    // become program 0.
    case effSetProgram:
        // Only the declared programs: others arrive as MIDI program changes.
        if (value >= 0 && value < numPrograms)
            setProgram(int32_t(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(int32_t(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effEditTop:
        if (editor)
            editor->top();
        return 0;
    case effGetChunk:
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    // The byte count is narrowed to int32_t for setChunk, so larger ones are refused: 4294967297
    // would otherwise arrive as 1. A null pointer or a count of zero or less gets 0 without
    // reaching setChunk.
    case effSetChunk:
        return ptr && value > 0 && value <= INT32_MAX ? setChunk(ptr, int32_t(value), index != 0) : 0;
    default:
        return 0;
    }
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text && string2parameter(index, text) ? 1 : 0;
    case effGetNumProgramCategories:
        return getNumCategories();
    // The arguments change places: value is the category and index the program, so index 3 with
    // value 0 calls getProgramNameIndexed(0, 3, text).
    case effGetProgramNameIndexed:
        return text && getProgramNameIndexed(int32_t(value), index, text) ? 1 : 0;
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case 31:   // effConnectInput
        inputConnected(index, value != 0);
        return 0;
    case 32:   // effConnectOutput
        outputConnected(index, value != 0);
        return 0;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        return getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return text ? canDo(text) : 0;
    case effGetParameterProperties:
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effGetMidiProgramName:
        return ptr ? getMidiProgramName(index, ptr) : 0;
    // Without a record the answer is -1, since 0 would read as the first program.
    case effGetCurrentMidiProgram:
        return ptr ? getCurrentMidiProgram(index, ptr) : -1;
    case effGetMidiProgramCategory:
        return ptr ? getMidiProgramCategory(index, ptr) : 0;
    case effHasMidiProgramsChanged:
        return hasMidiProgramsChanged(index) ? 1 : 0;
    case effGetMidiKeyName:
        return ptr && getMidiKeyName(index, ptr) ? 1 : 0;
    default:
        // Named with its class, the call reaches the base version; a plain call would come back
        // here without end.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

intptr_t AudioEffect::DispatchEntry(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    AudioEffect* self = FromAeffect(e);
    if (!self)
        return 0;
    try {
        return self->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void AudioEffect::ProcessEntry(AEffect* e, float** inputs, float** outputs, int32_t frames)
{
    // Set before rendering, so that code run by process() already finds IsProcessThread() true.
    tProcessThread = true;
    if (AudioEffect* self = FromAeffect(e)) {
        try {
            self->process(inputs, outputs, frames);
        } catch (...) {
        }
    }
}

void AudioEffect::ProcessReplacingEntry(AEffect* e, float** inputs, float** outputs, int32_t frames)
{
    tProcessThread = true;
    if (AudioEffect* self = FromAeffect(e)) {
        // A render that throws is dropped: outputs keep what was written before the throw, and the
        // host is not told.
        try {
            self->processReplacing(inputs, outputs, frames);
        } catch (...) {
        }
    }
}

void AudioEffect::SetParameterEntry(AEffect* e, int32_t index, float value)
{
    if (AudioEffect* self = FromAeffect(e)) {
        try {
            self->setParameter(index, value);
        } catch (...) {
        }
    }
}

float AudioEffect::GetParameterEntry(AEffect* e, int32_t index)
{
    AudioEffect* self = FromAeffect(e);
    if (!self)
        return 0.0f;
    try {
        return self->getParameter(index);
    } catch (...) {
        // The host cannot tell this from a parameter that really stands at 0.
        return 0.0f;
    }
}
