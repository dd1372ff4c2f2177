// The library's importer: exchange files (and parsed entity trees) become
// library items under one folder, file ids mapped to this library's rows,
// identical sub-patches and presets reused, clashing sub-patch names renamed,
// instruments re-linked to their sub-patches and performances to their
// items. The same object copies, duplicates and moves items inside the
// library. UI thread only; works on the database synchronously.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/plx_db.h"
#include "toolkit/kyt_control.h"

class CTypeRepository;
class KytWindow;
class PlxBrowser;
class PlxXml;
class PlxXmlParser;
class XmlFolder;
class XmlPatch;

// What deletes a tree item with its children and the rows they stand for:
// the library browser (which also updates its view).
class PlxTreeItemDeleter {
public:
    virtual ~PlxTreeItemDeleter() = default;
    virtual void DeleteTreeItem(const TKytRowRef<PlxDbTree>& node, int flag) = 0;
};

// A performance created by an import; its links are set at the end, from
// the reference texts of the file.
struct PlxPendingPerformance {
    TKytRowRef<PlxDbPerformance> performance;
    std::string instrumentId;
    std::string presetId;
    std::string midiLinkId;
};

// An instrument created by an import whose default preset or MIDI link map
// the file names; set once the whole file is imported.
struct PlxPendingDefaults {
    TKytRowRef<PlxDbPatch> patch;
    std::string name;       // the instrument's name, for the warning
    std::string presetRef;  // "Preset 7", empty for none
    std::string midiLinkRef;
};

class PlxImport {
public:
    // The kinds of library item the importer tells apart: the kind argument of
    // ConvertImportedText and the bit numbers of the paste rules.
    enum ItemKind : int {
        KindNone = 0,
        KindPreset = 1,
        KindMidiLink = 2,
        KindPresetFolder = 3,
        KindInstrument = 4,
        KindInstrumentFolder = 5,
        KindLibrary = 6,
        KindLibraryFolder = 7,
        KindModule = 8,
        KindModuleFolder = 9,
        KindPerformance = 10,
        KindPerformanceFolder = 11,
    };

    // groupLooseItems: loose presets and maps imported into the staging
    // folder go into folders named after their owners (the main window's
    // importer); drop targets pass false.
    explicit PlxImport(bool groupLooseItems);
    virtual ~PlxImport();
    PlxImport(const PlxImport&) = delete;
    PlxImport& operator=(const PlxImport&) = delete;

    // Binds the importer to the library; call before anything else. True.
    virtual bool BeginImport(PlxDb* db);
    // The Import command: an open dialog for exchange files, each chosen file
    // imported into a staging folder of its own (ImportFileToNewFolder), in
    // the dialog's order. True when the dialog was confirmed and every file
    // imported something; the first file that imports nothing stops the
    // command (with a warning naming it, unless its refusal was shown).
    virtual bool RunImportCommand(KytWindow* window, PlxBrowser* browser);
    // Imports one file into a new folder under the import root named after
    // the file (its name without the last extension). A file that held one
    // folder of that very name has that folder's items moved up into the new
    // one. True: the folder is revealed in the browser; false (nothing
    // created): the folder is deleted again. Without a browser nothing is
    // revealed and the folder is deleted through the tree table.
    bool ImportFileToNewFolder(const std::string& path, PlxBrowser* browser);
    // Imports one MOM instrument text (a ".mom" file) as an instrument named
    // after the file under the target folder. A text that cannot be read, or
    // that does not compile, is refused with a warning naming the file and
    // the compiler's first error with its line (fileRefused), and nothing is
    // created. Without module types (SetModuleTypes) every text is refused.
    bool ImportMomFile(const std::string& path, const TKytRowRef<PlxDbTree>& target);
    // The types a MOM text is compiled against before it is imported; not owned.
    void SetModuleTypes(CTypeRepository* types) { moduleTypes = types; }
    // True for a path the importer takes: an exchange file, or a ".mom" text
    // when module types are set (the case of the extension is not compared).
    bool IsImportablePath(const std::string& path) const;
    // The folder the next Import dialog starts in is shared by every importer
    // for the life of the process; this forgets it, as a new process would.
    static void ForgetLastImportFolder();
    virtual bool GroupsLooseItems() const;
    // Called for each text of a file an older program wrote, before it is
    // stored (part 0 or 1: a performance's fx preset or fx MIDI source).
    // Changes nothing here.
    virtual void ConvertImportedText(std::string& text, ItemKind kind, int part, int major, int minor, int revision);

    // Imports one exchange file (gzip or plain) under the target folder. True
    // when at least one item was created. A missing or empty file imports
    // nothing and shows nothing; a file of a newer major version, or one
    // inflating to more than kPlxExchangeMaxBytes, is refused with a warning.
    bool ImportFile(const std::string& path, const TKytRowRef<PlxDbTree>& target);
    // Imports a parsed tree under the target folder, in one transaction;
    // answers the number of items created. An item that fails is reported
    // and left out; the others stay.
    int ImportEntities(PlxXmlParser& root, const TKytRowRef<PlxDbTree>& target);
    // A new folder under the import root, its name (UTF-8) made unique there;
    // becomes the staging folder.
    TKytRowRef<PlxDbTree> MakeStagingFolder(const std::string& utf8Name);

    // Paste, duplicate and move of library items (UI thread).
    using NodeRef = TKytRowRef<PlxDbTree>;
    using NodeList = std::list<NodeRef>;
    // Whether all items may be copied (copy) or moved into the target.
    bool CanPaste(const NodeList& items, const NodeRef& target, bool copy);
    // Copies the items with their contents into the target; the number of
    // items created. Callers ask CanPaste first.
    int CopyItemsToFolder(const NodeList& items, const NodeRef& target);
    // Copies the items into a new folder under the import root; false (the
    // folder deleted again) when nothing was created. Without a browser the
    // folder is deleted through the tree table.
    bool DuplicateItems(const NodeList& items, PlxTreeItemDeleter* browser);
    // Moves the items under the target: the number moved, or -1 when a name
    // clash stopped the move (the items before it stay moved) or an item
    // would go into itself (nothing moved).
    int MoveItems(const NodeList& items, const NodeRef& target);
    // The item an id text ("Preset 7", "Folder 12") names, or null.
    NodeRef ResolveItemRef(const std::string& text);
    // The label of the owner of the item an id text names: "Instrument", the
    // sub-patch's name, the module type's name, or "Unknown".
    std::string GetItemKindName(const std::string& text);
    ItemKind GetItemKind(const NodeRef& node);
    uint32_t GetAcceptedTargetKinds(const NodeRef& node);

    KytCursor busyCursor;
    KytCursor idleCursor;
    PlxDb* database = nullptr;     // not owned
    PlxDbTreeTable* tree = nullptr;
    std::list<TKytRowRef<PlxDbTree>> clashingSubPatches;  // renamed at the end
    TKytRowRef<PlxDbTree> currentOwner;  // owner of the presets and maps created next
    std::map<std::string, int32_t> importedPatchIds;      // file id text -> patch row id here
    std::list<std::string> subPatchUsers;    // with usedSubPatches: (patch, sub-patch) id texts,
    std::list<std::string> usedSubPatches;   // most recent pair first
    std::list<std::string> alreadyPresentNames;
    int32_t stagingFolderId = 0;
    int count = 0;                 // items created (or moved) by the current operation
    bool noteAlreadyPresent = true;
    std::vector<PlxPendingPerformance> pendingPerformances;
    std::map<std::string, int32_t> importedPresetIds;
    std::map<std::string, int32_t> importedMidiLinkIds;
    int fileVersionMajor = 0;
    int fileVersionMinor = 0;
    int fileVersionRevision = 0;
    bool fileIsOlder = false;
    bool fileRefused = false;  // the last ImportFile refused the file with a warning
    CTypeRepository* moduleTypes = nullptr;  // for the MOM texts; not owned
    bool groupLooseItems;
    KytWindow* ownerWindow = nullptr;  // not owned; parent of the version alert
    std::map<int32_t, std::set<std::string>> childNameCache;  // folder -> lower-case UTF-8 child names
    std::vector<PlxPendingDefaults> pendingDefaults;
    std::set<std::string> missingModuleTypes;  // warned once per file

protected:
    // Names in a folder: the cache of the folder's children, loaded once per
    // operation and never updated during it.
    bool FolderHasChildNamed(const std::string& name, int32_t folderId);
    // The name, made unique in the folder when the folder holds it already.
    std::string NameInFolder(const std::string& name, int32_t folderId);
    // Counts the name as taken in the folder for the rest of the operation.
    void TakeName(const std::string& name, int32_t folderId);
    void RecordSubPatchUses(const std::string& patchId, const std::vector<std::string>& subPatchIds);
    void NoteAlreadyPresent(const std::string& name);
    void LinkSubPatches();
    void RenameClashingSubPatches();
    void ReportAlreadyPresent(const char* word);
    // Creates a folder named name under folderId: its tree id, or -1.
    int32_t ImportFolder(int32_t folderId, const std::string& name);
    // Deletes a staging folder that holds nothing wanted: through the browser
    // when there is one, else through the tree table.
    void DeleteStagingFolder(const TKytRowRef<PlxDbTree>& folder, PlxTreeItemDeleter* browser);

private:
    ItemKind GetKindFromAncestors(const NodeRef& folder);
    ItemKind GetKindFromChildren(const NodeRef& folder, int depth);
    static bool IsInside(const NodeRef& target, const NodeRef& item);
    std::string CopyName(const NodeRef& item, int32_t folderId);
    int32_t CopyItem(int32_t folderId, const NodeRef& item);
    int32_t CopyInstrument(int32_t folderId, const NodeRef& item);
    int32_t CopySubPatch(int32_t folderId, const NodeRef& item);
    int32_t CopyFolder(int32_t folderId, const NodeRef& item);
    int32_t CopyPreset(int32_t folderId, const NodeRef& item);
    int32_t CopyMidiLink(int32_t folderId, const NodeRef& item);
    template <class Table>
    int32_t CopyDescribed(int32_t folderId, const NodeRef& item, Table& table, const char* failure);
    int32_t CopyPerformance(int32_t folderId, const NodeRef& item);
    int32_t GroupFolder(int32_t folderId, const NodeRef& item, const char* suffix);
    std::vector<std::string> CollectUsedSubPatchRefs(int32_t patchId);
    bool ContainerHasChildNamed(const NodeRef& container, const std::string& name);
    void ResetImportState();
    void ImportFolders(int32_t folderId, const PlxXml& entity);
    void ImportPatches(int32_t folderId, const PlxXml& entity);
    void ImportModuleContents(int32_t folderId, const PlxXml& entity);
    void ImportPresets(int32_t folderId, const PlxXml& entity, int32_t presenceCheck);
    void ImportMidiLinks(int32_t folderId, const PlxXml& entity, int32_t presenceCheck);
    void ImportPerformances(int32_t folderId, const PlxXml& entity);
    int32_t ImportInstrument(int32_t folderId, const XmlPatch& patch);
    int32_t ImportSubPatch(int32_t folderId, const XmlPatch& patch);
    int32_t CreatePatch(int32_t folderId, const XmlPatch& patch, const std::string& name);
    template <class E>
    int ImportDescribed(int32_t folderId, const E& entity);
    template <class E>
    void ImportDescribedList(int32_t folderId, const std::vector<E*>& list, int32_t presenceCheck);
    void ApplyPerformanceLinks();
    void ApplyDefaults();
    std::string Converted(const std::string& text, ItemKind kind, int part);
};
