// The library's SQLite 3 connection, its exception, and the text by which
// every library value enters and leaves SQL. UI thread only: one connection
// belongs to the thread that owns the library.
#pragma once
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class KytDbStatementCache;
struct KytDbSqlShape;

// Every failure of the library database. Holds SQLite's result code and a
// text allocated with sqlite3_malloc; copies duplicate the text, so no text is
// ever freed twice.
class KytDbException : public std::exception {
public:
    // Takes ownership of text (allocated by SQLite; may be null).
    KytDbException(int code, char* text) noexcept : code(code), message(text) {}
    // A text of our own, composed from a constant format.
    static KytDbException Format(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
    KytDbException(const KytDbException& other) noexcept;
    KytDbException& operator=(const KytDbException& other) noexcept;
    ~KytDbException() override;

    const char* what() const noexcept override;
    int Code() const noexcept { return code; }
    // SQLite's primary result code (the low byte), e.g. SQLITE_CONSTRAINT.
    int PrimaryCode() const noexcept { return code & 0xff; }

private:
    int code;
    char* message;
};

// Receives the result rows of KytDb::Query. values[i] is null for SQL NULL;
// values and names are valid only during the call.
class KytDbCallback {
public:
    virtual ~KytDbCallback() = default;
    // True to go on with the next row. An exception aborts the query and
    // reaches the caller of Query as a KytDbException.
    virtual bool OnRow(int32_t count, char** values, char** names) = 0;
};

// One value for a `?` of a statement: a text (the caller's, not copied; it
// must live through the call) or an integer.
struct KytDbParam {
    KytDbParam() = default;
    KytDbParam(int64_t number) : number(number) {}
    KytDbParam(const std::string& text) : text(&text) {}
    const std::string* text = nullptr;
    int64_t number = 0;
};

// One open library file. The file is opened read-write with a rollback
// journal and synchronous FULL, never WAL, so the file is always one
// self-contained file that can be copied or renamed when no transaction is
// open. Several processes share it (the program and its plug-ins): every
// statement waits for another process's lock up to the busy deadline, then
// fails with "database is locked".
//
// Opening writes nothing: the journal mode is set by the first write of the
// connection, and a connection made read-only refuses every write.
//
// A statement is prepared once per connection for each shape of its text
// (the text with its value literals as parameters) and bound again at each
// use: the library writes one statement per row, and parsing them anew was
// most of its time.
class KytDb {
public:
    // Opens and reads the schema at once, so a file that is no SQLite 3
    // database (an old SQLite 2 library included) throws here, with the file
    // left byte for byte as it was.
    explicit KytDb(const char* path);
    virtual ~KytDb();
    KytDb(const KytDb&) = delete;
    KytDb& operator=(const KytDb&) = delete;

    // How long a statement waits for another process's lock (2,000 ms unless
    // set); read by connections opened afterwards.
    static void SetBusyTimeout(int milliseconds);
    static int BusyTimeout();

    // Runs a script of one or more statements, atomically: a script of more
    // than one statement runs in one transaction (nested in the caller's when
    // one is open), its own BEGIN and COMMIT statements standing for that
    // transaction. A script that fails undoes all it did.
    void Execute(const char* sql);
    // Formats one statement with sqlite3_vmprintf and runs it. The format is
    // a constant of ours; values enter it as text made by the writers below.
    void ExecuteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Formats one SELECT and hands every result row to sink, in SQLite's order.
    void Query(KytDbCallback* sink, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // One SELECT whose values stand as `?` in sql, bound from params in
    // order: the rows and errors of Query with the values written in as
    // literals (a text holding a NUL is refused the same way), without the
    // text being formatted and taken apart again at every look-up.
    void QueryBound(KytDbCallback* sink, std::string_view sql, const KytDbParam* params, size_t count);
    void QueryBound(KytDbCallback* sink, std::string_view sql, std::initializer_list<KytDbParam> params)
    {
        QueryBound(sink, sql, params.begin(), params.size());
    }

    // Transactions nest: the outermost is BEGIN IMMEDIATE ... COMMIT (the
    // write lock is taken first, so two writers never deadlock), an inner one
    // a savepoint that joins it. Rolling an inner one back undoes its own
    // changes only.
    void BeginTransaction();
    void CommitTransaction();
    // Undoes the innermost open transaction; nothing when none is open.
    void RollbackTransaction();
    // A write transaction is open (the library's or one opened outside it);
    // a read snapshot's own transaction does not count.
    bool InTransaction() const;
    int TransactionDepth() const { return depth; }

    // Runs send now outside a transaction, else after the outermost commit;
    // a rollback drops what its transaction queued. The library's change
    // messages go this way, so nobody hears of a change that was undone.
    void AfterCommit(std::function<void()> send);
    // Rolls back whatever is open and drops the queued messages unsent.
    void AbandonTransactions();

    // Read snapshots nest too: while one is open outside every write
    // transaction, the reads share one read transaction (a deferred BEGIN),
    // so they see one state of the file and take its lock once instead of
    // at every statement (each lock costs SQLite a check for a hot journal
    // and a WAL beside the file). A write first ends the read transaction,
    // then runs as it would without one (BEGIN IMMEDIATE, the busy handler's
    // wait); the reads after it start a new one. The outermost end commits
    // it; it never throws.
    void BeginReadSnapshot();
    void EndReadSnapshot() noexcept;

    // From now on every write throws KytDbException(SQLITE_READONLY, reason).
    void MakeReadOnly(const std::string& reason);
    bool IsReadOnly() const { return !readOnlyReason.empty(); }
    const std::string& ReadOnlyReason() const { return readOnlyReason; }

    // True when the table can be read (reads at most one row); never throws.
    bool TableExists(const char* name);
    int32_t GetLastInsertId() const;

    // The connection, for tests that trace statements.
    sqlite3* Handle() const { return db; }
    // A number no other connection of the process has had: what was read
    // through one is told from what another read, though the later one
    // takes the earlier one's address.
    uint64_t Serial() const { return serial; }

private:
    void RunOne(const char* sql, KytDbCallback* sink);
    // Runs one statement through the statement cache; false, nothing run,
    // for text the cache does not take (see KytDbShapeOf).
    bool RunCached(const char* sql, KytDbCallback* sink);
    // Steps a prepared statement to its end, handing rows to sink (may be
    // null); a statement that writes passes BeforeWrite first.
    void StepRows(sqlite3_stmt* statement, KytDbCallback* sink);
    void BeforeWrite();
    void RefuseWrite() const;
    // Throws SQLite's message; for a trouble of the file itself (full disk,
    // I/O error, read-only) it names the file and the system's reason.
    [[noreturn]] void ThrowLastError(int rc);
    // ": <the error that ended the open transaction>", or "" when none is known.
    std::string EndedByText() const;
    void DropQueuedFrom(size_t mark);
    // Runs one of the savepoint statements, prepared once per connection:
    // every library operation opens and closes one.
    int RunSavepointStatement(const char* verb, int level);
    // The read snapshot's BEGIN (deferred) and COMMIT, prepared once.
    int RunReadStatement(bool begin);
    // Opens the snapshot's read transaction when a snapshot wants one and
    // no transaction is open; ends it before a write.
    void OpenReadTransaction();
    void CloseReadTransaction() noexcept;

    sqlite3* db = nullptr;
    uint64_t serial = 0;
    int depth = 0;                   // open transactions, the outermost included
    std::vector<size_t> marks;       // size of the queue when each level began
    std::vector<std::function<void()>> queued;
    bool journalSet = false;
    int64_t busyStart = 0;  // when the current wait for a lock began (monotonic ns)
    std::string readOnlyReason;
    std::string endedBy;  // the last error thrown inside the open transaction
    std::vector<sqlite3_stmt*> savepointStatements;  // by verb and level; finalized before close
    int readSnapshots = 0;         // open read snapshots, nested
    bool readTransaction = false;  // the open transaction is the snapshots' own (BEGIN at depth 0)
    sqlite3_stmt* readStatements[2] = {nullptr, nullptr};  // BEGIN, COMMIT; finalized before close
    std::unique_ptr<KytDbStatementCache> statements;  // finalized before close
    // The shapes RunCached builds, one per level of statements running at
    // once (a query whose rows run SQL takes the next): each keeps its
    // buffers' capacity, so a look-up shapes its text without allocating.
    std::vector<std::unique_ptr<KytDbSqlShape>> shapes;
    size_t shapesInUse = 0;
};

// Brackets a series of changes in one transaction (nested in an open one):
// Commit makes them permanent; leaving the scope without Commit (an
// exception) rolls them back.
class KytDbTransaction {
public:
    explicit KytDbTransaction(KytDb& db) : db(db) { db.BeginTransaction(); }
    ~KytDbTransaction();
    KytDbTransaction(const KytDbTransaction&) = delete;
    KytDbTransaction& operator=(const KytDbTransaction&) = delete;
    void Commit();

private:
    KytDb& db;
    bool done = false;
};

// Holds a read snapshot of db (may be null: nothing) for its scope: a
// series of look-ups reads one state of the library and takes its lock
// once. Writes inside still work (they end the snapshot's transaction).
class KytDbReadSnapshot {
public:
    explicit KytDbReadSnapshot(KytDb* db) : db(db)
    {
        if (db)
            db->BeginReadSnapshot();
    }
    ~KytDbReadSnapshot()
    {
        if (db)
            db->EndReadSnapshot();
    }
    KytDbReadSnapshot(const KytDbReadSnapshot&) = delete;
    KytDbReadSnapshot& operator=(const KytDbReadSnapshot&) = delete;

private:
    KytDb* db;
};

// Value writers: append one SQL literal to out.
// A text between single quotes, each ' doubled. A text holding a NUL byte
// cannot be one literal: it throws KytDbException before any SQL runs.
void KytDbStringToSql(const std::string& value, std::ostream& out);
// Throws that KytDbException for a text holding a NUL byte.
void KytDbCheckStorableText(const std::string& value);
void KytDbIntToSql(int32_t value, std::ostream& out);
// true as 'T', false as NULL.
void KytDbBoolToSql(bool value, std::ostream& out);
// NULL when tm_year is 0, else the quoted 20-character UTC text.
void KytDbDateToSql(const struct tm& local, std::ostream& out);

// Value readers: text is SQLite's result text, null for SQL NULL.
void KytDbStringFromSql(const char* text, std::string& value);
// The leading decimal integer as atoi reads it; 0 for NULL, for no digits and
// for a number outside the 32-bit range.
void KytDbIntFromSql(const char* text, int32_t& value);
// True when the first character is one of "TtYy1".
void KytDbBoolFromSql(const char* text, bool& value);
// KytDbParseDate; NULL or a refused text gives the all-zero (unset) date.
void KytDbDateFromSql(const char* text, struct tm& local);

// The 20-character UTC text "YYYY-MM-DDTHH:MM:SSZ" of a local time, with its
// terminating zero; buffer holds at least 21 bytes.
void KytDbFormatDate(const struct tm& local, char* buffer);
// Reads a text of exactly 20 characters (the separators are not checked)
// into a local time with only year, month, day, hour, minute and second set.
// False, target untouched, for any other length.
bool KytDbParseDate(const char* text, struct tm& local);
