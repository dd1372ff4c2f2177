// A document for tests: the pure operations as a document without a library
// would answer them; the instrument row, the synth, the running and
// reusable answers are the test's, and MIDI-link dirt is counted.
#pragma once
#include "database/plx_db.h"
#include "app/synth_document.h"

class TestDocument : public SynthDocument {
public:
    bool Render(int, float**) override { return true; }
    void BuildPatchFromBench() override {}
    int32_t GetVoiceCount() override { return 0; }
    bool SetVoiceSettings(int) override { return true; }
    void WriteStateXml(std::ostream&) override {}
    int32_t GetInstrumentId() override { return 0; }
    bool LoadInstrument(const TreeRef&) override { return false; }
    bool LoadMidiLinks(const TreeRef&) override { return false; }
    bool LoadPreset(const TreeRef&) override { return false; }
    void OnSynthLoaded() override {}
    void SetInstrumentDirty(bool) override {}
    void SetPresetDirty(bool) override {}
    void SetMidiLinksDirty(bool dirty) override { linksDirty += dirty ? 1 : 0; }
    InstrumentRef GetInstrumentData() override { return instrument; }
    TreeRef GetInstrumentSource() override { return {}; }
    PresetRef GetPresetData() override { return {}; }
    TreeRef GetPresetSource() override { return {}; }
    MidiLinksRef GetMidiLinksData() override { return {}; }
    TreeRef GetMidiLinksSource() override { return {}; }
    void ReloadSynth() override {}
    bool IsRunning() override { return running; }
    bool IsReusable() override { return reusable ? *reusable : SynthDocument::IsReusable(); }

    using SynthDocument::SetSynth;
    InstrumentRef instrument;
    int linksDirty = 0;
    bool running = false;
    const bool* reusable = nullptr;  // the base's answer while null
};
