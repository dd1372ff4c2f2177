// CorvSequencer: the panel of a step-sequencer module. A module panel that
// takes the keyboard focus, finds its song area (view 10001) and pattern
// area (view 10000), and whose context menu copies the song or the current
// pattern to the clipboard and pastes them back. Patterns carry the
// sequencer's kind in their clipboard format, so a pattern pastes only into
// a sequencer of the same kind; songs paste between any sequencers.
// UI thread only.
#pragma once
#include "player_view/corv_module.h"
#include "toolkit/kyt_data_format.h"

#include <string>
#include <vector>

class KytDataObject;

class CorvSequencer : public CorvModule {
public:
    static constexpr int kPatternViewId = 10000;
    static constexpr int kSongViewId = 10001;
    // The parent of the controls that offer MIDI-link commands.
    static constexpr int kLinkedGroupId = 10002;
    // The synth's extra-state part codes.
    static constexpr int kPatternPart = 10000;
    static constexpr int kSongPart = 10001;
    // Where the last context click was.
    enum Area : int { kElsewhere = 0, kInSong = 1, kInPattern = 2 };

    CorvSequencer();
    ~CorvSequencer() override;

    bool Create(Plx* application, Player* player, KytActiveRect* parent, int id, const char* displayName,
                const KytPoint& position, const KytSize& size, const t_panel_layout* layout, PlxDb* database,
                int depth, CModuleType* type, const char* typeName, bool framed, bool effectStage) override;
    void Detach() override;
    // Notes where the click was; always true.
    bool HasContextMenu(const KytPoint& point) override;
    bool GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands) override;
    bool GetCommandStatus(unsigned command, std::string& title, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned command) override;

    // 'CvDG', 'CvSG' or 'CvCV' for kinds 1 to 3; 'CvSP' otherwise.
    const KytDataFormat& GetPatternFormat() const;
    bool CopySong(KytDataObject* data) { return Copy(data, kSongPart, kKytFormatSeqSong); }
    bool CopyPattern(KytDataObject* data) { return Copy(data, kPatternPart, GetPatternFormat()); }
    // The song first, else this kind's pattern; true when the synth read it.
    bool PasteFromClipboard(KytDataObject* data);

    int GetSequencerKind() const { return sequencerKind; }
    bool HasSongs() const { return withSongs; }
    int GetContextArea() const { return contextArea; }
    KytActiveRect* GetSongView() const { return songView; }
    KytActiveRect* GetPatternView() const { return patternView; }

private:
    bool Copy(KytDataObject* data, int part, const KytDataFormat& format);
    bool ReadPart(const std::string& text, int part);
    // True when point (in this panel) lies in view while it is shown.
    bool Inside(const KytPoint& point, KytActiveRect* view) const;

    KytActiveRect* songView = nullptr;     // a descendant, not owned
    KytActiveRect* patternView = nullptr;  // a descendant, not owned
    int sequencerKind = 0;
    bool withSongs = false;
    int contextArea = kElsewhere;
};
