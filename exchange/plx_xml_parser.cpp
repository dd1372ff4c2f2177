// The exchange document reader: Expat's start, end and character-data
// handlers build the entity tree on two stacks (element kinds, open entities).
#include "exchange/plx_xml_parser.h"

#include <expat.h>

#include <cstring>

#include "database/kyt_db.h"
#include "framework/kyt_property_map.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_utf8_converter.h"
#include "exchange/plx_exchange_format.h"
#include "exchange/plx_xml_bounds.h"

namespace {

// Element kinds, by exact and case-sensitive comparison of the name.
enum Kind : int {
    // The values index kNames, so a new kind needs its name at the same position there, and
    // kMidiLinkId must stay last because Classify and the size check use it as the bound. 0 also
    // stands for "no parent element".
    kOther = 0,
    kTrue,
    kFalse,
    kAuthor,
    kComment,
    kCategory,
    kCopyright,
    kSource,
    kCreationDate,
    kModificationDate,
    kNumInputs,
    kNumOutputs,
    kIsSubPatch,
    kPatch,
    kFolder,
    kPreset,
    kMidiLink,
    kPerformance,
    kModule,
    kPatchId,
    kPatchName,
    kDefaultPresetId,
    kDefaultMidiLinkId,
    kRoot,
    kPresets,
    kMidiLinks,
    kFolders,
    kSubPatches,
    kSubPatchesUsed,
    kFxPresetName,
    kFxPresetSource,
    kFxMidiName,
    kFxMidiSource,
    kInstrumentId,
    kPresetId,
    kMidiLinkId,
};

// Kinds 1 to 35 but the root (23), by kind.
const char* const kNames[] = {
    nullptr,          "true",          "false",          "author",           "comment",
    "category",       "copyright",     "source",         "creation-date",    "modification-date",
    "num-inputs",     "num-outputs",   "is-subpatch",    "patch",            "folder",
    "preset",         "midilink",      "performance",    "module",           "patch-id",
    "patch-name",     "default-preset-id", "default-midilink-id", nullptr,   "presets",
    "midilinks",      "folders",       "subpatches",     "subpatches-used",  "fx-preset-name",
    "fx-preset-source", "fx-midi-name", "fx-midi-source", "instrument-id",   "preset-id",
    "midi-link-id",
};
// Checks the number of entries, 36, but not their order; a swapped pair would still build and
// misread documents.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kMidiLinkId + 1);

// The fixed names are tried first, then the root's, which is known only at run time. An unknown
// element becomes kOther; it still gets its place on the kind stack, and its children are read.
int Classify(const char* name, const std::string& rootName)
{
    for (int k = 1; k <= kMidiLinkId; ++k)
        if (kNames[k] && std::strcmp(name, kNames[k]) == 0)
            return k;
    return rootName == name ? kRoot : kOther;
}

// What Expat hands to each handler as user data. The root name is fetched once per parse and kept
// here.
struct Reader {
    PlxXmlParser& p;
    std::string rootName;
};

// Null when the innermost open entity is of another class. back() needs a non-empty stack, which
// holds because the constructor pushes the parser itself and End never pops it.
template <class T>
T* Top(PlxXmlParser& p)
{
    return dynamic_cast<T*>(p.entityStack.back());
}

// Takes the element and all it holds out of the tree.
void Skip(PlxXmlParser& p)
{
    // Counts the skipped element itself. StartElement adds one for each element inside and
    // EndElement takes one off: for a skipped element with one child it goes 1, 2, 1, 0, and
    // reading resumes after the outer end tag.
    p.skipDepth = 1;
}

// Ends the parse; why goes into the parser's error with the line.
void Refuse(PlxXmlParser& p, const std::string& why)
{
    auto* parser = static_cast<XML_Parser>(p.expat);
    // The first error wins, as it is the cause; later ones may just follow from it.
    if (p.error.empty())
        p.error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + why;
    p.refused = true;
    XML_StopParser(static_cast<XML_Parser>(p.expat), XML_FALSE);
}

// Gives the parent's working slot for an open child of class E, or null when the parent takes
// none. The specialisations are therefore also the nesting rules of the format: allowing a child
// somewhere new means adding a case here.
template <class E>
E** SlotIn(PlxXml* parent);

// A patch may sit in the document, in a folder or in another patch, but not in a module.
template <>
XmlPatch** SlotIn<XmlPatch>(PlxXml* parent)
{
    if (auto* r = dynamic_cast<PlxXmlParser*>(parent))
        return &r->currentPatch;
    if (auto* f = dynamic_cast<XmlFolder*>(parent))
        return &f->currentPatch;
    if (auto* q = dynamic_cast<XmlPatch*>(parent))
        return &q->currentPatch;
    return nullptr;
}

// Folders are the widest case: document, folder, module and patch all take them.
template <>
XmlFolder** SlotIn<XmlFolder>(PlxXml* parent)
{
    if (auto* r = dynamic_cast<PlxXmlParser*>(parent))
        return &r->currentFolder;
    if (auto* f = dynamic_cast<XmlFolder*>(parent))
        return &f->currentFolder;
    if (auto* m = dynamic_cast<XmlModule*>(parent))
        return &m->currentFolder;
    if (auto* q = dynamic_cast<XmlPatch*>(parent))
        return &q->currentFolder;
    return nullptr;
}

template <>
XmlPreset** SlotIn<XmlPreset>(PlxXml* parent)
{
    if (auto* r = dynamic_cast<PlxXmlParser*>(parent))
        return &r->currentPreset;
    if (auto* f = dynamic_cast<XmlFolder*>(parent))
        return &f->currentPreset;
    if (auto* m = dynamic_cast<XmlModule*>(parent))
        return &m->currentPreset;
    if (auto* q = dynamic_cast<XmlPatch*>(parent))
        return &q->currentPreset;
    return nullptr;
}

template <>
XmlMidiLink** SlotIn<XmlMidiLink>(PlxXml* parent)
{
    if (auto* r = dynamic_cast<PlxXmlParser*>(parent))
        return &r->currentMidiLink;
    if (auto* f = dynamic_cast<XmlFolder*>(parent))
        return &f->currentMidiLink;
    if (auto* m = dynamic_cast<XmlModule*>(parent))
        return &m->currentMidiLink;
    if (auto* q = dynamic_cast<XmlPatch*>(parent))
        return &q->currentMidiLink;
    return nullptr;
}

// Performances belong to the document or a folder; inside a patch or module the element is skipped
// with all it holds.
template <>
XmlPerformance** SlotIn<XmlPerformance>(PlxXml* parent)
{
    if (auto* r = dynamic_cast<PlxXmlParser*>(parent))
        return &r->currentPerformance;
    if (auto* f = dynamic_cast<XmlFolder*>(parent))
        return &f->currentPerformance;
    return nullptr;
}

template <>
XmlModule** SlotIn<XmlModule>(PlxXml* parent)
{
    if (auto* r = dynamic_cast<PlxXmlParser*>(parent))
        return &r->currentModule;
    if (auto* f = dynamic_cast<XmlFolder*>(parent))
        return &f->currentModule;
    return nullptr;
}

// The lists are members of the base class, so every parent has them; whether a parent may take an
// E was settled by SlotIn beforehand.
template <class E>
std::vector<E*>& ListOf(PlxXml* parent);
template <>
std::vector<XmlPatch*>& ListOf<XmlPatch>(PlxXml* parent) { return parent->patches; }
template <>
std::vector<XmlFolder*>& ListOf<XmlFolder>(PlxXml* parent) { return parent->folders; }
template <>
std::vector<XmlPreset*>& ListOf<XmlPreset>(PlxXml* parent) { return parent->presets; }
template <>
std::vector<XmlMidiLink*>& ListOf<XmlMidiLink>(PlxXml* parent) { return parent->midiLinks; }
template <>
std::vector<XmlPerformance*>& ListOf<XmlPerformance>(PlxXml* parent) { return parent->performances; }
template <>
std::vector<XmlModule*>& ListOf<XmlModule>(PlxXml* parent) { return parent->modules; }

// Makes an entity of class E under the top entity, or skips the element when
// the top entity takes no E or the nesting is too deep. Answers the new
// entity, null when skipped.
template <class E>
E* Begin(PlxXmlParser& p)
{
    E** slot = SlotIn<E>(p.entityStack.back());
    if (!slot) {
        Skip(p);
        return nullptr;
    }
    // The stack also holds the document itself, so its size is one more than the number of open
    // entities. With kPlxExchangeMaxEntityDepth entities open, the next one is refused.
    if (int(p.entityStack.size()) > kPlxExchangeMaxEntityDepth) {
        Refuse(p, "entities nested deeper than " + std::to_string(kPlxExchangeMaxEntityDepth));
        return nullptr;
    }
    // From here the entity is owned through the slot and the stack until End moves it to the
    // parent's list; the parser's destructor frees those still open.
    E* e = new E;
    *slot = e;
    p.entityStack.push_back(e);
    return e;
}

// Closes the top entity when it is an E: it moves from its parent's slot to
// the parent's list.
template <class E>
void End(PlxXmlParser& p)
{
    // The parser at the bottom of the stack must never be popped, and an entity of another class
    // must not be closed in place of the one expected.
    if (p.entityStack.size() < 2 || !Top<E>(p))
        return;
    p.entityStack.pop_back();
    PlxXml* parent = p.entityStack.back();
    E** slot = SlotIn<E>(parent);
    if (slot && *slot) {
        ListOf<E>(parent).push_back(*slot);
        *slot = nullptr;
    }
}

// For presets and midi links, which share these attributes. A missing name reads as "Unknown", a
// missing id as empty and a missing flag as false.
template <class E>
void ReadDescribed(E& e, const KytPropertyMap& a)
{
    e.name = a.GetString("name", "Unknown");
    e.id = a.GetString("id", "");
    e.isSelected = a.GetBool("is-selected", false);
    e.checkPresenceOnImport = a.GetBool("check-presence-on-import", false);
}

// Acts on an element's start: entity kinds open an entity and read its attributes, the others
// change the entity on top. Callers must have looked up parentKind before the new kind is pushed.
void StartKind(PlxXmlParser& p, int kind, int parentKind, const KytPropertyMap& a)
{
    PlxXml* top = p.entityStack.back();
    switch (kind) {
    case kTrue:
    case kFalse:
        // The flag can also come as a true or false element inside is-subpatch. It arrives after
        // the patch's start tag, so it overrides the is-subpatch attribute read there.
        if (parentKind == kIsSubPatch)
            if (auto* patch = dynamic_cast<XmlPatch*>(top))
                patch->isSubPatch = kind == kTrue;
        break;
    case kPatch:
        if (auto* e = Begin<XmlPatch>(p)) {
            e->name = a.GetString("name", "Unknown");
            e->id = a.GetString("id", "");
            e->isSelected = a.GetBool("is-selected", false);
            e->isSubPatch = a.GetBool("is-subpatch", false);
            e->checkPresenceOnImport = a.GetBool("check-presence-on-import", false);
        }
        break;
    case kFolder:
        if (auto* e = Begin<XmlFolder>(p)) {
            e->name = a.GetString("name", "Unknown");
            e->id = a.GetString("id", "");
            e->type = a.GetString("type", "Unknown");
            e->isSelected = a.GetBool("is-selected", false);
        }
        break;
    case kPreset:
        if (auto* e = Begin<XmlPreset>(p))
            ReadDescribed(*e, a);
        break;
    case kMidiLink:
        if (auto* e = Begin<XmlMidiLink>(p))
            ReadDescribed(*e, a);
        break;
    case kPerformance:
        if (auto* e = Begin<XmlPerformance>(p)) {
            e->name = a.GetString("name", "Unknown");
            e->id = a.GetString("id", "");
            e->isSelected = a.GetBool("is-selected", false);
            e->polyphony = a.GetInt("polyphony", 4);
            e->pitchWheelRange = a.GetInt("pitch-wheel-range", 200);
        }
        break;
    case kModule:
        if (auto* e = Begin<XmlModule>(p)) {
            e->name = a.GetString("name", "Unknown");
            e->isSelected = a.GetBool("is-selected", false);
        }
        break;
    case kPatchId:
        // One element name with two meanings: inside subpatches-used it adds a reference to the
        // patch, and directly in a preset or midi link it empties patchId.
        if (parentKind == kSubPatchesUsed) {
            if (auto* patch = dynamic_cast<XmlPatch*>(top))
                patch->subPatchRefs.push_back(a.GetString("ref", ""));
            else
                Skip(p);
        } else if (auto* preset = dynamic_cast<XmlPreset*>(top)) {
            preset->patchId.clear();
        } else if (auto* map = dynamic_cast<XmlMidiLink*>(top)) {
            map->patchId.clear();
        } else {
            Skip(p);
        }
        break;
    case kDefaultPresetId:
    case kDefaultMidiLinkId:
        if (auto* patch = dynamic_cast<XmlPatch*>(top)) {
            // The reference is kept both as a number and as text, so a ref that is not a plain
            // number is not lost.
            const bool preset = kind == kDefaultPresetId;
            (preset ? patch->defaultPresetRef : patch->defaultMidiLinkRef) = a.GetInt("ref", 0);
            (preset ? patch->defaultPresetRefText : patch->defaultMidiLinkRefText) = a.GetString("ref", "");
        }
        break;
    case kRoot:
        // A root without a version attribute is read as version 1, and missing application
        // versions as 0.
        p.version = a.GetInt("version", 1);
        p.appVersionMajor = a.GetInt("appversionmaj", 0);
        p.appVersionMinor = a.GetInt("appversionmin", 0);
        p.appVersionRevision = a.GetInt("appversionrev", 0);
        break;
    // Grouping and text elements need no work at the start; their kind on the stack is what
    // CharacterData and EndElement go by.
    default:
        break;
    }
}

// Opens an element, in this order: token bound, skipping, then the kind. Each element is accounted
// for either in skipDepth or on kindStack, and EndElement relies on that split to undo the right
// one.
void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Reader& r = *static_cast<Reader*>(data);
    PlxXmlParser& p = r.p;
    // Tested before the skip check, so the bound holds for elements inside a skipped part too.
    if (PlxXmlRefuseLongToken(static_cast<XML_Parser>(p.expat), "a start tag",
                              PlxXmlStartTagLength(name, attributes), p.error)) {
        p.refused = true;
        return;
    }
    if (p.skipDepth > 0) {
        ++p.skipDepth;
        return;
    }
    // Exceptions must stop here: Expat is C code, and they may not unwind through its frames.
    try {
        // Read before the push below, while the back of the stack is still the enclosing element.
        const int parentKind = p.kindStack.empty() ? kOther : p.kindStack.back();
        const int kind = Classify(name, r.rootName);
        KytPropertyMap a(p.converter);
        a.SetAttributes(attributes);
        StartKind(p, kind, parentKind, a);
        // An element that Skip has just taken out must not be pushed: its end tag lowers skipDepth
        // and pops nothing, so a pushed kind would stay and shift all later ones.
        if (p.skipDepth == 0)
            p.kindStack.push_back(kind);
    } catch (...) {
        // One failing element does not end the parse; it may stay incomplete.
    }
}

// The field of the top entity that character data under kind goes to, or
// null when it has none.
std::string* TextField(PlxXmlParser& p, int kind)
{
    // The entity is looked at first and the element second, because the same name goes to
    // different places: a comment in a preset fills the preset's field, while in a module it has
    // none and its text is dropped.
    PlxXml* top = p.entityStack.back();
    if (auto* e = dynamic_cast<XmlPatch*>(top)) {
        switch (kind) {
        case kAuthor: return &e->author;
        case kComment: return &e->comment;
        case kCopyright: return &e->copyright;
        case kSource: return &e->source;
        case kCreationDate: return &e->creationDateText;
        case kModificationDate: return &e->modificationDateText;
        case kNumInputs: return &e->numInputsText;
        case kNumOutputs: return &e->numOutputsText;
        default: return nullptr;
        }
    }
    // A generic lambda serves both classes, since it needs no more than members of the same names.
    auto described = [kind](auto* e) -> std::string* {
        switch (kind) {
        case kAuthor: return &e->author;
        case kComment: return &e->comment;
        case kCopyright: return &e->copyright;
        case kSource: return &e->source;
        case kCreationDate: return &e->creationDateText;
        case kModificationDate: return &e->modificationDateText;
        case kPatchName: return &e->patchName;
        default: return nullptr;
        }
    };
    if (auto* e = dynamic_cast<XmlPreset*>(top))
        return described(e);
    if (auto* e = dynamic_cast<XmlMidiLink*>(top))
        return described(e);
    if (auto* e = dynamic_cast<XmlPerformance*>(top)) {
        switch (kind) {
        case kFxPresetName: return &e->fxPresetName;
        case kFxPresetSource: return &e->fxPresetSource;
        case kFxMidiName: return &e->fxMidiName;
        case kFxMidiSource: return &e->fxMidiSource;
        case kInstrumentId: return &e->instrumentId;
        case kPresetId: return &e->presetId;
        case kMidiLinkId: return &e->midiLinkId;
        default: return nullptr;
        }
    }
    if (auto* e = dynamic_cast<XmlModule*>(top))
        return kind == kCategory ? &e->category : nullptr;
    return nullptr;
}

// Expat may deliver one element's text in several calls, so pieces are appended and nothing is
// interpreted before the end tag.
void XMLCALL CharacterData(void* data, const XML_Char* s, int length)
{
    PlxXmlParser& p = static_cast<Reader*>(data)->p;
    if (p.skipDepth > 0 || p.kindStack.empty() || length <= 0)
        return;
    try {
        // The innermost element decides. Text of an unknown element inside source has kind kOther
        // and so does not end up in the source.
        const int kind = p.kindStack.back();
        std::string* field = TextField(p, kind);
        if (!field)
            return;
        std::string piece;
        // Converted first, because the room needed depends on the converted size. With 900
        // characters held, room for 1000 and a piece of 200, 1100 do not fit, so 2200 are
        // reserved.
        p.converter.FromUtf8(std::string(s, size_t(length)), piece);
        // Long patch texts arrive in many pieces: grow by doubling.
        if (kind == kSource && field->capacity() < field->size() + piece.size())
            field->reserve(2 * (field->size() + piece.size()));
        field->append(piece);
    } catch (...) {
    }
}

// A date text of exactly 20 characters, else the unset date.
void ParseDate(const std::string& text, struct tm& date)
{
    date = tm{};
    // Cleared a second time because a failed parse may have left some fields filled.
    if (text.size() != 20 || !KytDbParseDate(text.c_str(), date))
        date = tm{};
}

// EndElement calls this once per class that has dates; the cast lets through just the one that
// matches the open entity.
template <class E>
void EndDate(PlxXml* top, bool creation)
{
    if (auto* e = dynamic_cast<E*>(top))
        ParseDate(creation ? e->creationDateText : e->modificationDateText,
                  creation ? e->creationDate : e->modificationDate);
}

int CountOf(const std::string& text)
{
    // Starts at 0 so that a text from which no number is taken counts as zero.
    int32_t value = 0;
    KytDbIntFromSql(text.c_str(), value);
    return value;
}

// The name is not needed: Expat accepts only matching tags, so the kind pushed last is the one
// that ends.
void XMLCALL EndElement(void* data, const XML_Char*)
{
    PlxXmlParser& p = static_cast<Reader*>(data)->p;
    // Mirrors StartElement: a skipped element has no entry on kindStack, so nothing may be popped
    // for it.
    if (p.skipDepth > 0) {
        --p.skipDepth;
        return;
    }
    try {
        if (p.kindStack.empty())
            return;
        const int kind = p.kindStack.back();
        p.kindStack.pop_back();
        // Taken before the End calls pop anything. For dates and counts it is the entity that
        // holds the element, which stays open.
        PlxXml* top = p.entityStack.back();
        switch (kind) {
        case kPatch: End<XmlPatch>(p); break;
        case kFolder: End<XmlFolder>(p); break;
        case kPreset: End<XmlPreset>(p); break;
        case kMidiLink: End<XmlMidiLink>(p); break;
        case kPerformance: End<XmlPerformance>(p); break;
        case kModule: End<XmlModule>(p); break;
        // Dates and counts are worked out here because their text is complete only at the end tag.
        case kCreationDate:
        case kModificationDate:
            EndDate<XmlPatch>(top, kind == kCreationDate);
            EndDate<XmlPreset>(top, kind == kCreationDate);
            EndDate<XmlMidiLink>(top, kind == kCreationDate);
            break;
        case kNumInputs:
        case kNumOutputs:
            if (auto* e = dynamic_cast<XmlPatch*>(top))
                (kind == kNumInputs ? e->numInputs : e->numOutputs) =
                    CountOf(kind == kNumInputs ? e->numInputsText : e->numOutputsText);
            break;
        default:
            break;
        }
    } catch (...) {
    }
}

// Entity declarations are how a few bytes of input expand into gigabytes:
// the format has none, so a document with one is refused.
void XMLCALL EntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*)
{
    // Declarations stand before the root element, so the parse stops before a reference to one
    // could be expanded.
    Refuse(static_cast<Reader*>(data)->p, "an entity declaration, which exchange documents never hold");
}

// The format has no comments or processing instructions; they are skipped
// unless they pass the bound on a token.
void XMLCALL Comment(void* data, const XML_Char* text)
{
    PlxXmlParser& p = static_cast<Reader*>(data)->p;
    // refused is set along with the error so that Parse answers false for a comment past the
    // bound.
    if (PlxXmlRefuseLongToken(static_cast<XML_Parser>(p.expat), "a comment", std::strlen(text), p.error))
        p.refused = true;
}

void XMLCALL Instruction(void* data, const XML_Char* target, const XML_Char* text)
{
    PlxXmlParser& p = static_cast<Reader*>(data)->p;
    if (PlxXmlRefuseLongToken(static_cast<XML_Parser>(p.expat), "a processing instruction",
                              std::strlen(target) + std::strlen(text), p.error))
        p.refused = true;
}

}  // namespace

// The result is also the name Classify expects for the root element. A null or empty registry
// value falls back to the fixed name.
std::string PlxExchangeFileType()
{
    const char* type = KytRegistry::GetExchangeFileType();
    return type && *type ? type : "corvane-exchange-file";
}

// Deleting an entity does not free its children. Whoever owns a tree calls DeleteChildren first,
// as the parser's destructor does.
PlxXml::~PlxXml() = default;

void PlxXml::DeleteChildren()
{
    // Depth first, with an explicit stack: nesting is bounded by the reader,
    // but a tree built by hand need not be.
    std::vector<PlxXml*> pending{this};
    // Collects first and deletes afterwards. For a folder holding a preset, both are gathered and
    // the folder's list is emptied before either is freed. An entity must be in one list only, or
    // it would be deleted twice; the object itself is not deleted.
    std::vector<PlxXml*> doomed;
    while (!pending.empty()) {
        PlxXml* e = pending.back();
        pending.pop_back();
        auto take = [&](auto& list) {
            for (auto* child : list) {
                pending.push_back(child);
                doomed.push_back(child);
            }
            list.clear();
        };
        take(e->patches);
        take(e->folders);
        take(e->presets);
        take(e->midiLinks);
        take(e->performances);
        take(e->modules);
    }
    for (PlxXml* e : doomed)
        delete e;
}

XmlPatch::~XmlPatch() = default;
XmlPreset::~XmlPreset() = default;
XmlMidiLink::~XmlMidiLink() = default;
XmlFolder::~XmlFolder() = default;
XmlModule::~XmlModule() = default;
XmlPerformance::~XmlPerformance() = default;

XmlPerformance::XmlPerformance()
{
    // Room for the first kilobyte, so short sources that arrive in pieces are appended without
    // reallocation.
    fxPresetSource.reserve(1024);
    fxMidiSource.reserve(1024);
}

PlxXmlParser::PlxXmlParser() : converter(KytUTF8Converter::Instance())
{
    // The document is the bottom entry, which lets top-level entities find their slot and list
    // like nested ones.
    entityStack.push_back(this);
}

PlxXmlParser::~PlxXmlParser()
{
    // Entities still open sit in their parents' working slots, in no list;
    // each takes its completed children with it.
    while (entityStack.size() > 1) {
        // Innermost first, down to but not including the parser itself. The children must go
        // before the entity, since its destructor would leave them behind.
        PlxXml* open = entityStack.back();
        entityStack.pop_back();
        open->DeleteChildren();
        delete open;
    }
    DeleteChildren();
}

bool PlxXmlParser::Parse(std::istream& in)
{
    std::string text;
    // The bound applies while reading, so an endless stream is cut off instead of filling memory.
    if (!PlxXmlReadWhole(in, text, error, kPlxExchangeMaxBytes)) {
        refused = true;
        return false;
    }
    return Parse(std::string_view(text));
}

bool PlxXmlParser::Parse(std::string_view text)
{
    // Just the error is reset. The tree, both stacks and refused carry over from an earlier call,
    // so use a new PlxXmlParser for each document.
    error.clear();
    if (text.size() > kPlxExchangeMaxBytes) {
        error = "the text is " + std::to_string(text.size()) + " bytes, more than the " +
                std::to_string(kPlxExchangeMaxBytes) + " bytes an exchange document may hold";
        refused = true;
        return false;
    }
    // No encoding is forced; Expat takes it from the document and assumes UTF-8 when none is
    // given.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        error = "no memory for the XML reader";
        return false;
    }
    Reader reader{*this, PlxExchangeFileType()};
    // Set before parsing, as the handlers reach Expat through it to stop the parse and to ask for
    // the line. It is valid only during this call and is cleared once the parser is freed.
    expat = parser;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, CharacterData);
    XML_SetEntityDeclHandler(parser, EntityDeclaration);
    XML_SetCommentHandler(parser, Comment);
    XML_SetProcessingInstructionHandler(parser, Instruction);
    // Whole: Expat's time stays linear in the text, whatever its tokens.
    const bool ok = PlxXmlParseWhole(parser, text, error);
    XML_ParserFree(parser);
    expat = nullptr;
    // After a failure the entities read so far remain in the tree, so callers must go by this
    // answer and not by whether the lists hold something.
    return ok && !refused;
}
