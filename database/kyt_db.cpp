// The SQLite 3 connection and the SQL value text of the library.
#include "database/kyt_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/kyt_report.h"

namespace {

struct SqliteFree {
    void operator()(char* p) const { sqlite3_free(p); }
};
using SqliteText = std::unique_ptr<char, SqliteFree>;

struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

bool IsBlank(const char* text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// True when the statement's text begins with BEGIN: the script then manages
// its own transaction.
bool OpensTransaction(sqlite3_stmt* statement)
{
    const char* text = sqlite3_sql(statement);
    for (;;) {
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
            ++text;
        if (text[0] == '-' && text[1] == '-') {
            const char* end = std::strchr(text, '\n');
            text = end ? end : text + std::strlen(text);
        } else if (text[0] == '/' && text[1] == '*') {
            const char* end = std::strstr(text + 2, "*/");
            text = end ? end + 2 : text + std::strlen(text);
        } else {
            break;
        }
    }
    return sqlite3_strnicmp(text, "BEGIN", 5) == 0;
}

// Undo statements whose own failure must not hide the error being reported.
void RunQuietly(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace

// --- KytDbException ---------------------------------------------------------

KytDbException KytDbException::Format(int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = sqlite3_vmprintf(format, args);
    va_end(args);
    return KytDbException(code, text);
}

KytDbException::KytDbException(const KytDbException& other) noexcept
    : std::exception(other), code(other.code), message(other.message ? sqlite3_mprintf("%s", other.message) : nullptr)
{
}

KytDbException& KytDbException::operator=(const KytDbException& other) noexcept
{
    if (this != &other) {
        char* copy = other.message ? sqlite3_mprintf("%s", other.message) : nullptr;
        sqlite3_free(message);
        message = copy;
        code = other.code;
    }
    return *this;
}

KytDbException::~KytDbException()
{
    sqlite3_free(message);
}

const char* KytDbException::what() const noexcept
{
    return message ? message : "library database error";
}

// --- KytDb ------------------------------------------------------------------

KytDb::KytDb(const char* path)
{
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (!db)
            throw KytDbException::Format(SQLITE_CANTOPEN, "Can't open the library file %s.", path);
        KytDbException e = KytDbException::Format(rc, "%s: %s", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        db = nullptr;
        throw e;
    }
    // SQLite reads the file lazily; read the schema now so that a file of
    // another format is refused before anything could write to it.
    const int check = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (check != SQLITE_OK) {
        KytDbException e =
            check == SQLITE_NOTADB
                ? KytDbException::Format(check,
                                         "%s is not a library of this version: it is an older library format or "
                                         "not a library at all. The file was left unchanged.",
                                         path)
                : KytDbException::Format(check, "%s: %s", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        db = nullptr;
        throw e;
    }
    try {
        RunOne("PRAGMA journal_mode=DELETE;", nullptr);
        RunOne("PRAGMA synchronous=FULL;", nullptr);
    } catch (...) {
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

KytDb::~KytDb()
{
    if (!db)
        return;
    if (!sqlite3_get_autocommit(db))
        RunQuietly(db, "ROLLBACK;");  // a transaction nobody committed is not kept half-done
    sqlite3_close(db);
}

void KytDb::ThrowLastError(int rc)
{
    throw KytDbException(rc, sqlite3_mprintf("%s", sqlite3_errmsg(db)));
}

void KytDb::RunOne(const char* sql, KytDbCallback* sink)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, &tail);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        ThrowLastError(rc);
    if (tail && !IsBlank(tail))
        throw KytDbException::Format(SQLITE_MISUSE, "one SQL statement expected: %s", sql);
    if (!statement)
        return;  // only white space or a comment
    std::vector<char*> names, values;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (!sink)
            continue;
        const int count = sqlite3_column_count(statement.get());
        if (names.empty()) {
            names.resize(size_t(count));
            values.resize(size_t(count));
            for (int i = 0; i < count; ++i)
                names[size_t(i)] = const_cast<char*>(sqlite3_column_name(statement.get(), i));
        }
        for (int i = 0; i < count; ++i)
            values[size_t(i)] = reinterpret_cast<char*>(const_cast<unsigned char*>(sqlite3_column_text(statement.get(), i)));
        bool more;
        try {
            more = sink->OnRow(count, values.data(), names.data());
        } catch (const KytDbException&) {
            throw;
        } catch (const std::exception& e) {
            throw KytDbException::Format(SQLITE_ABORT, "query aborted: %s", e.what());
        } catch (...) {
            throw KytDbException::Format(SQLITE_ABORT, "query aborted");
        }
        if (!more)
            return;
    }
    if (rc != SQLITE_DONE)
        ThrowLastError(rc);
}

void KytDb::Execute(const char* sql)
{
    const bool wasAutocommit = sqlite3_get_autocommit(db) != 0;
    const char* next = sql;
    bool guarded = false;     // a savepoint of ours surrounds the script
    bool first = true;
    try {
        while (next && *next) {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            int rc = sqlite3_prepare_v2(db, next, -1, &raw, &tail);
            Statement statement(raw);
            if (rc != SQLITE_OK)
                ThrowLastError(rc);
            next = tail;
            if (!statement)
                continue;
            if (first) {
                first = false;
                // A single statement is atomic by itself; a script that does not
                // open its own transaction gets a savepoint.
                if (!IsBlank(tail) && !OpensTransaction(statement.get())) {
                    RunOne("SAVEPOINT kyt_script;", nullptr);
                    guarded = true;
                }
            }
            while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                ThrowLastError(rc);
        }
        if (guarded)
            RunOne("RELEASE kyt_script;", nullptr);
    } catch (...) {
        if (guarded) {
            RunQuietly(db, "ROLLBACK TO kyt_script;");
            RunQuietly(db, "RELEASE kyt_script;");
        } else if (wasAutocommit && !sqlite3_get_autocommit(db)) {
            RunQuietly(db, "ROLLBACK;");  // the script's own BEGIN
        }
        throw;
    }
}

void KytDb::ExecuteFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SqliteText sql(sqlite3_vmprintf(format, args));
    va_end(args);
    if (!sql)
        throw KytDbException::Format(SQLITE_NOMEM, "out of memory");
    RunOne(sql.get(), nullptr);
}

void KytDb::Query(KytDbCallback* sink, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SqliteText sql(sqlite3_vmprintf(format, args));
    va_end(args);
    if (!sql)
        throw KytDbException::Format(SQLITE_NOMEM, "out of memory");
    RunOne(sql.get(), sink);
}

void KytDb::BeginTransaction()
{
    RunOne("BEGIN TRANSACTION;", nullptr);
}

void KytDb::CommitTransaction()
{
    RunOne("COMMIT TRANSACTION;", nullptr);
}

void KytDb::RollbackTransaction()
{
    if (!sqlite3_get_autocommit(db))
        RunOne("ROLLBACK TRANSACTION;", nullptr);
}

bool KytDb::InTransaction() const
{
    return db && !sqlite3_get_autocommit(db);
}

bool KytDb::TableExists(const char* name)
{
    try {
        SqliteText sql(sqlite3_mprintf("SELECT * FROM \"%w\" LIMIT 1;", name));
        if (!sql)
            return false;
        RunOne(sql.get(), nullptr);
        return true;
    } catch (...) {
        return false;
    }
}

int32_t KytDb::GetLastInsertId() const
{
    return int32_t(sqlite3_last_insert_rowid(db));
}

KytDbTransaction::~KytDbTransaction()
{
    if (done)
        return;
    try {
        db.RollbackTransaction();
    } catch (const std::exception& e) {
        KytLog(__FILE__, __LINE__, "rollback failed: %s\n", e.what());
    }
}

void KytDbTransaction::Commit()
{
    db.CommitTransaction();
    done = true;
}

KytDbSavepoint::KytDbSavepoint(KytDb& db) : db(db)
{
    db.ExecuteFormat("SAVEPOINT kyt_group;");
}

KytDbSavepoint::~KytDbSavepoint()
{
    if (done)
        return;
    RunQuietly(db.Handle(), "ROLLBACK TO kyt_group;");
    RunQuietly(db.Handle(), "RELEASE kyt_group;");
}

void KytDbSavepoint::Commit()
{
    db.ExecuteFormat("RELEASE kyt_group;");
    done = true;
}

// --- values -----------------------------------------------------------------

void KytDbStringToSql(const std::string& value, std::ostream& out)
{
    if (value.find('\0') != std::string::npos)
        throw KytDbException::Format(SQLITE_MISUSE, "A text holding a NUL character cannot be stored in the library.");
    out << '\'';
    size_t from = 0;
    for (size_t at; (at = value.find('\'', from)) != std::string::npos; from = at + 1) {
        out.write(value.data() + from, std::streamsize(at + 1 - from));
        out << '\'';
    }
    out.write(value.data() + from, std::streamsize(value.size() - from));
    out << '\'';
}

void KytDbIntToSql(int32_t value, std::ostream& out)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    out << text;
}

void KytDbBoolToSql(bool value, std::ostream& out)
{
    out << (value ? "'T'" : "NULL");
}

void KytDbDateToSql(const struct tm& local, std::ostream& out)
{
    if (local.tm_year == 0) {
        out << "NULL";
        return;
    }
    char text[21];
    KytDbFormatDate(local, text);
    out << '\'' << text << '\'';
}

void KytDbStringFromSql(const char* text, std::string& value)
{
    if (text)
        value.assign(text);
    else
        value.clear();
}

void KytDbIntFromSql(const char* text, int32_t& value)
{
    value = 0;
    if (!text)
        return;
    // strtoll in the C locale reads what atoi reads (white space, sign,
    // digits); anything outside int32 is no library value.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
        return;
    value = int32_t(n);
}

void KytDbBoolFromSql(const char* text, bool& value)
{
    value = text && *text && std::strchr("TtYy1", *text) != nullptr;
}

void KytDbDateFromSql(const char* text, struct tm& local)
{
    if (!text || !KytDbParseDate(text, local))
        local = tm{};
}

void KytDbFormatDate(const struct tm& local, char* buffer)
{
    struct tm t = {};
    t.tm_year = local.tm_year;
    t.tm_mon = local.tm_mon;
    t.tm_mday = local.tm_mday;
    t.tm_hour = local.tm_hour;
    t.tm_min = local.tm_min;
    t.tm_sec = local.tm_sec;
    t.tm_isdst = -1;  // let the zone rules say whether daylight saving applies
    const time_t seconds = mktime(&t);
    struct tm utc = {};
    gmtime_r(&seconds, &utc);
    std::snprintf(buffer, 21, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1),
                  unsigned(utc.tm_mday), unsigned(utc.tm_hour), unsigned(utc.tm_min), unsigned(utc.tm_sec));
}

bool KytDbParseDate(const char* text, struct tm& local)
{
    if (!text || strnlen(text, 21) != 20)
        return false;
    // Each field is read from its own places only, whatever stands between.
    auto field = [text](int at, int length) {
        char digits[5] = {};
        std::memcpy(digits, text + at, size_t(length));
        return std::atoi(digits);
    };
    struct tm utc = {};
    utc.tm_year = field(0, 4) - 1900;
    utc.tm_mon = field(5, 2) - 1;
    utc.tm_mday = field(8, 2);
    utc.tm_hour = field(11, 2);
    utc.tm_min = field(14, 2);
    utc.tm_sec = field(17, 2);
    const time_t seconds = timegm(&utc);
    struct tm l = {};
    if (!localtime_r(&seconds, &l))
        return false;
    local = tm{};
    local.tm_year = l.tm_year;
    local.tm_mon = l.tm_mon;
    local.tm_mday = l.tm_mday;
    local.tm_hour = l.tm_hour;
    local.tm_min = l.tm_min;
    local.tm_sec = l.tm_sec;
    return true;
}
