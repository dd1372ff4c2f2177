// The SQLite 3 connection and the SQL value text of the library.
#include "database/kyt_db.h"

#include <atomic>

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

#include "database/kyt_db_statements.h"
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

// Undo statements whose own failure must not hide the error being reported.
void RunQuietly(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Steps a statement the connection keeps prepared (transaction control: no
// rows) once, and resets it for the next time.
int StepKept(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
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

namespace {

int busyTimeoutMs = 2000;

// Statement shapes kept per connection: the library's operations use a few
// dozen; IN lists and free conditions add more, the oldest making way.
constexpr size_t kCachedStatements = 128;

// Waits for another process's lock in steps of a millisecond or two, up to
// the deadline. SQLite's own timeout sleeps in long steps (a whole second
// where it lacks usleep): a continuous writer in the other process would
// have the lock at every try and starve this connection.
int BusyWait(void* startNs, int count)
{
    auto* start = static_cast<int64_t*>(startNs);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (count == 0)
        *start = ns;
    if ((ns - *start) / 1000000 >= busyTimeoutMs)
        return 0;
    const timespec pause = {0, count < 10 ? 200000 : 1000000};  // 0.2 ms, then 1 ms
    nanosleep(&pause, nullptr);
    return 1;
}

// BEGIN, COMMIT and END of a script stand for the transaction Execute opens.
bool IsTransactionControl(sqlite3_stmt* statement)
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
    return sqlite3_strnicmp(text, "BEGIN", 5) == 0 || sqlite3_strnicmp(text, "COMMIT", 6) == 0 ||
           sqlite3_strnicmp(text, "END", 3) == 0;
}

}  // namespace

void KytDb::SetBusyTimeout(int milliseconds)
{
    busyTimeoutMs = milliseconds < 0 ? 0 : milliseconds;
}

int KytDb::BusyTimeout()
{
    return busyTimeoutMs;
}

KytDb::KytDb(const char* path) : statements(std::make_unique<KytDbStatementCache>(kCachedStatements))
{
    static std::atomic<uint64_t> connections{0};
    serial = ++connections;
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (!db)
            throw KytDbException::Format(SQLITE_CANTOPEN, "Can't open the library file %s.", path);
        KytDbException e = KytDbException::Format(rc, "%s: %s", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        db = nullptr;
        throw e;
    }
    // Another process's lock is waited for, up to the deadline, before any
    // statement gives up with "database is locked".
    sqlite3_busy_handler(db, BusyWait, &busyStart);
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
    // A setting of this connection only: nothing is written to the file.
    RunQuietly(db, "PRAGMA synchronous=FULL;");
}

KytDb::~KytDb()
{
    if (!db)
        return;
    AbandonTransactions();  // a transaction nobody committed is not kept half-done
    for (sqlite3_stmt* s : savepointStatements)
        sqlite3_finalize(s);
    for (sqlite3_stmt* s : readStatements)
        sqlite3_finalize(s);
    statements->Clear();
    sqlite3_close(db);
}

int KytDb::RunSavepointStatement(const char* verb, int level)
{
    static const char* const kVerbs[] = {"SAVEPOINT", "RELEASE", "ROLLBACK TO"};
    size_t v = 0;
    while (std::strcmp(kVerbs[v], verb) != 0)
        ++v;
    const size_t slot = size_t(level) * 3 + v;
    if (slot >= savepointStatements.size())
        savepointStatements.resize(slot + 1, nullptr);
    sqlite3_stmt*& statement = savepointStatements[slot];
    if (!statement) {
        SqliteText sql(sqlite3_mprintf("%s kyt_%d;", verb, level));
        const int rc = sqlite3_prepare_v2(db, sql.get(), -1, &statement, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return StepKept(statement);
}

int KytDb::RunReadStatement(bool begin)
{
    sqlite3_stmt*& statement = readStatements[begin ? 0 : 1];
    if (!statement) {
        const int rc = sqlite3_prepare_v2(db, begin ? "BEGIN;" : "COMMIT;", -1, &statement, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return StepKept(statement);
}

void KytDb::OpenReadTransaction()
{
    // A deferred BEGIN takes no lock: the first read takes SHARED (waiting
    // for a writer with the busy handler, as a read outside it does) and
    // keeps it to the end. Without one the reads simply go on one by one.
    if (readSnapshots > 0 && depth == 0 && sqlite3_get_autocommit(db))
        readTransaction = RunReadStatement(true) == SQLITE_OK;
}

void KytDb::CloseReadTransaction() noexcept
{
    if (!readTransaction)
        return;
    readTransaction = false;
    // SQLite may have ended it already (an I/O error rolls back). It read
    // only: committing releases the lock, and a statement still reading
    // keeps SHARED until it is reset, as outside a transaction.
    if (depth == 0 && !sqlite3_get_autocommit(db) && RunReadStatement(false) != SQLITE_OK)
        RunQuietly(db, "ROLLBACK;");
}

void KytDb::BeginReadSnapshot()
{
    if (readSnapshots++ == 0)
        OpenReadTransaction();
}

void KytDb::EndReadSnapshot() noexcept
{
    if (readSnapshots > 0 && --readSnapshots == 0)
        CloseReadTransaction();
}

void KytDb::ThrowLastError(int rc)
{
    std::string text = sqlite3_errmsg(db);
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
        primary == SQLITE_READONLY || primary == SQLITE_PERM) {
        // The file's trouble, not a statement's: say which file, and the
        // system's own reason when it gave one ("No space left on device").
        const char* file = sqlite3_db_filename(db, "main");
        const int system = sqlite3_system_errno(db);
        text = std::string(primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_PERM
                               ? "Cannot write the library file "
                               : "Cannot use the library file ") +
               (file && *file ? file : "(in memory)") + ": " + text +
               (system ? std::string(" (") + std::strerror(system) + ")" : std::string());
    }
    if (depth > 0)
        endedBy = text;  // SQLite may have rolled the transaction back: later refusals say why
    throw KytDbException(rc, sqlite3_mprintf("%s", text.c_str()));
}

std::string KytDb::EndedByText() const { return endedBy.empty() ? std::string() : ": " + endedBy; }

void KytDb::MakeReadOnly(const std::string& reason)
{
    readOnlyReason = reason;
    RunQuietly(db, "PRAGMA query_only=1;");  // a second lock: SQLite itself refuses writes too
}

void KytDb::RefuseWrite() const
{
    if (!readOnlyReason.empty())
        throw KytDbException::Format(SQLITE_READONLY, "%s", readOnlyReason.c_str());
}

void KytDb::BeforeWrite()
{
    RefuseWrite();
    // A write never escalates the snapshot's SHARED lock: SQLite would not
    // wait for another writer there (the two could deadlock), so it would
    // fail at once with "database is locked".
    if (depth == 0)
        CloseReadTransaction();
    if (depth > 0 && sqlite3_get_autocommit(db))
        throw KytDbException::Format(SQLITE_ABORT,
                                     "The library's transaction was ended by an earlier error%s; nothing more is "
                                     "written in it.",
                                     EndedByText().c_str());
    if (!journalSet && sqlite3_get_autocommit(db)) {
        // The first write of this connection: a rollback journal, also for a
        // library another program left in WAL mode.
        RunQuietly(db, "PRAGMA journal_mode=DELETE;");
        journalSet = true;
    }
}

void KytDb::StepRows(sqlite3_stmt* statement, KytDbCallback* sink)
{
    if (!sqlite3_stmt_readonly(statement))
        BeforeWrite();
    else if (readSnapshots > 0)
        OpenReadTransaction();  // again after a write inside the snapshot
    // A row's names and values, and an integer column's text, which is
    // written here as SQLite writes it ("%lld"): asking SQLite for it
    // allocates a buffer for that column at every row. Rows of up to
    // kStackColumns columns (all the library's) need no allocation at all.
    constexpr size_t kDigits = 24;   // "-9223372036854775808" and its end
    constexpr size_t kStackColumns = 32;
    char* stackNames[kStackColumns];
    char* stackValues[kStackColumns];
    char stackDigits[kStackColumns][kDigits];
    std::vector<char*> moreNames, moreValues;
    std::vector<char> moreDigits;
    char** names = nullptr;
    char** values = nullptr;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!sink)
            continue;
        const int count = sqlite3_column_count(statement);
        const bool many = size_t(count) > kStackColumns;
        if (!names) {
            if (many) {
                moreNames.resize(size_t(count));
                moreValues.resize(size_t(count));
                moreDigits.resize(size_t(count) * kDigits);
            }
            names = many ? moreNames.data() : stackNames;
            values = many ? moreValues.data() : stackValues;
            for (int i = 0; i < count; ++i)
                names[i] = const_cast<char*>(sqlite3_column_name(statement, i));
        }
        for (int i = 0; i < count; ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_INTEGER) {
                char* const text = many ? moreDigits.data() + size_t(i) * kDigits : stackDigits[i];
                snprintf(text, kDigits, "%lld", static_cast<long long>(sqlite3_column_int64(statement, i)));
                values[i] = text;
            } else {
                const unsigned char* text = sqlite3_column_text(statement, i);
                values[i] = reinterpret_cast<char*>(const_cast<unsigned char*>(text));
            }
        }
        bool more;
        try {
            more = sink->OnRow(count, values, names);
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

bool KytDb::RunCached(const char* sql, KytDbCallback* sink)
{
    if (shapesInUse == shapes.size())
        shapes.push_back(std::make_unique<KytDbSqlShape>());
    KytDbSqlShape& shape = *shapes[shapesInUse];  // holds the bound values until the lease ends
    // Leaves the shape to the next statement at this level with its buffers
    // but none of its values (a preset's whole text may be one); a text grown
    // past any look-up's is given back too.
    struct Release {
        KytDb& db;
        KytDbSqlShape& shape;
        ~Release()
        {
            constexpr size_t kKeptTextBytes = 4096;
            shape.values.clear();
            if (shape.text.capacity() > kKeptTextBytes)
                shape.text = std::string();
            --db.shapesInUse;
        }
    } release{*this, shape};
    ++shapesInUse;
    if (!KytDbShapeOf(sql, shape))
        return false;
    const KytDbStatementCache::Lease statement = statements->Take(db, shape);
    if (!statement)
        return false;
    StepRows(statement.get(), sink);
    return true;
}

void KytDb::RunOne(const char* sql, KytDbCallback* sink)
{
    if (RunCached(sql, sink))
        return;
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
    StepRows(statement.get(), sink);
}

void KytDb::Execute(const char* sql)
{
    if (RunCached(sql, nullptr))
        return;  // one statement, atomic by itself
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, &tail);
    {
        Statement first(raw);
        if (rc != SQLITE_OK)
            ThrowLastError(rc);
        if (IsBlank(tail ? tail : "")) {
            if (!first || IsTransactionControl(first.get()))
                return;
            StepRows(first.get(), nullptr);  // one statement is atomic by itself
            return;
        }
    }
    // A script: whole in one transaction. Statements are prepared one by
    // one, as each may use what the one before made.
    KytDbTransaction transaction(*this);
    for (const char* next = sql; next && *next; next = tail) {
        rc = sqlite3_prepare_v2(db, next, -1, &raw, &tail);
        Statement statement(raw);
        if (rc != SQLITE_OK)
            ThrowLastError(rc);
        if (!statement || IsTransactionControl(statement.get()))
            continue;
        StepRows(statement.get(), nullptr);
    }
    transaction.Commit();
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

void KytDb::QueryBound(KytDbCallback* sink, std::string_view sql, const KytDbParam* params, size_t count)
{
    const KytDbParam* const end = params + count;
    for (const KytDbParam* param = params; param != end; ++param)
        if (param->text)
            KytDbCheckStorableText(*param->text);
    if (const KytDbStatementCache::Lease statement = statements->Take(db, sql)) {
        for (size_t i = 0; i < count; ++i) {
            const KytDbParam& param = params[i];
            if (param.text)
                sqlite3_bind_text(statement.get(), int(i + 1), param.text->data(), int(param.text->size()),
                                  SQLITE_STATIC);
            else
                sqlite3_bind_int64(statement.get(), int(i + 1), param.number);
        }
        StepRows(statement.get(), sink);
        return;
    }
    // Not prepared: the statement with its values written in goes the way
    // of every text, which ends in SQLite's own error for it.
    std::ostringstream literal;
    const KytDbParam* param = params;
    for (const char c : sql) {
        if (c != '?' || param == end) {
            literal << c;
            continue;
        }
        if (param->text)
            KytDbStringToSql(*param->text, literal);
        else
            literal << param->number;
        ++param;
    }
    RunOne(literal.str().c_str(), sink);
}

void KytDb::BeginTransaction()
{
    RefuseWrite();
    if (depth == 0) {
        CloseReadTransaction();
        if (!sqlite3_get_autocommit(db))
            throw KytDbException::Format(SQLITE_MISUSE, "A transaction was opened outside the library's own.");
        endedBy.clear();
        BeforeWrite();
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_BUSY)
            throw KytDbException::Format(rc,
                                         "database is locked: another program kept the library busy for more "
                                         "than %d ms. Nothing was changed.",
                                         busyTimeoutMs);
        if (rc != SQLITE_OK)
            ThrowLastError(rc);
    } else {
        BeforeWrite();
        if (const int rc = RunSavepointStatement("SAVEPOINT", depth); rc != SQLITE_OK)
            ThrowLastError(rc);
    }
    marks.push_back(queued.size());
    ++depth;
}

void KytDb::CommitTransaction()
{
    if (depth == 0)
        throw KytDbException::Format(SQLITE_MISUSE, "No library transaction is open.");
    if (depth > 1) {
        if (const int rc = RunSavepointStatement("RELEASE", depth - 1); rc != SQLITE_OK)
            ThrowLastError(rc);
        --depth;
        marks.pop_back();
        return;
    }
    if (sqlite3_get_autocommit(db))
        throw KytDbException::Format(SQLITE_ABORT, "The library's transaction was ended by an earlier error%s.",
                                     EndedByText().c_str());
    // A failing COMMIT (another reader past the deadline) leaves the
    // transaction open for the caller's rollback.
    RunOne("COMMIT;", nullptr);
    depth = 0;
    marks.clear();
    std::vector<std::function<void()>> send;
    send.swap(queued);
    for (auto& f : send)
        f();
}

void KytDb::DropQueuedFrom(size_t mark)
{
    // Moved out first: dropping a message releases rows, whose release may
    // run SQL of its own.
    std::vector<std::function<void()>> dropped(std::make_move_iterator(queued.begin() + long(mark)),
                                               std::make_move_iterator(queued.end()));
    queued.resize(mark);
}

void KytDb::RollbackTransaction()
{
    if (depth == 0) {
        if (!sqlite3_get_autocommit(db))
            RunQuietly(db, "ROLLBACK;");
        return;
    }
    const size_t mark = marks.back();
    marks.pop_back();
    --depth;
    if (depth == 0) {
        if (!sqlite3_get_autocommit(db))
            RunQuietly(db, "ROLLBACK;");
    } else {
        RunSavepointStatement("ROLLBACK TO", depth);
        RunSavepointStatement("RELEASE", depth);
    }
    DropQueuedFrom(mark);
}

void KytDb::AbandonTransactions()
{
    while (depth > 0)
        RollbackTransaction();
    if (!sqlite3_get_autocommit(db))
        RunQuietly(db, "ROLLBACK;");
    DropQueuedFrom(0);
}

void KytDb::AfterCommit(std::function<void()> send)
{
    if (depth == 0)
        send();
    else
        queued.push_back(std::move(send));
}

bool KytDb::InTransaction() const
{
    return db && (depth > 0 || (!sqlite3_get_autocommit(db) && !readTransaction));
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

// --- values -----------------------------------------------------------------

void KytDbCheckStorableText(const std::string& value)
{
    if (value.find('\0') != std::string::npos)
        throw KytDbException::Format(SQLITE_MISUSE, "A text holding a NUL character cannot be stored in the library.");
}

void KytDbStringToSql(const std::string& value, std::ostream& out)
{
    KytDbCheckStorableText(value);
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
    // A field of anything but digits, or a value off the calendar (month 13,
    // 30 February, hour 24), is malformed: normalised by timegm it would
    // store another date, and one past year 9999 that no 20 characters hold.
    bool digits = true;
    auto field = [text, &digits](int at, int length) {
        char part[5] = {};
        std::memcpy(part, text + at, size_t(length));
        for (int i = 0; i < length; ++i)
            digits = digits && part[i] >= '0' && part[i] <= '9';
        return std::atoi(part);
    };
    struct tm utc = {};
    utc.tm_year = field(0, 4) - 1900;
    utc.tm_mon = field(5, 2) - 1;
    utc.tm_mday = field(8, 2);
    utc.tm_hour = field(11, 2);
    utc.tm_min = field(14, 2);
    utc.tm_sec = field(17, 2);
    if (!digits)
        return false;
    const struct tm asked = utc;
    const time_t seconds = timegm(&utc);
    struct tm back = {};
    if (!gmtime_r(&seconds, &back) || back.tm_year != asked.tm_year || back.tm_mon != asked.tm_mon ||
        back.tm_mday != asked.tm_mday || back.tm_hour != asked.tm_hour || back.tm_min != asked.tm_min ||
        back.tm_sec != asked.tm_sec)
        return false;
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
