// MIDI program changes: the library's program map (bank 0) names, for each
// program number, a performance or a preset; a change on the application's
// channel opens it. UI thread: the builds queue the event there, since the
// suspension below waits for the audio callback to leave the gate and would
// never return if called from inside it.
#include "database/plx_db.h"
#include "database/plx_db_midi_bank.h"
#include "framework/kyt_registry.h"
#include "app/plx.h"

#include <exception>

void Plx::HandleProgramChange(int channel, int program)
{
    // Every message, also an ignored one, silences the output for the blocks
    // it takes and fades it back in.
    PlxAudioSuspension suspension(*this, true);
    if (channel + 1 != midiManager.GetChannel() && !midiManager.IsOmni())
        return;
    programBank.SetCurrentIndex(program);
    if (!library)
        return;
    int32_t item = 0;
    try {
        TKytRowRef<PlxDbMidiBank> bank = library->midiBankTable->GetByNumber(0);
        if (!bank)
            return;
        PlxDbMidiProgramTable::RowList rows;
        library->midiProgramTable->GetByBankAndNumber(bank->id, program, rows);
        if (rows.empty())
            return;
        item = rows.front()->id_preset;
    } catch (const std::exception&) {
        return;   // a library without a program map (or unreadable): nothing to load
    }
    if (KytRegistry::UsesPerformances()) {
        SetCurrentMode(1);
        LoadPerformance(library->treeTable->GetByTypeAndItem(PlxDbTree::Performance, item));
    } else {
        LoadPreset(library->treeTable->GetByTypeAndItem(PlxDbTree::Preset, item), true, 1);
    }
}

Plx::TreeRef Plx::AssignPresetToCurrentProgram(const TreeRef&, bool) { return {}; }

bool Plx::QueueProgramChange(int channel, int program)
{
    return programChangeQueue.Push(MidiPortNotify{kMidiRealtimeProgramChange, channel, program, 0, 0});
}

int Plx::HandleQueuedProgramChanges()
{
    int handled = 0;
    MidiPortNotify change{};
    while (programChangeQueue.Pop(change)) {
        HandleProgramChange(change.a, change.b);
        ++handled;
    }
    return handled;
}
