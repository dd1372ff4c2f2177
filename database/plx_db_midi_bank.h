// Tables "BanqueMidi" and "ProgrammeMidi": the MIDI program map. The system
// uses the default bank (number 0) that the schema upgrade creates; each
// program row names the library item a program change loads. UI thread only.
#pragma once
#include <string>

#include "database/kyt_db_table.h"

class PlxDb;
class PlxDbMidiBankTable;
class PlxDbMidiProgramTable;

class PlxDbMidiBank : public KytDbRow {
public:
    PlxDbMidiBank(KytDbTable* table, int32_t id);
    PlxDbMidiBankTable* bankTable;
    std::string auteur, copyright, commentaire;  // UTF-8
    struct tm date_creation = {};
    struct tm date_modification = {};
    int32_t num_banque = 0;
};

// Banks are never inserted through this table.
class PlxDbMidiBankTable : public TKytDbTable<PlxDbMidiBank> {
public:
    explicit PlxDbMidiBankTable(PlxDb* db);
    RowRef GetByNumber(int32_t number);
};

class PlxDbMidiProgram : public KytDbRow {
public:
    PlxDbMidiProgram(KytDbTable* table, int32_t id);
    PlxDbMidiProgram(KytDbTable* table, int32_t bankKey, int32_t itemKey, int32_t program);
    PlxDbMidiProgramTable* programTable;
    int32_t id_banque = 0;     // the bank's key, not its number
    int32_t id_preset = 0;     // the item's key (a preset or a performance)
    int32_t num_programme = 0;  // 0..127
};

class PlxDbMidiProgramTable : public TKytDbTable<PlxDbMidiProgram> {
public:
    explicit PlxDbMidiProgramTable(PlxDb* db);
    RowRef AddProgram(int32_t bankKey, int32_t itemKey, int32_t program);
    // Neither sends a delete message.
    void DeleteByBank(int32_t bankKey);
    void DeleteByPreset(int32_t itemKey);
    void GetByBank(int32_t bankKey, RowList& out);
    // Every row of that program in that bank (nothing keeps them unique).
    void GetByBankAndNumber(int32_t bankKey, int32_t program, RowList& out);
};
