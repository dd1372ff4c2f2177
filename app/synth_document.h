// The base of every open document: one instrument with its current preset
// and MIDI links, the synth that runs it, the names the interface shows
// while nothing from the library is attached, and the MIDI-link operations
// the menus and the MIDI-links dialog call on the current document. The
// edition's document supplies the pure operations.
//
// Threads: the UI thread's; the edition's Render runs on the audio thread.
#pragma once
#include "database/kyt_db_table.h"
#include "framework/kyt_subject.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CMidiInputPortManager;
class CSyncInputPort;
class CTypeRepository;
class Plx;
class PlxDb;
class PlxDbMidiLink;
class PlxDbPatch;
class PlxDbPreset;
class PlxDbTree;
class PlxParameterSet;
class XmlDocument;
class Synth;
struct t_midi_state;
struct t_module;

// What FindParameterInfo finds of a module type's parameter.
struct PlxParameterInfo {
    int index = 0;
    std::string name;
    std::string help;
};

// The lists ListMidiLinks fills, one entry per link in the synth's order.
struct SynthDocumentMidiLinks {
    std::vector<std::string> typeNames;
    std::vector<std::vector<std::string>> paths;   // instance names from the top container down
    std::vector<int> parameters;
    std::vector<int> channels;       // link rows: 1..16 a channel, 17 the current channel
    std::vector<int> controllers;
    std::vector<float> minima;
    std::vector<float> maxima;
    // The three above as they were listed, for a later replacement.
    std::vector<int> oldParameters;
    std::vector<int> oldChannels;
    std::vector<int> oldControllers;
    std::vector<std::string> displayNames;   // the types' display names, else their names
};

class SynthDocument : public KytSubject {
public:
    using InstrumentRef = TKytRowRef<PlxDbPatch>;
    using PresetRef = TKytRowRef<PlxDbPreset>;
    using MidiLinksRef = TKytRowRef<PlxDbMidiLink>;
    using TreeRef = TKytRowRef<PlxDbTree>;

    SynthDocument();
    // The names, then the subject part (its observers hear that it died).
    ~SynthDocument() override;

    virtual bool Initialize(Plx* application, CMidiInputPortManager* midiInput, CTypeRepository* types,
                            int sampleRate, PlxDb* database, PlxParameterSet* parameterSet, CSyncInputPort* sync);
    // Deletes the parameter set.
    virtual void Close();
    virtual bool Render(int frames, float** outputs) = 0;
    virtual void BuildPatchFromBench() = 0;
    virtual int32_t GetVoiceCount() = 0;
    // The voice count (the polyphony); false when it cannot be set.
    virtual bool SetVoiceSettings(int voices) = 0;
    virtual void SetMode(int mode);
    virtual bool IsReady();
    virtual void WriteStateXml(std::ostream& out) = 0;
    virtual void OpenPerformance(const InstrumentRef& instrument, const PresetRef& preset,
                                 const std::string& presetName, const MidiLinksRef& midiLinks);
    virtual void OnOpened();
    // Rebuilds the document from its element of a saved application state,
    // with the preset and MIDI-link items found for it (null when gone). The
    // base does nothing. The caller holds a suspension.
    virtual void RestoreState(const TreeRef& preset, const TreeRef& midiLinks, const XmlDocument& entity);
    virtual int32_t GetInstrumentId() = 0;
    virtual bool LoadInstrument(const TreeRef& item) = 0;
    virtual bool LoadMidiLinks(const TreeRef& item) = 0;
    virtual bool LoadPreset(const TreeRef& item) = 0;
    virtual bool IsUntitled();
    virtual void OnModified();
    virtual void OnSynthLoaded() = 0;
    virtual bool IsRunning();
    virtual bool IsInstrumentDirty();
    virtual bool IsPresetDirty();
    virtual bool IsMidiLinksDirty();
    virtual void SetInstrumentDirty(bool dirty) = 0;
    virtual void SetPresetDirty(bool dirty) = 0;
    virtual void SetMidiLinksDirty(bool dirty) = 0;
    // The library row's name when the document has one, else the stored name.
    virtual void GetPresetName(std::string& out);
    virtual void GetMidiLinksName(std::string& out);
    // The row's name while its library entry exists, else the stored name.
    virtual void GetInstrumentName(std::string& out);
    virtual void SetInstrumentName(const std::string& name);
    virtual void SetPresetName(const std::string& name);
    virtual void SetMidiLinksName(const std::string& name);
    virtual void SetDisplayName(const std::string& name);
    virtual bool IsSubPatch();
    virtual bool IsReadOnly();
    virtual bool IsEmpty();
    virtual int GetDefaultMode();
    virtual int GetMode();
    virtual bool IsReusable();
    virtual InstrumentRef GetInstrumentData() = 0;
    virtual TreeRef GetInstrumentSource() = 0;
    virtual PresetRef GetPresetData() = 0;
    virtual TreeRef GetPresetSource() = 0;
    virtual MidiLinksRef GetMidiLinksData() = 0;
    virtual TreeRef GetMidiLinksSource() = 0;
    virtual void ReloadSynth() = 0;
    // A document that loads library items of its own kind (presets) itself;
    // the base takes none.
    virtual bool TakesPreset(const TreeRef& item);
    // The item TakesPreset accepted; the base does nothing.
    virtual void LoadOwnPreset(const TreeRef& item);
    // A new output rate; isCurrent tells the current document (which reloads
    // its synth) from the others. The base stores the rate.
    virtual void SetSampleRate(int rate, bool isCurrent);

    // The application core's names for the slots above.
    bool IsBlank() { return IsReusable(); }
    bool HasNoInstrument() { return IsEmpty(); }
    int GetInitialMode() { return GetDefaultMode(); }
    bool SetPolyphony(int voices) { return SetVoiceSettings(voices); }
    int GetPolyphony() { return GetVoiceCount(); }
    TreeRef GetCurrentPresetItem() { return GetPresetSource(); }

    // MIDI links of the running synth. Each does nothing without a synth
    // (and then marks nothing dirty).
    void SelectControl(int module, int parameter);
    void SetMidiLinkMinimum();
    void SetMidiLinkMaximum();
    void ForgetMidiLinks(t_module* module);
    void LearnMidiLink(t_module* module);
    void RemoveMidiLink(const std::vector<std::string>& path, int parameter, int channel, int controller);
    void AddMidiLink(const std::vector<std::string>& path, int parameter, int portSystem, int channel,
                     int controller, float minimum, float maximum);
    void ReplaceMidiLink(const std::vector<std::string>& path, int oldParameter, int oldChannel, int oldController,
                         int newParameter, int portSystem, int newChannel, int newController, float minimum,
                         float maximum);
    // As the two above with the MIDI state whose channel references the link
    // takes and gives back named by the caller (null: no reference changes).
    void RemoveMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int channel,
                        int controller);
    void AddMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int channel,
                     int controller, float minimum, float maximum);
    // Empties the lists, then fills them from the synth (left empty without one).
    void ListMidiLinks(SynthDocumentMidiLinks& out);
    // The label of a control: the parameter set's name for its key, else the
    // module's path and the parameter's name; "N/A" without a module, without
    // a synth, or for a parameter the module's type does not describe.
    std::string GetControlDisplayName(t_module* module, int parameter);
    // The type's description of the parameter index; false when the type or
    // the parameter is unknown.
    bool FindParameterInfo(const char* typeName, int parameter, PlxParameterInfo& out);

    Synth* GetSynth() const { return synth; }
    // Null until Initialize, and in documents made without an application.
    Plx* GetApplication() const { return application; }
    PlxParameterSet* GetParameterSet() const { return parameterSet.get(); }
    int GetSampleRate() const { return sampleRate; }

protected:
    // The edition sets it when it has built the synth, and clears it.
    void SetSynth(Synth* s) { synth = s; }
    t_midi_state* MidiState() const;

    Plx* application = nullptr;
    CMidiInputPortManager* midiInput = nullptr;
    CTypeRepository* types = nullptr;
    int sampleRate = 44100;
    PlxDb* database = nullptr;
    std::unique_ptr<PlxParameterSet> parameterSet;
    CSyncInputPort* syncPort = nullptr;
    Synth* synth = nullptr;
    std::string instrumentName = "untitled";
    std::string presetName = "untitled preset";
    std::string midiLinksName = "untitled midi links";
};
