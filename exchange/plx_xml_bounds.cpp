#include "exchange/plx_xml_bounds.h"

#include <cstring>

namespace {

// The parser this thread keeps between parses, reset when it was handed
// back, freed with the thread.
struct KeptParser {
    XML_Parser parser = nullptr;
    ~KeptParser()
    {
        if (parser)
            XML_ParserFree(parser);
    }
};

thread_local KeptParser tKept;

}  // namespace

XML_Parser PlxXmlTakeParser()
{
    XML_Parser parser = tKept.parser;
    tKept.parser = nullptr;
    return parser ? parser : XML_ParserCreate(nullptr);
}

void PlxXmlGiveBackParser(XML_Parser parser, size_t textSize)
{
    if (!parser)
        return;
    // A reset parser starts a new document with no handlers and keeps its
    // buffer. Reset now rather than at the next take, so what the document
    // made (its names, attributes and declarations) is freed with the parse.
    if (tKept.parser || textSize > kPlxXmlKeptBuffer || XML_ParserReset(parser, nullptr) != XML_TRUE) {
        XML_ParserFree(parser);
        return;
    }
    tKept.parser = parser;
}

bool PlxXmlReadWhole(std::istream& in, std::string& text, std::string& error, size_t max)
{
    text.clear();
    constexpr size_t kPiece = size_t(1) << 16;
    for (;;) {
        // Whole pieces into the string's own storage; it grows by doubling.
        const size_t old = text.size();
        text.resize(old + kPiece);
        in.read(text.data() + old, std::streamsize(kPiece));
        const size_t got = size_t(in.gcount());
        text.resize(old + got);
        if (text.size() > max) {
            error = "the text is more than " + std::to_string(max) + " bytes, the most an XML document may hold";
            return false;
        }
        if (got < kPiece)
            return true;
    }
}

bool PlxXmlParseWhole(XML_Parser parser, std::string_view text, std::string& error)
{
    if (text.size() > kPlxXmlMaxDocument) {
        error = "the text is " + std::to_string(text.size()) + " bytes, more than the " +
                std::to_string(kPlxXmlMaxDocument) + " bytes an XML document may hold";
        return false;
    }
    if (XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_OK)
        return true;
    if (error.empty()) {
        error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser));
    }
    return false;
}

size_t PlxXmlStartTagLength(const XML_Char* name, const XML_Char** attributes)
{
    size_t length = name ? std::strlen(name) : 0;
    for (const XML_Char** a = attributes; a && *a; ++a)
        length += std::strlen(*a);
    return length;
}

bool PlxXmlRefuseLongToken(XML_Parser parser, const char* what, size_t length, std::string& error)
{
    if (length <= kPlxXmlMaxToken)
        return false;
    if (error.empty()) {
        error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + what + " of " +
                std::to_string(length) + " bytes, more than the " + std::to_string(kPlxXmlMaxToken) +
                " bytes a token may hold";
    }
    XML_StopParser(parser, XML_FALSE);
    return true;
}
