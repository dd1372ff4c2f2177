// The application-encoding/UTF-8 converter over Core Foundation strings.
#include "framework/kyt_utf8_converter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/cf_string.h"

namespace {

bool IsAscii(const std::string& s)
{
    return KytUTF8Converter::IsAscii(s.data(), s.size());
}

// out = in re-encoded; out is untouched when in is not valid text in `from`
// or cannot be written in `to`.
void Convert(const std::string& in, std::string& out, CFStringEncoding from, CFStringEncoding to)
{
    if (IsAscii(in)) {
        out = in;
        return;
    }
    if (from == kCFStringEncodingUTF8 && to == kCFStringEncodingUTF8) {
        // Strict decoding keeps only shortest forms, so encoding the text
        // again gives back its bytes: what the C string hands over (up to
        // its first zero byte) is copied when it is valid, with no string
        // made between (names and texts can be a megabyte long).
        const size_t n = std::strlen(in.c_str());
        if (KytIsStrictUtf8(in.data(), n)) {
            try {
                out.assign(in, 0, n);
            } catch (const std::bad_alloc&) {
            }
        }
        return;
    }
    CFStringRef s = CFStringCreateWithCString(nullptr, in.c_str(), from);
    if (!s)
        return;
    const size_t size = 4 * in.size() + 1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (buffer && CFStringGetCString(s, buffer.get(), CFIndex(size), to)) {
        try {
            out = buffer.get();
        } catch (const std::bad_alloc&) {
        }
    }
    CFRelease(s);
}

// The capitals and their small letters, in UTF-8, position for position.
constexpr char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZÀÈÌÒÙÁÉÍÓÚÂÊÎÔÛÄËÏÖÜÇÑÃÕ";
constexpr char kSmalls[] = "abcdefghijklmnopqrstuvwxyzàèìòùáéíóúâêîôûäëïöüçñãõ";
static_assert(sizeof kCapitals == 75 && sizeof kSmalls == 75, "74 bytes each");

// byte -> byte at the position of its first occurrence in kCapitals.
struct LowerTable {
    unsigned char map[256];
    constexpr LowerTable() : map()
    {
        for (int b = 0; b < 256; ++b)
            map[b] = (unsigned char)b;
        for (int i = 73; i >= 0; --i)  // backwards, so the first occurrence wins
            map[(unsigned char)kCapitals[i]] = (unsigned char)kSmalls[i];
    }
};
constexpr LowerTable kLower;

// The n bytes at p as one word of their top bits: each load is ORed in
// and tested once at the end, rather than word by word and then byte by
// byte. The last load overlaps the one before it, so a short line costs
// two loads where it cost a test at every byte of its tail (in the fuzzers'
// build each test is a hooked comparison, and a parser's text arrives a
// line at a time). No early exit: only the answer is wanted.
uint64_t TopBits(const char* p, size_t n)
{
    const auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return uint64_t(word);
    };
    uint64_t bits = 0;
    if (n >= 8) {
        const char* const last = p + (n - 8);
        for (; p < last; p += 8)
            bits |= load(p, uint64_t());
        bits |= load(last, uint64_t());
    } else if (n >= 4) {
        bits = load(p, uint32_t()) | load(p + (n - 4), uint32_t());
    } else if (n >= 2) {
        bits = load(p, uint16_t()) | load(p + (n - 2), uint16_t());
    } else if (n == 1) {
        bits = static_cast<unsigned char>(*p);
    }
    return bits & 0x8080808080808080ull;
}

}  // namespace

bool KytUTF8Converter::IsAscii(const char* p, size_t n)
{
    return TopBits(p, n) == 0;
}

KytUTF8Converter& KytUTF8Converter::Instance()
{
    static KytUTF8Converter instance;  // construction is thread-safe and happens once
    return instance;
}

void KytUTF8Converter::ToUtf8(const std::string& in, std::string& out) const
{
    Convert(in, out, CFStringEncoding(GetApplicationTextEncoding()), kCFStringEncodingUTF8);
}

void KytUTF8Converter::FromUtf8(const std::string& in, std::string& out) const
{
    Convert(in, out, kCFStringEncodingUTF8, CFStringEncoding(GetApplicationTextEncoding()));
}

void KytUTF8Converter::AppendFromUtf8(const char* in, size_t n, std::string& out) const
{
    if (IsAscii(in, n)) {
        out.append(in, n);
        return;
    }
    if (CFStringEncoding(GetApplicationTextEncoding()) != kCFStringEncodingUTF8) {
        std::string converted;
        FromUtf8(std::string(in, n), converted);
        out.append(converted);
        return;
    }
    // UTF-8 to UTF-8 is FromUtf8's validated copy: the text up to its first
    // zero byte, when it is valid, appended where it is rather than copied
    // into a piece and a result first.
    const void* zero = std::memchr(in, 0, n);
    const size_t length = zero ? size_t(static_cast<const char*>(zero) - in) : n;
    if (!KytIsStrictUtf8(in, length))
        return;
    try {
        out.append(in, length);
    } catch (const std::bad_alloc&) {
    }
}

void KytUTF8Converter::ToFileSystem(const std::string& in, std::string& out) const
{
    out = in;
}

void KytUTF8Converter::ToLowerUtf8(const std::string& in, std::string& out) const
{
    // The accented capitals are two-byte sequences led by C3: only their
    // second byte changes, so the letters of other sequences (Œ is C5 92,
    // € is E2 82 AC) keep their bytes.
    std::string lowered(in);
    char* const p = lowered.data();
    const size_t n = lowered.size();
    for (size_t i = 0; i < n;) {
        // Eight ASCII bytes at a step (a library name can be megabytes): the
        // table maps only 'A'..'Z' below 0x80, each gaining 0x20. No byte
        // below 0x80 carries into the next when 0x3F or 0x25 is added, and
        // its top bit is then set from 'A' (0x41 + 0x3F) and past 'Z'
        // (0x5B + 0x25) respectively.
        if (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (!(word & 0x8080808080808080ull)) {
                const uint64_t from_a = word + 0x3F3F3F3F3F3F3F3Full;
                const uint64_t past_z = word + 0x2525252525252525ull;
                word |= (from_a & ~past_z & 0x8080808080808080ull) >> 2;
                std::memcpy(p + i, &word, sizeof word);
                i += 8;
                continue;
            }
        }
        const unsigned char c = (unsigned char)p[i];
        if (c < 0x80)
            p[i] = char(kLower.map[c]);
        else if (c == 0xC3 && i + 1 < n)
            ++i, p[i] = char(kLower.map[(unsigned char)p[i]]);
        ++i;
    }
    ToUtf8(lowered, out);
}
