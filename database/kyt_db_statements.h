// The connection's prepared statements, kept for reuse: the library writes
// its SQL as text with the values in it, so a statement's shape (the text
// with its value literals taken out as parameters) is what is prepared once
// and bound again at each use. Internal to KytDb; UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One literal taken out of a statement: a text (the quotes' content, ''
// read as ') or a decimal integer.
struct KytDbSqlValue {
    bool isText;
    int64_t number;
    std::string text;
};

// A statement with its value literals as `?` parameters.
struct KytDbSqlShape {
    std::string text;
    std::vector<KytDbSqlValue> values;
};

// The shape of one SELECT, INSERT, UPDATE, DELETE or REPLACE statement, or
// false for any other text, which is then run as it stands: another kind of
// statement, more than one, text with parameters of its own or unterminated
// quotes, more values than are worth a statement of their own. Only the
// literals that stand for values become parameters: those after the first
// FROM, WHERE, VALUES or SET (a result column named by its text keeps it)
// and before any BY (an ORDER BY or GROUP BY 2 names a column by number).
bool KytDbShapeOf(const char* sql, KytDbSqlShape& out);

// Prepared statements of one connection by shape, at most `capacity`; the
// one used longest ago makes way. Finalize with Clear before the connection
// closes.
class KytDbStatementCache {
public:
    explicit KytDbStatementCache(size_t capacity) : capacity(capacity) {}
    ~KytDbStatementCache() { Clear(); }
    KytDbStatementCache(const KytDbStatementCache&) = delete;
    KytDbStatementCache& operator=(const KytDbStatementCache&) = delete;

    // A statement of the shape with its values bound, reset and unbound when
    // the lease ends. A shape whose statement is in use already (a query
    // that runs SQL from its rows) gets a statement of its own for the
    // lease. Empty when the shape cannot be prepared: the caller runs the
    // original text, which gives SQLite's own error.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        sqlite3_stmt* get() const { return statement; }
        explicit operator bool() const { return statement != nullptr; }

    private:
        friend class KytDbStatementCache;
        sqlite3_stmt* statement = nullptr;
        bool* busy = nullptr;  // the cache entry's flag; null for a statement of the lease's own
    };
    Lease Take(sqlite3* db, const KytDbSqlShape& shape);
    // The statement of a text with `?` parameters of its own, nothing bound
    // (the caller binds them); the text is looked up without being copied.
    Lease Take(sqlite3* db, std::string_view text);

    void Clear();
    size_t Size() const { return entries.size(); }

private:
    struct Entry {
        sqlite3_stmt* statement = nullptr;
        bool busy = false;
        uint64_t lastUse = 0;
    };
    void MakeRoom();

    size_t capacity;
    uint64_t uses = 0;
    // Looked up by a view of the text: a statement run from a constant
    // text of the caller's needs no string of its own to be found.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries;
};
