// Table "Performance": stored playing set-ups (instrument, preset, MIDI link
// map, effect stage and voices), each shown by a tree node of type
// Performance. UI thread only.
#pragma once
#include <string>

#include "database/kyt_db_table.h"
#include "database/plx_db_midi_bank.h"

class PlxDb;
class PlxDbPerformanceTable;
class PlxDbTreeTable;

class PlxDbPerformance : public KytDbRow {
public:
    PlxDbPerformance(KytDbTable* table, int32_t id);
    PlxDbPerformance(KytDbTable* table, int32_t patchId, int32_t presetId, int32_t midiLinkId,
                     const std::string& fxPresetName, const std::string& fxPresetSource, const std::string& fxMidiName,
                     const std::string& fxMidiSource, int32_t polyphony, int32_t pitchWheelRange, bool isUtf8);

    void GetName(std::string& out) const;
    void GetFxPresetName(std::string& out) const;
    void GetFxPresetSource(std::string& out) const;
    void GetFxMidiName(std::string& out) const;
    void GetFxMidiSource(std::string& out) const;
    // Each writes its one column (one update message); nothing is stamped.
    void SetPatchId(int32_t value);
    void SetPresetId(int32_t value);
    void SetMidiLinkId(int32_t value);
    void SetPolyphony(int32_t value);
    void SetFxPresetName(const std::string& text);
    void SetFxPresetSource(const std::string& text);
    void SetFxMidiSource(const std::string& text);

    PlxDbPerformanceTable* performanceTable;
    int32_t id_patch = 0;
    int32_t id_preset = 0;    // -1: none
    int32_t id_midilink = 0;  // -1: none
    std::string fx_preset_name;
    std::string fx_preset_source;
    std::string fx_midi_name;
    std::string fx_midi_source;
    int32_t polyphony = 0;
    int32_t pitch_wheel_range = 0;

private:
    void SetText(std::string& field, const char* column, const std::string& text);
};

class PlxDbPerformanceTable : public TKytDbTable<PlxDbPerformance> {
public:
    // programs: the MIDI program map, whose rows name performances.
    PlxDbPerformanceTable(PlxDb* db, PlxDbTreeTable* tree, PlxDbMidiProgramTable* programs);
    // The row, then its closed node (name UTF-8 when isUtf8, like the texts).
    RowRef CreatePerformance(int32_t parentFolderId, const std::string& name, int32_t patchId, int32_t presetId,
                             int32_t midiLinkId, const std::string& fxPresetName, const std::string& fxPresetSource,
                             const std::string& fxMidiName, const std::string& fxMidiSource, int32_t polyphony,
                             int32_t pitchWheelRange, bool isUtf8);
    // Through the getters (application encoding) and CreatePerformance.
    RowRef CopyPerformance(int32_t parentFolderId, const RowRef& performance, const std::string& name);
    // Before the row leaves SQL: the program map's rows that name it go too,
    // in the same transaction.
    void OnDeleteRow(int32_t id) override;

    PlxDbTreeTable* tree;
    PlxDbMidiProgramTable* programs;
};
