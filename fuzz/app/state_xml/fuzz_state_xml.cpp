// Saved application states and program banks as a host or a damaged library
// hands them back: fuzzer bytes go to the state reader, then everything it
// built is freed. A text it accepts must leave no element open, and every
// slot it marks read lies inside the bank; one it refuses says why. Inputs
// grow to 1 MiB (seeds with long tokens among them) and each has 2 s: the
// reader's time stays linear in its input.
// Long local runs: fuzz_state_xml -dict=fuzz/app/state_xml/state.dict NEW_DIR fuzz/app/state_xml/corpus
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/plx_xml_state_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's own bytes, whole: a read past them is caught.
    PlxXmlStateParser parser;
    const bool read = parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (read && parser.KindDepth() != 0)
        abort();
    if (read != parser.error.empty())   // a refusal always says why
        abort();
    for (const XmlDocument* d : parser.documents)
        if (!d)
            abort();
    if (parser.bank && (parser.bank->readingIndex < 0 || parser.bank->readingIndex >= XmlPlxMidiBank::kSlots))
        abort();
    parser.Clear();
    return 0;
}
