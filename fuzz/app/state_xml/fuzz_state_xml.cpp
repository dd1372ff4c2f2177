// Saved application states and program banks as a host or a damaged library
// hands them back: fuzzer bytes go to the state reader, then everything it
// built is freed. A text it accepts must leave no element open, and every
// slot it marks read lies inside the bank.
// Long local runs: fuzz_state_xml -dict=fuzz/app/state_xml/state.dict NEW_DIR fuzz/app/state_xml/corpus
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/plx_xml_state_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    PlxXmlStateParser parser;
    if (parser.Parse(in) && parser.KindDepth() != 0)
        abort();
    for (const XmlDocument* d : parser.documents)
        if (!d)
            abort();
    if (parser.bank && (parser.bank->readingIndex < 0 || parser.bank->readingIndex >= XmlPlxMidiBank::kSlots))
        abort();
    parser.Clear();
    return 0;
}
