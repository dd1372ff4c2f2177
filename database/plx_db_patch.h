// Table "Patch": every instrument and sub-patch with its MOM source, texts,
// dates, inlet and outlet counts and the instrument's defaults; the links to
// the sub-patches its source includes. UI thread only.
#pragma once
#include <list>
#include <string>
#include <vector>

#include "database/plx_db_described_row.h"

class PlxDb;
class PlxDbPatchTable;
class PlxDbTreeTable;
class PlxDbMidiLinkTable;
class PlxDbPresetTable;
class PlxDbPatchLinkTable;
class PlxDbPreset;
class PlxDbMidiLink;
class PlxDbTree;

class PlxDbPatch : public PlxDbDescribedRow {
public:
    PlxDbPatch(KytDbTable* table, int32_t id);
    PlxDbPatch(KytDbTable* table, const std::string& author, const std::string& copyright, const std::string& comment,
               const std::string& source, const struct tm* created, const struct tm* modified, bool subPatch,
               int32_t inputs, int32_t outputs, int32_t defaultPreset, int32_t defaultMidiLink, bool isUtf8);

    // Store and stamp, like the texts: the count and "date_modification".
    void SetNumInputs(int32_t count);
    void SetNumOutputs(int32_t count);
    // Store the row's id (0 for null) and write that column; no stamp.
    void SetDefaultPreset(const TKytRowRef<PlxDbPreset>& preset);
    void SetDefaultMidiLink(const TKytRowRef<PlxDbMidiLink>& map);
    // The stored default; with allowFallback, an instrument without one gives
    // the first of its descendant presets by NumericAwareNameLess.
    TKytRowRef<PlxDbPreset> GetDefaultPreset(bool allowFallback) const;
    TKytRowRef<PlxDbMidiLink> GetDefaultMidiLink() const;
    // The display name of its Instrument or Library node; "" when none.
    void GetName(std::string& out) const;
    // Rebuilds this patch's PatchLink rows from the lines of its source that
    // begin with #include "name" (at column 0, name closed by a quote). Names
    // without a sub-patch are appended to notFound (underscores as blanks,
    // lower case) and make the result false. Lines of any length; the last
    // line is read even without a line end.
    bool UpdateSubPatchLinks(std::list<std::string>& notFound);
    // The "in_help_N=text" and "out_help_N=text" lines of the source, sized
    // to the inlet and outlet counts; a later line for a port wins.
    void GetPortHelpTexts(std::vector<std::string>& inlets, std::vector<std::string>& outlets) const;

    PlxDbPatchTable* patchTable;
    bool subpatch = false;
    int32_t nombre_entrees = 0;
    int32_t nombre_sorties = 0;
    int32_t id_preset_defaut = 0;
    int32_t id_midi_link_defaut = 0;
};

class PlxDbPatchTable : public TKytDbTable<PlxDbPatch> {
public:
    PlxDbPatchTable(PlxDb* db, PlxDbTreeTable* tree, PlxDbMidiLinkTable* midiLinks, PlxDbPresetTable* presets,
                    PlxDbPatchLinkTable* patchLinks);
    // The row, then its closed Instrument (7) or Library (10) node. Links are
    // not rebuilt here.
    RowRef CreatePatch(int32_t parentFolderId, const std::string& name, const std::string& author,
                       const std::string& copyright, const std::string& comment, const std::string& source,
                       const struct tm* created, const struct tm* modified, bool subPatch, int32_t inputs,
                       int32_t outputs, int32_t defaultPreset, int32_t defaultMidiLink, bool isUtf8);
    // Texts and dates as stored, no defaults, links rebuilt, the node open.
    RowRef CopyPatch(int32_t parentFolderId, const RowRef& patch, const std::string& name);
    // A patch leaving the table takes the links that name it on either side.
    void OnDeleteRow(int32_t id) override;

    PlxDbTreeTable* tree;
    PlxDbMidiLinkTable* midiLinks;
    PlxDbPresetTable* presets;
    PlxDbPatchLinkTable* patchLinks;
};

// The order of presets for the default-preset fallback: by leading number
// when both names begin with a digit and the numbers differ, else by bytes
// (unsigned), a prefix first.
bool NumericAwareNameLess(const TKytRowRef<PlxDbTree>& a, const TKytRowRef<PlxDbTree>& b);
bool NumericAwareNameLess(const std::string& a, const std::string& b);

// Calls line(text) for every line of text (without its "\n"), the last one
// too when the text does not end with a line break.
template <class F>
void PlxDbForEachLine(const std::string& text, F line)
{
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        line(std::string_view(text).substr(from, end - from));
        from = end + 1;
    }
}
