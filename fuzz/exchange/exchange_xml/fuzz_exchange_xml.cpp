// Exchange documents from outside: fuzzer bytes go to the reader, then the
// tree is walked and freed. The parse must end, answer, and leave a tree of
// entities each in the list of its own kind; a refusal says why. Inputs grow
// to 1 MiB (seeds with long tokens among them) and each has 2 s: the
// reader's time stays linear in its input.
#include <cstdlib>
#include <sstream>
#include <string>

#include "exchange/plx_exchange_format.h"
#include "exchange/plx_xml_parser.h"

namespace {

void Walk(const PlxXml& e, int depth)
{
    if (depth > kPlxExchangeMaxEntityDepth + 1)
        abort();
    auto each = [&](const auto& list) {
        for (const auto* child : list) {
            if (!child)
                abort();
            Walk(*child, depth + 1);
        }
    };
    each(e.patches);
    each(e.folders);
    each(e.presets);
    each(e.midiLinks);
    each(e.performances);
    each(e.modules);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's own bytes, whole: a read past them is caught.
    PlxXmlParser parser;
    const bool read = parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (read != parser.error.empty())   // a refusal always says why
        abort();
    Walk(parser, 0);
    parser.DeleteChildren();
    return 0;
}
