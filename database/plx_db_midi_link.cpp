// The MIDI link table.
#include "database/plx_db_midi_link.h"

#include "database/plx_db.h"

namespace {

// The one column a link map has beyond the shared text and date columns.
TKytDbColumn<PlxDbMidiLink, int32_t> kPatchColumn("id_patch", &PlxDbMidiLink::id_patch);

}  // namespace

PlxDbMidiLink::PlxDbMidiLink(KytDbTable* table, int32_t id)
    : PlxDbDescribedRow(table, id), midiLinkTable(&dynamic_cast<PlxDbMidiLinkTable&>(*table))
{
}

PlxDbMidiLink::PlxDbMidiLink(KytDbTable* table, const std::string& author, const std::string& copyrightText,
                             const std::string& comment, const std::string& sourceText, const struct tm* created,
                             const struct tm* modified, int32_t patchId, bool isUtf8)
    : PlxDbDescribedRow(table), midiLinkTable(&dynamic_cast<PlxDbMidiLinkTable&>(*table)), id_patch(patchId)
{
    // The texts and dates are members of the base class, so they cannot be set in the initialiser
    // list and are filled in here.
    Fill(author, copyrightText, comment, sourceText, created, modified, isUtf8);
}

void PlxDbMidiLink::GetName(std::string& out) const
{
    // The name is not a column of this row; it is read from the tree node that shows the map.
    GetNodeName(midiLinkTable->tree, PlxDbTree::MidiLink, out);
}

PlxDbMidiLinkTable::PlxDbMidiLinkTable(PlxDb* db, PlxDbTreeTable* tree)
    : TKytDbTable<PlxDbMidiLink>(db, "MidiLink", "id_midilink"), tree(tree)
{
    // The shared descriptors are static for each row class, so a second open library registers the
    // same ones. The order of these calls is the order of registration.
    PlxDbAddDescribedColumns<PlxDbMidiLink>(*this);
    AddColumn(&kPatchColumn);
}

PlxDbMidiLinkTable::RowRef PlxDbMidiLinkTable::CreateMidiLink(int32_t parentFolderId, const std::string& name,
                                                              const std::string& author, const std::string& copyright,
                                                              const std::string& comment, const std::string& source,
                                                              const struct tm* created, const struct tm* modified,
                                                              int32_t patchId, bool isUtf8)
{
    KytDbTransaction transaction(*GetDb());  // the row and its node, or neither
    RowRef row =
        InsertRow(PlxDbMidiLink(this, author, copyright, comment, source, created, modified, patchId, isUtf8));
    // The row has to be inserted first because the node stores its key.
    tree->AddItem(name, PlxDbTree::MidiLink, row->id, parentFolderId, false, isUtf8);
    // Reached only when both inserts succeeded; an exception before this leaves the transaction
    // uncommitted.
    transaction.Commit();
    return row;
}

PlxDbMidiLinkTable::RowRef PlxDbMidiLinkTable::CopyMidiLink(int32_t parentFolderId, const RowRef& map,
                                                            const std::string& name, int32_t patchId)
{
    // These start empty, and a getter leaves its output alone when a text cannot be converted, so
    // such a text is empty in the copy.
    std::string author, copyright, comment, source;
    map->GetAuthor(author);
    map->GetCopyright(copyright);
    map->GetComment(comment);
    map->GetSource(source);
    // No initialiser is needed: the getters assign the date even when they return false. An unset
    // date thus travels as all zeros and remains unset in the copy.
    struct tm created, modified;
    map->GetCreationDate(created);
    map->GetModificationDate(modified);
    // The last argument is false because the getters return the application encoding; true would
    // store those bytes unconverted.
    return CreateMidiLink(parentFolderId, name, author, copyright, comment, source, &created, &modified, patchId,
                          false);
}
