// Fuzzes the decoders of outside input: Base64, percent-decoding, UTF-8
// validation and conversion, attribute maps and unique-prefix handling, and
// checks their round trips.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/kyt_names.h"
#include "framework/kyt_property_map.h"
#include "framework/kyt_text_utils.h"
#include "framework/kyt_utf8_converter.h"

namespace {

// A trap, unlike assert, stays in builds with NDEBUG, so a failed check still stops the run at
// once.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void FuzzBase64(const std::string& data)
{
    // Starts non-empty, so the refusal branch proves that the decoder cleared its output rather
    // than left it alone.
    std::string decoded = "stale";
    if (KytBase64DecodeString(data, decoded)) {
        std::string again, back;
        KytBase64EncodeString(decoded, again);
        // Accepted text must be exactly as long as its re-encoding, so a decoder that skipped
        // blanks or took missing padding would fail here.
        Check(again.size() == data.size());
        Check(KytBase64DecodeString(again, back) && back == decoded);
    } else {
        Check(decoded.empty());
    }
    std::vector<unsigned char> bytes;
    KytBase64Decode(data.c_str(), bytes);

    std::string text, back;
    KytBase64EncodeString(data, text);
    Check(KytBase64DecodeString(text, back) && back == data);
}

void FuzzPercent(const std::string& data)
{
    std::string decoded = data;
    KytPercentDecode(decoded);
    // Decoding turns three characters into one byte, as "a%20b" goes from 5 to 3, and must never
    // grow the text.
    Check(decoded.size() <= data.size());

    std::string encoded;
    KytPercentEncode(data, true, encoded);
    KytPercentDecode(encoded);
    Check(encoded == data);
    // Only the form made with true is held to a round trip; this one is just run.
    KytPercentEncode(data, false, encoded);
}

void FuzzUtf8(const std::string& data)
{
    const KytUTF8Converter& converter = KytUTF8Converter::Instance();
    // Tells an output that was never written from one written as empty.
    const std::string sentinel = "\x01sentinel";
    std::string out = sentinel;
    converter.ToUtf8(data, out);
    CFStringRef s = KytCreateCFStringUtf8(data);
    if (out != sentinel) {
        // What was converted must be an unchanged prefix of the input.
        Check(out == data.substr(0, out.size()));
    }
    std::string from = sentinel;
    converter.FromUtf8(data, from);
    // Holds for refusals too: both outputs then still carry the sentinel.
    Check(from == out);

    std::string lower = sentinel;
    converter.ToLowerUtf8(data, lower);
    Check(lower == sentinel || lower.size() <= data.size());

    if (s) {
        std::string back;
        Check(KytCFStringToString(s, kCFStringEncodingUTF8, back) == noErr);
        // With no zero byte find gives npos and the whole input is expected; "ab\0c" must come
        // back as "ab".
        Check(back == data.substr(0, data.find('\0')));
        Check(KytStringFromCFString(s) == back);
        std::string latin;
        Check(KytCFStringToString(s, kCFStringEncodingISOLatin1, latin) == noErr);
        // Latin-1 takes one byte per character and UTF-8 at least one, so this cannot be longer.
        Check(latin.size() <= back.size());
        CFRelease(s);
    }
    KytCompareNoCase(data, out);
}

void FuzzNames(const std::string& data)
{
    const std::string stripped = KytStripUniquePrefix(data);
    Check(KytGetUniquePrefix(data) + stripped == data);
    std::string identifier = data;
    KytMakeIdentifier(identifier);
    Check(KytIsIdentifier(identifier));
    KytIsReservedWord(data);
}

void FuzzAttributes(const std::string& data)
{
    // Zero bytes split the input into the parser's name, value, ... list.
    std::vector<std::string> parts;
    size_t start = 0;
    // Running to i == data.size() stores the last piece as well, so empty input gives one empty
    // part. Input past 64 parts is dropped.
    for (size_t i = 0; i <= data.size() && parts.size() < 64; ++i) {
        if (i == data.size() || data[i] == '\0') {
            parts.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<const char*> list;
    // These pointers stay valid only while parts is left unchanged.
    for (const std::string& p : parts)
        list.push_back(p.c_str());
    // Two nulls, because an odd count leaves a name without a value: the first null takes the
    // value's place and the second still ends the list.
    list.push_back(nullptr);
    list.push_back(nullptr);
    KytPropertyMap map(KytUTF8Converter::Instance());
    map.SetAttributes(list.data());
    // Three parts hold one full pair, so at most one entry may result.
    Check(map.Size() <= parts.size() / 2);
    if (!parts.empty()) {
        map.GetInt(parts[0], 7);
        map.GetBool(parts[0], true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // The shift binds before the comparison: the limit is 65536 bytes, and that size itself still
    // runs.
    if (size > 1 << 16)
        return 0;
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    FuzzBase64(data);
    FuzzPercent(data);
    FuzzUtf8(data);
    FuzzNames(data);
    FuzzAttributes(data);
    return 0;
}
