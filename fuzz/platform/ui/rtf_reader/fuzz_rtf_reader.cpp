// Reads arbitrary bytes as a text-view document, as RTF and as plain text:
// no crash, runs of valid UTF-8 only, never more text than was read.
#include "platform/ui/rtf_reader.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& document : {input, "{\\rtf1 " + input}) {
        const std::vector<RtfRun> runs = RtfReadRuns(document);
        for (const RtfRun& r : runs)
            if (r.text.empty() || !TextIsValidUtf8(r.text))
                std::abort();
        // Each input byte yields at most 3 bytes of text (an invalid byte: U+FFFD).
        if (RtfPlainText(runs).size() > 3 * document.size())
            std::abort();
    }
    return 0;
}
