/*
 * Carries a VST 2 host's calls to the application object, core, and carries parameter changes
 * back. Opening, resuming, restoring a chunk and several parameter calls can all bring the core up
 * through OpenCore; from then until CloseCore the program bank and the program lock are valid with
 * it, and calls that find no core give a neutral answer. The flags opening,
 * programChangeInProgress and chunkLoadInProgress break the loops in which a load changes
 * parameters, the host hears of it and calls back in. CorvVstPluginMain makes the registry, the
 * effect and its runtime in that order, and effClose deletes the effect.
 */
#include "plugins/vst/plx_audio_effect.h"

#include "document/corv_document.h"
#include "preferences/corvane_registry.h"
#include "preferences/plx_registry.h"
#include "toolkit/kyt_window.h"
#include "framework/kyt_registry.h"
#include "plugins/common/plugin_runtime.h"
#include "plugins/vst/plx_parameter_set_vst.h"
#include "app/plx_midi_bank.h"
#include "app/plx_xml_state_parser.h"
#include "plugins/vst/plx_editor_vst.h"
#include "plugins/vst/plx_vst.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// A bounded copy that always ends the text (the host's buffer holds bytes).
void CopyBounded(char* text, const std::string& from, size_t bytes)
{
    // The limit counts the closing zero: with bytes at 8, at most 7 characters of the text arrive.
    std::snprintf(text, bytes, "%s", from.c_str());
}

}  // namespace

// ---- Effect

PlxAudioEffect::PlxAudioEffect(audioMasterCallback host, int32_t numPrograms, int32_t numParams, int32_t uniqueId,
                               int32_t vendorVersion, bool programsChunks, int32_t inputs, int32_t outputs,
                               bool instrument)
    : AudioEffectX(host, numPrograms, numParams), vendorVersion(vendorVersion), inputCount(inputs),
      outputCount(outputs), instrumentBuild(instrument), programList(numPrograms, uniqueId)
{
    // A host reads these fields from the AEffect as soon as the entry returns it, before effOpen,
    // so they are set here and not when the core opens.
    setUniqueID(uniqueId);
    setNumInputs(inputs);
    setNumOutputs(outputs);
    hasVu(false);
    hasClip(false);
    canProcessReplacing(true);
    programsAreChunks(programsChunks);
    isSynth(instrument);
    // The editor's constructor registers itself through setEditor, so HasEditor is true before any
    // core exists. OpenCore hands it the core later.
    editorVst = new PlxEditorVst(this);
    char text[64];
    // Gives "Corvane 4.1", and from it the effect names "Corvane 4.1 Synth" and "Corvane 4.1
    // Effect".
    std::snprintf(text, sizeof text, "%s %d.%d", kProductName, kMajorVersion, kMinorVersion);
    productString = text;
    // Both builds share the product; the name a host lists tells them apart.
    effectName = productString + (instrument ? " Synth" : " Effect");
}

PlxAudioEffect::~PlxAudioEffect()
{
    {
        PluginUiLockScope lock;
        // Comes before the editor's deletion because CloseCore still calls SetCore on it. After
        // effClose the core is already closed and this does nothing; an effect dropped by the
        // entry gets here without effClose.
        CloseCore();
        delete editorVst;
    }
    // The runtime goes last, without the lock: its last user joins the UI
    // thread, which may be waiting for the lock.
    runtime.reset();
}

bool PlxAudioEffect::UseRuntime()
{
    // The first call makes the runtime; later calls just ask again whether it runs.
    if (!runtime)
        runtime = std::make_unique<PluginRuntimeUse>();
    return runtime->IsRunning();
}

intptr_t PlxAudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (opcode == effClose) {
        {
            PluginUiLockScope lock;
            close();
        }
        // The destructor takes the UI lock itself and then lets the runtime go, so the scope above
        // must have ended. No member may be touched after this line.
        delete this;
        return 1;
    }
    // The audio thread never waits for the UI.
    if (opcode == effProcessEvents || IsProcessThread())
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    // The lock must admit the same thread twice: a parameter text asked for before the core is
    // open takes it here and again in HostSet.
    PluginUiLockScope lock;
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void PlxAudioEffect::OpenCore()
{
    // Stays set through updateDisplay below. A host may answer that with parameter or program
    // calls; if the core failed to open, HostSet would otherwise start another OpenCore inside
    // this one. An already open core just gets the display update.
    opening = true;
    if (!coreOpen) {
        programLock.Init();
        core = new PlxVst(this);
        editorVst->SetCore(core);
        if (core->Init()) {
            curProgram = 0;
            coreOpen = true;
            programBank = &core->GetProgramBank();
        } else {
            // Undoes the steps above, the editor first, because its SetCore(nullptr) may close
            // windows through the core it still holds. coreOpen stays false, so the next call that
            // needs a core tries again.
            editorVst->SetCore(nullptr);
            delete core;
            core = nullptr;
            programLock.Destroy();
        }
    }
    updateDisplay();
    opening = false;
}

void PlxAudioEffect::CloseCore()
{
    // Audio stops before anything is taken apart. Suspending twice does no harm, since
    // audioRunning is cleared the first time.
    SuspendCore();
    if (!coreOpen)
        return;
    // The editor closes its windows through the core, so this must come while the core is alive.
    // programBank points into the core and is dropped along with it.
    editorVst->SetCore(nullptr);
    core->ReleasePluginWindow();
    core->Exit();
    delete core;
    core = nullptr;
    programBank = nullptr;
    programLock.Destroy();
    coreOpen = false;
}

void PlxAudioEffect::SuspendCore()
{
    if (!audioRunning)
        return;
    if (core)
        core->Suspend();
    audioRunning = false;
}

void PlxAudioEffect::ResumeCore()
{
    // A host may resume without having opened. If opening fails, audioRunning stays false and the
    // next resume tries again; if audio already runs, the core is not resumed a second time.
    OpenCore();
    if (!audioRunning && core) {
        core->Resume();
        audioRunning = true;
    }
}

void PlxAudioEffect::resume()
{
    wantEvents(1);
    ResumeCore();
}

void PlxAudioEffect::setSampleRate(float rate)
{
    // A host that repeats the current rate does not disturb the core.
    if (rate == getSampleRate())
        return;
    AudioEffectX::setSampleRate(rate);
    if (core)
        core->SetSampleRate(rate);
}

void PlxAudioEffect::setBlockSize(int32_t frames)
{
    AudioEffectX::setBlockSize(frames);
}

void PlxAudioEffect::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    if (core) {
        core->Process(inputs, outputs, frames, true);
    } else if (outputs && outputs[0] && outputs[1] && frames > 0) {
        // The host's buffers hold whatever it left there: silence, not that.
        std::memset(outputs[0], 0, sizeof(float) * size_t(frames));
        std::memset(outputs[1], 0, sizeof(float) * size_t(frames));
    }
}

void PlxAudioEffect::process(float** inputs, float** outputs, int32_t frames)
{
    // This call adds to what the buffers hold, where processReplacing overwrites it. Without a
    // core, leaving them alone is the same as adding silence.
    if (core)
        core->Process(inputs, outputs, frames, false);
}

int32_t PlxAudioEffect::processEvents(VstEvents* events)
{
    if (core)
        core->ProcessEvents(events);
    // The answer is 1 with or without a core; events that arrive before there is one are dropped.
    return 1;
}

// ---- Parameters

void PlxAudioEffect::NotifyParameterChanged(int32_t index, float value)
{
    // Loading a program or chunk may change many parameters at once; without this test the host
    // would take those changes for automation by the user.
    if (!programChangeInProgress && !chunkLoadInProgress)
        setParameterAutomated(index, value);
}

PlxParameterSetVst* PlxAudioEffect::HostSet(bool open)
{
    // Hosts call setParameter and getParameter directly, not through the dispatcher, so the lock
    // is taken here. If another thread opened the core while this one waited, OpenCore sees
    // coreOpen and makes no second one.
    if (!core && open && !opening && !IsProcessThread()) {
        PluginUiLockScope lock;
        OpenCore();
    }
    return core ? core->GetHostParameterSet() : nullptr;
}

void PlxAudioEffect::setParameter(int32_t index, float value)
{
    // A value the host sends back in the middle of a load would overwrite what is being loaded.
    if (programChangeInProgress || chunkLoadInProgress)
        return;
    if (PlxParameterSetVst* set = HostSet(true))
        set->SetHostValue(index, value);
}

float PlxAudioEffect::getParameter(int32_t index)
{
    PlxParameterSetVst* set = HostSet(true);
    return set ? set->GetHostValue(index) : 0.0f;
}

void PlxAudioEffect::getParameterDisplay(int32_t index, char* text)
{
    if (PlxParameterSetVst* set = HostSet(true))
        set->GetDisplayText(index, text);
}

void PlxAudioEffect::getParameterName(int32_t index, char* text)
{
    if (PlxParameterSetVst* set = HostSet(true))
        set->GetName(index, text);
}

bool PlxAudioEffect::canParameterBeAutomated(int32_t index)
{
    // A mere query does not open the core: the answer is false until some other call has.
    PlxParameterSetVst* set = HostSet(false);
    return set && set->CanAutomate(index);
}

bool PlxAudioEffect::getParameterProperties(int32_t index, VstParameterProperties* properties)
{
    PlxParameterSetVst* set = properties ? HostSet(false) : nullptr;
    // Switches are the one kind described; for other parameters the host gets false and an
    // untouched record.
    if (!set || !set->IsSwitch(index))
        return false;
    properties->flags = kVstParameterIsSwitch;
    return true;
}

// ---- Chunks

int32_t PlxAudioEffect::getChunk(void** data, bool isPreset)
{
    *data = nullptr;
    if (!core)
        return 0;
    // The blob is a member because the host reads the bytes after this call has returned. An empty
    // result leaves the host's pointer null and the size 0.
    core->SaveCompressedState(chunkBlob, isPreset);
    if (!chunkBlob.packedData || chunkBlob.packedSize <= 0)
        return 0;
    *data = chunkBlob.packedData;
    return chunkBlob.packedSize;
}

int32_t PlxAudioEffect::setChunk(void* data, int32_t size, bool isPreset)
{
    // A host may restore before it opens: the state needs a core to go into.
    if (!core)
        OpenCore();
    if (!core || !data || size <= 0)
        return 0;
    // Set after OpenCore and the argument checks, so the early returns cannot leave it on, which
    // would make setParameter ignore the host from then on.
    chunkLoadInProgress = true;
    const char* bytes = static_cast<const char*>(data);
    // Three letters decide, whatever the fourth byte is. A chunk of exactly 4 bytes fails both
    // size tests and is tried as state text.
    if (size > 4 && std::memcmp(bytes, "PLX", 3) == 0) {
        core->SuspendAudio();
        LoadLegacyPrograms(std::string_view(bytes, size_t(size)), isPreset);
        core->ResumeAudio(true);
    } else {
        // Read while the instrument plays on; silent only while it changes.
        // A bank chunk read whole gives back exactly its bank, empty slots
        // included; a program chunk sets only what it holds.
        PlxXmlStateParser parser;
        // read decides whether anything is applied, parsed whether the bank is replaced whole. A
        // bank text that does not parse keeps read true and parsed false, so what the parser holds
        // is applied without replacing the bank; a blob that cannot be read changes nothing.
        bool read = true;
        bool parsed = false;
        if (size > 4 && std::memcmp(bytes, "KYTZ", 4) == 0)
            read = Plx::ReadCompressedState(data, size, parser, &parsed);
        else
            parsed = Plx::ReadStateText(bytes, size_t(size), parser);
        if (read) {
            core->SuspendAudio();
            core->ApplyState(parser, !isPreset && parsed);
            core->ResumeAudio(true);
        }
        parser.Clear();
    }
    chunkLoadInProgress = false;
    return 0;
}

void PlxAudioEffect::LoadLegacyPrograms(std::string_view text, bool isPreset)
{
    // A program chunk is read into a list of one entry, a bank chunk into one entry for each slot
    // of the bank.
    VstProgramList list(isPreset ? 1 : PlxMidiBank::kProgramCount, cEffect.uniqueID);
    const bool read = list.ReadBank(text);
    if (!programBank) {
        if (read && !list.Current().xml.empty())
            core->ApplyStateText(list.Current().xml.data(), list.Current().xml.size(), false);
        return;
    }
    if (isPreset) {
        // The bank's current index counts from 0 and the core's slots from 1: index 4 is slot 5. A
        // program that does not read leaves its slot as it was.
        if (read)
            core->SetBankProgramFromLegacy(programBank->GetCurrentIndex() + 1, list.Entries()[0]);
        return;
    }
    // The bank is replaced by the chunk's programs: one that does not read
    // leaves every slot empty.
    programBank->Clear();
    for (int n = 1; n <= PlxMidiBank::kProgramCount; ++n)
        core->SetBankProgramFromLegacy(n, list.Entries()[size_t(n - 1)]);
}

// ---- Programs

int32_t PlxAudioEffect::getProgram() { return programBank ? programBank->GetCurrentIndex() : 0; }

void PlxAudioEffect::setProgram(int32_t index)
{
    programChangeInProgress = true;
    // coreOpen is tested first because the lock is initialised just while the core is open. During
    // opening the selection is skipped; otherwise host program 0 selects slot 1.
    if (coreOpen && programLock.Lock(-1)) {
        if (core && !opening)
            core->SelectProgram(index + 1);
        programLock.Unlock();
    }
    programChangeInProgress = false;
}

void PlxAudioEffect::setProgramName(char* name)
{
    if (!core || !name)
        return;
    try {
        const auto& documents = core->GetDocuments();
        // At most 256 bytes are examined, so a name without its closing zero does not carry the
        // read further.
        if (!documents.empty() && documents.front())
            documents.front()->SetDisplayName(std::string(name, strnlen(name, 256)));
    } catch (...) {
        // A host's rename never brings the plug-in down.
    }
}

void PlxAudioEffect::getProgramName(char* text)
{
    const std::string name = programBank ? programBank->GetProgramName(programBank->GetCurrentIndex() + 1) : "Default";
    CopyBounded(text, name, kVstMaxProgNameLen);
}

bool PlxAudioEffect::getProgramNameIndexed(int32_t, int32_t index, char* text)
{
    // The index counts from 0: with Count() at 128, 127 asks for slot 128, and 128 is refused.
    if (!programBank || index < 0 || index >= programBank->Count())
        return false;
    CopyBounded(text, programBank->GetProgramName(index + 1), kVstMaxProgNameLen);
    return true;
}

int32_t PlxAudioEffect::getMidiProgramName(int32_t, void* record)
{
    auto* program = static_cast<MidiProgramName*>(record);
    // The record goes both ways: the host fills in thisProgramIndex and the rest is written here.
    // In it, -1 means no bank select value and no parent category, which agrees with
    // getMidiProgramCategory reporting none. The result is the number of programs, or 0 when the
    // index is out of range.
    const int32_t index = program->thisProgramIndex;
    if (!programBank || index < 0 || index >= programBank->Count())
        return 0;
    CopyBounded(program->name, programBank->GetProgramName(index + 1), sizeof program->name);
    program->midiProgram = char(index);
    program->midiBankMsb = -1;
    program->midiBankLsb = -1;
    program->reserved = 0;
    program->parentCategoryIndex = -1;
    program->flags = 0;
    return programBank->Count();
}

// ---- Identity

bool PlxAudioEffect::getInputProperties(int32_t index, VstPinProperties* properties)
{
    if (!properties || index < 0 || index >= inputCount)
        return false;
    // Pins are labelled from 1: index 0 gives "Corvane 4.1 1", cut to the label's size if need be.
    std::snprintf(properties->label, sizeof properties->label, "%s %1d", productString.c_str(), int(index + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool PlxAudioEffect::getOutputProperties(int32_t index, VstPinProperties* properties)
{
    if (!properties || index < 0 || index >= outputCount)
        return false;
    std::snprintf(properties->label, sizeof properties->label, "%s %1d", productString.c_str(), int(index + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool PlxAudioEffect::getEffectName(char* text)
{
    // A null buffer is skipped, and the answer is still true.
    if (text)
        CopyBounded(text, effectName, kVstMaxEffectNameLen);
    return true;
}

bool PlxAudioEffect::getVendorString(char* text)
{
    if (text)
        CopyBounded(text, vendorString, kVstMaxVendorStrLen);
    return true;
}

bool PlxAudioEffect::getProductString(char* text)
{
    if (text)
        CopyBounded(text, productString, kVstMaxProductStrLen);
    return true;
}

int32_t PlxAudioEffect::canDo(char* text)
{
    // Case is ignored. In VST 2, 1 means yes and -1 a definite no, while 0 would mean not known.
    if (strcasecmp(text, "receiveVstEvents") == 0 || strcasecmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}

// ---- Product

CorvAudioEffect::CorvAudioEffect(audioMasterCallback host, int32_t vendorVersion, bool instrument)
    : PlxAudioEffect(host, 1, 1, instrument ? kSynthId : kEffectId, vendorVersion, true, 2, 2, instrument)
{
}

// The size preference is a percentage of the display, converted as the
// Audio Unit window does, so both builds open at the same size; 770 by 517
// when the display cannot be measured.
void CorvAudioEffect::GetDefaultEditorSize(KytSize& size)
{
    // 75 by 75 percent is the starting value handed to the preference lookup.
    KytSize percent(75, 75);
    CorvaneRegistry::GetPluginWindowSize(percent);
    if (!KytWindow::ScreenPercentToPixels(&percent, &size))
        size.Set(770, 517);
}

SynthDocument* CorvAudioEffect::CreateDocument() { return new CorvDocument(); }

// The caller owns the window: PlxEditorVst deletes it when the editor closes. A null result makes
// the editor report error 6001.
void* CorvAudioEffect::CreateWindow(PlxVst* c) { return c ? new CorvWindowVst(this, c) : nullptr; }

// ---- Entry

namespace {

// The product's registry of the plug-in: the product's keys and the player's
// over one process-wide registry.
class CorvaneVstRegistry : public CorvaneRegistry, public PlxRegistry {};

std::once_flag gRegistryOnce;
bool gRegistryMade = false;

}  // namespace

bool CorvVstEnsureRegistry()
{
    // Runs once per process, so a false result from Init stands for all later effects. An
    // exception leaves the flag unset, and the next call tries again.
    std::call_once(gRegistryOnce, [] {
        // Destroyed at process exit, after every effect the host closed.
        static CorvaneVstRegistry registry;
        gRegistryMade = KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4", "Corvane 4", ".cxf",
                                          "corvane-exchange-file");
    });
    return gRegistryMade;
}

bool CorvVstRegistryMade() { return gRegistryMade; }

AEffect* CorvVstPluginMain(audioMasterCallback host, bool instrument)
{
    if (!host)
        return nullptr;
    try {
        // A host that reports version 0 gets no effect.
        if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        CorvVstEnsureRegistry();
        if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        auto effect = std::make_unique<CorvAudioEffect>(host, 3, instrument);
        // The object's UI thread runs the core's timer and the windows.
        if (!effect->UseRuntime())
            return nullptr;
        return effect.release()->getAeffect();
    } catch (...) {
        // The host calls through a C interface, so an exception must not leave this function; a
        // null result tells it that loading failed.
        return nullptr;
    }
}
