// Library-item lists from the clipboard or a drag, which another program can
// fill: fuzzer bytes are read as a list over a library in memory. Reading
// must end, keep only ids that have a node (in the order of the text), and
// never throw.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/plx_browser.h"

namespace {

PlxDb& Library()
{
    static PlxDb* db = [] {
        auto* made = new PlxDb(PlxDb::InMemory{});
        made->UpgradeSchema();
        for (int i = 0; i < 8; ++i)
            made->treeTable->AddItem("f" + std::to_string(i), PlxDbTree::Folder, 0, 2, false, true);
        return made;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlxDb& db = Library();
    const std::string text(reinterpret_cast<const char*>(data), size);
    PlxBrowser::NodeList nodes;
    PlxBrowser::ReadItemList(db.treeTable, text, nodes);
    size_t searchFrom = 0;
    for (const PlxBrowser::NodeRef& node : nodes) {
        if (!node || !db.treeTable->GetRow(node->id))
            std::abort();  // a node that is not in the library
        // Each id read stands in the text after the one before it.
        const size_t at = text.find(std::to_string(node->id), searchFrom);
        if (at == std::string::npos)
            std::abort();
        searchFrom = at + 1;
    }
    return 0;
}
