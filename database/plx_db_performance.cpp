// The performance table.
#include "database/plx_db_performance.h"

#include "database/plx_db.h"
#include "database/plx_db_described_row.h"

namespace {

using P = PlxDbPerformance;
// Keeps playing set-ups as rows that refer to a patch, a preset and a MIDI link map by id and
// carry their own effect texts. The name is not in the row: it belongs to a tree node, which
// creation adds in the same transaction. Texts are held as UTF-8 and converted on the way in and
// out. Deleting a performance also deletes the program map rows that name it.
TKytDbColumn<P, int32_t> kPatchColumn("id_patch", &P::id_patch);
TKytDbColumn<P, int32_t> kPresetColumn("id_preset", &P::id_preset);
TKytDbColumn<P, int32_t> kMidiLinkColumn("id_midilink", &P::id_midilink);
TKytDbColumn<P, std::string> kFxPresetNameColumn("fx_preset_name", &P::fx_preset_name);
TKytDbColumn<P, std::string> kFxPresetSourceColumn("fx_preset_source", &P::fx_preset_source);
TKytDbColumn<P, std::string> kFxMidiNameColumn("fx_midi_name", &P::fx_midi_name);
TKytDbColumn<P, std::string> kFxMidiSourceColumn("fx_midi_source", &P::fx_midi_source);
TKytDbColumn<P, int32_t> kPolyphonyColumn("polyphony", &P::polyphony);
TKytDbColumn<P, int32_t> kPitchWheelColumn("pitch_wheel_range", &P::pitch_wheel_range);

// Brings an incoming text to the UTF-8 form the fields hold; text that is UTF-8 already must not
// be converted a second time.
void Text(const std::string& in, std::string& out, bool isUtf8)
{
    if (isUtf8)
        out = in;
    else
        PlxDbToUtf8(in, out);
}

}  // namespace

// The reference cast throws std::bad_cast when table is of another kind, so performanceTable is
// never null.
PlxDbPerformance::PlxDbPerformance(KytDbTable* table, int32_t id)
    : KytDbRow(table, id), performanceTable(&dynamic_cast<PlxDbPerformanceTable&>(*table))
{
}

PlxDbPerformance::PlxDbPerformance(KytDbTable* table, int32_t patchId, int32_t presetId, int32_t midiLinkId,
                                   const std::string& fxPresetName, const std::string& fxPresetSource,
                                   const std::string& fxMidiName, const std::string& fxMidiSource, int32_t voices,
                                   int32_t pitchWheelRange, bool isUtf8)
    : KytDbRow(table), performanceTable(&dynamic_cast<PlxDbPerformanceTable&>(*table)), id_patch(patchId),
      id_preset(presetId), id_midilink(midiLinkId), polyphony(voices), pitch_wheel_range(pitchWheelRange)
{
    Text(fxPresetName, fx_preset_name, isUtf8);
    Text(fxPresetSource, fx_preset_source, isUtf8);
    Text(fxMidiName, fx_midi_name, isUtf8);
    Text(fxMidiSource, fx_midi_source, isUtf8);
}

// Searches the tree for the Performance node whose item is this row's id; the result is empty when
// there is no such node or its name is not valid text.
void PlxDbPerformance::GetName(std::string& out) const
{
    out = performanceTable->tree->GetNameByTypeAndItem(PlxDbTree::Performance, id);
}

void PlxDbPerformance::GetFxPresetName(std::string& out) const
{
    PlxDbFromUtf8(fx_preset_name, out);
}

void PlxDbPerformance::GetFxPresetSource(std::string& out) const
{
    PlxDbFromUtf8(fx_preset_source, out);
}

void PlxDbPerformance::GetFxMidiName(std::string& out) const
{
    PlxDbFromUtf8(fx_midi_name, out);
}

void PlxDbPerformance::GetFxMidiSource(std::string& out) const
{
    PlxDbFromUtf8(fx_midi_source, out);
}

// UpdateColumns1 is given just the column's name, so the field must hold the new value before the
// call.
void PlxDbPerformance::SetPatchId(int32_t value)
{
    id_patch = value;
    UpdateColumns1("id_patch");
}

void PlxDbPerformance::SetPresetId(int32_t value)
{
    id_preset = value;
    UpdateColumns1("id_preset");
}

void PlxDbPerformance::SetMidiLinkId(int32_t value)
{
    id_midilink = value;
    UpdateColumns1("id_midilink");
}

void PlxDbPerformance::SetPolyphony(int32_t value)
{
    polyphony = value;
    UpdateColumns1("polyphony");
}

// field and column must belong together, as the write goes by the column's name alone; a
// mismatched pair would change one field and store another.
void PlxDbPerformance::SetText(std::string& field, const char* column, const std::string& text)
{
    PlxDbToUtf8(text, field);
    UpdateColumns1(column);
}

void PlxDbPerformance::SetFxPresetName(const std::string& text)
{
    SetText(fx_preset_name, "fx_preset_name", text);
}

void PlxDbPerformance::SetFxPresetSource(const std::string& text)
{
    SetText(fx_preset_source, "fx_preset_source", text);
}

void PlxDbPerformance::SetFxMidiSource(const std::string& text)
{
    SetText(fx_midi_source, "fx_midi_source", text);
}

PlxDbPerformanceTable::PlxDbPerformanceTable(PlxDb* db, PlxDbTreeTable* tree, PlxDbMidiProgramTable* programs)
    : TKytDbTable<PlxDbPerformance>(db, "Performance", "id_performance"), tree(tree), programs(programs)
{
    // The list's type is spelled out because the columns are of different template types and share
    // only the base pointer.
    for (KytDbColumn* c : std::initializer_list<KytDbColumn*>{
             &kPatchColumn, &kPresetColumn, &kMidiLinkColumn, &kFxPresetNameColumn, &kFxPresetSourceColumn,
             &kFxMidiNameColumn, &kFxMidiSourceColumn, &kPolyphonyColumn, &kPitchWheelColumn})
        AddColumn(c);
}

PlxDbPerformanceTable::RowRef PlxDbPerformanceTable::CreatePerformance(
    int32_t parentFolderId, const std::string& name, int32_t patchId, int32_t presetId, int32_t midiLinkId,
    const std::string& fxPresetName, const std::string& fxPresetSource, const std::string& fxMidiName,
    const std::string& fxMidiSource, int32_t polyphony, int32_t pitchWheelRange, bool isUtf8)
{
    KytDbTransaction transaction(*GetDb());  // the row and its node, or neither
    RowRef row = InsertRow(PlxDbPerformance(this, patchId, presetId, midiLinkId, fxPresetName, fxPresetSource,
                                            fxMidiName, fxMidiSource, polyphony, pitchWheelRange, isUtf8));
    // Needs the id that the insert gave the row. When a live node of another kind holds the name
    // in that folder, AddItem throws, the commit is not reached and the new row does not stay.
    tree->AddItem(name, PlxDbTree::Performance, row->id, parentFolderId, false, isUtf8);
    transaction.Commit();
    return row;
}

PlxDbPerformanceTable::RowRef PlxDbPerformanceTable::CopyPerformance(int32_t parentFolderId, const RowRef& p,
                                                                     const std::string& name)
{
    std::string presetName, presetSource, midiName, midiSource;
    p->GetFxPresetName(presetName);
    p->GetFxPresetSource(presetSource);
    p->GetFxMidiName(midiName);
    p->GetFxMidiSource(midiSource);
    // The getters gave application encoding, hence the false at the end. The copy refers to the
    // same patch, preset and link map by id; those rows are not duplicated.
    return CreatePerformance(parentFolderId, name, p->id_patch, p->id_preset, p->id_midilink, presetName,
                             presetSource, midiName, midiSource, p->polyphony, p->pitch_wheel_range, false);
}

// A null programs is allowed and skips the clean-up.
void PlxDbPerformanceTable::OnDeleteRow(int32_t id)
{
    // Program changes load performances: a program that named this one would
    // otherwise load whichever performance takes its id next.
    if (programs && programs->Exists())
        programs->DeleteByPreset(id);
}
