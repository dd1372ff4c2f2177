// The instrument document: one instrument's patch text with its preset and
// MIDI links, the library rows they came from, and the synth compiled from
// the patch text once its sub-patch includes are spliced in. Every change is
// announced to the document's observers.
//
// Threads: the UI thread's, except Render (audio thread). Whatever deletes,
// replaces or rebuilds the synth, or its preset or links, runs while the
// application's audio is suspended.
#pragma once
#include "builder/builder_document.h"
#include "database/kyt_db_table.h"
#include "database/plx_db_midi_link.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_preset.h"
#include "database/plx_db_tree.h"
#include "framework/kyt_subject.h"
#include "app/synth_document.h"
#include "toolkit/kyt_undo_handler.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CorvDocument;
class CorvDocumentUi;
class CorvSynth;
struct BuilderViewState;
struct PlayerUndoState;

// The document's messages.
class CorvInstrumentDirtyMsg : public KytMsg {
public:
    CorvInstrumentDirtyMsg(bool dirty, CorvDocument* document) : dirty(dirty), document(document) {}
    bool dirty;
    CorvDocument* document;
};
class CorvPresetDirtyMsg : public KytMsg {
public:
    explicit CorvPresetDirtyMsg(bool dirty) : dirty(dirty) {}
    bool dirty;
};
class CorvMidiLinksDirtyMsg : public KytMsg {
public:
    explicit CorvMidiLinksDirtyMsg(bool dirty) : dirty(dirty) {}
    bool dirty;
};
class CorvInstrumentModifyMsg : public KytMsg {
public:
    CorvInstrumentModifyMsg(std::string name, CorvDocument* document, bool isInstrument)
        : name(std::move(name)), document(document), isInstrument(isInstrument)
    {
    }
    std::string name;
    CorvDocument* document;
    bool isInstrument;
};
class CorvInstrumentAddMsg : public KytMsg {
public:
    CorvInstrumentAddMsg(std::string name, CorvDocument* document, bool isInstrument, bool modified)
        : name(std::move(name)), document(document), isInstrument(isInstrument), modified(modified)
    {
    }
    std::string name;
    CorvDocument* document;
    bool isInstrument;
    bool modified;
};
class CorvInstrumentSelectMsg : public KytMsg {
public:
    explicit CorvInstrumentSelectMsg(CorvDocument* document) : document(document) {}
    CorvDocument* document;
};
class CorvInstrumentRemoveMsg : public KytMsg {
public:
    explicit CorvInstrumentRemoveMsg(CorvDocument* document) : document(document) {}
    CorvDocument* document;
};
class CorvPresetModifyMsg : public KytMsg {
public:
    CorvPresetModifyMsg(std::string name, bool modified) : name(std::move(name)), modified(modified) {}
    std::string name;
    bool modified;
};
class CorvMidiLinksModifyMsg : public KytMsg {
public:
    CorvMidiLinksModifyMsg(std::string name, bool modified) : name(std::move(name)), modified(modified) {}
    std::string name;
    bool modified;
};

// The source name of the document's warnings.
constexpr const char kCorvDocumentSource[] = "corv_document";

class CorvDocument : public SynthDocument, public BuilderDocument {
public:
    // The number of player undo histories kept while the player view is rebuilt.
    static constexpr int kPlayerHistories = 128;

    // Builder mode, empty texts, no rows, no synth; registers the
    // "audio_library" path variable when none is registered.
    CorvDocument();
    // Does not touch the synth: Close deletes it.
    ~CorvDocument() override;

    // The base's, then the application's output bus when it has none.
    bool Initialize(Plx* application, CMidiInputPortManager* midiInput, CTypeRepository* types, int sampleRate,
                    PlxDb* database, PlxParameterSet* parameterSet, CSyncInputPort* sync) override;
    // The caller holds the suspension. Deletes the synth, announces the
    // removal, then the base deletes the parameter set.
    void Close() override;
    // Audio thread; allocates nothing. Builder mode: zeros. No synth: the
    // buffers untouched. False when the synth threw.
    bool Render(int frames, float** outputs) noexcept override;
    // No caller: the builder frame writes the bench itself.
    void BuildPatchFromBench() override {}
    // The voice count of the instrument's polyphonic sources (0 without);
    // with an interface, the bench's.
    int32_t GetVoiceCount() override;
    // Rewrites the instrument's voice count; false with no instrument text.
    // With an interface the bench takes the count (a rebuild follows).
    bool SetVoiceSettings(int voices) override;
    void SetMode(int mode) override { this->mode = mode; }
    int GetMode() override { return mode; }
    int GetDefaultMode() override { return 0; }
    bool IsReady() override { return true; }
    void WriteStateXml(std::ostream& out) override;
    void OnOpened() override {}
    int32_t GetInstrumentId() override;
    bool LoadInstrument(const TreeRef& item) override;
    bool LoadMidiLinks(const TreeRef& item) override;
    // Module index 1: the whole instrument.
    bool LoadPreset(const TreeRef& item) override { return LoadPreset(item, 1); }
    bool LoadPreset(const TreeRef& item, int moduleIndex);
    void OnSynthLoaded() override {}
    bool IsInstrumentDirty() override { return instrumentDirty; }
    bool IsPresetDirty() override { return presetDirty; }
    bool IsMidiLinksDirty() override { return midiLinksDirty; }
    void SetInstrumentDirty(bool dirty) override;
    void SetPresetDirty(bool dirty) override;
    void SetMidiLinksDirty(bool dirty) override;
    // The builder frame's view of the instrument flag.
    bool IsInstrumentModified() const override { return instrumentDirty; }
    void SetInstrumentModified(bool modified) override { SetInstrumentDirty(modified); }
    // No instrument row: a new instrument.
    bool IsEmpty() override { return !instrumentRow; }
    InstrumentRef GetInstrumentData() override { return instrumentRow; }
    TreeRef GetInstrumentSource() override { return instrumentItem; }
    PresetRef GetPresetData() override { return presetRow; }
    TreeRef GetPresetSource() override { return presetItem; }
    MidiLinksRef GetMidiLinksData() override { return midiLinksRow; }
    TreeRef GetMidiLinksSource() override { return midiLinksItem; }
    void ReloadSynth() override { ReloadSynth({}); }
    // The same; the modules named (as in the instrument text, each voice's
    // module too) keep the values the new text gives them rather than the
    // state carried over from the old synth.
    void ReloadSynth(const std::vector<std::string>& freshModules);
    // A new rate; the current document reloads its synth.
    void SetSampleRate(int rate, bool reload) override;

    // Its element of a saved application state: OpenPerformance with the
    // element's texts and state word.
    void RestoreState(const TreeRef& preset, const TreeRef& midiLinks, const XmlDocument& entity) override;
    // Restores a performance or a saved state. The caller holds the suspension.
    using SynthDocument::OpenPerformance;
    void OpenPerformance(const TreeRef& presetItem, const TreeRef& midiLinksItem, const std::string& instrumentText,
                         const std::string& presetText, const std::string& midiLinkText,
                         const std::string& presetName, const std::string& midiLinksName, int mode);

    // The synth from an open file (at its start; closed here) or from text
    // through a temporary file. The caller holds the suspension.
    virtual bool CreateSynth(FILE* source, int rate, t_midi_state* midi);
    virtual bool LoadSynthFromText(const std::string& text, int rate, t_midi_state* midi);

    // The patch text with its sub-patches spliced in, each at its first
    // include; false (warned) for a cycle, a missing sub-patch or an include
    // line without its closing quote, out left untouched.
    bool ExpandPatchText(const std::string& text, std::string& out);

    bool ApplyPresetText(const std::string& text, int moduleIndex);
    bool WritePresetText(std::string& out, int moduleIndex, bool saving);
    bool ApplyMidiLinksText(t_midi_state* midi, const std::string& text);
    void WriteMidiLinksText(std::string& out, bool saving);

    bool HasLibraryInstrument();
    bool HasLibraryPreset();
    bool HasLibraryMidiLinks();

    // The library rows the document stands for, with their tree items; null
    // references unlink it from that part. The saves relink the document.
    void SetInstrumentRow(const InstrumentRef& row, const TreeRef& item);
    void SetPresetRow(const PresetRef& row, const TreeRef& item);
    void SetMidiLinksRow(const MidiLinksRef& row, const TreeRef& item);
    // The texts as saved, and the stored instrument's creation date.
    void SetPresetText(const std::string& text) { presetText = text; }
    void SetMidiLinkText(const std::string& text) { midiLinkText = text; }
    void SetCreationDate(const struct tm& date) { creationDate = date; }

    void NotifyInstrumentModified();
    void NotifyInstrumentAdded();
    void NotifyInstrumentSelected();
    void NotifyPresetModified();
    void NotifyMidiLinksModified();
    void NotifyPolyphonyChanged();

    // Field access for the document UI and tools.
    const std::string& GetInstrumentText() const { return instrumentText; }
    const std::string& GetPresetText() const { return presetText; }
    const std::string& GetMidiLinkText() const { return midiLinkText; }
    std::string& BuilderPatchText();
    // What the document keeps of its views while they are taken down: the
    // bench (text, scroll, undo history, help heights) and the player's 128
    // undo histories with its scroll position.
    BuilderViewState& GetBuilderViewState();
    PlayerUndoState& GetPlayerViewState();
    int GetModificationCounter() const { return modificationCounter; }
    bool& RebuildPending() { return rebuildPending; }
    const std::map<int32_t, struct tm>& SubPatchDates() const { return subPatchDates; }
    CorvDocumentUi* GetDocumentUi() const { return documentUi; }
    void SetDocumentUi(CorvDocumentUi* ui) { documentUi = ui; }
    const struct tm& GetCreationDate() const { return creationDate; }

    // The document UI's changes after the library or the bench changed.
    void SetInstrumentText(const std::string& text) { instrumentText = text; }
    // Releases the row and its tree item and marks the part modified: it is
    // then an unsaved item that a save names anew.
    void UnlinkInstrument();
    void UnlinkPreset();
    // A host's rename of the program: the document's preset takes the name.
    // A library preset is not renamed behind the user's back: the document's
    // preset becomes its own (modified) one under the new name.
    void SetDisplayName(const std::string& name) override;
    void UnlinkMidiLinks();
    CTypeRepository* GetTypeRepository() const { return types; }
    // The MIDI state of the document's MIDI input port manager, or null.
    t_midi_state* GetMidiState() const { return MidiState(); }
    // Synths compiled from text so far (tools and tests count rebuilds).
    int GetSynthLoadCount() const { return synthLoads; }
    // Texts read for their voice count so far (tests see the count kept).
    int GetVoiceCountReads() const { return voiceCountReads; }
    CorvSynth* GetCorvSynth() const;

    // Synth builds and drops made while the application's audio was not
    // suspended (the debug check behind every synth replacement).
    static int UnsuspendedSynthChanges();

private:
    bool ExpandIncludes(const std::string& text, std::string& output, const std::string& current,
                        std::vector<std::string>& stack);
    void DropSynth();
    // Checks the suspension a caller must hold.
    void RequireSuspension() const;
    void Warn(const std::string& message) const;
    void RestoreActiveParameterSet();

    int mode = 0;                            // 1 player, 0 builder
    std::map<int32_t, struct tm> subPatchDates;   // the last expansion's sub-patches: id -> modification date
    std::string instrumentText;              // as stored: includes not expanded
    std::string presetText;
    std::string midiLinkText;
    struct tm creationDate = {};
    InstrumentRef instrumentRow;
    TreeRef instrumentItem;
    PresetRef presetRow;
    TreeRef presetItem;
    MidiLinksRef midiLinksRow;
    TreeRef midiLinksItem;
    bool instrumentDirty = false;
    bool presetDirty = false;
    bool midiLinksDirty = false;
    std::unique_ptr<BuilderViewState> builderState;  // made on first use
    std::unique_ptr<PlayerUndoState> playerState;    // made on first use
    CorvDocumentUi* documentUi = nullptr;
    int modificationCounter = 1;
    bool rebuildPending = false;
    int synthLoads = 0;

public:
    // The last voice count read from the instrument's text without an
    // interface: a host asks for it with every state it saves, and reading it
    // loads the whole text into a graph of every type. Kept while the text,
    // the library (its connection's changes, or another connection's commit)
    // and the type repository are the same. The text is shared between the
    // documents and the process's kept memos that read it, never changed: a
    // memo taken or kept copies no text, so a restore holds no more than the
    // one copy whichever document read it first.
    struct VoiceCountMemo {
        bool valid = false;
        std::shared_ptr<const std::string> text;
        const void* library = nullptr;
        uint64_t librarySerial = 0;   // the connection's (KytDb::Serial), 0 for none
        long long libraryChanges = 0;
        unsigned libraryDataVersion = 0;
        const void* types = nullptr;
        uint64_t typesVersion = 0;  // module_type_changes() when read
        bool polyphonic = false;
        int32_t voices = 0;
    };

private:
    VoiceCountMemo voiceCountMemo;
    int voiceCountReads = 0;
    const VoiceCountMemo& TextVoiceCount();
};
