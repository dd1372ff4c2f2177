// Statement shapes and the connection's cache of prepared statements.
#include "database/kyt_db_statements.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// More values than this make a statement of their own (a long IN list):
// not worth keeping, and each length would be another shape.
constexpr size_t kMaxValues = 64;

// What each byte can be in a statement's text, one look-up a byte: the
// shape is taken of every statement a library runs, and a chain of
// comparisons a character was most of that time in the fuzz tree.
enum : uint8_t {
    kSpace = 1,            // white space
    kDigit = 2,            // 0-9
    kIdentifierStart = 4,  // letters, _ and every byte of a multi-byte UTF-8 character
    kIdentifierChar = 8,   // SQLite's identifier characters: the above, digits and $
    kEndsOperators = 16,   // ends a run of operators and punctuation (NUL too)
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        uint8_t bits = 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            bits |= kSpace;
        if (c >= '0' && c <= '9')
            bits |= kDigit | kIdentifierChar;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c & 0x80))
            bits |= kIdentifierStart | kIdentifierChar;
        if (c == '$')
            bits |= kIdentifierChar;
        for (const char* stop = " \t\n\r\f\v-/'\"`[?:@$;."; *stop; ++stop)
            if (c == static_cast<unsigned char>(*stop))
                bits |= kEndsOperators;
        if (c == 0 || (bits & (kDigit | kIdentifierStart)))
            bits |= kEndsOperators;
        table[size_t(c)] = bits;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

bool Is(char c, uint8_t classes)
{
    return (kClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

bool IsSpace(char c)
{
    return Is(c, kSpace);
}

bool IsDigit(char c)
{
    return Is(c, kDigit);
}

bool IsIdentifierStart(char c)
{
    return Is(c, kIdentifierStart);
}

bool IsIdentifierChar(char c)
{
    return Is(c, kIdentifierChar);
}

bool WordIs(const char* word, size_t length, const char* keyword)
{
    return std::strlen(keyword) == length && sqlite3_strnicmp(word, keyword, int(length)) == 0;
}

// The end of the quoted run starting at p (its opening quote), a doubled
// closing quote standing for one; null when the quote is never closed.
const char* QuotedEnd(const char* p, char close)
{
    for (++p; *p; ++p)
        if (*p == close) {
            if (p[1] != close || close == ']')
                return p + 1;
            ++p;
        }
    return nullptr;
}

// The end of the white space and comments from p; null for a comment never closed.
const char* SkipBlank(const char* p)
{
    for (;;) {
        if (IsSpace(*p)) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            const char* end = std::strchr(p, '\n');
            p = end ? end : p + std::strlen(p);
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end)
                return nullptr;
            p = end + 2;
        } else {
            return p;
        }
    }
}

}  // namespace

bool KytDbShapeOf(const char* sql, KytDbSqlShape& out)
{
    out.text.clear();
    out.text.reserve(std::strlen(sql));
    out.values.clear();
    enum { kFirstWord, kBeforeValues, kValues, kAfterBy } state = kFirstWord;
    const char* p = sql;
    while (*p) {
        const char c = *p;
        if (IsSpace(c) || (c == '-' && p[1] == '-') || (c == '/' && p[1] == '*')) {
            const char* end = SkipBlank(p);
            if (!end)
                return false;
            out.text.append(p, size_t(end - p));
            p = end;
        } else if (c == '\'') {
            const char* end = QuotedEnd(p, '\'');
            if (!end)
                return false;
            if (state == kValues) {
                KytDbSqlValue value{true, 0, {}};
                for (const char* q = p + 1; q < end - 1;) {
                    const char* quote = std::strchr(q, '\'');  // '' stands for one quote
                    value.text.append(q, size_t(quote + 1 - q) - (quote == end - 1 ? 1 : 0));
                    q = quote + 2;
                }
                out.values.push_back(std::move(value));
                out.text += '?';
            } else {
                out.text.append(p, size_t(end - p));
            }
            p = end;
        } else if (IsIdentifierStart(c)) {
            const char* end = p + 1;
            while (IsIdentifierChar(*end))
                ++end;
            const size_t length = size_t(end - p);
            if (length == 1 && (c == 'x' || c == 'X') && *end == '\'') {
                end = QuotedEnd(end, '\'');  // a blob literal stays as it is
                if (!end)
                    return false;
            } else if (state == kFirstWord) {
                if (!WordIs(p, length, "SELECT") && !WordIs(p, length, "INSERT") && !WordIs(p, length, "UPDATE") &&
                    !WordIs(p, length, "DELETE") && !WordIs(p, length, "REPLACE"))
                    return false;
                state = kBeforeValues;
            } else if (state == kBeforeValues && (WordIs(p, length, "FROM") || WordIs(p, length, "WHERE") ||
                                                  WordIs(p, length, "VALUES") || WordIs(p, length, "SET"))) {
                state = kValues;
            } else if (WordIs(p, length, "BY")) {
                state = kAfterBy;
            }
            out.text.append(p, size_t(end - p));
            p = end;
        } else if (c == '"' || c == '`' || c == '[') {
            const char* end = QuotedEnd(p, c == '[' ? ']' : c);
            if (!end)
                return false;
            out.text.append(p, size_t(end - p));
            p = end;
        } else if (IsDigit(c) || (c == '.' && IsDigit(p[1]))) {
            const char* end = p;
            while (IsDigit(*end))
                ++end;
            const bool plainInteger = *end != '.' && !IsIdentifierChar(*end) && end - p <= 18;
            if (!plainInteger) {
                // A real, a hexadecimal or an integer beyond 64 bits: as it stands.
                while (IsIdentifierChar(*end) || *end == '.' ||
                       ((*end == '+' || *end == '-') && (end[-1] == 'e' || end[-1] == 'E')))
                    ++end;
            }
            if (plainInteger && state == kValues) {
                KytDbSqlValue value{false, 0, {}};
                for (const char* q = p; q < end; ++q)
                    value.number = value.number * 10 + (*q - '0');
                out.values.push_back(std::move(value));
                out.text += '?';
            } else {
                out.text.append(p, size_t(end - p));
            }
            p = end;
        } else if (c == '?' || c == ':' || c == '@' || c == '$') {
            return false;  // parameters of its own
        } else if (c == ';') {
            const char* rest = SkipBlank(p + 1);
            if (!rest || *rest)
                return false;  // a second statement
            out.text += ';';
            break;
        } else {
            // A run of operators and punctuation, copied at once.
            const char* end = p + 1;
            while (!Is(*end, kEndsOperators))
                ++end;
            out.text.append(p, size_t(end - p));
            p = end;
        }
    }
    return state != kFirstWord && out.values.size() <= kMaxValues;
}

KytDbStatementCache::Lease::Lease(Lease&& other) noexcept : statement(other.statement), busy(other.busy)
{
    other.statement = nullptr;
    other.busy = nullptr;
}

KytDbStatementCache::Lease::~Lease()
{
    if (!statement)
        return;
    if (busy) {
        sqlite3_reset(statement);  // ends its read of the file; the error it repeats was seen at the step
        sqlite3_clear_bindings(statement);
        *busy = false;
    } else {
        sqlite3_finalize(statement);
    }
}

KytDbStatementCache::Lease KytDbStatementCache::Take(sqlite3* db, const KytDbSqlShape& shape)
{
    Lease lease = Take(db, std::string_view(shape.text));
    if (!lease)
        return lease;
    for (size_t i = 0; i < shape.values.size(); ++i) {
        const KytDbSqlValue& v = shape.values[i];
        // The values outlive the lease's steps; unbound when it ends.
        if (v.isText)
            sqlite3_bind_text(lease.statement, int(i + 1), v.text.data(), int(v.text.size()), SQLITE_STATIC);
        else
            sqlite3_bind_int64(lease.statement, int(i + 1), v.number);
    }
    return lease;
}

KytDbStatementCache::Lease KytDbStatementCache::Take(sqlite3* db, std::string_view text)
{
    Lease lease;
    Entry* entry = nullptr;
    if (const auto it = entries.find(text); it != entries.end())
        entry = &it->second;
    if (entry && !entry->busy) {
        lease.statement = entry->statement;
    } else {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, text.data(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
                SQLITE_OK ||
            !statement) {
            sqlite3_finalize(statement);
            return lease;
        }
        if (!entry) {
            MakeRoom();
            entry = &entries.emplace(std::string(text), Entry{}).first->second;
            entry->statement = statement;
        }
        lease.statement = statement;
    }
    if (lease.statement == entry->statement) {
        entry->busy = true;
        entry->lastUse = ++uses;
        lease.busy = &entry->busy;
    }
    return lease;
}

void KytDbStatementCache::MakeRoom()
{
    while (entries.size() >= capacity) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!it->second.busy && (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == entries.end())
            return;  // all in use: the cache grows for the moment
        sqlite3_finalize(oldest->second.statement);
        entries.erase(oldest);
    }
}

void KytDbStatementCache::Clear()
{
    for (auto& [text, entry] : entries)
        sqlite3_finalize(entry.statement);
    entries.clear();
}
