// The application state packed into the compressed blob for a plug-in host,
// and a host's block put back into effect.
#include "plugins/common/compressed_blob.h"
#include "app/plx.h"
#include "app/plx_xml_state_parser.h"

#include <cstring>
#include <sstream>
#include <string>
#include <utility>

void Plx::SaveCompressedState(CompressedBlob& blob, bool currentProgramOnly)
{
    std::ostringstream out;
    WriteState(out, currentProgramOnly);
    const std::string text = std::move(out).str();  // taken out of the stream, not copied
    // The NUL travels with the text: the reader stops at it.
    blob.Pack(text.c_str(), uint32_t(text.size() + 1));
}

bool Plx::ReadCompressedState(const void* data, int32_t size, PlxXmlStateParser& parser, bool* parsed)
{
    CompressedBlob blob;
    if (blob.Unpack(data, size) == nullptr)
        return false;
    const char* raw = reinterpret_cast<const char*>(blob.rawData);
    const void* nul = memchr(raw, '\0', size_t(blob.rawSize));
    const bool read = ReadStateText(raw, nul ? size_t(static_cast<const char*>(nul) - raw) : size_t(blob.rawSize), parser);
    if (parsed)
        *parsed = read;
    return true;
}

bool Plx::ReadStateText(const char* text, size_t length, PlxXmlStateParser& parser)
{
    return parser.Parse(std::string_view(text, length));
}

void Plx::LoadCompressedState(const void* data, int32_t size, bool wholeBank)
{
    PlxXmlStateParser parser;
    bool parsed = false;
    if (ReadCompressedState(data, size, parser, &parsed))
        ApplyState(parser, wholeBank && parsed);
    parser.Clear();
}

void Plx::ApplyStateText(const char* text, size_t length, bool wholeBank)
{
    PlxXmlStateParser parser;
    const bool parsed = ReadStateText(text, length, parser);
    // What was read before an XML error takes effect too; the bank's other
    // slots stay then, since the text may have ended before the bank.
    ApplyState(parser, wholeBank && parsed);
    parser.Clear();
}
