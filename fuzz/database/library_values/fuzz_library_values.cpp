// Result texts of a library file (anyone can edit one with the sqlite3
// shell) through the value readers and the date parser; text written as a
// literal must read back as the same text.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "database/kyt_db.h"

namespace {

// An SQL text literal back to its text: strip the quotes, undouble ' .
bool Unquote(const std::string& literal, std::string& out)
{
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'')
        return false;
    out.clear();
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        out += literal[i];
        if (literal[i] == '\'') {
            if (literal[i + 1] != '\'')
                return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "America/New_York", 1);  // a zone with daylight saving
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.substr(0, bytes.find('\0'));  // what SQLite hands a reader
    const char* c = text.c_str();

    int32_t i = 7;
    KytDbIntFromSql(c, i);
    bool b = false;
    KytDbBoolFromSql(c, b);
    if (b != (!text.empty() && std::strchr("TtYy1", text[0]) != nullptr))
        abort();
    std::string s;
    KytDbStringFromSql(c, s);
    if (s != text)
        abort();

    struct tm date;
    KytDbDateFromSql(c, date);
    if (text.size() != 20 && date.tm_year != 0)
        abort();
    if (KytDbParseDate(c, date)) {
        char formatted[21];
        KytDbFormatDate(date, formatted);
        if (std::strlen(formatted) > 20)
            abort();
    }

    std::ostringstream literal;
    try {
        KytDbStringToSql(bytes, literal);
    } catch (const KytDbException&) {
        if (bytes.find('\0') == std::string::npos)
            abort();  // only a NUL is refused
        return 0;
    }
    std::string back;
    if (!Unquote(literal.str(), back) || back != bytes)
        abort();
    return 0;
}
