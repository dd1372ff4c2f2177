// Percent escapes of URL strings.
#include "platform/cf_url_escapes.h"

#include <cstring>
#include <string>

namespace {

// Converts text to and from percent-escaped form, working on UTF-8 bytes and not on characters.
// Both directions first copy their strings out as UTF-8, build the result in a byte string, and
// turn that into a new string at the end. Escaping decides byte by byte with LegalUrlByte and the
// caller's two sets; unescaping reads digits through UrlHexDigitValue, which URL parsing elsewhere
// shares.
bool LegalUrlByte(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also matches the terminating zero of its list, so without the test of c a zero byte
    // would pass as legal.
    return c && strchr("!#$&'()*+,-./:;=?@_~", c) != nullptr;
}

bool Contains(const std::string& set, unsigned char c) { return set.find(char(c)) != std::string::npos; }

}  // namespace

CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef, CFStringRef original, CFStringRef leaveUnescaped,
                                                    CFStringRef toBeEscaped, CFStringEncoding encoding)
{
    std::string text, keep, escape;
    if (encoding != kCFStringEncodingUTF8 || !CFStringCopyUtf8(original, text))
        return nullptr;
    if (leaveUnescaped && !CFStringCopyUtf8(leaveUnescaped, keep))
        return nullptr;
    if (toBeEscaped && !CFStringCopyUtf8(toBeEscaped, escape))
        return nullptr;
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);   // at most three bytes per byte
    for (unsigned char c : text) {
        // leaveUnescaped wins when a byte is in both sets. '%' is not legal, so by default it
        // becomes "%25"; a space becomes "%20".
        const bool kept = Contains(keep, c) || (LegalUrlByte(c) && !Contains(escape, c));
        if (kept) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return CFStringCreateWithCString(nullptr, out.c_str(), kCFStringEncodingUTF8);
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef original, CFStringRef leaveEscaped)
{
    std::string text, keep;
    if (!CFStringCopyUtf8(original, text))
        return nullptr;
    // A null set means a plain copy with nothing decoded or checked, while an empty set decodes
    // every escape.
    if (!leaveEscaped)
        return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                       kCFStringEncodingUTF8, false);
    if (!CFStringCopyUtf8(leaveEscaped, keep))
        return nullptr;
    std::string out;
    out.reserve(text.size());   // decoding only shrinks
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%41" at the very end passes, "%4" does not.
        if (i + 2 >= text.size())
            return nullptr;
        const int high = UrlHexDigitValue(text[i + 1]), low = UrlHexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return nullptr;
        const unsigned char c = (unsigned char)(high * 16 + low);
        if (c == 0)
            return nullptr;   // a zero byte cannot be part of a name
        // Copying the three original bytes keeps the escape as written, including the case of its
        // digits.
        if (Contains(keep, c))
            out.append(text, i, 3);
        else
            out += char(c);
        i += 2;
    }
    // Decoded bytes may not form UTF-8, as with a lone "%FF"; the result is then null.
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(out.data()), CFIndex(out.size()),
                                   kCFStringEncodingUTF8, false);
}

int UrlHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
