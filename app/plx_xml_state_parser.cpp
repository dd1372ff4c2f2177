// The application-state reader: three Expat handlers over two stacks, the
// kinds of the open elements and the entities that take nested content.
//
// Grammar as the writers produce it (names byte for byte):
//   plx-state  version midi-channel omni-mode polyphony
//     performance  polyphony state
//       performance-path        names, each followed by <separator/>
//       performance-name | performance-preset-name | performance-preset-data |
//       performance-midilink-data            texts
//     document  state version type
//       patch | preset | midilink            paths, as above
//       patch_source | preset_source | midilink_source | locked_data |
//       preset_name | midilink_name          texts
//     plx-midi-bank  current-program
//       plx-midi-program  number name database-key database-date dirty
//                         initialized session-id      the preset text
// A plx-midi-bank may also be the root. Elements found where the writers never
// put them (a document inside a document, a path outside its owner, a program
// numbered outside 1..128) are ignored, their text dropped.
#include "app/plx_xml_state_parser.h"

#include "database/kyt_db.h"
#include "exchange/plx_xml_bounds.h"
#include "framework/kyt_property_map.h"
#include "framework/kyt_report.h"
#include "framework/kyt_utf8_converter.h"

#include <expat.h>

#include <cstring>
#include <new>
#include <utility>

namespace {

// Deeper than the writers nest (four elements, three entities with the parser).
constexpr size_t kWrittenDepth = 8;
// The names a library path usually holds (a folder or two and the item).
constexpr size_t kPathNames = 4;

struct KindName {
    const char* name;
    PlxXmlStateParser::Kind kind;
    uint8_t which;  // the position among the names of its kind
};

using K = PlxXmlStateParser::Kind;

constexpr KindName kKindNames[] = {
    {"plx-state", K::kState, 0},
    {"document", K::kDocument, 0},
    {"patch", K::kDocumentPath, 0},
    {"preset", K::kDocumentPath, 1},
    {"midilink", K::kDocumentPath, 2},
    {"patch_source", K::kDocumentText, 0},
    {"preset_source", K::kDocumentText, 1},
    {"midilink_source", K::kDocumentText, 2},
    {"locked_data", K::kDocumentText, 3},
    {"preset_name", K::kDocumentText, 4},
    {"midilink_name", K::kDocumentText, 5},
    {"separator", K::kSeparator, 0},
    {"plx-midi-bank", K::kBank, 0},
    {"plx-midi-program", K::kProgram, 0},
    {"performance", K::kPerformance, 0},
    {"performance-path", K::kPerformancePath, 0},
    {"performance-name", K::kPerformanceText, 0},
    {"performance-preset-name", K::kPerformanceText, 1},
    {"performance-preset-data", K::kPerformanceText, 2},
    {"performance-midilink-data", K::kPerformanceText, 3},
};

const KindName* FindKind(const char* name)
{
    for (const KindName& k : kKindNames)
        if (std::strcmp(k.name, name) == 0)
            return &k;
    return nullptr;
}

std::string* DocumentText(XmlDocument& d, int which)
{
    switch (which) {
    case 0: return &d.patchSource;
    case 1: return &d.presetSource;
    case 2: return &d.midiLinkSource;
    case 3: return &d.lockedData;
    case 4: return &d.presetName;
    case 5: return &d.midiLinkName;
    default: return nullptr;
    }
}

std::string* PerformanceText(XmlPerformanceState& p, int which)
{
    switch (which) {
    case 0: return &p.name;
    case 1: return &p.presetName;
    case 2: return &p.presetData;
    case 3: return &p.midiLinkData;
    default: return nullptr;
    }
}

XmlPath*& DocumentPath(XmlDocument& d, int which)
{
    if (which == 0)
        return d.patchPath;
    return which == 1 ? d.presetPath : d.midiLinkPath;
}

// "builder" exactly is the builder mode; any other value is the player.
bool IsPlayerState(const KytPropertyMap& attributes)
{
    return attributes.GetString("state", "player") != "builder";
}

}  // namespace

struct PlxXmlStateHandlers {
    static void Refuse(PlxXmlStateParser& p, const char* what, size_t length)
    {
        if (PlxXmlRefuseLongToken(static_cast<XML_Parser>(p.expat), what, length, p.error))
            p.tooDeep = true;
    }

    template <class T>
    static T* Top(PlxXmlStateParser& p)
    {
        return dynamic_cast<T*>(p.entities.back());
    }

    // The element enclosing the current one is a path element that created
    // no path.
    static bool InIgnoredPath(const PlxXmlStateParser& p)
    {
        if (p.kinds.empty())
            return false;
        const PlxXmlStateParser::OpenElement& parent = p.kinds.back();
        return (parent.kind == K::kDocumentPath || parent.kind == K::kPerformancePath) && !parent.pushed;
    }

    static void Start(PlxXmlStateParser& p, const char* name, const char** attributes)
    {
        AppendRun(p);
        auto* parser = static_cast<XML_Parser>(p.expat);
        if (p.kinds.size() >= PlxXmlStateParser::kMaxDepth) {
            p.tooDeep = true;
            if (p.error.empty())
                p.error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": elements nested deeper than " +
                          std::to_string(PlxXmlStateParser::kMaxDepth);
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        if (PlxXmlRefuseLongToken(parser, "a start tag", PlxXmlStartTagLength(name, attributes), p.error)) {
            p.tooDeep = true;
            return;
        }
        const KindName* found = FindKind(name);
        PlxXmlStateParser::OpenElement open{found ? found->kind : K::kOther, found ? found->which : uint8_t(0),
                                            false, false, false, nullptr};
        p.kinds.push_back(open);
        PlxXmlStateParser::OpenElement& e = p.kinds.back();
        if (e.kind == K::kOther || e.kind == K::kDocumentText || e.kind == K::kPerformanceText ||
            e.kind == K::kSeparator)
            return;

        KytPropertyMap& a = p.attributes;
        a.SetAttributes(attributes);
        const bool parserOnTop = p.entities.back() == &p;
        switch (e.kind) {
        case K::kState:
            p.version = a.GetInt("version", 1);
            p.midiChannel = a.GetInt("midi-channel", 1);
            p.omniMode = a.GetBool("omni-mode", true);
            p.polyphony = a.GetInt("polyphony", 8);
            break;
        case K::kDocument: {
            if (!parserOnTop)
                break;
            auto* d = new XmlDocument;
            d->version = a.GetInt("version", 1);
            d->player = IsPlayerState(a);
            d->type = a.GetString("type", "unknown") == "corvane" ? 1 : 0;
            p.currentDocument = d;
            p.entities.push_back(d);
            e.pushed = true;
            break;
        }
        case K::kDocumentPath: {
            auto* d = Top<XmlDocument>(p);
            if (!d)
                break;
            XmlPath*& slot = DocumentPath(*d, e.which);
            delete slot;  // a second path element replaces the first
            slot = new XmlPath;
            p.entities.push_back(slot);
            e.pushed = true;
            break;
        }
        case K::kPerformance: {
            if (!parserOnTop)
                break;
            auto* s = new XmlPerformanceState;
            s->polyphony = a.GetInt("polyphony", 4);
            s->player = IsPlayerState(a);
            p.currentPerformance = s;
            p.entities.push_back(s);
            e.pushed = true;
            break;
        }
        case K::kPerformancePath: {
            auto* s = Top<XmlPerformanceState>(p);
            if (!s)
                break;
            delete s->path;
            s->path = new XmlPath;
            p.entities.push_back(s->path);
            e.pushed = true;
            break;
        }
        case K::kBank:
            if (!parserOnTop)
                break;
            if (p.bank)
                p.bank->Reset();
            else
                p.bank = new XmlPlxMidiBank;
            p.bank->currentProgram = a.GetInt("current-program", 1);
            p.entities.push_back(p.bank);
            e.pushed = true;
            break;
        case K::kProgram: {
            auto* b = Top<XmlPlxMidiBank>(p);
            const int number = a.GetInt("number", 1);
            // A number outside the slots names none: the element is ignored.
            if (!b || number < 1 || number > XmlPlxMidiBank::kSlots)
                break;
            b->readingIndex = number - 1;
            b->text.clear();
            b->read.set(size_t(b->readingIndex));
            struct tm date {};
            // Absent: the empty slot's date; present in another form: all zero.
            KytDbParseDate(a.GetString("database-date", PlxMidiProgram::kDefaultDate).c_str(), date);
            PlxMidiProgram& slot = b->programs[size_t(b->readingIndex)];
            slot.Set(a.GetString("name", "Empty"), std::string(), a.GetBool("dirty", false),
                     a.GetInt("database-key", 0), date, a.GetString("session-id", "none"));
            slot.initialized = true;
            e.accepted = true;
            break;
        }
        default:
            break;
        }
    }

    // The string an element's text goes to, or null.
    static std::string* TextTarget(PlxXmlStateParser& p, const PlxXmlStateParser::OpenElement& e)
    {
        std::string* target = nullptr;
        switch (e.kind) {
        case K::kDocumentPath:
        case K::kPerformancePath:
            if (e.pushed)
                target = &Top<XmlPath>(p)->text;
            break;
        case K::kDocumentText:
            if (auto* d = Top<XmlDocument>(p))
                target = DocumentText(*d, e.which);
            break;
        case K::kPerformanceText:
            if (auto* ps = Top<XmlPerformanceState>(p))
                target = PerformanceText(*ps, e.which);
            break;
        case K::kProgram:
            if (auto* b = Top<XmlPlxMidiBank>(p); b && e.accepted)
                target = &b->text;
            break;
        default:
            break;
        }
        return target;
    }

    static void Text(PlxXmlStateParser& p, const char* s, int length)
    {
        if (p.kinds.empty() || length <= 0)
            return;
        // Expat hands a long text over a line at a time: the place is found
        // once per element rather than by a cast at every line.
        PlxXmlStateParser::OpenElement& e = p.kinds.back();
        if (!e.textFound) {
            e.text = TextTarget(p, e);
            e.textFound = true;
            if (e.text)
                ReserveToMarkup(p, *e.text);
        }
        if (!e.text)
            return;
        const size_t n = size_t(length);
        // A newline on its own that continues the run is ASCII: the most
        // common piece is taken in before any check of its bytes.
        if (n == 1 && *s == '\n' && p.run.text == e.text) {
            const char* end = p.run.start + p.run.length;
            if (end < p.run.inputEnd && *end == '\n') {
                ++p.run.length;
                return;
            }
        }
        if (!KytUTF8Converter::IsAscii(s, n)) {
            // Expat cuts only between characters, so each chunk converts alone.
            AppendRun(p);
            p.converter.AppendFromUtf8(s, n, *e.text);
            return;
        }
        if (!p.run.inputStart) {
            int offset = 0;
            int size = 0;
            const char* buffer = XML_GetInputContext(static_cast<XML_Parser>(p.expat), &offset, &size);
            p.run.inputStart = buffer ? buffer : s;
            p.run.inputEnd = buffer ? buffer + size : s;
        }
        // A character or entity reference and a newline come from Expat's
        // own copies, which do not outlive the call: only pieces of the
        // input are kept by address.
        const bool inInput = s >= p.run.inputStart && s < p.run.inputEnd;
        // A long text arrives a line at a time, each newline on its own, but
        // the newline's '\n' lies in the input between the lines: the lines
        // and their newlines are one run of the input, appended once (a '\r'
        // there, normalised, ends the run).
        if (p.run.text == e.text) {
            const char* end = p.run.start + p.run.length;
            if (inInput && s == end) {
                p.run.length += n;
                return;
            }
        }
        AppendRun(p);
        if (!inInput) {
            e.text->append(s, n);
            return;
        }
        p.run.text = e.text;
        p.run.start = s;
        p.run.length = n;
    }

    // Gives an element's text room, at its first piece, for what the input
    // holds from there to the next markup, so that a long text broken into
    // many runs (by lines that are not ASCII, references, "\r") is appended
    // into one buffer instead of growing by doubling, each growth a copy into
    // fresh pages. The room is a hint, never a bound: those bytes are at most
    // what the text gains from them (a reference is longer than what it
    // stands for, a "\r\n" becomes one byte), and a text that goes on after
    // a comment or takes a longer entity declared in the document grows as
    // before. The texts' rooms lie in disjoint stretches of the input, so
    // together they are at most its size.
    static void ReserveToMarkup(PlxXmlStateParser& p, std::string& text) noexcept
    {
        int offset = 0;
        int size = 0;
        const char* buffer = XML_GetInputContext(static_cast<XML_Parser>(p.expat), &offset, &size);
        if (!buffer || offset < 0 || offset >= size)
            return;
        const char* const from = buffer + offset;
        const size_t left = size_t(size - offset);
        const void* markup = std::memchr(from, '<', left);
        const size_t bytes = markup ? size_t(static_cast<const char*>(markup) - from) : left;
        try {
            text.reserve(text.size() + bytes);
        } catch (const std::bad_alloc&) {
        }
    }

    // Appends the run of input text not yet appended; Expat's next event,
    // and the end of the parse, come after it. A run that finds no memory is
    // dropped, as a piece was, and the parse goes on.
    static void AppendRun(PlxXmlStateParser& p) noexcept
    {
        if (!p.run.text)
            return;
        try {
            p.run.text->append(p.run.start, p.run.length);
        } catch (const std::bad_alloc&) {
        }
        p.run.text = nullptr;
    }

    static void End(PlxXmlStateParser& p)
    {
        AppendRun(p);
        if (p.tooDeep || p.kinds.empty())
            return;
        const PlxXmlStateParser::OpenElement e = p.kinds.back();
        p.kinds.pop_back();
        switch (e.kind) {
        case K::kSeparator:
            // Not inside a path element that was ignored: its names are dropped.
            if (auto* path = Top<XmlPath>(p); path && !InIgnoredPath(p)) {
                // A library path is a few names deep: room for them at once.
                if (path->components.empty())
                    path->components.reserve(kPathNames);
                path->components.push_back(std::move(path->text));
                path->text.clear();
            }
            break;
        case K::kProgram:
            if (auto* b = Top<XmlPlxMidiBank>(p); b && e.accepted)
                b->programs[size_t(b->readingIndex)].source = b->text;
            break;
        default:
            break;
        }
        if (!e.pushed)
            return;
        p.entities.pop_back();
        if (e.kind == K::kDocument) {
            p.documents.push_back(p.currentDocument);
            p.currentDocument = nullptr;
        } else if (e.kind == K::kPerformance) {
            delete p.keptPerformance;
            p.keptPerformance = p.currentPerformance;
            p.currentPerformance = nullptr;
        }
    }
};

namespace {

// Nothing a handler throws may cross Expat's C frames: the parse goes on with
// what the handler did before.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    try {
        PlxXmlStateHandlers::Start(*static_cast<PlxXmlStateParser*>(data), name, attributes);
    } catch (...) {
    }
}

void XMLCALL OnText(void* data, const XML_Char* s, int length)
{
    try {
        PlxXmlStateHandlers::Text(*static_cast<PlxXmlStateParser*>(data), s, length);
    } catch (...) {
    }
}

// The writers put no comments or processing instructions into the state;
// they are skipped unless they pass the bound on a token.
void XMLCALL OnComment(void* data, const XML_Char* text)
{
    auto& p = *static_cast<PlxXmlStateParser*>(data);
    PlxXmlStateHandlers::Refuse(p, "a comment", std::strlen(text));
}

void XMLCALL OnInstruction(void* data, const XML_Char* target, const XML_Char* text)
{
    auto& p = *static_cast<PlxXmlStateParser*>(data);
    PlxXmlStateHandlers::Refuse(p, "a processing instruction", std::strlen(target) + std::strlen(text));
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    try {
        PlxXmlStateHandlers::End(*static_cast<PlxXmlStateParser*>(data));
    } catch (...) {
    }
}

}  // namespace

PlxXmlState::~PlxXmlState() = default;

XmlDocument::~XmlDocument()
{
    delete patchPath;
    delete presetPath;
    delete midiLinkPath;
}

XmlPerformanceState::~XmlPerformanceState()
{
    delete path;
}

namespace {

std::array<PlxMidiProgram, XmlPlxMidiBank::kSlots> EmptySlots()
{
    const PlxMidiProgram empty;
    return [&empty]<size_t... I>(std::index_sequence<I...>) {
        return std::array<PlxMidiProgram, XmlPlxMidiBank::kSlots>{((void)I, empty)...};
    }(std::make_index_sequence<XmlPlxMidiBank::kSlots>());
}

}  // namespace

XmlPlxMidiBank::XmlPlxMidiBank() : programs(EmptySlots()) {}

void XmlPlxMidiBank::Reset()
{
    currentProgram = 1;
    readingIndex = 0;
    programs.fill(PlxMidiProgram());
    read.reset();
    text.clear();
}

PlxXmlStateParser::PlxXmlStateParser() : converter(KytUTF8Converter::Instance()), attributes(converter)
{
    // Room for what the writers nest (the state, a document or performance, a
    // path): the stacks are made once rather than grown element by element.
    kinds.reserve(kWrittenDepth);
    entities.reserve(kWrittenDepth);
    entities.push_back(this);
}

PlxXmlStateParser::~PlxXmlStateParser()
{
    Clear();
}

void PlxXmlStateParser::Clear()
{
    for (XmlDocument* d : documents)
        delete d;
    documents.clear();
    // Open entities are owned already: a document by currentDocument, a path
    // by its document or performance state, the bank by bank.
    delete currentDocument;
    currentDocument = nullptr;
    delete currentPerformance;
    currentPerformance = nullptr;
    delete keptPerformance;
    keptPerformance = nullptr;
    delete bank;
    bank = nullptr;
    entities.assign(1, this);
}

bool PlxXmlStateParser::Parse(std::istream& in)
{
    std::string text;
    if (!PlxXmlReadWhole(in, text, error)) {
        KytLog(__FILE__, __LINE__, "XML state refused: %s.\n", error.c_str());
        return false;
    }
    return Parse(std::string_view(text));
}

bool PlxXmlStateParser::Parse(std::string_view text)
{
    error.clear();
    tooDeep = false;
    XML_Parser parser = PlxXmlTakeParser();
    if (!parser) {
        error = "no memory for the XML reader";
        return false;
    }
    expat = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetCommentHandler(parser, OnComment);
    XML_SetProcessingInstructionHandler(parser, OnInstruction);
    // Whole: Expat's time stays linear in the text, whatever its tokens.
    const bool ok = PlxXmlParseWhole(parser, text, error);
    PlxXmlStateHandlers::AppendRun(*this);
    run = TextRun();
    if (!ok) {
        KytLog(__FILE__, __LINE__, "XML state refused: %s.\n", error.c_str());
        KytDebugBreak();
    }
    PlxXmlGiveBackParser(parser, text.size());
    expat = nullptr;
    return ok && !tooDeep;
}
