// XML property lists over expat, with the text utilities' escaping and Base64.
//
// Written form:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
//   <plist version="1.0">
//   <dict>
//   	<key>NAME</key>
//   	VALUE            one of <string>text</string>, <integer>-12</integer>,
//   	                 <real>0.5</real>, <true/>, <false/>, <data>BASE64</data>
//   </dict>
//   </plist>
#include "framework/kyt_plist.h"

#include "framework/kyt_text_utils.h"
#include "platform/cf_data.h"
#include "platform/cf_number.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr CFTypeID kRawTypeID = 0x4B595450;  // 'KYTP': an element kept verbatim
// The plist and its dict already take levels 1 and 2, so an entry's own value starts at level 3
// and may span 62 levels.
constexpr int kMaxDepth = 64;

// A value of a kind the preferences do not use, as the XML text it was read from.
struct RawValue : __CFType {
    RawValue() : __CFType(kRawTypeID) {}
    // The cast is unchecked, so the caller must already know that other is a RawValue. Equality is
    // textual: the same array with different white space inside counts as a different value.
    bool Equals(const __CFType* other) const override { return xml == static_cast<const RawValue*>(other)->xml; }
    std::string xml;
};

// True when XML 1.0 can carry every character (UTF-8 is checked by CFString already).
bool XmlSafe(const std::string& s)
{
    // The bytes are read as unsigned because, with a signed char, UTF-8 bytes from 0x80 up would
    // be negative and fail the < 0x20 test.
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return false;
    return true;
}

// Escaped text; carriage returns as character references so they survive reading.
std::string Escape(const std::string& s)
{
    std::string e;
    KytXmlEscape(s, e);
    std::string out;
    out.reserve(e.size());
    // This pass runs after KytXmlEscape so that the '&' of the reference is not escaped in its
    // turn. A literal carriage return would be turned into a line feed by the XML parser; "a\rb"
    // becomes "a&#13;b".
    for (char c : e) {
        if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
    return out;
}

// Appends one value to out, choosing the element by the value's type ID. The refusals return
// before anything is appended.
bool WriteValue(CFTypeRef v, std::string& out)
{
    switch (CFGetTypeID(v)) {
    case kCFTypeIDString: {
        std::string s;
        if (!CFStringCopyUtf8(static_cast<CFStringRef>(v), s) || !XmlSafe(s))
            return false;
        out += "<string>" + Escape(s) + "</string>";
        return true;
    }
    case kCFTypeIDNumber: {
        auto n = static_cast<CFNumberRef>(v);
        char buf[64];
        std::to_chars_result r;
        if (CFNumberIsFloatType(n)) {
            double d = 0;
            CFNumberGetValue(n, kCFNumberDoubleType, &d);
            // NaN and the infinities are handled ahead of to_chars to get fixed spellings that
            // MakeSimple recognises.
            if (std::isnan(d)) {
                out += "<real>nan</real>";
                return true;
            }
            if (std::isinf(d)) {
                out += d > 0 ? "<real>+infinity</real>" : "<real>-infinity</real>";
                return true;
            }
            // Without a precision, to_chars gives the shortest text that reads back as the same
            // double, whatever the locale. 1.0 becomes <real>1</real>, and the tag alone keeps it
            // a real on reading. 64 bytes hold any double or 64-bit integer, so r.ec is not
            // tested.
            r = std::to_chars(buf, buf + sizeof buf, d);
            out += "<real>" + std::string(buf, r.ptr) + "</real>";
        } else {
            SInt64 i = 0;
            CFNumberGetValue(n, kCFNumberSInt64Type, &i);
            r = std::to_chars(buf, buf + sizeof buf, i);
            out += "<integer>" + std::string(buf, r.ptr) + "</integer>";
        }
        return true;
    }
    case kCFTypeIDBoolean:
        // Compares the pointer with the shared true object rather than reading a value.
        out += v == kCFBooleanTrue ? "<true/>" : "<false/>";
        return true;
    case kCFTypeIDData: {
        auto d = static_cast<CFDataRef>(v);
        std::string b64;
        KytBase64Encode(CFDataGetBytePtr(d), size_t(CFDataGetLength(d)), b64);
        out += "<data>" + b64 + "</data>";
        return true;
    }
    // Appended without escaping: RawOpen and Text escaped it while collecting, and a second pass
    // would turn &amp; into &amp;amp;.
    case kRawTypeID: out += static_cast<const RawValue*>(v)->xml; return true;
    default: return false;
    }
}

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    // Text of white space alone gives an empty string. Past this test find_last_not_of must
    // succeed: for " 12\n" a is 1, the last match is 2, and substr(1, 2) is "12".
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Parser state for one document.
struct Reader {
    // Start, Text and End share this state through expat's user data pointer. The parser and the
    // dictionary are borrowed from KytPlistRead and must outlive the parse.
    Reader(XML_Parser p, CFPreferencesValues* d) : parser(p), dict(d) {}
    XML_Parser parser;
    CFPreferencesValues* dict;
    std::string error;
    // 1 is the plist, 2 the dict, 3 a key or value, and more is inside a compound value.
    int depth = 0;        // open elements
    bool sawPlist = false, sawDict = false, dictClosed = false;
    // Set when a key element ends and cleared when its value ends, so it is still set while the
    // value is being read.
    bool haveKey = false;  // a key waits for its value
    std::string key;
    // The element being read inside the dict (depth 3 and deeper).
    std::string valueTag;
    std::string text;      // character data of a key or simple value
    std::string raw;       // verbatim form of a compound or unknown value
    // Chooses where Text puts character data: raw when true, text when false.
    bool rawValue = false;

    // Keeps the first reason, since expat may still deliver a callback after being stopped.
    // XML_FALSE makes the stop final, so XML_Parse returns an error.
    void Fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        XML_StopParser(parser, XML_FALSE);
    }
};

void RawOpen(Reader& r, const XML_Char* name, const XML_Char** atts)
{
    r.raw += '<';
    r.raw += name;
    // atts alternates names and values and ends with a null. Expat has already decoded the values,
    // so they are escaped again.
    for (int i = 0; atts[i]; i += 2)
        r.raw += std::string(" ") + atts[i] + "=\"" + Escape(atts[i + 1]) + "\"";
    r.raw += '>';
}

void XMLCALL Start(void* ud, const XML_Char* name, const XML_Char** atts)
{
    Reader& r = *static_cast<Reader*>(ud);
    const std::string tag = name;
    // Counted before any check, so the tests below see this element's own level; End takes the
    // count back.
    ++r.depth;
    if (r.depth > kMaxDepth)
        return r.Fail("nesting too deep");
    if (r.depth == 1) {
        if (tag != "plist")
            return r.Fail("the top element is not a plist");
        r.sawPlist = true;
        return;
    }
    if (r.depth == 2) {
        if (tag != "dict" || r.sawDict)
            return r.Fail("the plist does not hold one dictionary");
        r.sawDict = true;
        return;
    }
    if (r.depth == 3) {
        // Each entry starts with empty buffers, otherwise a value would be joined to the text of
        // its key.
        r.text.clear();
        r.raw.clear();
        r.valueTag = tag;
        if (tag == "key") {
            r.rawValue = false;
            // The previous key is still waiting, so two keys stand in a row.
            if (r.haveKey)
                return r.Fail("a key without a value");
            return;
        }
        if (!r.haveKey)
            return r.Fail("a value without a key");
        static const char* simple[] = {"string", "integer", "real", "true", "false", "data"};
        // Treated as verbatim until the tag matches a simple type, so array, dict, date and
        // unknown tags are all kept as XML.
        r.rawValue = true;
        for (const char* s : simple)
            if (tag == s)
                r.rawValue = false;
        if (r.rawValue)
            RawOpen(r, name, atts);
        return;
    }
    // Deeper: inside a compound value, or an element where text belongs.
    if (!r.rawValue)
        return r.Fail("an element inside a simple value");
    RawOpen(r, name, atts);
}

// Uses up the caller's reference to v: it is released once the dictionary has been given the
// value. A null v means creation failed and is reported as lack of memory.
void Store(Reader& r, CFTypeRef v)
{
    if (!v)
        throw std::bad_alloc();
    r.dict->Set(r.key, v);
    CFRelease(v);
}

CFTypeRef MakeRaw(const std::string& xml)
{
    RawValue* raw = new RawValue;
    raw->xml = xml;
    return raw;
}

// Returns a reference the caller must release, which is why the shared booleans are retained. A
// number or data text that cannot be decoded comes back as a RawValue instead of being lost.
CFTypeRef MakeSimple(const std::string& tag, const std::string& text)
{
    if (tag == "string")
        return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                       kCFStringEncodingUTF8, false);
    if (tag == "true")
        return CFRetain(kCFBooleanTrue);
    if (tag == "false")
        return CFRetain(kCFBooleanFalse);
    const std::string t = Trim(text);
    if (tag == "integer") {
        SInt64 v = 0;
        // from_chars does not accept a leading '+', so it is stepped over. "+12" gives 12, while
        // "12abc" stops early and 9223372036854775808 is out of range; both fall through to the
        // raw form at the end.
        const char* b = t.data() + (!t.empty() && t[0] == '+');
        auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size() && b != p)
            return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    } else if (tag == "real") {
        double v = 0;
        if (t == "nan")
            v = std::nan("");
        else if (t == "+infinity" || t == "infinity" || t == "inf" || t == "+inf")
            v = HUGE_VAL;
        else if (t == "-infinity" || t == "-inf")
            v = -HUGE_VAL;
        else {
            const char* b = t.data() + (!t.empty() && t[0] == '+');
            // A number beyond the range of double, such as 1e999, also fails here and keeps its
            // original, untrimmed text.
            auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
            if (ec != std::errc() || p != t.data() + t.size() || b == p)
                return MakeRaw("<real>" + Escape(text) + "</real>");
        }
        return CFNumberCreate(nullptr, kCFNumberDoubleType, &v);
    } else if (tag == "data") {
        std::string compact;
        // Base64 in property lists is often wrapped and indented, so white space is removed first:
        // "AQ", a line break and "ID" become "AQID", the bytes 1, 2, 3.
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                compact += c;
        std::vector<unsigned char> bytes;
        if (KytBase64Decode(compact.c_str(), bytes))
            return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    }
    return MakeRaw("<" + tag + ">" + Escape(text) + "</" + tag + ">");
}

void XMLCALL End(void* ud, const XML_Char* name)
{
    Reader& r = *static_cast<Reader*>(ud);
    // Takes the level of the element being closed, before the count drops.
    const int depth = r.depth--;
    if (depth == 2) {
        r.dictClosed = true;
        if (r.haveKey)
            r.Fail("a key without a value");
        return;
    }
    if (depth > 3) {
        r.raw += std::string("</") + name + ">";
        return;
    }
    if (depth != 3)
        return;
    if (r.valueTag == "key") {
        // The key is complete only now, because expat may deliver its text in several pieces.
        r.key = r.text;
        r.haveKey = true;
        return;
    }
    r.haveKey = false;
    // An exception must not unwind through expat's C frames, so it becomes an ordinary failure.
    try {
        if (r.rawValue) {
            r.raw += std::string("</") + name + ">";
            Store(r, MakeRaw(r.raw));
        } else {
            Store(r, MakeSimple(r.valueTag, r.text));
        }
    } catch (const std::bad_alloc&) {
        r.Fail("out of memory");
    }
}

void XMLCALL Text(void* ud, const XML_Char* s, int len)
{
    Reader& r = *static_cast<Reader*>(ud);
    // Between the elements of the plist and dict only white space, such as indentation, is
    // allowed.
    if (r.depth < 3) {
        for (int i = 0; i < len; ++i)
            if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n')
                return r.Fail("text outside a value");
        return;
    }
    if (r.text.size() + size_t(len) > kKytPlistMaxBytes)
        return r.Fail("text too long");
    if (r.rawValue)
        r.raw += Escape(std::string(s, size_t(len)));
    else
        r.text.append(s, size_t(len));
}

void XMLCALL Doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
{
    // A plain DOCTYPE, like the one KytPlistWrite emits, passes; only one with a bracketed
    // internal subset is refused.
    if (hasInternalSubset)
        static_cast<Reader*>(ud)->Fail("a document type with declarations");
}

void XMLCALL EntityDecl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*)
{
    static_cast<Reader*>(ud)->Fail("an entity declaration");
}

}  // namespace

bool KytPlistWrite(const CFPreferencesValues& dict, std::string& out)
{
    // Built in a local string and swapped into out at the end, so a refused key or value leaves
    // the caller's text as it was.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : dict.All()) {
        if (!XmlSafe(key))
            return false;
        text += "\t<key>" + Escape(key) + "</key>\n\t";
        if (!WriteValue(value, text))
            return false;
        text += '\n';
    }
    text += "</dict>\n</plist>\n";
    out.swap(text);
    return true;
}

bool KytPlistRead(const char* text, size_t size, CFPreferencesValues& dict, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // The limit also keeps the int(size) conversion for XML_Parse in range.
    if (size > kKytPlistMaxBytes)
        return fail("the file is too large");
    // Naming the encoding here overrides whatever the XML declaration says.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return fail("out of memory");
    // Entries are collected here and copied to dict only on success, so a failure halfway leaves
    // the caller's dictionary alone.
    CFPreferencesValues values;
    Reader r(parser, &values);
    XML_SetUserData(parser, &r);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
    XML_SetStartDoctypeDeclHandler(parser, Doctype);
    XML_SetEntityDeclHandler(parser, EntityDecl);
    const XML_Status status = XML_Parse(parser, text, int(size), XML_TRUE);
    // The reader's own reason comes first, because after Fail expat could only report that parsing
    // was aborted. Expat's message and line number must be fetched before the parser is freed.
    std::string why = r.error;
    if (status != XML_STATUS_OK && why.empty())
        why = std::string("XML error at line ") + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
              XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    // Catches well-formed XML that no callback refused, such as an empty plist element.
    if (why.empty() && !(r.sawPlist && r.sawDict && r.dictClosed))
        why = "the plist does not hold one dictionary";
    if (!why.empty())
        return fail(why);
    dict = values;
    return true;
}
