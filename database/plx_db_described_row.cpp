// Texts and dates shared by instruments, presets and MIDI link maps.
#include "database/plx_db_described_row.h"

#include "database/plx_db_tree.h"
#include "framework/kyt_utf8_converter.h"

// Converts the texts and stamps the dates that several kinds of library row have in common. Fields
// hold UTF-8: getters convert on the way out, and setters convert on the way in through SetText,
// which passes to StampAndWrite so that text and date are written together. Fill only loads the
// fields of a new row and leaves the insert to the table.
void PlxDbToUtf8(const std::string& in, std::string& out)
{
    KytUTF8Converter::Instance().ToUtf8(in, out);
}

void PlxDbFromUtf8(const std::string& in, std::string& out)
{
    KytUTF8Converter::Instance().FromUtf8(in, out);
}

struct tm PlxDbNow()
{
    const time_t now = time(nullptr);
    struct tm local = {};
    // localtime_r fills the caller's struct instead of the static buffer that localtime shares.
    localtime_r(&now, &local);
    return local;
}

void PlxDbDescribedRow::GetAuthor(std::string& out) const
{
    PlxDbFromUtf8(auteur, out);
}

void PlxDbDescribedRow::GetCopyright(std::string& out) const
{
    PlxDbFromUtf8(copyright, out);
}

void PlxDbDescribedRow::GetComment(std::string& out) const
{
    PlxDbFromUtf8(commentaire, out);
}

void PlxDbDescribedRow::GetSource(std::string& out) const
{
    PlxDbFromUtf8(source, out);
}

bool PlxDbDescribedRow::GetCreationDate(struct tm& out) const
{
    out = date_creation;
    // tm_year counts from 1900, so 2024 is held as 124 and 0 serves as the mark for an unset date.
    // The copy in out is made in both cases.
    return out.tm_year != 0;
}

bool PlxDbDescribedRow::GetModificationDate(struct tm& out) const
{
    out = date_modification;
    return out.tm_year != 0;
}

void PlxDbDescribedRow::SetAuthor(const std::string& text)
{
    SetText(auteur, "auteur", text);
}

void PlxDbDescribedRow::SetCopyright(const std::string& text)
{
    SetText(copyright, "copyright", text);
}

void PlxDbDescribedRow::SetComment(const std::string& text)
{
    SetText(commentaire, "commentaire", text);
}

void PlxDbDescribedRow::SetSource(const std::string& text)
{
    SetText(source, "source", text);
}

void PlxDbDescribedRow::SetText(std::string& field, const char* column, const std::string& text)
{
    // The new text is not compared with the old one, so setting the same text again still moves
    // the date.
    PlxDbToUtf8(text, field);
    StampAndWrite(column);
}

void PlxDbDescribedRow::StampAndWrite(const char* column)
{
    // The field must be set before the update, which is given column names and no values.
    date_modification = PlxDbNow();
    UpdateColumns2(column, "date_modification");
}

void PlxDbDescribedRow::Fill(const std::string& author, const std::string& copyrightText, const std::string& comment,
                             const std::string& sourceText, const struct tm* created, const struct tm* modified,
                             bool isUtf8)
{
    // One flag covers the four texts together; they cannot arrive in mixed encodings.
    if (isUtf8) {
        auteur = author;
        copyright = copyrightText;
        commentaire = comment;
        source = sourceText;
    } else {
        PlxDbToUtf8(author, auteur);
        PlxDbToUtf8(copyrightText, copyright);
        PlxDbToUtf8(comment, commentaire);
        PlxDbToUtf8(sourceText, source);
    }
    date_creation = created ? *created : tm{};
    date_modification = modified ? *modified : tm{};
}

void PlxDbDescribedRow::GetNodeName(PlxDbTreeTable* tree, int32_t nodeType, std::string& out) const
{
    // Type and key are both needed: keys of different tables can coincide, such as instrument 5
    // and preset 5.
    out = tree->GetNameByTypeAndItem(PlxDbTree::EType(nodeType), id);
}
