// The rich text view: the markup subset to RTF, a temporary document file, the text view.
#include "toolkit/kyt_richedit_text.h"

#include "framework/kyt_temp_file.h"
#include "platform/ui/text_view.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// The font is the bundled one; the text is UTF-8, so everything outside
// ASCII is written as \uN? rather than in a code page.
const char* const KytRicheditText::kHeader =
    "{\\rtf1\\ansi\\ansicpg10000\n"
    "{\\fonttbl\\f0\\fswiss\\fcharset77 DejaVu Sans;\n"
    "}\n"
    "{\\colortbl;\\red255\\green255\\blue255;}\n"
    "\\margl1440\\margr1440\\vieww9000\\viewh8400\\viewkind0\n"
    "\\pard\\tx566\\tx1133\\tx1700\\tx2267\\tx2834\\tx3401\\tx3968\\tx4535\\tx5102\\tx5669\\tx6236\\tx6803\\li120\\ql"
    "\\qnatural\\pardirnatural\n"
    "\n"
    " \\f0 \n";

namespace {

// The next occurrence of what at or after from, stepping over the escaped
// pairs \\ \{ \} so that an escaped character never starts or ends markup.
size_t FindMarkup(const std::string& s, std::string_view what, size_t from)
{
    for (size_t i = from; i < s.size(); ++i) {
        // The match is tried before the escape test because the markup itself starts with a
        // backslash or a brace. In an escaped backslash followed by "par" nothing matches at the
        // first backslash, the pair is stepped over, and the remaining "par" is plain text.
        if (s.compare(i, what.size(), what) == 0)
            return i;
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '{' || s[i + 1] == '}'))
            ++i;
    }
    return std::string::npos;
}

void ReplaceMarkup(std::string& s, std::string_view what, std::string_view with)
{
    // The search resumes behind the inserted text, so a replacement is never scanned again and the
    // loop ends even if it contained what is being looked for.
    for (size_t at = FindMarkup(s, what, 0); at != std::string::npos; at = FindMarkup(s, what, at + with.size()))
        s.replace(at, what.size(), with);
}

// "{\b" becomes on and the first "}" after it off.
void ReplaceStyle(std::string& s, std::string_view open, std::string_view on, std::string_view off)
{
    // "{\b Hi}" becomes "\b Hi\b0 ": the opening brace goes with the marker, and the closing brace
    // turns into the switch that ends the style. Without a closing brace the style simply stays on
    // to the end of the text.
    for (size_t at = FindMarkup(s, open, 0); at != std::string::npos;) {
        s.replace(at, open.size(), on);
        size_t next = at + on.size();
        const size_t close = FindMarkup(s, "}", next);
        if (close != std::string::npos) {
            s.replace(close, 1, off);
            next = close + off.size();
        }
        at = FindMarkup(s, open, next);
    }
}

// Non-ASCII UTF-8 sequences as \uN? (N a signed 16-bit unit; two for characters
// beyond the basic plane); an invalid byte as "?".
std::string EscapeNonAscii(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    auto unit = [&](uint32_t u) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u%d?", int(int16_t(uint16_t(u))));
        out += buffer;
    };
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // The lead byte tells the sequence length; 0 marks a stray continuation byte or a lead
        // byte that UTF-8 doesn't use.
        size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        // The length is checked against the end of the string first, so a sequence cut off there
        // never makes the loop below read past it.
        bool valid = n != 0 && i + n <= s.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum for each length rejects overlong forms, such as C0 80 for zero; surrogates
        // and values above 0x10FFFF are refused as well. With n of 0, valid is already false.
        if (!valid || cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += '?';
            // Only one byte is passed over, so a good character right after a broken one is still
            // found; C0 80 gives two question marks.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        i += n;
    }
    return out;
}

}  // namespace

KytRicheditText::~KytRicheditText()
{
    // After a Detach the pointer is null, so the reference isn't released twice.
    if (textView)
        CFRelease(textView);
}

bool KytRicheditText::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, int newId,
                             const char* text)
{
    if (!KytControl::Create(newParent, pos, sz, newId, "", nullptr, 127))
        return false;
    const HIRect bounds = CGRectMake(0, 0, size.width, size.height);
    HIViewRef scroll = nullptr;
    if (HITextViewCreate(&bounds, 0, kTXNReadOnlyMask, &textView) != noErr)
        textView = nullptr;
    // If the scroll view can't be made, the text view is kept but never placed in a view, and
    // Create still succeeds.
    if (textView && HIScrollViewCreate(kHIScrollViewOptionsVertScroll, &scroll) == noErr) {
        const HIRect frame = KytRectangle(position, size).ToCGRect();
        HIViewSetFrame(scroll, &frame);
        alternateView = scroll;  // the view keeps the one reference
        AttachNativeControl();
        HIViewAddSubview(scroll, textView);
        HIViewPlaceInSuperviewAt(textView, 0, 0);
        HIViewSetVisible(textView, true);
    }
    // This comes last because the document is loaded into the text view's object, which has to
    // exist by then.
    SetName(text);
    return true;
}

void KytRicheditText::Detach()
{
    if (textView) {
        CFRelease(textView);
        // Cleared so that the destructor, or a second Detach, finds nothing to release, and a
        // later SetName only stores the name.
        textView = nullptr;
    }
    KytControl::Detach();
}

std::string KytRicheditText::MakeDocument(const char* text)
{
    std::string s = text ? text : "";
    // Trailing white space is cut before conversion; the range from tab to carriage return also
    // takes in line feed, vertical tab and form feed. A \par at the end is markup and stays.
    while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
        s.pop_back();
    // A backslash followed by a newline is RTF's short form of a paragraph break.
    ReplaceMarkup(s, "\\par", "\\\n");
    ReplaceStyle(s, "{\\b", "\\b", "\\b0 ");
    ReplaceStyle(s, "{\\i", "\\i", "\\i0 ");
    // The final brace closes the group that the header opens with its first one.
    return kHeader + EscapeNonAscii(s) + "}";
}

void KytRicheditText::SetName(const char* text)
{
    KytActiveRect::SetName(text);
    TXNObject object = textView ? HITextViewGetTXNObject(textView) : nullptr;
    if (!object)
        return;
    // Built from the argument rather than the stored name, which is cut to 255 bytes.
    const std::string document = MakeDocument(text);
    KytTempFile file(false);
    if (!file.file)
        return;
    // The flush matters because the text view reads the file through its path, and bytes still in
    // the stream's buffer would be absent from what it reads.
    const bool written = std::fwrite(document.data(), 1, document.size(), file.file) == document.size() &&
                         std::fflush(file.file) == 0;
    if (!written)
        return;
    CFStringRef path = CFStringCreateWithCString(nullptr, file.path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = path ? CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false) : nullptr;
    if (url) {
        // The range from start to end offset makes the new document replace the old content
        // instead of being added to it.
        TXNReadFromCFURL(object, kTXNStartOffset, kTXNEndOffset, nullptr, url, nullptr);
        CFRelease(url);
    }
    if (path)
        CFRelease(path);
    // A new text is shown from its beginning, wherever the previous one had been scrolled to.
    if (alternateView)
        HIScrollViewNavigate(alternateView, kHIScrollViewScrollToTop);
}

void KytRicheditText::SetTitledText(KytRicheditText* view, const char* title, const char* text)
{
    if (!view)
        return;
    // Escapes plain text so that MakeDocument finds no markup in it: "a{b" becomes "a\{b", which
    // FindMarkup steps over as a pair. Newlines become \par, the one piece of markup added here.
    // Null counts as empty.
    auto quote = [](const char* in) {
        std::string out;
        for (const char* p = in ? in : ""; *p; ++p) {
            switch (*p) {
            case '\\':
                out += "\\\\";
                break;
            case '{':
                out += "\\{";
                break;
            case '}':
                out += "\\}";
                break;
            case '\n':
                out += " \\par ";
                break;
            default:
                out += *p;
            }
        }
        return out;
    };
    const std::string t = quote(title), x = quote(text);
    std::string result;
    if (!t.empty())
        result = "{{\\b " + t + " } \\par ";
    result += x;
    if (!t.empty())
        result += " \\par} ";
    view->SetName(result.c_str());
}
