// The document's element of the application state: where its items live in
// the library and the three texts that rebuild it when they are gone.
#include "document/corv_document.h"

#include "database/plx_db_tree.h"
#include "framework/kyt_text_utils.h"
#include "app/plx.h"
#include "app/plx_xml_state_parser.h"
#include "synth/synth.h"

#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

namespace {

// XML-escaped, with the control characters XML cannot carry (all below a
// blank but tab, line feed and carriage return) written as blanks: one of
// them would make the reader refuse the whole state.
void WriteText(std::ostream& out, const std::string& text)
{
    // One pass: strcspn finds the next byte to change (one of the five that
    // XML escapes, a control character, or a NUL, where it stops too) and
    // the runs between go out whole; patch sources are long.
    static constexpr char kChanged[] = "&<>'\"\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                       "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end) {
        const size_t run = std::strcspn(p, kChanged);
        out.write(p, std::streamsize(run));
        p += run;
        if (p >= end)
            break;
        switch (*p) {
        case '&': out << "&amp;"; break;
        case '<': out << "&lt;"; break;
        case '>': out << "&gt;"; break;
        case '\'': out << "&apos;"; break;
        case '"': out << "&quot;"; break;
        default: out << ' '; break;
        }
        ++p;
    }
}

void WritePathElement(std::ostream& out, const char* tag, const TKytRowRef<PlxDbTree>& item)
{
    out << '<' << tag << '>';
    if (item)
        PlxDbTree::WritePath(item, out);
    out << "</" << tag << ">\n";
}

}  // namespace

void CorvDocument::WriteStateXml(std::ostream& out)
{
    out << (GetMode() == 1 ? "<document state=\"player\"  type=\"corvane\">\n"
                           : "<document state=\"builder\" type=\"corvane\">\n");
    if (HasLibraryInstrument())
        WritePathElement(out, "patch", GetInstrumentSource());
    if (HasLibraryPreset())
        WritePathElement(out, "preset", GetPresetSource());
    if (HasLibraryMidiLinks())
        WritePathElement(out, "midilink", GetMidiLinksSource());

    out << "<patch_source>";
    WriteText(out, instrumentText);
    out << "</patch_source>\n";

    // The running instrument's state and links, read while no block runs;
    // without a synth the texts last loaded or stored. The texts written are
    // taken out of their streams and the stored ones used where they are: a
    // state can be a megabyte.
    std::string written;
    std::string writtenLinks;
    const std::string* preset = &presetText;
    const std::string* links = &midiLinkText;
    if (synth) {
        std::optional<PlxAudioSuspension> suspension;
        if (application)
            suspension.emplace(*application);
        std::ostringstream state;
        if (synth->WriteState(1, state) != -1) {
            written = std::move(state).str();
            preset = &written;
        }
        std::ostringstream linkText;
        synth->WriteMidiLinks(linkText);
        writtenLinks = std::move(linkText).str();
        links = &writtenLinks;
    }
    out << "<preset_source>";
    WriteText(out, *preset);
    out << "</preset_source>\n";
    out << "<midilink_source>";
    WriteText(out, *links);
    out << "</midilink_source>\n";
    // A preset of the document's own under a name given to it (a host's
    // rename) keeps that name across a save and restore.
    if (!HasLibraryPreset() && presetName != "untitled preset") {
        out << "<preset_name>";
        WriteText(out, presetName);
        out << "</preset_name>\n";
    }
    out << "</document>\n";
}

void CorvDocument::RestoreState(const TreeRef& preset, const TreeRef& midiLinks, const XmlDocument& entity)
{
    OpenPerformance(preset, midiLinks, entity.patchSource, entity.presetSource, entity.midiLinkSource,
                    entity.presetName, entity.midiLinkName, entity.player ? 1 : 0);
}
