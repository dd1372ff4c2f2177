// What the rows of instruments, presets and MIDI link maps share: four texts
// (stored in UTF-8, given and taken in the application encoding) and two
// dates. Setting a text stamps "date_modification" in the same UPDATE.
// UI thread only.
#pragma once
#include <ctime>
#include <string>

#include "database/kyt_db_table.h"

class PlxDbTreeTable;

class PlxDbDescribedRow : public KytDbRow {
public:
    using KytDbRow::KytDbRow;

    // The stored text converted to the application encoding; out is left as
    // it was when the text cannot be converted.
    void GetAuthor(std::string& out) const;
    void GetCopyright(std::string& out) const;
    void GetComment(std::string& out) const;
    void GetSource(std::string& out) const;
    // False, with the all-zero date, when the date is unset.
    bool GetCreationDate(struct tm& out) const;
    bool GetModificationDate(struct tm& out) const;

    // Each converts to UTF-8 into its field (kept when the text cannot be
    // converted), sets date_modification to now and writes both columns in
    // one UPDATE: one update message naming the column, then
    // "date_modification".
    void SetAuthor(const std::string& text);
    void SetCopyright(const std::string& text);
    void SetComment(const std::string& text);
    void SetSource(const std::string& text);

    std::string auteur;
    std::string copyright;
    std::string commentaire;
    std::string source;
    struct tm date_creation = {};
    struct tm date_modification = {};

protected:
    // The four texts of a new row, converted unless isUtf8; the dates, unset
    // for a null pointer.
    void Fill(const std::string& author, const std::string& copyrightText, const std::string& comment,
              const std::string& sourceText, const struct tm* created, const struct tm* modified, bool isUtf8);
    // date_modification = now, then one UPDATE of column and the date.
    void StampAndWrite(const char* column);
    // The display name of the tree node of this type showing this row; ""
    // when none does.
    void GetNodeName(PlxDbTreeTable* tree, int32_t nodeType, std::string& out) const;

private:
    void SetText(std::string& field, const char* column, const std::string& text);
};

// Registers the six shared columns of row class T on table, in the order
// auteur, copyright, commentaire, source, date_creation, date_modification.
template <class T>
void PlxDbAddDescribedColumns(KytDbTable& table)
{
    static TKytDbColumn<T, std::string> author("auteur", &T::auteur);
    static TKytDbColumn<T, std::string> copyright("copyright", &T::copyright);
    static TKytDbColumn<T, std::string> comment("commentaire", &T::commentaire);
    static TKytDbColumn<T, std::string> source("source", &T::source);
    static TKytDbColumn<T, struct tm> created("date_creation", &T::date_creation);
    static TKytDbColumn<T, struct tm> modified("date_modification", &T::date_modification);
    table.AddColumn(&author);
    table.AddColumn(&copyright);
    table.AddColumn(&comment);
    table.AddColumn(&source);
    table.AddColumn(&created);
    table.AddColumn(&modified);
}

// Text helpers of the item tables: application encoding to UTF-8 and back;
// the output keeps its contents when the text cannot be converted.
void PlxDbToUtf8(const std::string& in, std::string& out);
void PlxDbFromUtf8(const std::string& in, std::string& out);
// The current local time, as the setters stamp it.
struct tm PlxDbNow();
