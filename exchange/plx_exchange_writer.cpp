// The exchange document writer, the export file and the drag flavour.
//
// The document, one element per line, no indentation (B is "true" or "false",
// T the document type's name; four tags end without a line feed: the end tags
// of preset and performance, <presets> inside a patch, <folders> inside a
// module):
//
//   <?xml version="1.0" encoding="UTF-8" standalone="no"?>
//   <!DOCTYPE T SYSTEM "T.dtd">
//   <T version="2" appversionmaj="4" appversionmin="1" appversionrev="8">
//   items: patch, folder, module, preset, midilink, performance elements
//   </T>
//
//   <patch name="N" id="ID" check-presence-on-import = "B" is-subpatch = "B" is-selected = "B">
//     source, num-inputs, num-outputs, author, comment, copyright,
//     creation-date, modification-date, presets, [default-preset-id],
//     midilinks, [default-midilink-id], folders, subpatches, subpatches-used
//   <preset name="N" id="ID" check-presence-on-import = "B"  is-selected = "B">
//     source, patch-id, patch-name, author, comment, copyright, the two dates
//   <midilink ...> as preset
//   <performance name="N" id="ID" is-selected = "B" polyphony = "P" pitch-wheel-range = "R" >
//     the four fx texts, [instrument-id], [preset-id], [midi-link-id]
//   <folder name="N" id="ID" type="TYPE" is-selected = "B">  its items
//   <module name="TYPE" id="ID" is-selected = "B">  category, presets, midilinks, folders
#include "exchange/plx_exchange_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <list>
#include <sstream>

#include "framework/kyt_report.h"
#include "exchange/plx_exchange_format.h"
#include "preferences/plx_registry.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"

namespace {

using NodeRef = TKytRowRef<PlxDbTree>;
using NodeList = std::list<NodeRef>;

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

std::string Escaped(const std::string& text)
{
    std::string out;
    PlxExchangeEscape(text, out);
    return out;
}

// The text is escaped here, so callers pass it raw; the tag goes out as it is and has to be a
// plain element name.
void Element(std::ostream& out, const char* tag, const std::string& text)
{
    out << '<' << tag << '>' << Escaped(text) << "</" << tag << ">\n";
}

// An unset date (year field 0) gives an empty element.
void DateElement(std::ostream& out, const char* tag, const struct tm& date)
{
    out << '<' << tag << '>';
    if (date.tm_year != 0) {
        char text[21];
        KytDbFormatDate(date, text);
        out << text;
    }
    out << "</" << tag << ">\n";
}

// author, comment, copyright and the two dates, as patch, preset and MIDI
// link elements carry them.
void DescribedTail(std::ostream& out, const PlxDbDescribedRow& row)
{
    Element(out, "author", row.auteur);
    Element(out, "comment", row.commentaire);
    Element(out, "copyright", row.copyright);
    DateElement(out, "creation-date", row.date_creation);
    DateElement(out, "modification-date", row.date_modification);
}

void AppendReplacement(std::string& out)
{
    out += "\xEF\xBF\xBD";  // U+FFFD
}

// Length of the well-formed UTF-8 sequence at s[i] (2 to 4), 0 when there is none.
size_t SequenceLength(const std::string& s, size_t i)
{
    // Reading past the end gives 0, which is no continuation byte. A sequence cut off by the end
    // of the string, such as E2 82 with nothing after it, therefore fails the range tests below
    // without a length check of its own.
    const auto byte = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned b0 = byte(0), b1 = byte(1);
    const auto continuation = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    size_t length = 0;
    // The first byte narrows this range where the full one would admit wrong characters. E0 80 80
    // is an overlong form and falls below A0; ED A0 80 is a surrogate and lies above 9F; F4 90 80
    // 80 is past U+10FFFF and lies above 8F.
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes (80 to BF), C0 and C1, which could start nothing but overlong
        // forms of ASCII, and F5 to FF, which would lie past U+10FFFF.
        return 0;
    }
    if (b1 < low || b1 > high)
        return 0;
    // The third and fourth bytes have the full continuation range whatever the first byte was;
    // only the second one is narrowed.
    for (size_t k = 2; k < length; ++k)
        if (!continuation(byte(k)))
            return 0;
    return length;
}

// PlxWriteExchangeFile calls gzwrite through this pointer, so that PlxSetExchangeGzWrite can put a
// failing one in its place.
int (*gGzWrite)(gzFile, voidpc, unsigned) = gzwrite;

bool Contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Turns any byte string into text that is legal in XML content and in quoted attributes. The
// result is built in a local string and swapped in at the end, so in and out may be the same
// string. Bad input is not refused: each offending byte or character becomes U+FFFD.
void PlxExchangeEscape(const std::string& in, std::string& out)
{
    std::string escaped;
    escaped.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '\'': escaped += "&apos;"; break;
            case '"': escaped += "&quot;"; break;
            // A raw CR would read back as a line feed (XML's line-end rule).
            case '\r': escaped += "&#13;"; break;
            default:
                // XML 1.0 forbids these control characters even as numeric references, so they
                // can't be escaped and have to be replaced. Tab and line feed are legal and pass
                // through.
                if (c < 0x20 && c != '\t' && c != '\n')
                    AppendReplacement(escaped);
                else
                    escaped += char(c);
            }
            ++i;
            continue;
        }
        const size_t length = SequenceLength(in, i);
        if (length == 0) {
            AppendReplacement(escaped);
            // Moves on by a single byte, so a good character right after a bad byte survives: C3
            // followed by "(" gives U+FFFD and then "(".
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters.
        if (length == 3 && c == 0xEF && static_cast<unsigned char>(in[i + 1]) == 0xBF &&
            static_cast<unsigned char>(in[i + 2]) >= 0xBE)
            AppendReplacement(escaped);
        else
            escaped.append(in, i, length);
        i += length;
    }
    out.swap(escaped);
}

// Joins the type's word and the row number, so number 12 as a preset becomes "Preset 12". The word
// keeps rows of different tables apart when their numbers coincide. A type outside the list leaves
// the word empty and gives a space followed by the number.
std::string PlxExchangeWriter::MakeItemId(int32_t number, int32_t treeType)
{
    const char* name = "";
    switch (treeType) {
    case PlxDbTree::Instrument: name = "Instrument"; break;
    case PlxDbTree::Module: name = "Module"; break;
    case PlxDbTree::Preset: name = "Preset"; break;
    case PlxDbTree::Library: name = "Library"; break;
    case PlxDbTree::SoundFile: name = "SoundFile"; break;
    case PlxDbTree::MidiLink: name = "MidiLink"; break;
    case PlxDbTree::Folder: name = "Folder"; break;
    case PlxDbTree::Performance: name = "Performance"; break;
    default: break;
    }
    return std::string(name) + ' ' + std::to_string(number);
}

// Climbs through the enclosing folders until it meets something that is not a folder, and names
// the folder after that. A folder inside a folder under the patch root is thus a "PatchFolder",
// and one below an instrument a "PresetMidiLinkFolder". A node that is itself a root gets its name
// at once.
std::string PlxExchangeWriter::GetFolderTypeName(const NodeRef& node)
{
    std::set<int32_t> seen;
    NodeRef at = node;
    bool isFolder = false;  // at is the parent of a folder
    while (at) {
        switch (at->type) {
        case PlxDbTree::PatchRoot: return "PatchFolder";
        case PlxDbTree::ModuleRoot: return "ModuleFolder";
        case PlxDbTree::LibraryRoot: return "LibraryFolder";
        case PlxDbTree::PerformanceRoot: return "PerformanceFolder";
        case PlxDbTree::Folder:
            // In a damaged tree the parents may form a loop, and this climb would not end; meeting
            // the same folder twice throws instead.
            if (!seen.insert(at->id).second)
                throw PlxDbTreeCycleError(*at);
            at = at->GetParent();
            isFolder = true;
            continue;
        case PlxDbTree::Instrument:
        case PlxDbTree::Module:
        case PlxDbTree::Preset:
        case PlxDbTree::Library:
        case PlxDbTree::MidiLink:
            // isFolder is still false when the node passed in is the item itself and not a folder
            // below it, and such a node has no folder type.
            return isFolder ? "PresetMidiLinkFolder" : "Unknown";
        case PlxDbTree::Performance: return isFolder ? "PerformanceFolder" : "Unknown";
        default: return "Unknown";
        }
    }
    return "Unknown";
}

// Takes the id of a tree row, as Write collected them, not the id of the patch or preset row that
// the tree row points to.
bool PlxExchangeWriter::IsSelectedId(int32_t treeId) const
{
    return Contains(selectedIds, treeId);
}

// The test for children other than folders: with sub-items on they all pass, otherwise the
// selected ones do. Folders are tested with ContainsSelection instead, so that an unselected
// folder is still written around a selected item inside it.
bool PlxExchangeWriter::Passes(const NodeRef& child) const
{
    return includeSubItems || IsSelectedId(child->id);
}

// True when the node itself or something reached from it through folders is selected. Other kinds
// of node are compared but not opened, so the children of a patch don't count here.
bool PlxExchangeWriter::ContainsSelection(const NodeRef& node)
{
    // Depth first over folders, with an explicit stack and a visited set: a
    // damaged tree may loop.
    std::vector<NodeRef> pending{node};
    std::set<int32_t> seen;
    while (!pending.empty()) {
        const NodeRef at = pending.back();
        pending.pop_back();
        // Passes over null entries and nodes already seen, which is what ends the walk in a
        // looping tree.
        if (!at || !seen.insert(at->id).second)
            continue;
        if (IsSelectedId(at->id))
            return true;
        if (at->type != PlxDbTree::Folder)
            continue;
        NodeList children;
        at->GetChildren(children);
        for (const NodeRef& child : children)
            pending.push_back(child);
    }
    return false;
}

// Looks at the parents only, not at the item itself. Write uses it to leave an item to the
// selected ancestor whose element will contain it.
bool PlxExchangeWriter::HasSelectedAncestor(const PlxExchangeItem& item)
{
    for (const PlxExchangeItem* parent = item.GetParentItem(); parent; parent = parent->GetParentItem())
        if (parent->IsSelected())
            return true;
    return false;
}

// Gives the id text a performance writes for a row, and queues the row when the document does not
// hold it yet. Kinds other than Instrument and Preset are looked up among the MIDI links.
std::string PlxExchangeWriter::GetRefId(int32_t kind, int32_t rowId, int32_t ownerPatchId)
{
    // These maps hold the ids as they were really written. Patch 7 written as a sub-patch is found
    // here as "Library 7", whereas a new reference would be called "Instrument 7".
    const std::map<int32_t, std::string>& written =
        kind == PlxDbTree::Instrument ? instrumentIds : kind == PlxDbTree::Preset ? presetIds : midiLinkIds;
    const auto it = written.find(rowId);
    if (it != written.end())
        return it->second;
    // Already waiting: a second performance that refers to the same row shares the entry, so the
    // row is queued once.
    for (const PlxExchangeRef& ref : pendingRefs)
        if (ref.kind == kind && ref.id == rowId)
            return ref.text;
    PlxExchangeRef ref;
    ref.kind = kind;
    ref.id = rowId;
    ref.text = MakeItemId(rowId, kind);
    ref.ownerPatchId = ownerPatchId;
    // Orders only grow and entries are appended, so the queue stays sorted by order. The last loop
    // of Write relies on this to find its next entry.
    ref.order = nextOrder++;
    pendingRefs.push_back(ref);
    return ref.text;
}

// Moves the matching entries out of the queue and returns them as a list of their own. WritePatch
// calls this to place the presets and MIDI links that performances asked for inside their patch;
// once taken, they are not met again by the last loop of Write.
std::vector<PlxExchangeRef> PlxExchangeWriter::TakePendingRefs(int32_t kind, int32_t ownerPatchId)
{
    std::vector<PlxExchangeRef> taken;
    std::erase_if(pendingRefs, [&](const PlxExchangeRef& ref) {
        if (ref.kind != kind || ref.ownerPatchId != ownerPatchId)
            return false;
        taken.push_back(ref);
        return true;
    });
    return taken;
}

// Called when a row is written in its normal place, so that an earlier reference to it does not
// bring a second copy later.
void PlxExchangeWriter::RemovePending(int32_t kind, int32_t rowId)
{
    std::erase_if(pendingRefs, [&](const PlxExchangeRef& ref) { return ref.kind == kind && ref.id == rowId; });
}

// Writes one patch with all it contains. referenced marks a patch brought in by a performance,
// which limits its own presets and MIDI links; checkPresence goes into the attribute;
// removePending drops a waiting reference to it. A null row or node, or a patch already in the
// document, writes nothing.
void PlxExchangeWriter::WritePatch(const TKytRowRef<PlxDbPatch>& patch, const NodeRef& node, bool referenced,
                                   bool checkPresence, bool removePending, std::ostream& out)
{
    if (!patch || !node)
        return;
    if (Contains(writtenPatchIds, patch->id))
        return;  // once per document
    // Recorded before the contents are written, so that a recursion which leads back to this patch
    // returns at the test above.
    writtenPatchIds.push_back(patch->id);
    std::string id;
    if (patch->subpatch) {
        // Sub-patches get the "Library" word because WriteSubPatchRefs builds its references with
        // it; the two have to agree for a reference to resolve.
        id = MakeItemId(patch->id, PlxDbTree::Library);
    } else {
        id = MakeItemId(patch->id, PlxDbTree::Instrument);
        if (removePending)
            RemovePending(PlxDbTree::Instrument, patch->id);
    }
    // From here on GetRefId answers with this id, so a performance written later refers to this
    // element and queues nothing.
    instrumentIds[patch->id] = id;

    out << "<patch name=\"" << Escaped(node->GetUtf8Name()) << "\" id=\"" << id << "\" check-presence-on-import = \""
        << Bool(checkPresence) << "\" is-subpatch = \"" << Bool(patch->subpatch) << "\" is-selected = \""
        << Bool(IsSelectedId(node->id)) << "\">\n";
    Element(out, "source", patch->source);
    out << "<num-inputs>" << patch->nombre_entrees << "</num-inputs>\n";
    out << "<num-outputs>" << patch->nombre_sorties << "</num-outputs>\n";
    DescribedTail(out, *patch);

    NodeList children;
    node->GetChildren(children);
    // A patch written only because a performance needs it brings only what
    // is referred to (and, without sub-items, what is selected).
    const bool ownItems = !(referenced && includeSubItems);
    const int32_t patchId = patch->id;

    out << "<presets>";
    for (const NodeRef& child : children)
        if (child->type == PlxDbTree::Preset && ownItems && Passes(child))
            WritePreset(database->presetTable->GetRow(child->item), child, false, true, out);
    // Comes after the patch's own presets on purpose: WritePreset has removed those from the
    // queue, so what is left here was not written by the loop above. The entries are already taken
    // out, hence no removal, and they ask for the presence check on import.
    for (const PlxExchangeRef& ref : TakePendingRefs(PlxDbTree::Preset, patchId))
        WritePreset(database->presetTable->GetRow(ref.id),
                    database->treeTable->GetByTypeAndItem(PlxDbTree::Preset, ref.id), true, false, out);
    out << "</presets>\n";
    // An id of zero or less means no default. The preset is named but not queued, so this line
    // alone does not bring it into the document.
    if (patch->id_preset_defaut > 0)
        out << "<default-preset-id ref=\"" << MakeItemId(patch->id_preset_defaut, PlxDbTree::Preset) << "\"/>\n";

    out << "<midilinks>\n";
    for (const NodeRef& child : children)
        if (child->type == PlxDbTree::MidiLink && ownItems && Passes(child))
            WriteMidiLink(database->midiLinkTable->GetRow(child->item), child, false, true, out);
    for (const PlxExchangeRef& ref : TakePendingRefs(PlxDbTree::MidiLink, patchId))
        WriteMidiLink(database->midiLinkTable->GetRow(ref.id),
                      database->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, ref.id), true, false, out);
    out << "</midilinks>\n";
    if (patch->id_midi_link_defaut > 0)
        out << "<default-midilink-id ref=\"" << MakeItemId(patch->id_midi_link_defaut, PlxDbTree::MidiLink)
            << "\"/>\n";

    out << "<folders>\n";
    for (const NodeRef& child : children)
        if (child->type == PlxDbTree::Folder && (includeSubItems || ContainsSelection(child)))
            WriteFolder(child, out);
    out << "</folders>\n";

    out << "<subpatches>\n";
    // A sub-patch gets an empty element here. The patches it uses in turn are written beside it by
    // the recursion of WriteUsedSubPatches, so elements don't nest deeper with every link.
    if (!patch->subpatch) {
        for (const NodeRef& child : children)
            if (child->type == PlxDbTree::Library && Passes(child))
                WritePatch(database->patchTable->GetRow(child->item), child, false, false, true, out);
        WriteUsedSubPatches(patchId, out);
    }
    out << "</subpatches>\n";

    // Written even when the sub-patches themselves stand elsewhere: if two instruments share one,
    // the second has nothing but this reference to it.
    WriteSubPatchRefs(patchId, out);
    out << "</patch>\n";
}

// Keeps no list that stops a second copy, unlike WritePatch. For references the doubling is
// avoided by presetIds, where GetRefId finds the id and queues nothing, and by removePending,
// which drops a reference made earlier.
void PlxExchangeWriter::WritePreset(const TKytRowRef<PlxDbPreset>& preset, const NodeRef& node, bool checkPresence,
                                    bool removePending, std::ostream& out)
{
    if (!preset || !node)
        return;
    if (removePending)
        RemovePending(PlxDbTree::Preset, preset->id);
    const std::string id = MakeItemId(preset->id, PlxDbTree::Preset);
    presetIds[preset->id] = id;
    const NodeRef parent = node->GetParent();
    out << "<preset name=\"" << Escaped(node->GetUtf8Name()) << "\" id=\"" << id << "\" check-presence-on-import = \""
        << Bool(checkPresence) << "\"  is-selected = \"" << Bool(IsSelectedId(node->id)) << "\">\n";
    Element(out, "source", preset->source);
    out << "<patch-id ref=\"" << MakeItemId(preset->id_patch, parent ? int32_t(parent->type) : 0) << "\"/>\n";
    Element(out, "patch-name", database->treeTable->GetOwnerName(node));
    DescribedTail(out, *preset);
    out << "</preset>";
}

// Works as WritePreset does, with midiLinkIds as the record that GetRefId consults.
void PlxExchangeWriter::WriteMidiLink(const TKytRowRef<PlxDbMidiLink>& map, const NodeRef& node, bool checkPresence,
                                      bool removePending, std::ostream& out)
{
    if (!map || !node)
        return;
    if (removePending)
        RemovePending(PlxDbTree::MidiLink, map->id);
    const std::string id = MakeItemId(map->id, PlxDbTree::MidiLink);
    midiLinkIds[map->id] = id;
    out << "<midilink name=\"" << Escaped(node->GetUtf8Name()) << "\" id=\"" << id
        << "\" check-presence-on-import = \"" << Bool(checkPresence) << "\"  is-selected = \""
        << Bool(IsSelectedId(node->id)) << "\">\n";
    Element(out, "source", map->source);
    out << "<patch-id ref=\"" << MakeItemId(map->id_patch, PlxDbTree::Instrument) << "\"/>\n";
    Element(out, "patch-name", database->treeTable->GetOwnerName(node));
    DescribedTail(out, *map);
    out << "</midilink>\n";
}

// Holds its instrument, preset and MIDI link as id texts, not as nested elements. GetRefId queues
// those not written yet, and they follow later in the document.
void PlxExchangeWriter::WritePerformance(const TKytRowRef<PlxDbPerformance>& performance, const NodeRef& node,
                                         std::ostream& out)
{
    if (!performance || !node)
        return;
    const PlxDbPerformance& p = *performance;
    out << "<performance name=\"" << Escaped(node->GetUtf8Name()) << "\" id=\""
        << MakeItemId(p.id, PlxDbTree::Performance) << "\" is-selected = \"" << Bool(IsSelectedId(node->id))
        << "\" polyphony = \"" << p.polyphony << "\" pitch-wheel-range = \"" << p.pitch_wheel_range << "\" >\n";
    Element(out, "fx-preset-name", p.fx_preset_name);
    Element(out, "fx-preset-source", p.fx_preset_source);
    Element(out, "fx-midi-name", p.fx_midi_name);
    Element(out, "fx-midi-source", p.fx_midi_source);
    // The instrument is asked for first so that it gets the lowest order. With patch 5, preset 9
    // and link 2, all unwritten, the orders are 0, 1 and 2; the last loop of Write takes patch 5,
    // which pulls 9 and 2 into its own element, and nothing is left over. Swapping these lines
    // would write the preset ahead of its patch.
    if (p.id_patch > 0)
        out << "<instrument-id>" << GetRefId(PlxDbTree::Instrument, p.id_patch, 0) << "</instrument-id>\n";
    if (p.id_preset > 0)
        out << "<preset-id>" << GetRefId(PlxDbTree::Preset, p.id_preset, p.id_patch) << "</preset-id>\n";
    if (p.id_midilink > 0)
        out << "<midi-link-id>" << GetRefId(PlxDbTree::MidiLink, p.id_midilink, p.id_patch) << "</midi-link-id>\n";
    out << "</performance>";
}

// The name attribute is the module row's internal name, not the tree node's name as in the other
// elements.
void PlxExchangeWriter::WriteModule(const TKytRowRef<PlxDbModule>& module, const NodeRef& node, std::ostream& out)
{
    if (!module || !node)
        return;
    out << "<module name=\"" << Escaped(module->nom_interne) << "\" id=\"" << MakeItemId(module->id, PlxDbTree::Module)
        << "\" is-selected = \"" << Bool(IsSelectedId(node->id)) << "\">\n";
    Element(out, "category", module->categorie);
    // Read once and walked three times, since the children come mixed while the document groups
    // them by kind.
    NodeList children;
    node->GetChildren(children);
    out << "<presets>\n";
    for (const NodeRef& child : children)
        if (child->type == PlxDbTree::Preset && Passes(child))
            WritePreset(database->presetTable->GetRow(child->item), child, false, true, out);
    out << "</presets>\n<midilinks>\n";
    for (const NodeRef& child : children)
        if (child->type == PlxDbTree::MidiLink && Passes(child))
            WriteMidiLink(database->midiLinkTable->GetRow(child->item), child, false, true, out);
    out << "</midilinks>\n<folders>";
    for (const NodeRef& child : children)
        if (child->type == PlxDbTree::Folder && (includeSubItems || ContainsSelection(child)))
            WriteFolder(child, out);
    out << "</folders>\n</module>\n";
}

// Also writes the roots that WriteItem hands it. Each child goes to the writer of its kind if it
// passes the filter, and sub-folders recurse.
void PlxExchangeWriter::WriteFolder(const NodeRef& node, std::ostream& out)
{
    if (!node)
        return;
    // Holds the folders open on the current recursion path and not all folders written, which is
    // why the id is erased at the end. When the exception leaves this method, ids stay behind;
    // Write clears the set before the next document.
    if (!openFolders.insert(node->id).second)
        throw PlxDbTreeCycleError(*node);  // a folder inside itself: a damaged tree
    out << "<folder name=\"" << Escaped(node->GetUtf8Name()) << "\" id=\"" << MakeItemId(node->id, PlxDbTree::Folder)
        << "\" type=\"" << GetFolderTypeName(node) << "\" is-selected = \"" << Bool(IsSelectedId(node->id)) << "\">\n";
    NodeList children;
    node->GetChildren(children);
    for (const NodeRef& child : children) {
        switch (child->type) {
        case PlxDbTree::Instrument:
        case PlxDbTree::Library:
            if (Passes(child)) {
                WritePatch(database->patchTable->GetRow(child->item), child, false, false, true, out);
                // Matters for sub-patches, whose own WritePatch does not follow their links. For
                // an instrument the links have been walked already and this returns at once.
                WriteUsedSubPatches(child->item, out);
            }
            break;
        case PlxDbTree::Module:
            if (Passes(child))
                WriteModule(database->moduleTable->GetRow(child->item), child, out);
            break;
        case PlxDbTree::Preset:
            if (Passes(child))
                WritePreset(database->presetTable->GetRow(child->item), child, false, true, out);
            break;
        case PlxDbTree::MidiLink:
            if (Passes(child))
                WriteMidiLink(database->midiLinkTable->GetRow(child->item), child, false, true, out);
            break;
        case PlxDbTree::Folder:
            if (includeSubItems || ContainsSelection(child))
                WriteFolder(child, out);
            break;
        case PlxDbTree::Performance:
            if (Passes(child))
                WritePerformance(database->performanceTable->GetRow(child->item), child, out);
            break;
        default:
            break;  // sound files and anything else are never written
        }
    }
    out << "</folder>\n";
    openFolders.erase(node->id);
}

// Follows the links depth first. If A uses B and C, and both use D, the order is B, D, C: on the
// way through C, WritePatch finds D already written.
void PlxExchangeWriter::WriteUsedSubPatches(int32_t patchId, std::ostream& out)
{
    // Each patch's links are walked once per document: a cycle of links
    // ends, and a sub-patch shared along many paths costs one visit.
    if (!usedWalked.insert(patchId).second)
        return;
    PlxDbPatchLinkTable::RowList links;
    database->patchLinkTable->GetByPatch(patchId, links);
    for (const auto& link : links) {
        const int32_t subPatchId = link->id_subpatch;
        // The tree node is looked up as a Library node; without one WritePatch writes nothing, but
        // the links further down are still walked.
        if (const auto sub = database->patchTable->GetRow(subPatchId))
            WritePatch(sub, database->treeTable->GetByTypeAndItem(PlxDbTree::Library, subPatchId), false, false,
                       true, out);
        WriteUsedSubPatches(subPatchId, out);
    }
}

// Lists the direct links only, one reference each, such as "Library 4" for a link to sub-patch 4.
// What those patches use stands in their own elements.
void PlxExchangeWriter::WriteSubPatchRefs(int32_t patchId, std::ostream& out)
{
    PlxDbPatchLinkTable::RowList links;
    database->patchLinkTable->GetByPatch(patchId, links);
    out << "<subpatches-used>\n";
    for (const auto& link : links)
        out << "<patch-id ref=\"" << MakeItemId(link->id_subpatch, PlxDbTree::Library) << "\"/>\n";
    out << "</subpatches-used>\n";
}

// The entry for an item at the top of the document. Roots are written like folders. A sub-patch is
// followed by the patches it uses, as its siblings.
void PlxExchangeWriter::WriteItem(const NodeRef& node, std::ostream& out)
{
    switch (int32_t(node->type)) {
    case PlxDbTree::PatchRoot:
    case PlxDbTree::ModuleRoot:
    case PlxDbTree::LibraryRoot:
    case 5:
    case PlxDbTree::ImportRoot:
    case PlxDbTree::Folder:
    case PlxDbTree::PerformanceRoot:
    case PlxDbTree::HiddenPresetsRoot:
        WriteFolder(node, out);
        break;
    case PlxDbTree::Instrument:
    case PlxDbTree::Library:
        WritePatch(database->patchTable->GetRow(node->item), node, false, false, true, out);
        WriteUsedSubPatches(node->item, out);
        break;
    case PlxDbTree::Module:
        WriteModule(database->moduleTable->GetRow(node->item), node, out);
        break;
    case PlxDbTree::Preset:
        WritePreset(database->presetTable->GetRow(node->item), node, false, true, out);
        break;
    case PlxDbTree::MidiLink:
        WriteMidiLink(database->midiLinkTable->GetRow(node->item), node, false, true, out);
        break;
    case PlxDbTree::Performance:
        WritePerformance(database->performanceTable->GetRow(node->item), node, out);
        break;
    default:
        break;
    }
}

// Writes a whole document in three steps: it collects the selected ids, writes the selected items,
// then writes what performances refer to and the document still lacks. All state is reset first,
// so one writer can serve several documents.
void PlxExchangeWriter::Write(PlxDb* db, const std::vector<const PlxExchangeItem*>& selection, std::ostream& out)
{
    // Read anew for each document, so a change of the setting takes effect with the next export.
    PlxRegistry::GetExportSubItems(includeSubItems);
    type = PlxExchangeFileType();
    database = db;
    selectedIds.clear();
    writtenPatchIds.clear();
    instrumentIds.clear();
    midiLinkIds.clear();
    presetIds.clear();
    pendingRefs.clear();
    nextOrder = 0;
    usedWalked.clear();
    openFolders.clear();

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    // The type name goes out unescaped here and in the root tags, so it has to be a valid XML
    // name.
    out << "<!DOCTYPE " << type << " SYSTEM \"" << type << ".dtd\">\n";
    out << '<' << type << " version=\"" << kPlxExchangeFormatVersion << "\" appversionmaj=\""
        << kPlxExchangeAppVersionMajor << "\" appversionmin=\"" << kPlxExchangeAppVersionMinor
        << "\" appversionrev=\"" << kPlxExchangeAppVersionRevision << "\">\n";

    // All ids are collected before the first item is written, because Passes and the is-selected
    // attributes may ask about items that come later in the list.
    for (const PlxExchangeItem* item : selection)
        if (const NodeRef node = item->GetTreeRow())
            selectedIds.push_back(node->id);
    for (const PlxExchangeItem* item : selection) {
        // With a folder and a preset inside it both selected, the preset is skipped here and goes
        // out within the folder, where it passes the filter.
        if (HasSelectedAncestor(*item))
            continue;  // written inside that ancestor
        if (const NodeRef node = item->GetTreeRow())
            WriteItem(node, out);
    }

    // The items performances refer to that are not written yet, in the order
    // the references were made; an entry taken out meanwhile is not visited.
    for (uint64_t next = 0;;) {
        // Searched afresh on each round, since writing an entry may take others out of the queue
        // and leave no iterator or index valid. next grows every time, so the loop steps past
        // entries it has handled, which stay in the queue.
        const auto at = std::find_if(pendingRefs.begin(), pendingRefs.end(),
                                     [next](const PlxExchangeRef& ref) { return ref.order >= next; });
        if (at == pendingRefs.end())
            break;
        // A copy, because the calls below may change the queue while the entry is still needed.
        const PlxExchangeRef ref = *at;
        next = ref.order + 1;
        switch (ref.kind) {
        case PlxDbTree::Preset:
            WritePreset(db->presetTable->GetRow(ref.id), db->treeTable->GetByTypeAndItem(PlxDbTree::Preset, ref.id),
                        true, false, out);
            break;
        case PlxDbTree::MidiLink:
            WriteMidiLink(db->midiLinkTable->GetRow(ref.id),
                          db->treeTable->GetByTypeAndItem(PlxDbTree::MidiLink, ref.id), true, false, out);
            break;
        case PlxDbTree::Instrument:
            // Flagged as referenced, so with sub-items on the patch brings the presets and MIDI
            // links that performances asked for and not all of its direct ones.
            WritePatch(db->patchTable->GetRow(ref.id), db->treeTable->GetByTypeAndItem(PlxDbTree::Instrument, ref.id),
                       true, true, false, out);
            break;
        default:
            break;
        }
    }
    out << "</" << type << ">\n";
    out.flush();
}

// Tests replace gzwrite to make it write short.
void PlxSetExchangeGzWrite(int (*write)(gzFile_s*, const void*, unsigned))
{
    // A null pointer puts zlib's own function back.
    gGzWrite = write ? write : gzwrite;
}

// Compresses the text into a temporary file and renames it over the target. Every step runs only
// if those before it succeeded, while closing and removing the temporary file happen on failure
// too. On false a warning has been reported and the target is as it was.
bool PlxWriteExchangeFile(const std::string& path, const std::string& text)
{
    // The data goes to a new file beside the target and replaces it only once
    // complete and on disk: a full disk never leaves a torn .cxf behind.
    std::string partial = path + ".partial-XXXXXX";
    // mkostemp fills in the six X's within partial itself, so the later calls use the real name.
    // The file lies in the target's directory, which keeps the rename on one file system.
    const int fd = mkostemp(partial.data(), O_CLOEXEC);
    // gzwrite takes an unsigned length but returns an int, so a longer text could not be confirmed
    // as written in full.
    bool ok = fd >= 0 && text.size() <= size_t(INT_MAX);
    if (fd >= 0) {
        // mkostemp creates the file readable by its owner alone; this gives the export the usual
        // permissions.
        ok = ok && fchmod(fd, 0644) == 0;
        const gzFile gz = gzdopen(fd, "wb");
        if (!gz) {
            // Without a gzFile the descriptor still belongs to this function. Once gzdopen has
            // succeeded, gzclose closes it.
            close(fd);
            ok = false;
        } else {
            ok = ok && (text.empty() || gGzWrite(gz, text.data(), unsigned(text.size())) == int(text.size()));
            // Finishing the stream pushes zlib's buffered data to the descriptor, so that fsync
            // covers it. This can't wait until after gzclose, which closes the descriptor.
            ok = ok && gzflush(gz, Z_FINISH) == Z_OK && fsync(fd) == 0;
            // gzclose stands first in the condition so that it runs even when ok is already false;
            // otherwise the descriptor and zlib's buffers would leak.
            ok = gzclose(gz) == Z_OK && ok;
        }
        // The rename replaces an existing file in one step, so others see either the old export or
        // the complete new one.
        ok = ok && rename(partial.c_str(), path.c_str()) == 0;
        if (!ok)
            unlink(partial.c_str());
    }
    if (!ok)
        KytReportWarning(nullptr, __FILE__, __LINE__, "Error exporting to %s", path.c_str());
    return ok;
}

// Replaces text with the inflated contents of the file. A file that is not gzip is read as it
// stands, since gzread passes plain data through. Text is left empty when the file can't be opened
// or is too large.
PlxExchangeReadResult PlxReadExchangeFile(const std::string& path, std::string& text)
{
    text.clear();
    const gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz)
        return PlxExchangeReadResult::CannotOpen;
    // Read straight into the text, which grows by doubling up to the bound
    // and a piece (never to twice the bound).
    constexpr size_t kChunk = 10485760;
    // Counts the bytes really read; text.size() is the buffer's length, which runs ahead of it
    // until the final resize.
    size_t size = 0;
    PlxExchangeReadResult result = PlxExchangeReadResult::Ok;
    for (;;) {
        // The buffer grows 10, 20, 40, 80, 160 MiB, and then to 266, as the cap of 256 plus one
        // piece cuts the next doubling. size is at most the bound whenever the loop comes round,
        // so there is room for a full piece even at the cap.
        if (text.size() < size + kChunk)
            text.resize(std::min(std::max(2 * text.size(), size + kChunk), kPlxExchangeMaxBytes + kChunk));
        const int count = gzread(gz, text.data() + size, unsigned(kChunk));
        if (count <= 0)
            break;  // the end, or damaged data: what came before is kept
        size += size_t(count);
        if (size > kPlxExchangeMaxBytes) {
            result = PlxExchangeReadResult::TooLarge;
            size = 0;
            break;
        }
    }
    text.resize(size);
    // Resizing to zero keeps the memory, which may be up to 266 MiB here, so it is given back
    // explicitly.
    if (result == PlxExchangeReadResult::TooLarge)
        text.shrink_to_fit();
    gzclose(gz);
    return result;
}

// The drag carries the plain document text, not the compressed form that the export file has.
bool PlxPutExchangeDragData(KytDataObject& data, PlxExchangeWriter& writer, PlxDb* db,
                            const std::vector<const PlxExchangeItem*>& selection)
{
    std::ostringstream text;
    writer.Write(db, selection, text);
    return data.PutString(0, kKytFormatXml, text.str());
}

// Drag data gets the same bound as an exchange file.
bool PlxGetExchangeDragData(KytDataObject& data, int item, std::string& out)
{
    return data.GetStringLimited(item, kKytFormatXml, Size(kPlxExchangeMaxBytes), out);
}

// One tree row seen as an export item. The parent is a plain pointer to another item in the owned
// list, so the items have to live and die together.
class PlxExchangeTreeSelection::Item : public PlxExchangeItem {
public:
    Item(NodeRef node, const Item* parent, bool selected) : node(std::move(node)), parent(parent), selected(selected) {}
    NodeRef GetTreeRow() const override { return node; }
    const PlxExchangeItem* GetParentItem() const override { return parent; }
    bool IsSelected() const override { return selected; }

private:
    NodeRef node;
    const Item* parent;
    bool selected;
};

// Builds items for the given tree ids and for all their ancestors, but puts just the given ones
// into the selection. With preset 20 in folder 10 and the id 20 alone, both get an item and 20 is
// the one marked selected. With both ids, the parent link lets Write see that 20 lies inside 10.
// Ids without a row are skipped.
PlxExchangeTreeSelection::PlxExchangeTreeSelection(PlxDb& db, const std::vector<int32_t>& treeIds)
{
    // Complete before the first item is made, so an ancestor is marked correctly even if its id
    // comes later in treeIds.
    const std::set<int32_t> chosen(treeIds.begin(), treeIds.end());
    std::map<int32_t, Item*> made;
    // The item of a node, its ancestors made first (outermost at the top); a
    // damaged tree's loop ends the chain.
    auto itemOf = [&](const NodeRef& node) -> Item* {
        std::vector<NodeRef> chain;
        std::set<int32_t> seen;
        // Collects the node and its ancestors up to the root, or up to the first one that has an
        // item already. For a node made earlier the chain stays empty and the stored item is
        // returned.
        for (NodeRef at = node; at && !made.count(at->id) && seen.insert(at->id).second; at = at->GetParent())
            chain.push_back(at);
        Item* parent = nullptr;
        // Hooks the new chain onto the existing item above it, so nodes with a common ancestor
        // share a single item for it.
        if (!chain.empty() && chain.back()->parent != 0 && made.count(chain.back()->parent))
            parent = made[chain.back()->parent];
        // Runs from the outermost node inwards, since each item needs its parent's pointer when it
        // is constructed.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Item* item = new Item(*it, parent, chosen.count((*it)->id) != 0);
            owned.push_back(item);
            made[(*it)->id] = item;
            parent = item;
        }
        return made[node->id];
    };
    for (int32_t id : treeIds)
        if (const NodeRef node = db.treeTable->GetRow(id))
            selection.push_back(itemOf(node));
}

PlxExchangeTreeSelection::~PlxExchangeTreeSelection()
{
    // The selection's pointers refer to these same items, so it must not be used after this object
    // is gone. The order of deletion doesn't matter, as an item does not touch its parent when
    // destroyed.
    for (Item* item : owned)
        delete item;
}
