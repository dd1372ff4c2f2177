// The writer of exchange documents: library items chosen in the browser
// (instruments and sub-patches with their presets and MIDI link maps, module
// presets, performances, whole folders) as one XML text, byte for byte the
// same for the same library and selection. Export compresses the text into a
// .cxf file; a drag carries it uncompressed. UI thread only.
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "database/plx_db.h"

// One selected item as the browser shows it: its tree row, its parent item in
// the browser's tree (null at the top) and whether the browser shows it
// selected. The browser's items implement it; tools build their own.
class PlxExchangeItem {
public:
    virtual ~PlxExchangeItem() = default;
    virtual TKytRowRef<PlxDbTree> GetTreeRow() const = 0;
    virtual const PlxExchangeItem* GetParentItem() const = 0;
    virtual bool IsSelected() const = 0;
};

// An item a performance refers to that the document does not hold yet.
struct PlxExchangeRef {
    int32_t kind = 0;          // tree type: 7 instrument, 9 preset, 12 MIDI link map
    int32_t id = 0;            // row id in the item's table
    std::string text;          // the id text the reference uses
    int32_t ownerPatchId = 0;  // the referring performance's patch; 0 for an instrument
    uint64_t order = 0;        // recording order, for the final pass
};

// Plain record, embedded in the browser; each Write starts from empty state.
struct PlxExchangeWriter {
    PlxDb* database = nullptr;        // not owned; used only during Write
    bool includeSubItems = true;      // "Export_Sub_Items", read at every Write
    std::vector<int32_t> selectedIds;  // tree ids of the selection (only membership matters)
    std::vector<int32_t> writtenPatchIds;
    std::map<int32_t, std::string> instrumentIds;  // patch row id -> id written for it
    std::map<int32_t, std::string> midiLinkIds;
    std::map<int32_t, std::string> presetIds;
    std::vector<PlxExchangeRef> pendingRefs;

    // Writes the whole document of the selection (in selection order) to out.
    // Items whose rows are missing are left out; nothing is reported.
    // Database errors (a damaged library) throw KytDbException.
    void Write(PlxDb* db, const std::vector<const PlxExchangeItem*>& selection, std::ostream& out);

    // "TYPENAME NUMBER" for a library tree type; an unknown type gives a
    // blank and the number.
    static std::string MakeItemId(int32_t number, int32_t treeType);
    // The folder's type name written in a folder element.
    std::string GetFolderTypeName(const TKytRowRef<PlxDbTree>& node);

private:
    using NodeRef = TKytRowRef<PlxDbTree>;
    void WritePatch(const TKytRowRef<PlxDbPatch>& patch, const NodeRef& node, bool referenced, bool checkPresence,
                    bool removePending, std::ostream& out);
    void WritePreset(const TKytRowRef<PlxDbPreset>& preset, const NodeRef& node, bool checkPresence,
                     bool removePending, std::ostream& out);
    void WriteMidiLink(const TKytRowRef<PlxDbMidiLink>& map, const NodeRef& node, bool checkPresence,
                       bool removePending, std::ostream& out);
    void WritePerformance(const TKytRowRef<PlxDbPerformance>& performance, const NodeRef& node, std::ostream& out);
    void WriteModule(const TKytRowRef<PlxDbModule>& module, const NodeRef& node, std::ostream& out);
    void WriteFolder(const NodeRef& node, std::ostream& out);
    void WriteUsedSubPatches(int32_t patchId, std::ostream& out);
    void WriteSubPatchRefs(int32_t patchId, std::ostream& out);
    void WriteItem(const NodeRef& node, std::ostream& out);
    std::string GetRefId(int32_t kind, int32_t rowId, int32_t ownerPatchId);
    std::vector<PlxExchangeRef> TakePendingRefs(int32_t kind, int32_t ownerPatchId);
    void RemovePending(int32_t kind, int32_t rowId);
    bool ContainsSelection(const NodeRef& node);
    static bool HasSelectedAncestor(const PlxExchangeItem& item);
    bool IsSelectedId(int32_t treeId) const;
    bool Passes(const NodeRef& child) const;

    std::string type;                 // T, the root element's name
    uint64_t nextOrder = 0;
    std::set<int32_t> usedWalked;     // patches whose used sub-patches were walked
    std::set<int32_t> openFolders;    // folders being written, to stop at a cycle
};

// Writes text as one gzip stream to path: into a new file beside it, renamed
// over it only when every byte was written and the stream closed cleanly. On
// failure reports "Error exporting to PATH", leaves an existing file as it
// was, and answers false.
bool PlxWriteExchangeFile(const std::string& path, const std::string& text);

// Reads an exchange file into text: gzip data inflated, a plain file as it
// is, read in pieces of 10 MiB. Stops at kPlxExchangeMaxBytes of text.
enum class PlxExchangeReadResult { Ok, CannotOpen, TooLarge };
PlxExchangeReadResult PlxReadExchangeFile(const std::string& path, std::string& text);

// Tests: replaces gzwrite in PlxWriteExchangeFile (null restores it).
struct gzFile_s;
void PlxSetExchangeGzWrite(int (*write)(gzFile_s* file, const void* bytes, unsigned length));

// The text as an exchange document's values carry it: & < > ' " as their
// entities, a carriage return as "&#13;" (so CR LF reads back as written),
// and U+FFFD for every byte or character XML 1.0 cannot hold (control
// characters other than tab and line feed, U+FFFE, U+FFFF, invalid UTF-8).
void PlxExchangeEscape(const std::string& in, std::string& out);

// The selection of a tool or a test: tree ids, each item's parents being its
// tree ancestors, as a browser showing the whole tree would give them.
class PlxExchangeTreeSelection {
public:
    PlxExchangeTreeSelection(PlxDb& db, const std::vector<int32_t>& treeIds);
    ~PlxExchangeTreeSelection();
    PlxExchangeTreeSelection(const PlxExchangeTreeSelection&) = delete;
    PlxExchangeTreeSelection& operator=(const PlxExchangeTreeSelection&) = delete;

    // The selected items, in the order given (ids without a node are left out).
    const std::vector<const PlxExchangeItem*>& Items() const { return selection; }

private:
    class Item;
    std::vector<const PlxExchangeItem*> selection;
    std::vector<Item*> owned;
};

class KytDataObject;

// Drags of library items: the document of the selection, uncompressed, as
// the 'TXML' flavour of item 0 (what the drop targets read). False when the
// drag refused the data.
bool PlxPutExchangeDragData(KytDataObject& data, PlxExchangeWriter& writer, PlxDb* db,
                            const std::vector<const PlxExchangeItem*>& selection);
// The 'TXML' text of a drag item, at most kPlxExchangeMaxBytes; false when
// the item has none or more.
bool PlxGetExchangeDragData(KytDataObject& data, int item, std::string& out);
