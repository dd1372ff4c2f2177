// The application state XML as the plug-in state carries it (see the header).
#include "plugin_common/plugin_state_text.h"

#include "framework/kyt_text_utils.h"
#include "plx/plx.h"
#include "plx/plx_messages.h"
#include "plx/synth_document.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <string>

namespace {
std::string Escaped(const std::string& text)
{
    std::string out;
    KytXmlEscape(text, out);
    return out;
}

// An attribute read as a decimal integer; fallback when absent or not a number.
int IntAttribute(const XML_Char** attributes, const char* name, int fallback)
{
    // Expat hands over names and values in turn, ended by a null, hence the step of two.
    for (int i = 0; attributes[i]; i += 2) {
        if (strcmp(attributes[i], name) != 0)
            continue;
        int value = fallback;
        const char* text = attributes[i + 1];
        // The whole text must be a number: "12" gives 12, while "12x", an empty value or one too
        // large for int gives the fallback. from_chars also refuses leading spaces and a plus
        // sign.
        const auto [end, error] = std::from_chars(text, text + strlen(text), value);
        return error == std::errc() && *end == '\0' ? value : fallback;
    }
    return fallback;
}

// The pointer returned belongs to Expat and is valid only during the handler call.
const char* TextAttribute(const XML_Char** attributes, const char* name)
{
    for (int i = 0; attributes[i]; i += 2)
        if (strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    return nullptr;
}

// Goes by the element's name alone, wherever it stands; elements with other names pass without
// effect.
void StartElement(void* context, const XML_Char* name, const XML_Char** attributes)
{
    Plx& app = *static_cast<Plx*>(context);
    if (strcmp(name, "plx-state") == 0) {
        const char* omni = TextAttribute(attributes, "omni-mode");
        const int channel = IntAttribute(attributes, "midi-channel", 1);
        // Just the exact text "false" turns omni off; a missing attribute leaves it on. The
        // channel matters when omni is off: 17 then sends no message. A 0 in the message stands
        // for omni.
        const bool isOmni = omni == nullptr || strcmp(omni, "false") != 0;
        if (isOmni || (channel >= 1 && channel <= 16)) {
            KytMidiChannelChangedMsg message(isOmni ? 0 : channel);
            app.Update(&message);
        }
    } else if (strcmp(name, "plx-midi-bank") == 0) {
        // The text counts programs from 1 and the bank's index from 0, so "5" selects index 4 and
        // a missing attribute index 0.
        app.GetProgramBank().SetCurrentIndex(IntAttribute(attributes, "current-program", 1) - 1);
    } else if (strcmp(name, "plx-midi-program") == 0) {
        // A missing number reads as 0, which lies outside a bank numbered from 1.
        const int number = IntAttribute(attributes, "number", 0);
        const char* programName = TextAttribute(attributes, "name");
        if (programName != nullptr)
            app.GetProgramBank().SetProgramName(number, programName);  // ignores numbers outside the bank
    }
}
}  // namespace

void PlxWriteStateText(Plx& app, std::ostream& out, bool currentProgramOnly)
{
    PlxMidiBank& bank = app.GetProgramBank();
    const int current = bank.GetCurrentIndex() + 1;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!DOCTYPE plx-state SYSTEM \"plx-state.dtd\">\n"
        << "<plx-state version=\"2\" midi-channel=\"" << app.GetMidiChannel() << "\" omni-mode=\""
        << (app.IsOmni() ? "true" : "false") << "\">\n"
        << "<plx-midi-bank current-program=\"" << current << "\">\n";
    for (int n = 1; n <= bank.Count(); ++n)
        if (!currentProgramOnly || n == current)
            out << "<plx-midi-program number=\"" << n << "\" name=\"" << Escaped(bank.GetProgramName(n))
                << "\"/>\n";
    out << "</plx-midi-bank>\n";
    // The document writes inside the plx-state element, before it is closed; with no document the
    // element holds just the bank.
    if (SynthDocument* document = app.GetCurrentDocument())
        document->WriteStateXml(out);
    out << "</plx-state>\n";
}

void PlxApplyStateText(Plx& app, const char* text, size_t length)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return;
    XML_SetUserData(parser, &app);
    XML_SetStartElementHandler(parser, StartElement);
    // In pieces, so that no length overflows Expat's int.
    constexpr size_t kPiece = 1024;
    // A text of 2500 bytes goes in as 1024, 1024 and 452. StartElement runs during these calls, so
    // what it applied before an error stays applied.
    for (size_t at = 0; at < length; at += kPiece) {
        const size_t piece = std::min(kPiece, length - at);
        if (XML_Parse(parser, text + at, int(piece), 0) != XML_STATUS_OK)
            break;
    }
    // Tells Expat that the text is complete; skipped after an error.
    if (length == 0 || XML_GetErrorCode(parser) == XML_ERROR_NONE)
        XML_Parse(parser, "", 0, 1);
    XML_ParserFree(parser);
}
