// Bringing an older library file up to date: the tables and roots that later
// versions added, each made only when missing.
#include <exception>

#include "database/plx_db.h"
#include "framework/kyt_report.h"

namespace {

// The default bank row is the one row of MIDI bank 0, the program map.
const char kMidiBankScript[] =
    "BEGIN TRANSACTION;\n\nCREATE TABLE BanqueMidi (\n  id_banquemidi INTEGER PRIMARY KEY,\n  auteur TEXT,\n"
    "  copyright TEXT,\n  commentaire TEXT, \n  date_creation DATE,\n  date_modification DATE,\n"
    "  num_banque INTEGER NOT NULL);\n\nCREATE INDEX BanqueMidi_NumBanque ON BanqueMidi (num_banque);\n\n"
    "INSERT INTO BanqueMidi (auteur, copyright, commentaire, date_creation, \n"
    "            date_modification, num_banque) \n  VALUES (\n"
    "          'Kytmark Systems',\n"
    "          'Copyright (C) 2003 Kytmark Systems. All rights reserved.',\n"
    "          'The default bank.',\n"
    "          '2003-05-07T02:00:00Z',\n"
    "          '2003-05-07T02:00:00Z',\n"
    "          0\n"
    ");\n\nCOMMIT;\n";

const char kMidiProgramScript[] =
    "BEGIN TRANSACTION;\n\nCREATE TABLE ProgrammeMidi (\n  id_programmemidi INTEGER PRIMARY KEY,\n"
    "  id_banque INTEGER NOT NULL,\n  id_preset INTEGER NOT NULL,\n  num_programme INTEGER NOT NULL);\n\n"
    "CREATE INDEX ProgrammeMidi_IdBanque ON ProgrammeMidi (id_banque);\n"
    "CREATE INDEX ProgrammeMidi_IdPreset ON ProgrammeMidi (id_preset);\n\nCOMMIT;\n";

const char kPerformanceScript[] =
    "BEGIN TRANSACTION; \n\nCREATE TABLE Performance (\n  id_performance INTEGER PRIMARY KEY,\n  id_patch INTEGER,\n"
    "  id_preset INTEGER,\n  id_midilink INTEGER, \n  fx_preset_name TEXT, \n  fx_preset_source TEXT, \n"
    "  fx_midi_name TEXT, \n  fx_midi_source TEXT, \n  polyphony INTEGER, \n  pitch_wheel_range INTEGER); \n\n"
    "CREATE INDEX Performance_IdPatch ON Performance (id_patch);\n"
    "CREATE INDEX Performance_IdPreset ON Performance (id_preset);\n"
    "CREATE INDEX Performance_IdMidiLink ON Performance (id_midilink);\n\nCOMMIT;\n";

const char kUserConfigScript[] =
    "BEGIN TRANSACTION;\n\nCREATE TABLE UserConfig (\n  id_type INTEGER PRIMARY KEY,\n"
    "  id_subtype INTEGER NOT NULL,\n  data TEXT);\n\nCOMMIT;\n";

// Runs one step; whatever it throws becomes its numbered warning.
template <class F>
void Step(int errorNumber, F step)
{
    try {
        step();
    } catch (...) {
        KytReportWarning(nullptr, __FILE__, __LINE__,
                         "Data error %d was encountered. Please contact Kytmark Systems for assistance.", errorNumber);
    }
}

}  // namespace

void PlxDb::UpgradeSchema()
{
    Step(1003, [&] {
        if (!midiBankTable->Exists())
            Execute(kMidiBankScript);
    });
    Step(1004, [&] {
        if (!midiProgramTable->Exists())
            Execute(kMidiProgramScript);
    });
    Step(1005, [&] {
        if (!performanceTable->Exists())
            Execute(kPerformanceScript);
    });
    // A folder of that name under the top root becomes the root (AddItem
    // takes the same-named node over).
    Step(1006, [&] {
        if (!treeTable->GetPerformanceRoot())
            treeTable->AddItem("Performances", PlxDbTree::PerformanceRoot, 0, 1, false, false);
    });
    Step(1007, [&] {
        if (!treeTable->GetHiddenPresetsRoot())
            treeTable->AddItem("HiddenPresets", PlxDbTree::HiddenPresetsRoot, 0, 1, false, false);
    });
    Step(1008, [&] {
        if (!userConfigTable->Exists())
            Execute(kUserConfigScript);
    });
}
