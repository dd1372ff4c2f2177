// Table "MidiLink": saved MIDI link maps, each shown by a tree node of type
// MidiLink. UI thread only.
#pragma once
#include "database/plx_db_described_row.h"

class PlxDb;
class PlxDbMidiLinkTable;
class PlxDbTreeTable;

class PlxDbMidiLink : public PlxDbDescribedRow {
public:
    PlxDbMidiLink(KytDbTable* table, int32_t id);
    PlxDbMidiLink(KytDbTable* table, const std::string& author, const std::string& copyright,
                  const std::string& comment, const std::string& source, const struct tm* created,
                  const struct tm* modified, int32_t patchId, bool isUtf8);
    void GetName(std::string& out) const;

    PlxDbMidiLinkTable* midiLinkTable;
    int32_t id_patch = 0;  // the instrument the map was made for (0 from documents)
};

class PlxDbMidiLinkTable : public TKytDbTable<PlxDbMidiLink> {
public:
    PlxDbMidiLinkTable(PlxDb* db, PlxDbTreeTable* tree);
    // The row with both dates as given (nothing stamped), then its closed
    // tree node; the name is UTF-8 when isUtf8, like the texts.
    RowRef CreateMidiLink(int32_t parentFolderId, const std::string& name, const std::string& author,
                          const std::string& copyright, const std::string& comment, const std::string& source,
                          const struct tm* created, const struct tm* modified, int32_t patchId, bool isUtf8);
    // Through the getters and CreateMidiLink: the source's texts and dates,
    // the given instrument id.
    RowRef CopyMidiLink(int32_t parentFolderId, const RowRef& map, const std::string& name, int32_t patchId);

    PlxDbTreeTable* tree;
};
