// The application-encoding/UTF-8 converter over Core Foundation strings.
#include "framework/kyt_utf8_converter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/cf_string.h"

namespace {

bool IsAscii(const char* p, size_t n)
{
    // Eight bytes a step: element texts (patch sources) are long.
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    return true;
}

bool IsAscii(const std::string& s)
{
    return IsAscii(s.data(), s.size());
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

}  // namespace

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
    std::string converted;
    FromUtf8(std::string(in, n), converted);
    out.append(converted);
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
    for (size_t i = 0; i < lowered.size(); ++i) {
        const unsigned char c = (unsigned char)lowered[i];
        if (c < 0x80)
            lowered[i] = char(kLower.map[c]);
        else if (c == 0xC3 && i + 1 < lowered.size())
            ++i, lowered[i] = char(kLower.map[(unsigned char)lowered[i]]);
    }
    ToUtf8(lowered, out);
}
