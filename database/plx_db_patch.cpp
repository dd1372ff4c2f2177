// The patch table: instruments and sub-patches, their defaults and links.
#include "database/plx_db_patch.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "database/plx_db.h"
#include "framework/kyt_names.h"

namespace {

// The columns an instrument or sub-patch has beyond the shared ones. In the two default columns, 0
// means that none is set.
TKytDbColumn<PlxDbPatch, bool> kSubPatchColumn("subpatch", &PlxDbPatch::subpatch);
TKytDbColumn<PlxDbPatch, int32_t> kInputsColumn("nombre_entrees", &PlxDbPatch::nombre_entrees);
TKytDbColumn<PlxDbPatch, int32_t> kOutputsColumn("nombre_sorties", &PlxDbPatch::nombre_sorties);
TKytDbColumn<PlxDbPatch, int32_t> kPresetColumn("id_preset_defaut", &PlxDbPatch::id_preset_defaut);
TKytDbColumn<PlxDbPatch, int32_t> kMidiLinkColumn("id_midi_link_defaut", &PlxDbPatch::id_midi_link_defaut);

constexpr std::string_view kInclude = "#include \"";

// Accepts ASCII digits only. Unlike std::isdigit it ignores the locale and is defined for negative
// char values, which UTF-8 bytes can have.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The leading decimal number of a name, as atoi reads it, saturated.
long long LeadingNumber(const std::string& name)
{
    errno = 0;
    // Reading stops at the first character that is not a digit, so "12 Bass" gives 12. A number
    // too large gives LLONG_MAX, so two such names tie here and are ordered by their bytes.
    return std::strtoll(name.c_str(), nullptr, 10);
}

}  // namespace

// Orders by leading number when both names begin with a digit, otherwise by bytes: "2 Lead" comes
// before "10 Bass", although its first byte is larger. Equal numbers fall through to the bytes, so
// "01" comes before "1". Only identical names compare as equal, which gives sorting a consistent
// order.
bool NumericAwareNameLess(const std::string& a, const std::string& b)
{
    if (!a.empty() && !b.empty() && IsDigit(a[0]) && IsDigit(b[0])) {
        const long long na = LeadingNumber(a), nb = LeadingNumber(b);
        if (na != nb)
            return na < nb;
    }
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Comparing as unsigned puts bytes above 127 after ASCII, whether or not char is signed on
        // the platform.
        const unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca != cb)
            return ca < cb;
    }
    // When one name is the beginning of the other, the shorter comes first: "Pad" before "Pad 2".
    return a.size() < b.size();
}

bool NumericAwareNameLess(const TKytRowRef<PlxDbTree>& a, const TKytRowRef<PlxDbTree>& b)
{
    return NumericAwareNameLess(a->GetName(), b->GetName());
}

// --- row ---------------------------------------------------------------------

PlxDbPatch::PlxDbPatch(KytDbTable* table, int32_t id)
    : PlxDbDescribedRow(table, id), patchTable(&dynamic_cast<PlxDbPatchTable&>(*table))
{
}

PlxDbPatch::PlxDbPatch(KytDbTable* table, const std::string& author, const std::string& copyrightText,
                       const std::string& comment, const std::string& sourceText, const struct tm* created,
                       const struct tm* modified, bool subPatch, int32_t inputs, int32_t outputs, int32_t defaultPreset,
                       int32_t defaultMidiLink, bool isUtf8)
    : PlxDbDescribedRow(table), patchTable(&dynamic_cast<PlxDbPatchTable&>(*table)), subpatch(subPatch),
      nombre_entrees(inputs), nombre_sorties(outputs), id_preset_defaut(defaultPreset),
      id_midi_link_defaut(defaultMidiLink)
{
    Fill(author, copyrightText, comment, sourceText, created, modified, isUtf8);
}

void PlxDbPatch::SetNumInputs(int32_t count)
{
    // The field is set before the call because StampAndWrite receives just the column name.
    // Changing a port count also moves the modification date.
    nombre_entrees = count;
    StampAndWrite("nombre_entrees");
}

void PlxDbPatch::SetNumOutputs(int32_t count)
{
    nombre_sorties = count;
    StampAndWrite("nombre_sorties");
}

void PlxDbPatch::SetDefaultPreset(const TKytRowRef<PlxDbPreset>& preset)
{
    // A null reference clears the default by storing 0. Unlike the port counts, choosing a default
    // leaves the modification date alone.
    id_preset_defaut = preset ? preset->id : 0;
    UpdateColumns1("id_preset_defaut");
}

void PlxDbPatch::SetDefaultMidiLink(const TKytRowRef<PlxDbMidiLink>& map)
{
    id_midi_link_defaut = map ? map->id : 0;
    UpdateColumns1("id_midi_link_defaut");
}

// Tries the stored default first. If there is none, or its row no longer exists, an instrument may
// fall back to the first preset by name among those below its tree node. The fallback is not
// saved, so it can change as presets are added or renamed. Null means that nothing was found.
TKytRowRef<PlxDbPreset> PlxDbPatch::GetDefaultPreset(bool allowFallback) const
{
    if (id_preset_defaut != 0)
        if (TKytRowRef<PlxDbPreset> preset = patchTable->presets->GetRow(id_preset_defaut))
            return preset;
    // Sub-patches stop here: only instruments have the fallback.
    if (!allowFallback || subpatch)
        return {};
    const TKytRowRef<PlxDbTree> node = patchTable->tree->GetByTypeAndItem(PlxDbTree::Instrument, id);
    if (!node)
        return {};
    PlxDbTreeTable::NodeList presets;
    patchTable->tree->GetDescendantsByType(node->id, PlxDbTree::Preset, presets);
    if (presets.empty())
        return {};
    // Copied into a vector because the sort needs random-access iterators. Being stable, it keeps
    // presets of the same name in the order the tree returned them.
    std::vector<TKytRowRef<PlxDbTree>> sorted(presets.begin(), presets.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TKytRowRef<PlxDbTree>& a, const TKytRowRef<PlxDbTree>& b) {
                         // The lambda picks the overload for tree nodes; the bare function name
                         // would be ambiguous as a template argument.
                         return NumericAwareNameLess(a, b);
                     });
    // item is the key of the preset row, while the node's own id belongs to the tree table.
    return patchTable->presets->GetRow(sorted.front()->item);
}

TKytRowRef<PlxDbMidiLink> PlxDbPatch::GetDefaultMidiLink() const
{
    return id_midi_link_defaut != 0 ? patchTable->midiLinks->GetRow(id_midi_link_defaut) : TKytRowRef<PlxDbMidiLink>();
}

void PlxDbPatch::GetName(std::string& out) const
{
    // The node type must match the one used when the patch was created, or no node is found and
    // the name is empty.
    GetNodeName(patchTable->tree, subpatch ? PlxDbTree::Library : PlxDbTree::Instrument, out);
}

// Rebuilds the links from the #include lines of the source. Returns true when each named sub-patch
// was found; missing names are appended to notFound, which is not cleared first.
bool PlxDbPatch::UpdateSubPatchLinks(std::list<std::string>& notFound)
{
    std::string text;
    GetSource(text);
    // The links are replaced whole, with one file sync.
    KytDbTransaction group(*patchTable->GetDb());
    // Deleting first makes the links follow the source: an include that was removed from the text
    // loses its link.
    patchTable->patchLinks->DeleteByPatch(id);
    bool all = true;
    PlxDbForEachLine(text, [&](std::string_view line) {
        // The directive must start in the first column with exactly one space before the quote.
        // The prefix is 10 characters long, so a line needs at least 11 to be considered.
        if (line.size() < kInclude.size() + 1 || line.substr(0, kInclude.size()) != kInclude)
            return;
        const size_t close = line.find('"', kInclude.size());
        if (close == std::string_view::npos)
            return;  // an unclosed quote names nothing
        // The name is brought to the form used for the lookup: #include "My_Filter" searches for
        // "my filter".
        std::string name(line.substr(kInclude.size(), close - kInclude.size()));
        KytUnderscoresToSpaces(name);
        KytToLowerAscii(name);
        PlxDbTreeTable::NodeList nodes;
        patchTable->tree->GetByTypeAndName(PlxDbTree::Library, name, nodes);
        // When several nodes share the name, the first one returned wins. A node whose patch row
        // is missing counts as not found.
        const TKytRowRef<PlxDbPatch> sub = nodes.empty() ? TKytRowRef<PlxDbPatch>() : patchTable->GetRow(nodes.front()->item);
        if (sub) {
            patchTable->patchLinks->AddLink(id, sub->id);
        } else {
            notFound.push_back(name);
            all = false;
        }
    });
    // Committed even when names were missing, so the links that were found are kept.
    group.Commit();
    return all;
}

// Reads lines such as "in_help_0=Pitch" from the source into one text per port. Ports without a
// line keep an empty text, and when a port has several lines the last one wins.
void PlxDbPatch::GetPortHelpTexts(std::vector<std::string>& inlets, std::vector<std::string>& outlets) const
{
    // A negative count is raised to 0, since converting it to size_t would ask for an enormous
    // vector.
    inlets.assign(size_t(std::max(nombre_entrees, 0)), std::string());
    outlets.assign(size_t(std::max(nombre_sorties, 0)), std::string());
    std::string text;
    GetSource(text);
    PlxDbForEachLine(text, [&](std::string_view line) {
        std::vector<std::string>* ports;
        size_t at;
        // substr shortens its result on a short line instead of throwing, so no length test is
        // needed first.
        if (line.substr(0, 8) == "in_help_") {
            ports = &inlets;
            at = 8;
        } else if (line.substr(0, 9) == "out_help_") {
            ports = &outlets;
            at = 9;
        } else {
            return;
        }
        // Requiring a digit keeps signs and blanks away from strtoll, so the index cannot be
        // negative.
        if (at >= line.size() || !IsDigit(line[at]))
            return;
        size_t digits = at;
        while (digits < line.size() && IsDigit(line[digits]))
            ++digits;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good index.
        errno = 0;
        // The digits are copied into a string because a string_view has no terminating zero for
        // strtoll to stop at.
        const long long index = std::strtoll(std::string(line.substr(at, digits - at)).c_str(), nullptr, 10);
        // Indexes count from 0: with two inlets, in_help_1 is the last one accepted and in_help_2
        // is ignored.
        if (errno == ERANGE || index >= (long long)ports->size())
            return;
        while (digits < line.size() && std::isspace((unsigned char)line[digits]))
            ++digits;
        // Blanks are allowed before the equals sign but kept after it: "in_help_0 = Pitch" stores
        // " Pitch" with its leading space.
        if (digits >= line.size() || line[digits] != '=')
            return;
        (*ports)[size_t(index)] = std::string(line.substr(digits + 1));
    });
}

// --- table ---------------------------------------------------------------------

PlxDbPatchTable::PlxDbPatchTable(PlxDb* db, PlxDbTreeTable* tree, PlxDbMidiLinkTable* midiLinks,
                                 PlxDbPresetTable* presets, PlxDbPatchLinkTable* patchLinks)
    : TKytDbTable<PlxDbPatch>(db, "Patch", "id_patch"), tree(tree), midiLinks(midiLinks), presets(presets),
      patchLinks(patchLinks)
{
    // The shared columns are registered first, then those of this table.
    PlxDbAddDescribedColumns<PlxDbPatch>(*this);
    AddColumn(&kSubPatchColumn);
    AddColumn(&kInputsColumn);
    AddColumn(&kOutputsColumn);
    AddColumn(&kPresetColumn);
    AddColumn(&kMidiLinkColumn);
}

PlxDbPatchTable::RowRef PlxDbPatchTable::CreatePatch(int32_t parentFolderId, const std::string& name,
                                                     const std::string& author, const std::string& copyright,
                                                     const std::string& comment, const std::string& source,
                                                     const struct tm* created, const struct tm* modified, bool subPatch,
                                                     int32_t inputs, int32_t outputs, int32_t defaultPreset,
                                                     int32_t defaultMidiLink, bool isUtf8)
{
    KytDbTransaction transaction(*GetDb());  // the row and its node, or neither
    RowRef row = InsertRow(PlxDbPatch(this, author, copyright, comment, source, created, modified, subPatch, inputs,
                                      outputs, defaultPreset, defaultMidiLink, isUtf8));
    // The node type follows subPatch, as GetName expects. isUtf8 applies to the four texts; the
    // name is passed as application encoding.
    tree->AddItem(name, subPatch ? PlxDbTree::Library : PlxDbTree::Instrument, row->id, parentFolderId, false, false);
    transaction.Commit();
    return row;
}

PlxDbPatchTable::RowRef PlxDbPatchTable::CopyPatch(int32_t parentFolderId, const RowRef& patch, const std::string& name)
{
    KytDbTransaction transaction(*GetDb());
    // The fields are read directly and are already UTF-8, hence the final true: nothing is
    // converted, so no text is lost on the way. The two zeros leave the copy without a default
    // preset or MIDI link map.
    RowRef row = InsertRow(PlxDbPatch(this, patch->auteur, patch->copyright, patch->commentaire, patch->source,
                                      &patch->date_creation, &patch->date_modification, patch->subpatch,
                                      patch->nombre_entrees, patch->nombre_sorties, 0, 0, true));
    // Names that cannot be found are dropped, and the copy is made regardless.
    std::list<std::string> scratch;
    // Runs after the insert because the links are stored under the new row's key.
    row->UpdateSubPatchLinks(scratch);
    // The copy's node is created open, whereas CreatePatch makes a closed one.
    tree->AddItem(name, row->subpatch ? PlxDbTree::Library : PlxDbTree::Instrument, row->id, parentFolderId, true,
                  false);
    transaction.Commit();
    return row;
}

void PlxDbPatchTable::OnDeleteRow(int32_t id)
{
    // Removes links in both directions: those from this patch to its sub-patches and those from
    // other patches to it. Otherwise rows would remain that name a deleted patch.
    patchLinks->DeleteByPatchOrSubPatch(id);
}
