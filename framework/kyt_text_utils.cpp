// Core Foundation string conversions, Base64, XML escaping, percent-encoding.
#include "framework/kyt_text_utils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "framework/kyt_utf8_converter.h"

namespace {

CFStringEncoding ApplicationEncoding() { return CFStringEncoding(GetApplicationTextEncoding()); }

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// character -> its 6-bit value, or -1 outside the alphabet.
constexpr std::array<signed char, 256> MakeBase64Values()
{
    // Stays -1 for each character the loop below does not reach. That loop stops after 64 entries,
    // so the array's terminating zero is not entered, and a zero byte inside a text counts as
    // malformed.
    std::array<signed char, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[(unsigned char)kBase64Alphabet[i]] = (signed char)i;
    return values;
}
constexpr std::array<signed char, 256> kBase64Values = MakeBase64Values();

// A '=' may stand only as the last character, or as the last two.
bool IsPadPosition(const char* text, size_t n, size_t i, int place)
{
    // place is the index within the group of four. With fewer than two characters before the pad
    // there are only 6 bits, not enough for one byte, so "A===" is refused.
    return place >= 2 && (i == n - 1 || (i == n - 2 && text[n - 1] == '='));
}

// Turns each group of four characters into up to three bytes; both public decoders end here.
// "TWE=" gives the values 19, 22 and 4, which become 77 and 97, the text "Ma". Bits left over
// before the padding are not checked, so "TWF=" decodes to the same two bytes.
bool Base64Decode(const char* text, size_t n, std::vector<unsigned char>& bytes)
{
    if (n % 4)
        return false;
    size_t size = 3 * (n / 4);
    // A non-empty text has at least four characters by now, so looking at n - 2 is in range. Eight
    // characters ending in "==" give 6 - 2 = 4 bytes.
    if (n && text[n - 1] == '=') {
        --size;
        if (text[n - 2] == '=')
            --size;
    }
    // The final size is set up front and the groups write by index. Since padding is accepted only
    // at the very end, out cannot pass size; after a malformed group the unwritten bytes remain
    // zero.
    bytes.assign(size, 0);
    size_t out = 0;
    for (size_t g = 0; g < n; g += 4) {
        int v[4] = {0, 0, 0, 0};
        int count = 4;
        for (int k = 0; k < 4; ++k) {
            const char c = text[g + size_t(k)];
            if (c == '=') {
                if (!IsPadPosition(text, n, g + size_t(k), k))
                    return false;
                count = k;
                break;
            }
            // The cast keeps bytes from 0x80 up from becoming negative indexes where char is
            // signed.
            v[k] = kBase64Values[(unsigned char)c];
            if (v[k] < 0)
                return false;
        }
        bytes[out++] = (unsigned char)((v[0] << 2) | (v[1] >> 4));
        if (count >= 3)
            bytes[out++] = (unsigned char)(((v[1] & 15) << 4) | (v[2] >> 2));
        if (count == 4)
            bytes[out++] = (unsigned char)(((v[2] & 3) << 6) | v[3]);
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int Sign(long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// Lets Core Foundation compare when both texts convert, and falls back to bytes otherwise. The
// conversion stops at a zero byte, so whatever follows one counts only in the fallback.
int KytCompareNoCase(const std::string& a, const std::string& b)
{
    CFStringRef x = KytCreateCFString(a);
    CFStringRef y = KytCreateCFString(b);
    int result;
    if (x && y) {
        result = int(CFStringCompare(x, y, kCFCompareCaseInsensitive));
    } else {
        // Not valid text: compare the bytes, folding only ASCII letters.
        result = 0;
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n && result == 0; ++i) {
            unsigned char p = (unsigned char)a[i], q = (unsigned char)b[i];
            if (p >= 'A' && p <= 'Z')
                p = (unsigned char)(p + 32);
            if (q >= 'A' && q <= 'Z')
                q = (unsigned char)(q + 32);
            result = Sign(long(p) - long(q));
        }
        // With equal bytes so far, the shorter text sorts first: "ab" against "ABC" gives Sign(2 -
        // 3) = -1.
        if (result == 0)
            result = Sign(long(a.size()) - long(b.size()));
    }
    CFRelease(x);
    CFRelease(y);
    return result;
}

void KytCopyString(std::string& dest, const std::string& src)
{
    dest = src;
}

CFStringRef KytCreateCFString(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), ApplicationEncoding());
}

CFStringRef KytCreateCFStringUtf8(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

std::string KytStringFromCFString(CFStringRef str)
{
    if (!str)
        return std::string();
    // The length is in UTF-16 units, and UTF-8 needs at most three bytes for each, so six per unit
    // plus the terminator is ample.
    const size_t size = 6 * size_t(CFStringGetLength(str)) + 1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer || !CFStringGetCString(str, buffer.get(), CFIndex(size), ApplicationEncoding()))
        return std::string();
    try {
        return std::string(buffer.get());
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

OSStatus KytCFStringToString(CFStringRef str, CFStringEncoding encoding, std::string& out)
{
    out.clear();
    // A maximum size of 0 for one character serves as the test for an unsupported encoding.
    if (!str || CFStringGetMaximumSizeForEncoding(1, encoding) == 0)
        return paramErr;
    const CFIndex length = CFStringGetLength(str);
    CFIndex done = 0;
    UInt8 piece[256];
    while (done < length) {
        CFIndex used = 0;
        // Converts as much as fits in piece. The result n counts the characters consumed and moves
        // done forward, while used counts the bytes produced; the two differ for text outside
        // ASCII.
        const CFIndex n = CFStringGetBytes(str, CFRangeMake(done, length - done), encoding, '?', false, piece,
                                           CFIndex(sizeof piece), &used);
        // Without progress the loop would never end, so this is reported as a failure and the
        // partial output dropped.
        if (n <= 0) {
            out.clear();
            return paramErr;
        }
        try {
            out.append(reinterpret_cast<const char*>(piece), size_t(used));
        } catch (const std::bad_alloc&) {
            out.clear();
            return memFullErr;
        }
        done += n;
    }
    return noErr;
}

void KytBase64Encode(const void* bytes, size_t count, std::string& out)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    std::string text;
    char buffer[2048];  // 512 groups, appended each time it fills
    size_t used = 0;
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // The buffer size is a multiple of 4, so testing for a full buffer once per group is
        // enough.
        if (used == sizeof buffer) {
            text.append(buffer, used);
            used = 0;
        }
        const unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
        buffer[used++] = kBase64Alphabet[b0 >> 2];
        buffer[used++] = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        buffer[used++] = kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        buffer[used++] = kBase64Alphabet[b2 & 63];
    }
    // One or two bytes remain. The missing ones count as zero bits and '=' fills the group: "M"
    // becomes "TQ==", "Ma" becomes "TWE=".
    if (i < count) {
        if (used == sizeof buffer) {
            text.append(buffer, used);
            used = 0;
        }
        const unsigned b0 = p[i];
        const unsigned b1 = i + 1 < count ? p[i + 1] : 0;
        buffer[used++] = kBase64Alphabet[b0 >> 2];
        buffer[used++] = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        buffer[used++] = i + 1 < count ? kBase64Alphabet[(b1 & 15) << 2] : '=';
        buffer[used++] = '=';
    }
    text.append(buffer, used);
    // The result replaces out only at the end, so KytBase64EncodeString may be given the same
    // string for in and out.
    out.swap(text);
}

void KytBase64EncodeString(const std::string& in, std::string& out)
{
    KytBase64Encode(in.data(), in.size(), out);
}

bool KytBase64Decode(const char* text, std::vector<unsigned char>& bytes)
{
    if (!text)
        return false;
    return Base64Decode(text, std::strlen(text), bytes);
}

bool KytBase64DecodeString(const std::string& in, std::string& out)
{
    std::vector<unsigned char> bytes;
    const bool ok = Base64Decode(in.data(), in.size(), bytes);
    // Cleared only after decoding, since in and out may be the same string.
    out.clear();
    if (ok)
        out.assign(bytes.begin(), bytes.end());
    return ok;
}

void KytXmlEscape(const std::string& in, std::string& out)
{
    // The runs between the five special characters go over whole (strcspn
    // also stops at a NUL, which is copied as it is): a saved state's patch
    // sources are long and hold few of them.
    static constexpr char kSpecial[] = "&<>'\"";
    std::string escaped;
    escaped.reserve(in.size());
    const char* p = in.c_str();
    const char* const end = p + in.size();
    while (p < end) {
        const size_t run = std::strcspn(p, kSpecial);
        escaped.append(p, run);
        p += run;
        // The last run ends at the string's own terminator, which must not be appended as if it
        // were an inner NUL.
        if (p >= end)
            break;
        switch (*p) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '\'': escaped += "&apos;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += *p; break;   // a NUL inside the text
        }
        ++p;
    }
    out.swap(escaped);
}

void KytPercentEncode(const std::string& in, bool inIsUtf8, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string utf8;
    if (!inIsUtf8)
        KytUTF8Converter::Instance().ToUtf8(in, utf8);
    const std::string& text = inIsUtf8 ? in : utf8;
    std::string encoded;
    encoded.reserve(text.size());
    for (char ch : text) {
        const unsigned char b = (unsigned char)ch;
        // Escaping '%' itself lets KytPercentDecode restore the text. A space becomes "%20" and
        // the bytes C3 A9 become "%C3%A9"; 0x7F passes unchanged.
        if (b < 0x21 || b >= 0x80 || b == '%') {
            encoded += '%';
            encoded += kHex[b >> 4];
            encoded += kHex[b & 15];
        } else {
            encoded += ch;
        }
    }
    out.swap(encoded);
}

// Runs a three-state machine over the text, holding back the character after a '%' until the next
// one shows whether both are hex digits.
void KytPercentDecode(std::string& text)
{
    enum { normal, first_digit, second_digit } state = normal;
    char first = 0;
    size_t out = 0;  // decoding never lengthens the text, so it is done in place
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
        case normal:
            if (c == '%')
                state = first_digit;
            else
                text[out++] = c;
            break;
        case first_digit:
            first = c;
            state = second_digit;
            break;
        case second_digit: {
            const int hi = HexValue(first), lo = HexValue(c);
            if (hi >= 0 && lo >= 0) {
                text[out++] = char(hi * 16 + lo);
            } else {
                // The two characters are copied without being looked at again, so a '%' among them
                // starts no new escape: "%%41" becomes "%41", not "A".
                text[out++] = first;
                text[out++] = c;
            }
            state = normal;
            break;
        }
        }
    }
    text.resize(out);
}

std::string KytQuoted(std::string_view text)
{
    if (text.size() <= kKytQuotedMax)
        return std::string(text);
    size_t cut = kKytQuotedMax;
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}
