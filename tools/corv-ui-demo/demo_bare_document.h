// The bare application, document, parameter set and interface the panel and player
// fixtures run a real synth under: nothing is opened, loaded or stored.
#pragma once
#include "demo.h"

#include "framework/kyt_queue.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document.h"

#include <cstdlib>
#include <ostream>

// A synth can run here without the rest of the application, because the document answers render,
// load and query calls with fixed values and the application object creates no ports, documents or
// parameter sets. Edits go from DemoBareUI straight into its parameter set. Messages come back
// through the writer inside DemoBareSet and are popped when ProcessGuiQueue runs. The UI is built
// on the address of that writer, so the set has to exist first and stay alive while the UI is in
// use.
class DemoBarePlx : public Plx {
public:
    DemoBarePlx() : Plx(false) {}
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return false; }
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override { return nullptr; }
    PlxParameterSet* CreateParameterSet() override { return nullptr; }
};

class DemoBareDocument : public SynthDocument {
public:
    bool Render(int, float**) override { return true; }
    void BuildPatchFromBench() override {}
    int32_t GetVoiceCount() override { return 1; }
    bool SetVoiceSettings(int) override { return true; }
    void WriteStateXml(std::ostream&) override {}
    int32_t GetInstrumentId() override { return 0; }
    bool LoadInstrument(const TreeRef&) override { return false; }
    bool LoadMidiLinks(const TreeRef&) override { return false; }
    bool LoadPreset(const TreeRef&) override { return false; }
    void OnSynthLoaded() override {}
    void SetInstrumentDirty(bool) override {}
    // The flag is sticky: true followed by false still reads true, so a check at the end of a run
    // sees that a change happened at some point. To clear it, write presetDirty directly.
    void SetPresetDirty(bool dirty) override { presetDirty = presetDirty || dirty; }
    void SetMidiLinksDirty(bool) override {}
    InstrumentRef GetInstrumentData() override { return {}; }
    TreeRef GetInstrumentSource() override { return {}; }
    PresetRef GetPresetData() override { return {}; }
    TreeRef GetPresetSource() override { return {}; }
    MidiLinksRef GetMidiLinksData() override { return {}; }
    TreeRef GetMidiLinksSource() override { return {}; }
    void ReloadSynth() override {}
    using SynthDocument::SetSynth;
    bool presetDirty = false;
};

class DemoBareSet : public PlxParameterSet {
public:
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
    KytSimpleGuiQueueWriter writer;
};

// Positions straight to the synth (each logged "set MODULE PARAMETER VALUE");
// the engine's records drained to the player view.
class DemoBareUI : public PlxParameterSetUI {
public:
    explicit DemoBareUI(DemoBareSet* set) : PlxParameterSetUI(set), reader(&set->writer) {}
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey& key, int32_t value) override
    {
        DemoLog("set %d %d %d", key.module, key.parameter, value);
        parameterSet->SetSynthParameter(key, value);
    }
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override
    {
        // Drains until Pop fails, with a zeroed message for each record so that nothing carries
        // over from the one before. Deferred calls run even when there is no owner.
        for (t_message m{}; reader.Pop(m); m = t_message{}) {
            if (m.kind == message_deferred_call)
                KytRunDeferredCall(m, nullptr);  // a module's work for this thread (a player's file load)
            else if (owner)
                owner->HandleEngineMessage(m);
            else if (m.kind == message_text_copy)
                std::free(m.value.text);
        }
    }
    KytSimpleGuiQueueReader reader;
};
