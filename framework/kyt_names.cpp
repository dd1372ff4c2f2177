// Identifiers, reserved words and unique prefixes.
#include "framework/kyt_names.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/cf_uuid.h"

namespace {

// ASCII only and independent of the locale: the bytes of a multi-byte UTF-8 character are never
// letters here.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reserved words of the MOM language, in the order they are tested: the
// keywords, then the names the language declares itself (a module named
// "wire" or "in" does not compile).
constexpr const char* kReservedWords[] = {
    "print", "if", "else", "while", "return", "int", "float", "complex",
    "struct", "typedef", "main", "module", "proto_hom", "resonator", "power",
    "in", "out", "wire", "enslave", "link_module_ctrl",
};

}  // namespace

const std::vector<std::string>& KytReservedWords()
{
    // Built at the first call and shared afterwards, in the order of kReservedWords.
    static const std::vector<std::string> words(std::begin(kReservedWords), std::end(kReservedWords));
    return words;
}

void KytSpacesToUnderscores(std::string& name)
{
    for (char& c : name)
        if (c == ' ')
            c = '_';
}

void KytUnderscoresToSpaces(std::string& name)
{
    for (char& c : name)
        if (c == '_')
            c = ' ';
}

void KytSpacesToUnderscoresN(char* buffer, size_t n)
{
    if (!buffer)
        return;
    for (size_t i = 0; i < n && buffer[i]; ++i)
        if (buffer[i] == ' ')
            buffer[i] = '_';
}

void KytToLowerAscii(std::string& name)
{
    // In ASCII a lower-case letter lies 32 above its capital: 'A' is 65, 'a' 97.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
}

bool KytIsIdentifier(const std::string& name)
{
    if (name.empty() || IsDigit((unsigned char)name[0]))
        return false;
    for (unsigned char c : name)
        if (!IsLetter(c) && !IsDigit(c) && c != '_')
            return false;
    return true;
}

// Works byte by byte: "2 osc" becomes "__osc", and a two-byte UTF-8 character becomes two
// underscores. Different names can therefore end up equal, and a reserved word such as "in" passes
// unchanged, so both need their own check.
void KytMakeIdentifier(std::string& name)
{
    if (name.empty()) {
        name.push_back('_');
        return;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (!(IsLetter(c) || c == '_' || (IsDigit(c) && i > 0)))
            name[i] = '_';
    }
}

bool KytIsReservedWord(const std::string& name)
{
    // Folded in a copy to the form of the table, so "Link Module Ctrl" matches "link_module_ctrl".
    std::string key(name);
    KytToLowerAscii(key);
    KytSpacesToUnderscores(key);
    for (const char* word : kReservedWords)
        if (key == word)
            return true;
    return false;
}

std::string KytMakeUniquePrefix()
{
    CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
    if (!uuid)
        return std::string();
    const CFUUIDBytes b = CFUUIDGetUUIDBytes(uuid);
    CFRelease(uuid);
    // The prefix is five underscores and 32 hexadecimal digits, 37 characters, and snprintf needs
    // one more for the terminating zero.
    char text[kKytUniquePrefixLength + 1];
    std::snprintf(text, sizeof text,
                  "_%02X%02X%02X%02X_%02X%02X_%02X%02X_%02X%02X_%02X%02X%02X%02X%02X%02X",
                  b.byte0, b.byte1, b.byte2, b.byte3, b.byte4, b.byte5, b.byte6, b.byte7, b.byte8, b.byte9, b.byte10,
                  b.byte11, b.byte12, b.byte13, b.byte14, b.byte15);
    return std::string(text);
}

std::string KytMakeUniqueName(const std::string& name)
{
    return KytMakeUniquePrefix() + name;
}

bool KytHasUniquePrefix(const std::string& name)
{
    // The length test comes first and keeps the indexes in range. The underscores stand before
    // groups of 8, 4, 4, 4 and 12 digits, hence 0, 9, 14, 19 and 24. A bare prefix of 37
    // characters passes too, and stripping it leaves an empty name.
    return name.size() > 36 && name[0] == '_' && name[9] == '_' && name[14] == '_' && name[19] == '_' &&
           name[24] == '_';
}

std::string KytStripUniquePrefix(const std::string& name)
{
    // Removes one prefix only: a name that was prefixed twice keeps the inner one.
    return KytHasUniquePrefix(name) ? name.substr(kKytUniquePrefixLength) : name;
}

std::string KytGetUniquePrefix(const std::string& name)
{
    return KytHasUniquePrefix(name) ? name.substr(0, kKytUniquePrefixLength) : std::string();
}
