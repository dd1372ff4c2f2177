#include "plugins/vst/vst_program_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Formatted reading over bytes, as a text stream's extraction reads them.
class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}

    void SkipSpace()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    bool Word(std::string& out)
    {
        SkipSpace();
        const size_t start = at;
        at = WordEnd(at);
        out.assign(text.substr(start, at - start));
        return at > start;
    }
    // A signed decimal that fits 32 bits.
    bool Integer(int32_t& out)
    {
        SkipSpace();
        size_t i = at;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        const size_t digits = i;
        long long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + (text[i++] - '0');
            if (value > 2147483648LL)
                return false;
        }
        if (i == digits)
            return false;
        value = negative ? -value : value;
        if (value > INT32_MAX || value < INT32_MIN)
            return false;
        at = i;
        out = int32_t(value);
        return true;
    }
    bool Char(char& out)
    {
        if (at >= text.size())
            return false;
        out = text[at++];
        return true;
    }
    // n raw bytes, n checked against what is left first.
    bool Bytes(int32_t n, std::string_view& out)
    {
        if (n < 0 || size_t(n) > text.size() - at)
            return false;
        out = text.substr(at, size_t(n));
        at += size_t(n);
        return true;
    }

private:
    // True when none of eight bytes is white space: none is a tab, line
    // feed, vertical tab, form feed, carriage return or space, and none has
    // its high bit set (what such a byte is depends on the locale, so it
    // goes to std::isspace).
    static bool PlainBlock(uint64_t x)
    {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHighs = kOnes * 0x80;
        if (x & kHighs)
            return false;
        // Every byte is below 0x80 now, so no sum below carries into the
        // next byte: a byte's high bit says b >= 9, b >= 14, b != 0x20.
        const uint64_t from9 = x + kOnes * (0x80 - 9);
        const uint64_t from14 = x + kOnes * (0x80 - 14);
        const uint64_t notSpace = (x ^ (kOnes * 0x20)) + kOnes * 0x7f;
        return (((from9 & ~from14) | ~notSpace) & kHighs) == 0;
    }
    // Where the word from i ends: its first white space or the text's end.
    // A grown bank can hold one word of a megabyte; eight bytes are passed
    // at a step while none can end it.
    size_t WordEnd(size_t i) const
    {
        for (;;) {
            while (text.size() - i >= 8) {
                uint64_t block;
                std::memcpy(&block, text.data() + i, 8);
                if (!PlainBlock(block))
                    break;
                i += 8;
            }
            const size_t stop = std::min(text.size(), i + 8);
            for (; i < stop; ++i)
                if (std::isspace(static_cast<unsigned char>(text[i])))
                    return i;
            if (i == text.size())
                return i;
        }
    }

    std::string_view text;
    size_t at = 0;
};

std::string_view CutAtNul(std::string_view text)
{
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// A length, one space, that many bytes cut at their first NUL.
bool LengthText(Reader& in, std::string& out)
{
    int32_t length = 0;
    char space = 0;
    std::string_view bytes;
    if (!in.Integer(length) || length < 0 || !in.Char(space) || space != ' ' || !in.Bytes(length, bytes))
        return false;
    out.assign(CutAtNul(bytes));
    return true;
}

// A record's head: tag, length, one space.
bool RecordHead(Reader& in, std::string& tag, int32_t& length)
{
    char space = 0;
    return in.Word(tag) && in.Integer(length) && length >= 0 && in.Char(space) && space == ' ';
}

}  // namespace

bool VstProgram::Read(std::string_view payload)
{
    Reader in(CutAtNul(payload));
    std::string readName, readXml;
    if (!LengthText(in, readName) || !LengthText(in, readXml))
        return false;
    name = std::move(readName);
    xml = std::move(readXml);
    return true;
}

VstProgramList::VstProgramList(int32_t count, int32_t uniqueId) : count(count), uniqueId(uniqueId)
{
    entries.resize(size_t(count > 1 ? count : 1));
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].name = "Untitled " + std::to_string(i + 1);
}

bool VstProgramList::ReadBank(std::string_view text)
{
    std::vector<VstProgram> working = entries;
    Reader in(text);
    std::string magic;
    int32_t version = 0, total = 0;
    if (!in.Word(magic) || !in.Integer(version) || !in.Integer(total) || version > kVersion || total < 0 ||
        magic != "PLX" + std::to_string(uniqueId))
        return false;
    std::string tag;
    int32_t length = 0;
    if (!RecordHead(in, tag, length))
        return false;
    int32_t read = 0;
    while (tag != "end") {
        std::string_view payload;
        if (!in.Bytes(length, payload))
            return false;
        if (tag == "prog" && size_t(read) < working.size()) {
            if (!working[size_t(read)].Read(payload))
                return false;
            ++read;
        }
        if (!RecordHead(in, tag, length))
            return false;
    }
    if (read != total)
        return false;
    entries = std::move(working);
    return true;
}

bool VstProgramList::Copy(int32_t destination)
{
    if (destination < 0 || destination >= count || size_t(destination) >= entries.size())
        return false;
    entries[size_t(destination)] = entries[size_t(current)];
    return true;
}
