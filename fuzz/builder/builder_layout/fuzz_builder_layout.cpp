// Layout text through the patch graph over the real catalogue: loaded, then
// written and loaded into a fresh graph four times. Each load reverses the
// wire list, so the first and third texts, and the second and fourth, are
// equal. The same bytes are also pasted into a graph holding a few nodes,
// and laid out as a MOM text without a layout: a text it takes shows no
// more modules than it has lines, and its laid-out graph writes a layout.
#include "builder/graph.h"
#include "builder/layout_maker.h"
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

CTypeRepository& Repository() { return builtin_type_repository(); }

std::string Reload(MetaTypeTable& metaTypes, const std::string& text)
{
    UserMetaTypeCache userTypes(nullptr);
    MissingTypeList missing;
    Graph graph("fuzz", metaTypes, userTypes, missing);
    std::istringstream in(text);
    graph.LoadLayout(in);
    graph.CheckPolyphony();
    std::ostringstream out;
    graph.WriteLayout(out);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MetaTypeTable* metaTypes = new MetaTypeTable(&Repository());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string first = Reload(*metaTypes, bytes);
    const std::string second = Reload(*metaTypes, first);
    const std::string third = Reload(*metaTypes, second);
    const std::string fourth = Reload(*metaTypes, third);
    if (first != third || second != fourth)
        __builtin_trap();

    UserMetaTypeCache userTypes(nullptr);
    MissingTypeList missing;
    Graph graph("fuzz", *metaTypes, userTypes, missing);
    std::istringstream seed("[Node]\nname=a\nid_number=0\ntype=vca\n\n[Node]\nname=b\nid_number=1\ntype=polyvkey\n\n");
    graph.LoadLayout(seed);
    std::istringstream in(bytes);
    std::list<Node*> pasted;
    graph.Paste(in, pasted);
    graph.SetVoiceCount(5);
    std::ostringstream out;
    graph.WriteSelection(out, pasted);

    UserMetaTypeCache textTypes(nullptr);
    MissingTypeList textMissing;
    Graph laid("fuzz", *metaTypes, textTypes, textMissing);
    if (!LayOutMomText(laid, bytes)) {
        size_t lines = 1;
        for (char c : bytes)
            lines += c == ';';
        if (laid.Nodes().size() > lines)
            __builtin_trap();
        std::ostringstream layout;
        laid.WriteLayout(layout);
    }
    return 0;
}
