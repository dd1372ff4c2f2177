// Patch sources as the library reads them: fuzzer bytes become the source of
// an instrument beside a few sub-patches, then the link rebuild and the help
// texts read it, and the sub-patch rewriters run over it with names taken
// from it. They must answer or throw KytDbException; every link must name a
// stored sub-patch, and a rewrite keeps the count of lines.
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "database/plx_db.h"

namespace {

const char* const kSubPatches[] = {"Filter A", "filter_b", "Echo"};

size_t CountLines(const std::string& text)
{
    size_t n = 0;
    PlxDbForEachLine(text, [&](std::string_view) { ++n; });
    return n;
}

void CheckRewrite(const std::string& input, const std::string& output)
{
    if (CountLines(input) != CountLines(output) || (!output.empty() && output.back() != '\n') ||
        (input.empty() != output.empty()))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int inlets = data[0] & 7, outlets = (data[0] >> 3) & 7;
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    PlxDb db{PlxDb::InMemory{}};
    for (const char* name : kSubPatches)
        db.patchTable->CreatePatch(4, name, "", "", "", "", nullptr, nullptr, true, 1, 1, 0, 0, true);
    try {
        auto patch = db.patchTable->CreatePatch(2, "Fuzzed", "", "", "", source, nullptr, nullptr, false, inlets,
                                                outlets, 0, 0, true);
        std::list<std::string> missing;
        patch->UpdateSubPatchLinks(missing);
        PlxDbPatchLinkTable::RowList links;
        db.patchLinkTable->GetByPatch(patch->id, links);
        for (const auto& link : links)
            if (!db.patchTable->GetRow(link->id_subpatch) || link->id_subpatch == patch->id)
                __builtin_trap();
        std::vector<std::string> in, out;
        patch->GetPortHelpTexts(in, out);
        if (in.size() != size_t(inlets) || out.size() != size_t(outlets))
            __builtin_trap();

        // Names from the source's first bytes, each ending before a line
        // break as a library name does (one holding a break would add lines).
        const auto first_line = [](const std::string& text) { return text.substr(0, text.find('\n')); };
        const std::string from = PlxDbTree::IdentifierForm(first_line(source.substr(0, 8)));
        const std::string to = PlxDbTree::IdentifierForm(first_line(source.substr(std::min<size_t>(source.size(), 8), 8)));
        std::string rewritten;
        PlxDbTree::ReplaceWholeLines("#include \"" + from + "\"", "#include \"" + to + "\"", source, rewritten);
        CheckRewrite(source, rewritten);
        PlxDbTree::ReplaceLineStarts("  " + from + "\t", "  " + to + "\t", source, rewritten);
        CheckRewrite(source, rewritten);
        // Renaming the included sub-patch rewrites this source through the links.
        const auto node = db.treeTable->GetChildByName(4, "Filter A");
        node->Rename(source.substr(0, 12));
    } catch (const KytDbException&) {
        // a text holding NUL is refused before any SQL
    }
    return 0;
}
