// Patch sources as the library reads them: fuzzer bytes become the source of
// an instrument beside a few sub-patches, then the link rebuild and the help
// texts read it. They must answer or throw KytDbException, and every link
// must name a stored sub-patch.
#include <list>
#include <string>
#include <vector>

#include "database/plx_db.h"

namespace {

const char* const kSubPatches[] = {"Filter A", "filter_b", "Echo"};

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
    } catch (const KytDbException&) {
        // a text holding NUL is refused before any SQL
    }
    return 0;
}
