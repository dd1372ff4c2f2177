// Reading the styled-text subset into runs.
#include "platform/ui/rtf_reader.h"

#include <algorithm>
#include <cstdint>

namespace {

// Turns a document into runs of equally styled text with one cursor that moves over a view of the
// input. RtfReadRuns picks Rtf or Plain by the first five bytes, and both send their text through
// Put, which extends the last run or starts another when the style differs. In RTF, braces save
// and restore the style on a stack, while Control splits off a word and its number for Word to act
// on. Each step moves the cursor forward, so malformed input cannot stall the loops. A Reader
// serves for one pass, since its runs are moved out to the caller.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendUtf8(std::string& out, uint32_t cp)
{
    // Zero, surrogates and values past the Unicode range are replaced, so this never writes a NUL
    // or an ill-formed sequence.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9: E9 shifted right by six is 3, and its low six bits are 29.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    size_t n = 0;
    // min is the smallest value that needs n bytes. A smaller result is an overlong form, such as
    // C0 80 for zero, and is refused at the end.
    uint32_t cp = 0, min = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
    // inside s.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

class Reader {
public:
    // The reader only views the bytes, so the document must outlive it. If the length limit cuts a
    // multi-byte sequence, the bytes left of it come out as U+FFFD.
    explicit Reader(std::string_view d) : doc(d.substr(0, kRtfMaxBytes)) {}

    std::vector<RtfRun> Rtf()
    {
        while (at < doc.size()) {
            const char c = doc[at];
            if (c == '{')
                Open();
            else if (c == '}')
                Close();
            else if (c == '\\')
                Control();
            else if (c == '\r' || c == '\n')
                ++at;  // line ends in RTF source carry no meaning
            else
                Text();
        }
        return std::move(runs);
    }

    std::vector<RtfRun> Plain()
    {
        while (at < doc.size()) {
            if (doc[at] == '\r') {
                Put("\n");
                // CR LF is taken as a pair, so it gives one line break and not two.
                at += at + 1 < doc.size() && doc[at + 1] == '\n' ? 2 : 1;
            } else {
                Text();
            }
        }
        return std::move(runs);
    }

private:
    struct Style {
        bool bold = false, italic = false;
    };

    void Put(std::string_view text)
    {
        if (text.empty())
            return;
        // Runs are opened only when there is text to put, so a style switched on and off again
        // with nothing between leaves no empty run.
        if (runs.empty() || runs.back().bold != style.bold || runs.back().italic != style.italic)
            runs.push_back(RtfRun{std::string(), style.bold, style.italic});
        runs.back().text += text;
    }

    // One character of text (a whole UTF-8 sequence; an invalid byte becomes U+FFFD).
    void Text()
    {
        const unsigned char c = static_cast<unsigned char>(doc[at]);
        // Plain relies on LF passing here to keep its line breaks; Rtf has already dropped bare
        // line ends before it calls this.
        if (c < 0x20 && c != '\t' && c != '\n') {
            ++at;  // other control characters are not shown
            return;
        }
        const size_t n = Utf8Length(doc, at);
        if (n == 0) {
            std::string bad;
            AppendUtf8(bad, 0xFFFD);
            Put(bad);
            ++at;
            return;
        }
        Put(doc.substr(at, n));
        at += n;
    }

    void Open()
    {
        // The brace is shown and no style is saved, so the stack never grows past the limit.
        if (int(stack.size()) >= kRtfMaxDepth) {
            Put("{");
            ++at;
            return;
        }
        stack.push_back(style);
        ++at;
        // A destination group of the header (fonts, colours, styles, information)
        // or an ignorable one ("\*") holds no text to show.
        static constexpr std::string_view skipped[] = {"\\fonttbl", "\\colortbl", "\\stylesheet", "\\info", "\\*"};
        // A name counts only directly after the brace and only when no further letter follows:
        // "\info" matches, "\information" does not. "\*" is a symbol, not a word, so it needs no
        // such test.
        for (std::string_view word : skipped)
            if (doc.substr(at, word.size()) == word &&
                (word == "\\*" || at + word.size() >= doc.size() || !IsLetter(doc[at + word.size()]))) {
                SkipGroup();
                return;
            }
    }

    void Close()
    {
        ++at;
        if (stack.empty())
            return;  // a stray closing brace
        style = stack.back();
        stack.pop_back();
    }

    // Skips to the end of the group just opened (its brace already read).
    void SkipGroup()
    {
        // Starts at 1 for the brace that Open consumed. A backslash takes the next character with
        // it, so escaped braces do not change the depth.
        int depth = 1;
        while (at < doc.size() && depth > 0) {
            const char c = doc[at++];
            if (c == '\\' && at < doc.size())
                ++at;
            else if (c == '{')
                ++depth;
            else if (c == '}')
                --depth;
        }
        // Open pushed this entry just before the call, so the stack is not empty here, even when
        // the document ends inside the group.
        style = stack.back();
        stack.pop_back();
    }

    void Control()
    {
        // start stays on the backslash, so an unknown symbol can be shown from there.
        const size_t start = at++;
        if (at >= doc.size()) {
            Put("\\");
            return;
        }
        const char c = doc[at];
        if (!IsLetter(c)) {
            ++at;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                Put(std::string_view(&c, 1));
                return;
            case '\n':
            case '\r':
                // With CR LF after the backslash only the CR is taken here; Rtf then skips the LF,
                // so one break comes out.
                Put("\n");
                return;
            case '~':
                Put("\xC2\xA0");
                return;
            case '-':
                return;  // an optional hyphen
            default:
                Put(doc.substr(start, 1));  // shown as written
                // Goes back to just after the backslash, so the character itself is read next as
                // ordinary text, whole even if it has several bytes.
                at = start + 1;
                return;
            }
        }
        size_t end = at;
        while (end < doc.size() && IsLetter(doc[end]) && end - at < 32)
            ++end;
        const std::string_view word = doc.substr(at, end - at);
        at = end;
        bool hasParam = false, negative = false;
        int64_t param = 0;
        // A minus sign belongs to the word only when a digit follows; in "\b-x" the "-x" stays
        // text.
        if (at < doc.size() && doc[at] == '-' && at + 1 < doc.size() && IsDigit(doc[at + 1])) {
            negative = true;
            ++at;
        }
        // Digits after the tenth are consumed but not added, which keeps param far inside int64_t.
        for (int digits = 0; at < doc.size() && IsDigit(doc[at]); ++at)
            if (digits++ < 10) {
                param = param * 10 + (doc[at] - '0');
                hasParam = true;
            }
        if (negative)
            param = -param;
        if (at < doc.size() && doc[at] == ' ')
            ++at;  // the delimiting space belongs to the word
        Word(word, hasParam, param);
    }

    void Word(std::string_view word, bool hasParam, int64_t param)
    {
        // A style word without a number switches on, as does any number but zero: "\b" and "\b1"
        // start bold, "\b0" ends it.
        if (word == "b") {
            style.bold = !hasParam || param != 0;
        } else if (word == "i") {
            style.italic = !hasParam || param != 0;
        } else if (word == "plain") {
            style = Style{};
        } else if (word == "par" || word == "line") {
            Put("\n");
        } else if (word == "tab") {
            Put("\t");
        } else if (word == "u" && hasParam) {
            // The number is a signed 16-bit value, so negative ones wrap: -3913 becomes 65536 -
            // 3913 = 61623, which is U+F0B7.
            Unicode(uint32_t(param < 0 ? param + 65536 : param) & 0xFFFF);
        }
        // Every other word (the header's among them) has nothing to show.
    }

    void Unicode(uint32_t unit)
    {
        // The one fallback character after \uN is not shown.
        if (at < doc.size() && doc[at] != '\\' && doc[at] != '{' && doc[at] != '}')
            at += std::max<size_t>(1, Utf8Length(doc, at));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh) {
            // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            const uint32_t cp = 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00);
            pendingHigh = 0;
            std::string s;
            AppendUtf8(s, cp);
            Put(s);
            return;
        }
        pendingHigh = 0;
        std::string s;
        // A low half with no high half before it is still a surrogate here, so AppendUtf8 turns it
        // into U+FFFD.
        AppendUtf8(s, unit);
        Put(s);
    }

    std::string_view doc;
    size_t at = 0;
    Style style;
    std::vector<Style> stack;
    std::vector<RtfRun> runs;
    uint32_t pendingHigh = 0;
};

}  // namespace

std::vector<RtfRun> RtfReadRuns(std::string_view document)
{
    Reader reader(document);
    // A document shorter than five bytes gives a shorter piece, which does not match and is read
    // as plain text.
    if (document.substr(0, 5) == "{\\rtf")
        return reader.Rtf();
    return reader.Plain();
}

bool TextIsValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8Length(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string RtfPlainText(const std::vector<RtfRun>& runs)
{
    std::string out;
    for (const RtfRun& r : runs)
        out += r.text;
    return out;
}
