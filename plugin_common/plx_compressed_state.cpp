// The application state packed into the compressed blob for a plug-in host,
// and a host's block put back into effect.
#include "plugin_common/compressed_blob.h"
#include "plugin_common/plugin_state_text.h"
#include "plx/plx.h"

#include <cstring>
#include <sstream>

void Plx::SaveCompressedState(CompressedBlob& blob, bool currentProgramOnly)
{
    std::ostringstream out;
    PlxWriteStateText(*this, out, currentProgramOnly);
    const std::string text = out.str();
    // The NUL travels with the text: readers of older blocks look for it.
    blob.Pack(text.c_str(), uint32_t(text.size() + 1));
}

void Plx::LoadCompressedState(const void* data, int32_t size)
{
    CompressedBlob blob;
    if (blob.Unpack(data, size) == nullptr)
        return;
    const char* text = reinterpret_cast<const char*>(blob.rawData);
    const void* nul = memchr(text, '\0', size_t(blob.rawSize));
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - text) : size_t(blob.rawSize);
    PlxApplyStateText(*this, text, length);
}
