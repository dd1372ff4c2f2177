#include "plugins/vst/vst_program_list.h"

#include <cctype>
#include <climits>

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
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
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
