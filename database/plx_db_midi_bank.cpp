// The MIDI bank and MIDI program tables.
#include "database/plx_db_midi_bank.h"

#include <sstream>

#include "database/plx_db.h"

namespace {

using B = PlxDbMidiBank;
// Each descriptor ties an SQL column name to a row member. They have static storage because
// AddColumn is given their addresses, and they serve every bank table object the program makes.
TKytDbColumn<B, std::string> kAuthorColumn("auteur", &B::auteur);
TKytDbColumn<B, std::string> kCopyrightColumn("copyright", &B::copyright);
TKytDbColumn<B, std::string> kCommentColumn("commentaire", &B::commentaire);
TKytDbColumn<B, struct tm> kCreatedColumn("date_creation", &B::date_creation);
TKytDbColumn<B, struct tm> kModifiedColumn("date_modification", &B::date_modification);
TKytDbColumn<B, int32_t> kNumberColumn("num_banque", &B::num_banque);

using P = PlxDbMidiProgram;
// The bank and item columns hold keys of other rows; the program column holds a plain number.
TKytDbColumn<P, int32_t> kBankColumn("id_banque", &P::id_banque);
TKytDbColumn<P, int32_t> kItemColumn("id_preset", &P::id_preset);
TKytDbColumn<P, int32_t> kProgramColumn("num_programme", &P::num_programme);

// Returns a temporary string. Callers that take c_str() from it may use the pointer until the end
// of the full expression, which covers the call it is passed to.
std::string Decimal(int32_t value)
{
    std::ostringstream s;
    KytDbIntToSql(value, s);
    return s.str();
}

}  // namespace

PlxDbMidiBank::PlxDbMidiBank(KytDbTable* table, int32_t id)
    : KytDbRow(table, id), bankTable(&dynamic_cast<PlxDbMidiBankTable&>(*table))
{
}

PlxDbMidiBankTable::PlxDbMidiBankTable(PlxDb* db) : TKytDbTable<PlxDbMidiBank>(db, "BanqueMidi", "id_banquemidi")
{
    // The list type is spelled out because the descriptors have different value types, from which
    // a braced list could not deduce a common pointer type.
    for (KytDbColumn* c : std::initializer_list<KytDbColumn*>{&kAuthorColumn, &kCopyrightColumn, &kCommentColumn,
                                                              &kCreatedColumn, &kModifiedColumn, &kNumberColumn})
        AddColumn(c);
}

PlxDbMidiBankTable::RowRef PlxDbMidiBankTable::GetByNumber(int32_t number)
{
    // Searches by the bank's number, not its key, so 0 asks for the default bank whatever key that
    // row has.
    return GetRowWhereEquals("num_banque", Decimal(number).c_str());
}

PlxDbMidiProgram::PlxDbMidiProgram(KytDbTable* table, int32_t id)
    : KytDbRow(table, id), programTable(&dynamic_cast<PlxDbMidiProgramTable&>(*table))
{
}

// Used for a row about to be inserted, so no key is passed to the base.
PlxDbMidiProgram::PlxDbMidiProgram(KytDbTable* table, int32_t bankKey, int32_t itemKey, int32_t program)
    : KytDbRow(table), programTable(&dynamic_cast<PlxDbMidiProgramTable&>(*table)), id_banque(bankKey),
      id_preset(itemKey), num_programme(program)
{
}

PlxDbMidiProgramTable::PlxDbMidiProgramTable(PlxDb* db)
    : TKytDbTable<PlxDbMidiProgram>(db, "ProgrammeMidi", "id_programmemidi")
{
    AddColumn(&kBankColumn);
    AddColumn(&kItemColumn);
    AddColumn(&kProgramColumn);
}

PlxDbMidiProgramTable::RowRef PlxDbMidiProgramTable::AddProgram(int32_t bankKey, int32_t itemKey, int32_t program)
{
    // The caller keeps program within 0 to 127, and passes the bank's key rather than its number.
    return InsertRow(PlxDbMidiProgram(this, bankKey, itemKey, program));
}

void PlxDbMidiProgramTable::DeleteByBank(int32_t bankKey)
{
    DeleteRowsWhereEquals("id_banque", Decimal(bankKey).c_str());
}

void PlxDbMidiProgramTable::DeleteByPreset(int32_t itemKey)
{
    // There is no condition on the bank, so the item's programs go from every bank at once.
    DeleteRowsWhereEquals("id_preset", Decimal(itemKey).c_str());
}

void PlxDbMidiProgramTable::GetByBank(int32_t bankKey, RowList& out)
{
    GetRowsWhereEquals("id_banque", Decimal(bankKey).c_str(), out);
}

void PlxDbMidiProgramTable::GetByBankAndNumber(int32_t bankKey, int32_t program, RowList& out)
{
    // Bank key 3 and program 12 give "id_banque = 3 AND num_programme = 12".
    const std::string condition = "id_banque = " + Decimal(bankKey) + " AND num_programme = " + Decimal(program);
    GetRowsWhere(condition.c_str(), out);
}
