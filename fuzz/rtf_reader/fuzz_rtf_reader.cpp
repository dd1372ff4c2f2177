// Reads arbitrary bytes as a text-view document, as RTF and as plain text:
// no crash, runs of valid UTF-8 only, never more text than was read.
#include "platform/rtf_reader.h"

#include <cstdlib>
#include <string>

namespace {

bool ValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& document : {input, "{\\rtf1 " + input}) {
        const std::vector<RtfRun> runs = RtfReadRuns(document);
        for (const RtfRun& r : runs)
            if (r.text.empty() || !ValidUtf8(r.text))
                std::abort();
        // Each input byte yields at most 3 bytes of text (an invalid byte: U+FFFD).
        if (RtfPlainText(runs).size() > 3 * document.size())
            std::abort();
    }
    return 0;
}
