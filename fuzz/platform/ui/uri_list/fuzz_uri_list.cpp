// Reads arbitrary bytes as a file list from another program: no crash; what
// is taken is within the bounds, absolute, valid UTF-8 without NUL, and
// writes back to a list that reads as the same paths.
#include "platform/ui/rtf_reader.h"
#include "platform/ui/uri_list.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    const bool taken = UriListParse(input, paths);
    if (taken != !paths.empty() || paths.size() > kUriListMaxItems)
        std::abort();
    for (const std::string& p : paths)
        if (p.size() > kUriListMaxPath || p[0] != '/' || p.find('\0') != std::string::npos || !TextIsValidUtf8(p))
            std::abort();
    if (taken) {
        std::vector<std::string> back;
        if (!UriListParse(UriListFormat(paths), back) || back != paths)
            std::abort();
    }
    return 0;
}
