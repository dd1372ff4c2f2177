// The import of exchange files: entity trees become library items.
#include "exchange/plx_import.h"

#include <sstream>
#include <utility>

#include "framework/kyt_report.h"
#include "framework/kyt_time.h"
#include "framework/kyt_utf8_converter.h"
#include "exchange/plx_exchange_format.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_xml_parser.h"

namespace {

// The id a map gives a text, 0 when it has none.
int32_t Lookup(const std::map<std::string, int32_t>& map, const std::string& text, bool& found)
{
    // find() instead of operator[], so that asking for an unknown text does not add an entry.
    // Callers must test found rather than the number, since the 0 given for a missing text is only
    // a filler.
    const auto it = map.find(text);
    found = it != map.end();
    return found ? it->second : 0;
}

}  // namespace

PlxImport::PlxImport(bool groupLooseItems) : groupLooseItems(groupLooseItems) {}

PlxImport::~PlxImport() = default;

// Must run before ImportFile or MakeStagingFolder: it sets the database and tree that they and the
// Import methods use. db is dereferenced here, so it must not be null.
bool PlxImport::BeginImport(PlxDb* db)
{
    busyCursor.SetKind(2);
    idleCursor.SetKind(0);
    database = db;
    tree = db->treeTable;
    childNameCache.clear();
    return true;
}

bool PlxImport::GroupsLooseItems() const
{
    return groupLooseItems;
}

// Leaves the text as it is. Converted calls it only for an older file and hands it that file's
// version; part tells apart the two sources of a performance, 0 for its preset and 1 for its MIDI
// links.
void PlxImport::ConvertImportedText(std::string&, ItemKind, int, int, int, int) {}

// Works on a copy, so the parsed entity keeps the text as the file gave it. For a file that is not
// older the copy goes back unchanged.
std::string PlxImport::Converted(const std::string& text, ItemKind kind, int part)
{
    std::string copy = text;
    if (fileIsOlder)
        ConvertImportedText(copy, kind, part, fileVersionMajor, fileVersionMinor, fileVersionRevision);
    return copy;
}

// Compares names without regard to case, so "Bass" and "bass" count as the same. The first
// question about a folder loads all its children into childNameCache; later ones are answered from
// there without the database, which is why each new name has to be added with TakeName.
bool PlxImport::FolderHasChildNamed(const std::string& name, int32_t folderId)
{
    const KytUTF8Converter& converter = KytUTF8Converter::Instance();
    auto it = childNameCache.find(folderId);
    if (it == childNameCache.end()) {
        std::set<std::string> names;
        PlxDbTreeTable::NodeList children;
        tree->GetChildren(folderId, children);
        for (const auto& child : children) {
            std::string lower;
            converter.ToLowerUtf8(child->GetUtf8Name(), lower);
            names.insert(lower);
        }
        it = childNameCache.emplace(folderId, std::move(names)).first;
    }
    std::string lower;
    converter.ToLowerUtf8(name, lower);
    return it->second.count(lower) != 0;
}

// Gives the name an item can be created under in this folder and reserves it at once, before the
// row exists. Call it once per item: a second call with the same name finds the first reservation
// and asks the tree for another name.
std::string PlxImport::NameInFolder(const std::string& name, int32_t folderId)
{
    std::string result = name;
    if (FolderHasChildNamed(name, folderId))
        tree->MakeUniqueChildName(result, folderId, false, true);
    TakeName(result, folderId);
    return result;
}

// Expects the folder's set to be loaded already, as NameInFolder ensures through
// FolderHasChildNamed. On a folder not yet cached, operator[] would start an empty set, and the
// children already in the library would then go unnoticed.
void PlxImport::TakeName(const std::string& name, int32_t folderId)
{
    // A second item of that name in this operation gets a number instead of
    // the first one's tree node (the library hands a same-named node over).
    std::string lower;
    KytUTF8Converter::Instance().ToLowerUtf8(name, lower);
    childNameCache[folderId].insert(lower);
}

// Makes a uniquely named folder under the import root and remembers its id. ImportDescribedList
// compares against that id to decide whether loose presets and maps get grouped. Gives an empty
// reference when there is no import root.
TKytRowRef<PlxDbTree> PlxImport::MakeStagingFolder(const std::string& utf8Name)
{
    // Names cached by an earlier operation may no longer match the tree.
    childNameCache.clear();
    const auto root = tree->GetImportRoot();
    if (!root)
        return {};
    std::string name = utf8Name;
    tree->MakeUniqueChildName(name, root->id, false, true);
    auto folder = tree->AddItem(name, PlxDbTree::Folder, 0, root->id, false, true);
    if (folder)
        stagingFolderId = folder->id;
    return folder;
}

// Reads, parses and imports one file into target. The answer is true only when at least one item
// was created, so a file whose items were all matched with existing ones gives false too;
// fileRefused tells a refusal from such an empty result.
bool PlxImport::ImportFile(const std::string& path, const TKytRowRef<PlxDbTree>& target)
{
    childNameCache.clear();
    fileRefused = false;
    busyCursor.Apply();
    std::string fsPath;
    KytUTF8Converter::Instance().ToFileSystem(path, fsPath);
    std::string text;
    // Only TooLarge is reported here. Other results go on to the test for empty text, which ends
    // the import without a message and without setting fileRefused.
    if (PlxReadExchangeFile(fsPath, text) == PlxExchangeReadResult::TooLarge) {
        KytReportWarning(ownerWindow, __FILE__, __LINE__, "Cannot import %s\nThe file is too large.", path.c_str());
        fileRefused = true;
        idleCursor.Apply();
        return false;
    }
    if (text.empty()) {
        idleCursor.Apply();
        return false;
    }
    PlxXmlParser parser;
    // What was read before an XML error is imported; a text past a bound
    // (plx_xml_bounds.h) or of a form no writer makes is refused whole.
    if (!parser.Parse(text) && parser.refused) {
        KytReportWarning(ownerWindow, __FILE__, __LINE__, "Cannot import %s\nThe file is refused: %s.", path.c_str(),
                         parser.error.c_str());
        parser.DeleteChildren();
        fileRefused = true;
        idleCursor.Apply();
        return false;
    }
    fileVersionMajor = parser.appVersionMajor;
    fileVersionMinor = parser.appVersionMinor;
    fileVersionRevision = parser.appVersionRevision;
    fileIsOlder = false;
    int created = 0;
    // Only a higher major version is refused. A file with the same major but a higher minor
    // version or revision is imported as it is.
    if (fileVersionMajor > kPlxExchangeAppVersionMajor) {
        KytReportWarning(ownerWindow, __FILE__, __LINE__,
                         "Cannot import %s\nThis file was created with version %d of the software and is not "
                         "compatible with this version.",
                         path.c_str(), fileVersionMajor);
        fileRefused = true;
    } else {
        // Compared from major to revision; the minor test needs no check of equal majors, because
        // a higher major was refused above and a lower one has already decided. If the current
        // version were 3.2.1, files of 2.9.0, 3.1.5 and 3.2.0 would be older, while 3.2.1 and
        // 3.3.0 would not.
        fileIsOlder = fileVersionMajor < kPlxExchangeAppVersionMajor ||
                      fileVersionMinor < kPlxExchangeAppVersionMinor ||
                      (fileVersionMinor == kPlxExchangeAppVersionMinor &&
                       fileVersionRevision < kPlxExchangeAppVersionRevision);
        created = ImportEntities(parser, target);
    }
    // Only after ImportEntities has returned: the import walks the entities through plain pointers
    // into the parser's tree.
    parser.DeleteChildren();
    idleCursor.Apply();
    return created > 0;
}

// The id maps translate the file's id texts into row ids and are valid for one file only; entries
// left from an earlier file would link items to the wrong rows when both use the same ids.
void PlxImport::ResetImportState()
{
    childNameCache.clear();
    importedPatchIds.clear();
    importedPresetIds.clear();
    importedMidiLinkIds.clear();
    subPatchUsers.clear();
    usedSubPatches.clear();
    alreadyPresentNames.clear();
    clashingSubPatches.clear();
    pendingPerformances.clear();
    pendingDefaults.clear();
    missingModuleTypes.clear();
    // Without an owner, ImportDescribed stores 0, which is what loose presets and maps get when no
    // patch or module came before them.
    currentOwner.Assign(nullptr);
    count = 0;
    noteAlreadyPresent = true;
}

// Works in two stages. The Import calls create the rows and fill the id maps; references that may
// point forward in the file are only noted. The four calls after them resolve those notes, so they
// must stay behind every Import call.
int PlxImport::ImportEntities(PlxXmlParser& root, const TKytRowRef<PlxDbTree>& target)
{
    ResetImportState();
    if (!target)
        return 0;
    const int32_t folder = target->id;
    // One transaction for the whole file: one sync instead of one per item.
    // An item that fails is reported and missing; nothing is rolled back.
    KytDbTransaction transaction(*database);
    ImportPatches(folder, root);
    ImportFolders(folder, root);
    ImportModuleContents(folder, root);
    ImportPresets(folder, root, 0);
    ImportMidiLinks(folder, root, 0);
    ImportPerformances(folder, root);
    // Performances and default references name presets and maps that may stand anywhere in the
    // file, so they can be looked up only now.
    ApplyPerformanceLinks();
    ApplyDefaults();
    LinkSubPatches();
    // Comes last because sub-patches are matched by name while the import runs. The links made
    // just before are stored by row id and do not depend on the name.
    RenameClashingSubPatches();
    transaction.Commit();
    ReportAlreadyPresent("imported");
    return count;
}

void PlxImport::ImportFolders(int32_t folderId, const PlxXml& entity)
{
    for (const XmlFolder* f : entity.folders) {
        const int32_t inner = ImportFolder(folderId, f->name);
        // A folder that could not be made is skipped with everything inside it; its siblings still
        // import.
        if (inner == -1)
            continue;
        ImportFolders(inner, *f);
        ImportPatches(inner, *f);
        ImportPresets(inner, *f, 0);
        ImportMidiLinks(inner, *f, 0);
        ImportModuleContents(inner, *f);
        ImportPerformances(inner, *f);
    }
}

// Answers the new folder's tree id, or -1 after a warning, whether the tree gave no node or threw.
// Each folder made counts as an item of the import, including the group and " Data" folders.
int32_t PlxImport::ImportFolder(int32_t folderId, const std::string& name)
{
    try {
        const auto node = tree->AddItem(NameInFolder(name, folderId), PlxDbTree::Folder, 0, folderId, false, true);
        if (node) {
            ++count;
            return node->id;
        }
    } catch (const KytDbException&) {
    }
    KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import folder.");
    return -1;
}

// Nested patches and folders go below the node of the patch that holds them. A result of -1 means
// either a failure or an instrument matched with an existing one; an entry in importedPatchIds
// tells the second case, whose presets and maps still have to be brought in.
void PlxImport::ImportPatches(int32_t folderId, const PlxXml& entity)
{
    for (const XmlPatch* p : entity.patches) {
        const int32_t inner = p->isSubPatch ? ImportSubPatch(folderId, *p) : ImportInstrument(folderId, *p);
        if (inner != -1) {
            // The patch's own presets and maps belong to it, not to the last
            // sub-patch its content brought in.
            const TKytRowRef<PlxDbTree> owner = currentOwner;
            ImportPatches(inner, *p);
            ImportFolders(inner, *p);
            currentOwner = owner;
            ImportPresets(inner, *p, 0);
            ImportMidiLinks(inner, *p, 0);
            continue;
        }
        if (!p->checkPresenceOnImport || !importedPatchIds.count(p->id))
            continue;
        // Matched with an instrument of this library: the file's presets and
        // maps of it go to a " Data" folder, the identical ones left out.
        const int32_t data = ImportFolder(folderId, p->name + " Data");
        if (data == -1)
            continue;
        // ImportDescribed takes the owner of new presets and maps from currentOwner, so it must
        // point at the matched instrument before the two calls below.
        currentOwner = tree->GetByTypeAndItem(PlxDbTree::Instrument, importedPatchIds[p->id]);
        // A value above 0 switches on the search for identical items. If the instrument has no
        // tree node the owner is 0, and everything is imported without that search.
        const int32_t owner = currentOwner ? currentOwner->id : 0;
        ImportPresets(data, *p, owner);
        ImportMidiLinks(data, *p, owner);
        // Happens when every preset and map was found in the library, or when the file had none
        // for this instrument.
        if (tree->CountChildren(data) == 0) {
            tree->DeleteRow(data);
            --count;  // nothing was left in it: not an item of this import
        }
    }
}

// Creates the row under exactly the name given; the caller decides whether that name was made
// unique. On success currentOwner is the new patch's tree node and the tree id is returned.
// Database errors pass through to the caller.
int32_t PlxImport::CreatePatch(int32_t folderId, const XmlPatch& p, const std::string& name)
{
    const std::string source = Converted(p.source, p.isSubPatch ? KindLibrary : KindInstrument, 0);
    const auto patch = database->patchTable->CreatePatch(folderId, name, p.author, p.copyright, p.comment, source,
                                                         &p.creationDate, &p.modificationDate, p.isSubPatch,
                                                         p.numInputs, p.numOutputs, 0, 0, true);
    if (!patch)
        return -1;
    // Entered under the file's id text, so performances and sub-patch links that use this id reach
    // the new row.
    importedPatchIds[p.id] = patch->id;
    // The links are rebuilt from the file's references at the end.
    database->patchLinkTable->DeleteByPatchOrSubPatch(patch->id);
    // The presets and maps named here usually come after the patch itself, so the texts are kept
    // for ApplyDefaults.
    if (!p.defaultPresetRefText.empty() || !p.defaultMidiLinkRefText.empty())
        pendingDefaults.push_back({patch, name, p.defaultPresetRefText, p.defaultMidiLinkRefText});
    currentOwner = tree->GetByTypeAndItem(p.isSubPatch ? PlxDbTree::Library : PlxDbTree::Instrument, patch->id);
    ++count;
    return currentOwner ? currentOwner->id : -1;
}

// Returns the new tree id, or -1 when nothing was created. With checkPresenceOnImport set, an
// instrument of the same name and identical source is used instead, and if only different ones
// exist the user decides.
int32_t PlxImport::ImportInstrument(int32_t folderId, const XmlPatch& p)
{
    if (p.checkPresenceOnImport) {
        PlxDbTreeTable::NodeList candidates;
        tree->GetByTypeAndName(PlxDbTree::Instrument, p.name, candidates);
        int32_t first = 0;
        for (const auto& node : candidates) {
            const auto row = database->patchTable->GetRow(node->item);
            if (!row)
                continue;
            // The first candidate with a row is the fallback when the user declines. With rows 3
            // (different source) and 8 (same source), first becomes 3, but the loop goes on and
            // matches 8 without a question.
            if (!first)
                first = row->id;
            std::string source;
            row->GetSource(source);
            if (source == p.source) {
                importedPatchIds[p.id] = row->id;
                return -1;
            }
        }
        if (first &&
            !KytAskYesNo(ownerWindow, "Import Patch?",
                         "A performance you are importing requires instrument %s.\n An instrument with that name "
                         "already exists on your computer, but is different.\n Do you want to import the new one?",
                         p.name.c_str())) {
            importedPatchIds[p.id] = first;
            return -1;
        }
    }
    int32_t created = -1;
    try {
        created = CreatePatch(folderId, p, NameInFolder(p.name, folderId));
    } catch (const KytDbException&) {
        created = -1;
    }
    if (created == -1) {
        KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import instrument.");
        return -1;
    }
    // Reached only for a newly created instrument; one matched above keeps the links it has.
    RecordSubPatchUses(p.id, p.subPatchRefs);
    return created;
}

// Three outcomes: an identical sub-patch is reused and its node returned, a missing one is
// created, and one with the same name but another source is created under that name and queued for
// RenameClashingSubPatches. Only the first node of that name is compared.
int32_t PlxImport::ImportSubPatch(int32_t folderId, const XmlPatch& p)
{
    // Sub-patches are included by name: their names are unique in the whole
    // library, and the name is never changed here.
    int32_t result = -1;
    bool clash = false;
    PlxDbTreeTable::NodeList candidates;
    tree->GetByTypeAndName(PlxDbTree::Library, p.name, candidates);
    TKytRowRef<PlxDbPatch> existing;
    if (!candidates.empty())
        existing = database->patchTable->GetRow(candidates.front()->item);
    if (existing) {
        std::string source;
        existing->GetSource(source);
        if (source == p.source) {
            importedPatchIds[p.id] = existing->id;
            NoteAlreadyPresent(p.name);
            // The content of this sub-patch in the file goes below the existing node, and its
            // presets and maps get that sub-patch as owner.
            currentOwner = candidates.front();
            result = currentOwner->id;
        } else {
            clash = true;
        }
    }
    if (!existing || clash) {
        try {
            // The library would hand a same-named node of this folder to the
            // new row, and the sub-patch it showed would be lost from view.
            if (!clash || !tree->GetChildByName(folderId, p.name))
                result = CreatePatch(folderId, p, p.name);
        } catch (const KytDbException&) {
            result = -1;
        }
        // CreatePatch has just set currentOwner to the new node, and a result other than -1 means
        // it is not null. The queue therefore holds the imported sub-patch, and the one already in
        // the library keeps its name.
        if (result != -1 && clash)
            clashingSubPatches.push_front(currentOwner);
        if (result == -1)
            KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import sub-patch.");
    }
    RecordSubPatchUses(p.id, p.subPatchRefs);
    return result;
}

// Stores the pairs in two parallel lists that must grow together. An instrument A using S1 and S2
// gives A, A in one and S2, S1 in the other; LinkSubPatches walks both in step.
void PlxImport::RecordSubPatchUses(const std::string& patchId, const std::vector<std::string>& subPatchIds)
{
    for (const std::string& sub : subPatchIds) {
        subPatchUsers.push_front(patchId);
        usedSubPatches.push_front(sub);
    }
}

void PlxImport::NoteAlreadyPresent(const std::string& name)
{
    if (!noteAlreadyPresent)
        return;
    // A sub-patch can appear several times in one file; its name is listed once.
    for (const std::string& known : alreadyPresentNames)
        if (known == name)
            return;
    alreadyPresentNames.push_front(name);
}

void PlxImport::ImportModuleContents(int32_t folderId, const PlxXml& entity)
{
    for (const XmlModule* m : entity.modules) {
        const auto module = database->moduleTable->GetByInternalName(m->name);
        const auto node = module ? tree->GetByTypeAndItem(PlxDbTree::Module, module->id) : TKytRowRef<PlxDbTree>();
        if (!module || !node) {
            // Only this module's items are left out; the next modules import.
            if (missingModuleTypes.insert(m->name).second)
                KytReportWarning(nullptr, __FILE__, __LINE__, "Can't import module content. %s not found.",
                                 m->name.c_str());
            continue;
        }
        currentOwner = node;
        ImportFolders(folderId, *m);
        // Set again because patches inside the folders just imported move currentOwner to
        // themselves.
        currentOwner = node;
        ImportPresets(folderId, *m, 0);
        ImportMidiLinks(folderId, *m, 0);
    }
}

template <class E>
int PlxImport::ImportDescribed(int32_t folderId, const E& e)
{
    constexpr bool isPreset = std::is_same_v<E, XmlPreset>;
    const std::string name = NameInFolder(e.name, folderId);
    const int32_t owner = currentOwner ? currentOwner->item : 0;
    try {
        if constexpr (isPreset) {
            const auto row = database->presetTable->CreatePreset(
                folderId, name, e.author, e.copyright, e.comment, Converted(e.source, KindPreset, 0), &e.creationDate,
                &e.modificationDate, owner, true);
            if (row) {
                ++count;
                importedPresetIds[e.id] = row->id;
                return 0;
            }
        } else {
            // The time is copied out of the returned pointer. A map gets the moment of import as
            // both its creation and modification date.
            const struct tm now = *KytGetLocalTime();
            const auto row = database->midiLinkTable->CreateMidiLink(
                folderId, name, "", "", "", Converted(e.source, KindMidiLink, 0), &now, &now, owner, true);
            if (row) {
                ++count;
                importedMidiLinkIds[e.id] = row->id;
                return 0;
            }
        }
    } catch (const KytDbException&) {
    }
    // Reached when no row came back as well as after a database error. The id stays out of the
    // map, so references to this item are not resolved through it.
    if constexpr (isPreset)
        KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import preset %s.", e.name.c_str());
    else
        KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import midi link %s.", e.name.c_str());
    return -1;
}

// Shared by presets and maps. Of presenceCheck only being above 0 matters: then entities marked
// for it are searched in the whole library by name and source before a new row is made.
template <class E>
void PlxImport::ImportDescribedList(int32_t folderId, const std::vector<E*>& list, int32_t presenceCheck)
{
    constexpr bool isPreset = std::is_same_v<E, XmlPreset>;
    // Grouping applies only directly in the staging folder; items inside patches or subfolders
    // stay where the file has them.
    const bool group = GroupsLooseItems() && folderId == stagingFolderId;
    std::string groupName;
    int32_t groupFolder = -1;
    bool first = true;
    for (const E* e : list) {
        int32_t folder = folderId;
        if (group) {
            const std::string name = e->patchName + (isPreset ? " presets" : " midi links");
            // A new folder starts whenever the patch name changes from one item to the next.
            // Presets of Bass, Bass, Lead give "Bass presets" with two items and "Lead presets"
            // with one; another Bass after Lead would start a third folder.
            if (first || name != groupName) {
                groupFolder = ImportFolder(folderId, name);
                groupName = name;
                first = false;
            }
            // When the group's folder could not be made, its items go straight into the staging
            // folder instead of being lost.
            if (groupFolder != -1)
                folder = groupFolder;
        }
        if (e->checkPresenceOnImport && presenceCheck > 0) {
            PlxDbTreeTable::NodeList same;
            tree->GetByTypeAndName(isPreset ? PlxDbTree::Preset : PlxDbTree::MidiLink, e->name, same);
            bool found = false;
            for (const auto& node : same) {
                std::string source;
                if constexpr (isPreset) {
                    const auto row = database->presetTable->GetRow(node->item);
                    if (!row)
                        continue;
                    row->GetSource(source);
                    if (source == e->source) {
                        // The file's id now stands for the existing row, so performances and
                        // default references that use it resolve to that row, although nothing is
                        // created or counted.
                        importedPresetIds[e->id] = row->id;
                        found = true;
                    }
                } else {
                    const auto row = database->midiLinkTable->GetRow(node->item);
                    if (!row)
                        continue;
                    row->GetSource(source);
                    if (source == e->source) {
                        importedMidiLinkIds[e->id] = row->id;
                        found = true;
                    }
                }
                if (found)
                    break;
            }
            if (found)
                continue;
        }
        ImportDescribed(folder, *e);
    }
}

void PlxImport::ImportPresets(int32_t folderId, const PlxXml& entity, int32_t presenceCheck)
{
    ImportDescribedList(folderId, entity.presets, presenceCheck);
}

void PlxImport::ImportMidiLinks(int32_t folderId, const PlxXml& entity, int32_t presenceCheck)
{
    ImportDescribedList(folderId, entity.midiLinks, presenceCheck);
}

// Creates each performance without its instrument, preset and map, and keeps the three id texts
// for ApplyPerformanceLinks. The preset and MIDI sources stored in the performance itself are
// converted separately, as parts 0 and 1.
void PlxImport::ImportPerformances(int32_t folderId, const PlxXml& entity)
{
    for (const XmlPerformance* f : entity.performances) {
        try {
            const std::string name = NameInFolder(f->name, folderId);
            const std::string fxPresetSource = Converted(f->fxPresetSource, KindPerformance, 0);
            const std::string fxMidiSource = Converted(f->fxMidiSource, KindPerformance, 1);
            const auto row = database->performanceTable->CreatePerformance(
                folderId, name, 0, 0, 0, f->fxPresetName, fxPresetSource, f->fxMidiName, fxMidiSource, f->polyphony,
                f->pitchWheelRange, true);
            if (row) {
                ++count;
                pendingPerformances.push_back({row, f->instrumentId, f->presetId, f->midiLinkId});
                continue;
            }
        } catch (const KytDbException&) {
        }
        KytReportWarning(nullptr, __FILE__, __LINE__, "Could not import performance %s.", f->name.c_str());
    }
}

// The three references are resolved independently. One that is not in its map leaves that field as
// it was created and gives no message, while the other two are still set.
void PlxImport::ApplyPerformanceLinks()
{
    for (const PlxPendingPerformance& p : pendingPerformances) {
        bool found = false;
        int32_t id = Lookup(importedPatchIds, p.instrumentId, found);
        if (found)
            p.performance->SetPatchId(id);
        id = Lookup(importedPresetIds, p.presetId, found);
        if (found)
            p.performance->SetPresetId(id);
        id = Lookup(importedMidiLinkIds, p.midiLinkId, found);
        if (found)
            p.performance->SetMidiLinkId(id);
    }
}

// An empty reference means the patch has no such default and is passed over silently; one that
// names an unknown item is reported.
void PlxImport::ApplyDefaults()
{
    // The reader gives the default references as texts; the rows they name
    // are known once the whole file is in.
    for (const PlxPendingDefaults& d : pendingDefaults) {
        bool found = false;
        if (!d.presetRef.empty()) {
            const int32_t id = Lookup(importedPresetIds, d.presetRef, found);
            if (found)
                d.patch->SetDefaultPreset(database->presetTable->GetRow(id));
            else
                KytReportWarning(nullptr, __FILE__, __LINE__,
                                 "The default preset of %s is not in the file; it has none.", d.name.c_str());
        }
        if (!d.midiLinkRef.empty()) {
            const int32_t id = Lookup(importedMidiLinkIds, d.midiLinkRef, found);
            if (found)
                d.patch->SetDefaultMidiLink(database->midiLinkTable->GetRow(id));
            else
                KytReportWarning(nullptr, __FILE__, __LINE__,
                                 "The default midi link of %s is not in the file; it has none.", d.name.c_str());
        }
    }
}

void PlxImport::LinkSubPatches()
{
    auto user = subPatchUsers.begin();
    auto used = usedSubPatches.begin();
    for (; user != subPatchUsers.end() && used != usedSubPatches.end(); ++user, ++used) {
        bool foundPatch = false, foundSub = false;
        const int32_t patchId = Lookup(importedPatchIds, *user, foundPatch);
        const int32_t subId = Lookup(importedPatchIds, *used, foundSub);
        // A pair that names something the file lacks is skipped; the pairs
        // after it still get their links.
        if (foundPatch && foundSub && patchId != subId)
            database->patchLinkTable->AddLink(patchId, subId);
    }
}

// Gives each imported sub-patch that clashed a name no other sub-patch has, then lists the new
// names in one message. A name free in its own folder is not enough, since sub-patches are found
// by name across the library.
void PlxImport::RenameClashingSubPatches()
{
    std::string text = "Here is the list of the sub-patches renamed because of a name clash :\n";
    bool renamed = false;
    for (const auto& node : clashingSubPatches) {
        std::string name = node->GetName();
        const int32_t parent = node->parent;
        tree->MakeUniqueChildName(name, parent, false, false);
        // Repeats until no sub-patch anywhere in the library bears the candidate name.
        for (;;) {
            PlxDbTreeTable::NodeList same;
            tree->GetByTypeAndName(PlxDbTree::Library, name, same);
            if (same.empty())
                break;
            tree->MakeUniqueChildName(name, parent, true, false);
        }
        try {
            node->Rename(name);
        } catch (const KytDbException&) {
            continue;  // keeps its name; the sources that include it stay valid
        }
        text += name + "\n";
        renamed = true;
    }
    if (renamed)
        KytReportWarningText(__FILE__, __LINE__, text);
}

// Lists at most ten names, the latest noted first, and shows nothing when there are none. With 12
// names, ten are followed by "- and more ..."; with exactly ten the loop ends before that line is
// added.
void PlxImport::ReportAlreadyPresent(const char* word)
{
    if (alreadyPresentNames.empty())
        return;
    std::string text =
        std::string("Here is the list of the sub-patches not ") + word + " because they are already in your database :\n";
    int shown = 0;
    for (const std::string& name : alreadyPresentNames) {
        if (shown == 10) {
            text += "\n- and more ...";
            break;
        }
        text += "\n- " + name;
        ++shown;
    }
    KytReportWarningText(__FILE__, __LINE__, text);
}
