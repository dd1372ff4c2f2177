// Bringing an older library file up to date: the tables and roots that later
// versions added, each made only when missing.
#include <cctype>
#include <exception>
#include <string>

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

// The tables the upgrade made, rebuilt once with keys that are never given
// twice (AUTOINCREMENT): a program change or a document that names a deleted
// performance must not find a newer one under its id. The scripts above
// still make them as they always did; this step follows.
struct KeyedTable {
    const char* name;
    const char* rebuild;  // the rebuilding script, one transaction
};

const KeyedTable kKeyedTables[] = {
    {"BanqueMidi",
     "CREATE TABLE BanqueMidi_keys (\n  id_banquemidi INTEGER PRIMARY KEY AUTOINCREMENT,\n  auteur TEXT,\n"
     "  copyright TEXT,\n  commentaire TEXT,\n  date_creation DATE,\n  date_modification DATE,\n"
     "  num_banque INTEGER NOT NULL);\n"
     "INSERT INTO BanqueMidi_keys (id_banquemidi, auteur, copyright, commentaire, date_creation, date_modification, "
     "num_banque)\n  SELECT id_banquemidi, auteur, copyright, commentaire, date_creation, date_modification, "
     "num_banque FROM BanqueMidi;\n"
     "DROP TABLE BanqueMidi;\nALTER TABLE BanqueMidi_keys RENAME TO BanqueMidi;\n"
     "CREATE INDEX BanqueMidi_NumBanque ON BanqueMidi (num_banque);\n"},
    {"ProgrammeMidi",
     "CREATE TABLE ProgrammeMidi_keys (\n  id_programmemidi INTEGER PRIMARY KEY AUTOINCREMENT,\n"
     "  id_banque INTEGER NOT NULL,\n  id_preset INTEGER NOT NULL,\n  num_programme INTEGER NOT NULL);\n"
     "INSERT INTO ProgrammeMidi_keys (id_programmemidi, id_banque, id_preset, num_programme)\n"
     "  SELECT id_programmemidi, id_banque, id_preset, num_programme FROM ProgrammeMidi;\n"
     "DROP TABLE ProgrammeMidi;\nALTER TABLE ProgrammeMidi_keys RENAME TO ProgrammeMidi;\n"
     "CREATE INDEX ProgrammeMidi_IdBanque ON ProgrammeMidi (id_banque);\n"
     "CREATE INDEX ProgrammeMidi_IdPreset ON ProgrammeMidi (id_preset);\n"},
    {"Performance",
     "CREATE TABLE Performance_keys (\n  id_performance INTEGER PRIMARY KEY AUTOINCREMENT,\n  id_patch INTEGER,\n"
     "  id_preset INTEGER,\n  id_midilink INTEGER,\n  fx_preset_name TEXT,\n  fx_preset_source TEXT,\n"
     "  fx_midi_name TEXT,\n  fx_midi_source TEXT,\n  polyphony INTEGER,\n  pitch_wheel_range INTEGER);\n"
     "INSERT INTO Performance_keys (id_performance, id_patch, id_preset, id_midilink, fx_preset_name, "
     "fx_preset_source, fx_midi_name, fx_midi_source, polyphony, pitch_wheel_range)\n"
     "  SELECT id_performance, id_patch, id_preset, id_midilink, fx_preset_name, fx_preset_source, fx_midi_name, "
     "fx_midi_source, polyphony, pitch_wheel_range FROM Performance;\n"
     "DROP TABLE Performance;\nALTER TABLE Performance_keys RENAME TO Performance;\n"
     "CREATE INDEX Performance_IdPatch ON Performance (id_patch);\n"
     "CREATE INDEX Performance_IdPreset ON Performance (id_preset);\n"
     "CREATE INDEX Performance_IdMidiLink ON Performance (id_midilink);\n"},
};

// The CREATE statement of a table as the file stores it; empty when missing.
class TableSql : public KytDbCallback {
public:
    bool OnRow(int32_t count, char** values, char**) override
    {
        if (count > 0 && values[0])
            sql = values[0];
        return false;
    }
    std::string sql;
};

bool HasAutoincrement(std::string sql)
{
    for (char& c : sql)
        c = char(std::toupper((unsigned char)c));
    return sql.find("AUTOINCREMENT") != std::string::npos;
}

// Runs one step; whatever it throws becomes its numbered warning.
template <class F>
void Step(int errorNumber, bool& failed, F step)
{
    try {
        step();
    } catch (...) {
        failed = true;
        KytReportWarning(nullptr, __FILE__, __LINE__,
                         "Data error %d was encountered. Please contact Kytmark Systems for assistance.", errorNumber);
    }
}

}  // namespace

void PlxDb::AddRoot(const char* name, PlxDbTree::EType type)
{
    // A root is never made of another kind of item that has its name: the
    // root takes the next free name instead, and the user is told.
    std::string free = name;
    const PlxDbTreeTable::NodeRef namesake = treeTable->GetChildByName(1, free);
    const bool moved = namesake && namesake->type != PlxDbTree::Folder && namesake->type != type;
    if (moved)
        treeTable->MakeUniqueChildName(free, 1, false, false);
    treeTable->AddItem(free, type, 0, 1, false, false);
    if (moved)
        KytReportWarningText(__FILE__, __LINE__,
                             "The top of the library holds an item named \"" + namesake->GetName() +
                                 "\" already. The new folder \"" + name + "\" was named \"" + free + "\".");
}

void PlxDb::UpgradeSchema()
{
    if (IsReadOnly()) {
        KytReportWarningText(__FILE__, __LINE__, ReadOnlyReason());
        return;
    }
    bool failed = false;
    Step(1003, failed, [&] {
        if (!midiBankTable->Exists())
            Execute(kMidiBankScript);
    });
    Step(1004, failed, [&] {
        if (!midiProgramTable->Exists())
            Execute(kMidiProgramScript);
    });
    Step(1005, failed, [&] {
        if (!performanceTable->Exists())
            Execute(kPerformanceScript);
    });
    // A folder of that name under the top root becomes the root (AddItem
    // takes the same-named folder over).
    Step(1006, failed, [&] {
        if (!treeTable->GetPerformanceRoot())
            AddRoot("Performances", PlxDbTree::PerformanceRoot);
    });
    Step(1007, failed, [&] {
        if (!treeTable->GetHiddenPresetsRoot())
            AddRoot("HiddenPresets", PlxDbTree::HiddenPresetsRoot);
    });
    Step(1008, failed, [&] {
        if (!userConfigTable->Exists())
            Execute(kUserConfigScript);
    });
    Step(1009, failed, [&] {
        for (const KeyedTable& t : kKeyedTables) {
            TableSql stored;
            Query(&stored, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%s';", t.name);
            if (!stored.sql.empty() && !HasAutoincrement(stored.sql))
                Execute(t.rebuild);
        }
    });
    Step(1010, failed, [&] {
        if (!failed && StoredVersion() < kPlxDbLibraryVersion)
            ExecuteFormat("PRAGMA user_version = %d;", int(kPlxDbLibraryVersion));
    });
}
